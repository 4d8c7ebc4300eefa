#include "conversion/progress_display.h"

#include <gtest/gtest.h>

#include "conversion/scripted_host.h"

namespace quarnel::conversion {
namespace {

using namespace std::chrono_literals;

// A clock the test moves by hand.
struct ManualClock {
    ProgressDisplay::Clock::time_point now{1000s};
    ProgressDisplay::Now function() {
        return [this] { return now; };
    }
};

TEST(ProgressDisplay, FirstBlockAlwaysShowsThenAtMostOncePerSecond) {
    ScriptedHost host;
    ManualClock clock;
    ProgressDisplay display(host, 5, clock.function());
    display.blockDone(2500ms); // 4 blocks left x 2.5 s
    EXPECT_EQ(host.remainingSeconds, std::vector<int>{10});
    clock.now += 400ms;
    display.blockDone(2500ms); // same second: not shown
    EXPECT_EQ(host.remainingSeconds.size(), 1u);
    clock.now += 700ms;
    display.blockDone(1000ms); // 2 blocks left x 1 s
    EXPECT_EQ(host.remainingSeconds, (std::vector<int>{10, 2}));
}

TEST(ProgressDisplay, CounterRunningPastTheLastBlockShowsZeroNotANegativeTime) {
    // A rest block shorter than the input's header makes the counter end at -1.
    ScriptedHost host;
    ManualClock clock;
    ProgressDisplay display(host, 1, clock.function());
    display.blockDone(3s);
    clock.now += 1s;
    display.blockDone(3s);
    EXPECT_EQ(host.remainingSeconds, (std::vector<int>{0, 0}));
}

TEST(ProgressDisplay, LongEstimatesDoNotWrapAfter18Hours) {
    ScriptedHost host;
    ManualClock clock;
    ProgressDisplay display(host, 100001, clock.function());
    display.blockDone(1s);
    EXPECT_EQ(host.remainingSeconds, std::vector<int>{100000}); // 27:46:40
}

} // namespace
} // namespace quarnel::conversion
