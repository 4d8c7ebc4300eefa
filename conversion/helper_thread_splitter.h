// A WorkSplitter for two cores: a second thread of its own takes part of every range.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>

#include "conversion/spin_wait.h"
#include "dsp/work_splitter.h"

namespace quarnel::conversion {

// The second core: a helper thread that shares the pieces of each range a stage hands out
// with the calling thread. The stages' pieces are independent (per-sample values, sums), every
// index is done exactly once and forRange returns only when every piece is done, so the
// output is the same as with no splitter. The helper sleeps on an atomic between blocks;
// nothing is locked or allocated per block. The block loop keeps one for a run.
class HelperThreadSplitter final : public dsp::WorkSplitter {
public:
    HelperThreadSplitter() : helper_([this] { serve(); }) {}

    ~HelperThreadSplitter() override {
        state_.store(kQuit, std::memory_order_release);
        state_.notify_one();
        helper_.join();
    }

    HelperThreadSplitter(const HelperThreadSplitter&) = delete;
    HelperThreadSplitter& operator=(const HelperThreadSplitter&) = delete;

    std::size_t forRange(std::size_t count, Task task, void* context,
                         std::size_t indexCost) override {
        // Pieces of at least 64 indices (whole vectors), unless there are few, costly ones.
        const std::size_t pieces = std::clamp<std::size_t>(count / 64, 2, kMostPieces);
        if (count < 2 || count * indexCost < kSmallestWork) {
            return task(context, 0, count);
        }
        task_ = task;
        context_ = context;
        count_ = count;
        pieces_ = pieces;
        nextPiece_.store(0, std::memory_order_relaxed);
        state_.store(kWork, std::memory_order_release);
        state_.notify_one();
        // Both threads take the next piece until none is left: whichever is quicker (or
        // woken sooner) does more, and neither waits for more than the other's last piece.
        const std::size_t total = takePieces();
        // All pieces are taken: withdraw the offer if the helper has not taken it up (it was
        // still waking), else wait for its last piece.
        int offered = kWork;
        if (state_.compare_exchange_strong(offered, kIdle, std::memory_order_acq_rel)) {
            return total;
        }
        for (int seen = spinWhile(kBusy); seen == kBusy;
             seen = state_.load(std::memory_order_acquire)) {
            state_.wait(kBusy, std::memory_order_acquire);
        }
        return total + helperTotal_; // published by the helper's store of kIdle
    }

private:
    static constexpr int kIdle = 0;
    static constexpr int kWork = 1;
    static constexpr int kBusy = 2; // the helper has taken the offer up
    static constexpr int kQuit = 3;
    // Work smaller than this (indices x their cost) is not worth waking the helper for.
    static constexpr std::size_t kSmallestWork = 2048;
    static constexpr std::size_t kMostPieces = 16;
    // About 0.1 ms of waiting before the thread sleeps.
    static constexpr int kSpinRounds = 4096;

    // Both parts of a range end at about the same time, and the next range follows soon: a
    // short spin saves the sleep and wake-up through the kernel. Returns the state seen last.
    int spinWhile(int value) const {
        return conversion::spinWhile(state_, kSpinRounds,
                                     [value](int seen) { return seen == value; });
    }

    // Piece k covers [k x count / pieces, (k + 1) x count / pieces), its ends on multiples of 64
    // where the range is long enough.
    std::size_t pieceStart(std::size_t k) const {
        const std::size_t at = k * count_ / pieces_;
        return k == pieces_ ? count_ : count_ >= 64 * pieces_ ? at / 64 * 64 : at;
    }

    // Returns the sum of the counts of the pieces this thread did.
    std::size_t takePieces() {
        std::size_t total = 0;
        for (std::size_t k = nextPiece_.fetch_add(1, std::memory_order_relaxed); k < pieces_;
             k = nextPiece_.fetch_add(1, std::memory_order_relaxed)) {
            total += task_(context_, pieceStart(k), pieceStart(k + 1));
        }
        return total;
    }

    void serve() {
        for (;;) {
            if (spinWhile(kIdle) == kIdle) {
                state_.wait(kIdle, std::memory_order_acquire);
            }
            int seen = state_.load(std::memory_order_acquire);
            if (seen == kQuit) {
                return;
            }
            if (seen != kWork ||
                !state_.compare_exchange_strong(seen, kBusy, std::memory_order_acq_rel)) {
                continue; // the offer was withdrawn
            }
            helperTotal_ = takePieces();
            state_.store(kIdle, std::memory_order_release);
            state_.notify_one();
        }
    }

    std::atomic<int> state_{kIdle};
    Task task_ = nullptr;
    void* context_ = nullptr;
    std::size_t count_ = 0;
    std::size_t pieces_ = 0;
    std::atomic<std::size_t> nextPiece_{0};
    std::size_t helperTotal_ = 0; // the helper's pieces' counts of the latest range it served
    std::thread helper_;          // last: starts after the fields above exist
};

} // namespace quarnel::conversion
