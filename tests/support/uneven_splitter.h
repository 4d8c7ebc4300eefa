// A WorkSplitter for tests: hands out every range in three uneven pieces, in reverse order,
// one after another. A stage must give the same output whatever the division (the block
// loop's helper thread takes one piece while the caller does another).
#pragma once

#include <cstddef>

#include "dsp/work_splitter.h"

namespace quarnel::test_support {

class UnevenSplitter final : public dsp::WorkSplitter {
public:
    void forRange(std::size_t count, Task task, void* context) override {
        const std::size_t first = count / 3 + 1 < count ? count / 3 + 1 : count;
        const std::size_t second = first + (count - first) / 2;
        task(context, second, count);
        task(context, first, second);
        task(context, 0, first);
    }
};

} // namespace quarnel::test_support
