// The remaining-time display of a run.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

#include "conversion/run_host.h"

namespace quarnel::conversion {

// Refreshed at most once per whole second of the clock, always on a run's first block. The
// estimate is the latest block's duration times the blocks still to come, rounded down; it is
// never negative (the counter may run one past the last block) and does not wrap after
// 18 hours.
class ProgressDisplay {
public:
    using Clock = std::chrono::steady_clock;
    using Now = std::function<Clock::time_point()>;

    ProgressDisplay(RunHost& host, std::int64_t remainingBlocks, Now now = Clock::now);

    // After every block, full or rest: counts it and shows the estimate when it is due.
    void blockDone(Clock::duration blockDuration);
    // Called right before each showing: whatever should keep pace with the display.
    void setBeforeShowing(std::function<void()> action) { beforeShowing_ = std::move(action); }

private:
    std::int64_t wholeSecondsNow() const;

    RunHost& host_;
    std::int64_t remainingBlocks_;
    Now now_;
    std::int64_t lastShownSecond_ = 0;
    std::function<void()> beforeShowing_;
};

} // namespace quarnel::conversion
