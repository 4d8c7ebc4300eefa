// A recording's start, UTC or local: the readers' texts and the user's ISO times are read with
// their zone (an offset is taken off, no offset is local time), bad texts are refused, and a
// local start is written without "Z".
#include "recording_files/start_time.h"

#include <gtest/gtest.h>

namespace quarnel::recording_files {
namespace {

// 2025-05-20 11:33:33 as seconds on its own clock.
constexpr double kReading = 1747740813.0;

TEST(StartTime, ReadsTheZoneItIsGivenIn) {
    struct Case {
        const char* text;
        bool isUserText; // --start-time, else a reader's text
        std::optional<double> seconds;
        bool isUtc;
    };
    const Case cases[] = {
        {"2025-05-20 11:33:33 UTC", false, kReading, true},
        {"2025-05-20 11:33:33", false, kReading, false},
        {"2025-05-20T11:33:33.250Z", false, kReading + 0.25, true},
        {"2025-05-20 11:33:33 MESZ", false, std::nullopt, false},
        {"2025-05-20T11:33:33Z", true, kReading, true},
        {"2025-05-20T11:33:33", true, kReading, false},
        {"2025-05-20 11:33:33.5", true, kReading + 0.5, false},
        {"2025-05-20T11:33:33+02:00", true, kReading - 7200.0, true},
        {"2025-05-20T11:33:33-05:30", true, kReading + 19800.0, true},
        {"2025-05-20T11:33:33+15:00", true, std::nullopt, false},
        {"2025-13-20T11:33:33Z", true, std::nullopt, false},
        {"2025-05-20", true, std::nullopt, false},
        {"20250520T113333Z", true, std::nullopt, false},
        {"2025-05-20T11:33:33 UTC", true, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto start =
            c.isUserText ? startTimeOfIsoText(c.text) : startTimeOfRecordingText(c.text);
        ASSERT_EQ(start.has_value(), c.seconds.has_value());
        if (start) {
            EXPECT_DOUBLE_EQ(start->seconds, *c.seconds);
            EXPECT_EQ(start->isUtc, c.isUtc);
        }
    }
}

TEST(StartTime, WritesLocalTimeWithoutZ) {
    const StartTime utc{kReading, true};
    const StartTime local{kReading, false};
    EXPECT_EQ(compactStartText(utc, 7.16), "20250520T113340.2Z");
    EXPECT_EQ(compactStartText(local, 7.16), "20250520T113340.2");
    EXPECT_EQ(isoStartText(utc, 0.25), "2025-05-20T11:33:33.250Z");
    EXPECT_EQ(isoStartText(local, 86400.0 - 0.0004), "2025-05-21T11:33:33.000");
}

} // namespace
} // namespace quarnel::recording_files
