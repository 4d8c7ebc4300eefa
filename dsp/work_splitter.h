// How a stage hands out the independent parts of a block's work (sums, per-sample values)
// that may run at the same time. The stage knows nothing of threads: it describes the work as
// a range of indices and a function over a sub-range; whoever drives the stage decides how the
// range is divided and where the pieces run. Every index is handled exactly once, and the call
// returns when all pieces are done, so the stage's results do not depend on the division.
// A piece may return a count (say, of outputs it took the exact path for); the call returns
// the sum over the pieces, so a stage needs no count shared between them.
#pragma once

#include <cstddef>
#include <type_traits>

namespace quarnel::dsp {

class WorkSplitter {
public:
    using Task = std::size_t (*)(void* context, std::size_t begin, std::size_t end);

    virtual ~WorkSplitter() = default;

    // Calls task(context, begin, end) on pieces that together cover [0, count) once and
    // returns the sum of what they returned.
    // indexCost: about how many multiply-adds one index takes, so that short work can stay
    // on one thread whatever the number of indices.
    virtual std::size_t forRange(std::size_t count, Task task, void* context,
                                 std::size_t indexCost) = 0;
};

// Runs a task over [0, count): in pieces through `splitter`, or in one piece without one.
// Returns the sum of the pieces' counts (0 for a function that returns nothing).
template <class Function>
std::size_t splitWork(WorkSplitter* splitter, std::size_t count, Function& function,
                      std::size_t indexCost = 1) {
    auto piece = [&function](std::size_t begin, std::size_t end) -> std::size_t {
        if constexpr (std::is_void_v<decltype(function(begin, end))>) {
            function(begin, end);
            return 0;
        } else {
            return function(begin, end);
        }
    };
    if (splitter == nullptr) {
        return piece(std::size_t{0}, count);
    }
    return splitter->forRange(
        count,
        [](void* context, std::size_t begin, std::size_t end) {
            return (*static_cast<decltype(piece)*>(context))(begin, end);
        },
        &piece, indexCost);
}

} // namespace quarnel::dsp
