/*
 * Counts a run's blocks down and, at most once per second of the clock, asks the host to show the
 * estimated time left as hours, minutes and seconds.
 */
#include "conversion/progress_display.h"

#include <algorithm>
#include <cmath>

namespace quarnel::conversion {

ProgressDisplay::ProgressDisplay(RunHost& host, std::int64_t remainingBlocks, Now now)
    : host_(host), remainingBlocks_(remainingBlocks), now_(std::move(now)) {}

void ProgressDisplay::blockDone(Clock::duration blockDuration) {
    --remainingBlocks_;
    // Within the second already shown, the block is only counted.
    if (wholeSecondsNow() <= lastShownSecond_) {
        return;
    }
    if (beforeShowing_) {
        beforeShowing_();
    }
    const double seconds = std::chrono::duration<double>(blockDuration).count();
    // For example, 0.25 s per block with 1000 blocks left gives 250 s, shown as 0 h 4 min 10 s.
    const std::int64_t blocksLeft = std::max<std::int64_t>(remainingBlocks_, 0);
    const auto estimate = static_cast<std::int64_t>(std::floor(seconds * blocksLeft));
    host_.showRemaining(static_cast<int>(estimate / 3600), static_cast<int>(estimate / 60 % 60),
                        static_cast<int>(estimate % 60));
    lastShownSecond_ = wholeSecondsNow();
}

std::int64_t ProgressDisplay::wholeSecondsNow() const {
    // +1 so that the first block of a run always shows, whatever the clock's origin.
    return std::chrono::duration_cast<std::chrono::seconds>(now_().time_since_epoch()).count() + 1;
}

} // namespace quarnel::conversion
