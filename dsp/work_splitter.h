// How a stage hands out the independent parts of a block's work (sums, per-sample values)
// that may run at the same time. The stage knows nothing of threads: it describes the work as
// a range of indices and a function over a sub-range; whoever drives the stage decides how the
// range is divided and where the pieces run. Every index is handled exactly once, and the call
// returns when all pieces are done, so the stage's results do not depend on the division.
#pragma once

#include <cstddef>

namespace quarnel::dsp {

class WorkSplitter {
public:
    using Task = void (*)(void* context, std::size_t begin, std::size_t end);

    virtual ~WorkSplitter() = default;

    // Calls task(context, begin, end) on pieces that together cover [0, count) once.
    // indexCost: about how many multiply-adds one index takes, so that short work can stay
    // on one thread whatever the number of indices.
    virtual void forRange(std::size_t count, Task task, void* context, std::size_t indexCost) = 0;
};

// Runs a task over [0, count): in pieces through `splitter`, or in one piece without one.
template <class Function>
void splitWork(WorkSplitter* splitter, std::size_t count, Function& function,
               std::size_t indexCost = 1) {
    if (splitter == nullptr) {
        function(std::size_t{0}, count);
        return;
    }
    splitter->forRange(
        count,
        [](void* context, std::size_t begin, std::size_t end) {
            (*static_cast<Function*>(context))(begin, end);
        },
        &function, indexCost);
}

} // namespace quarnel::dsp
