// A WorkSplitter for tests: hands out every range in three uneven pieces, in reverse order,
// one after another. A stage must give the same output whatever the division (the block
// loop's helper thread takes one piece while the caller does another).
#pragma once

#include <cstddef>

#include "dsp/work_splitter.h"

namespace quarnel::test_support {

class UnevenSplitter final : public dsp::WorkSplitter {
public:
    std::size_t forRange(std::size_t count, Task task, void* context, std::size_t) override {
        const std::size_t first = count / 3 + 1 < count ? count / 3 + 1 : count;
        const std::size_t second = first + (count - first) / 2;
        std::size_t total = task(context, second, count);
        total += task(context, first, second);
        return total + task(context, 0, first);
    }
};

} // namespace quarnel::test_support
