// A WorkSplitter for two cores: a second thread of its own takes part of every range.
#pragma once

#include <atomic>
#include <cstddef>
#include <thread>

#include "dsp/work_splitter.h"

namespace quarnel::dsp {

// The second core: a helper thread that takes the first part of each range a stage hands out
// while the calling thread does the rest. The stages' parts are independent (per-sample values,
// sums), every index is done exactly once and forRange returns only when both parts are done,
// so the output is the same as with no splitter. The helper sleeps on an atomic between blocks;
// nothing is locked or allocated per block. The block loop keeps one for a run.
class HelperThreadSplitter final : public WorkSplitter {
public:
    HelperThreadSplitter() : helper_([this] { serve(); }) {}

    ~HelperThreadSplitter() override {
        state_.store(kQuit, std::memory_order_release);
        state_.notify_one();
        helper_.join();
    }

    HelperThreadSplitter(const HelperThreadSplitter&) = delete;
    HelperThreadSplitter& operator=(const HelperThreadSplitter&) = delete;

    void forRange(std::size_t count, Task task, void* context) override {
        if (count < kSmallest) {
            task(context, 0, count);
            return;
        }
        // The helper's part ends on a multiple of 64 so that both parts keep whole vectors.
        const std::size_t middle = count / 2 / 64 * 64;
        task_ = task;
        context_ = context;
        end_ = middle;
        state_.store(kWork, std::memory_order_release);
        state_.notify_one();
        task(context, middle, count);
        for (int seen = state_.load(std::memory_order_acquire); seen == kWork;
             seen = state_.load(std::memory_order_acquire)) {
            state_.wait(kWork, std::memory_order_acquire);
        }
    }

private:
    static constexpr int kIdle = 0;
    static constexpr int kWork = 1;
    static constexpr int kQuit = 2;
    // Ranges shorter than this are not worth waking the helper for.
    static constexpr std::size_t kSmallest = 2048;

    void serve() {
        for (;;) {
            state_.wait(kIdle, std::memory_order_acquire);
            if (state_.load(std::memory_order_acquire) == kQuit) {
                return;
            }
            task_(context_, 0, end_);
            state_.store(kIdle, std::memory_order_release);
            state_.notify_one();
        }
    }

    std::atomic<int> state_{kIdle};
    Task task_ = nullptr;
    void* context_ = nullptr;
    std::size_t end_ = 0;
    std::thread helper_; // last: starts after the fields above exist
};

} // namespace quarnel::dsp
