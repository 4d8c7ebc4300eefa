// A recording's start as its source states it: a clock reading and whether that clock is UTC.
// A receiver that names its file after the local time ("SDRconnect_IQ_20250520_113333_...")
// gives a local reading whose offset from UTC is unknown; auxi chunks with UTC, SigMF and name
// patterns with "Z"/"UTC" give UTC. A local start is written as local: without "Z", never as
// an instant.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quarnel::recording_files {

struct StartTime {
    // The reading as seconds since 1970-01-01 00:00 on its own clock (for UTC the Unix time).
    double seconds = 0.0;
    bool isUtc = true;
};

// The readers' "YYYY-MM-DD HH:MM:SS[.fff][ UTC]" (UTC only with " UTC") or SigMF's ISO 8601
// "YYYY-MM-DDTHH:MM:SS[.fff]Z"; none for anything else.
std::optional<StartTime> startTimeOfRecordingText(std::string_view text);

// A start given by the user: ISO 8601 "YYYY-MM-DDTHH:MM:SS[.fff]" (a space for the T allowed)
// followed by "Z" or an offset "+HH:MM" / "-HH:MM" (then UTC: the offset is taken off), or by
// nothing (local). None when it is not such a time.
std::optional<StartTime> startTimeOfIsoText(std::string_view text);

// `offsetSeconds` after the start, for names: "20250520T113340.2Z" (UTC) or "20250520T113340.2"
// (local), tenths of a second.
std::string compactStartText(const StartTime& start, double offsetSeconds);
// ... and for reports and descriptions: "2025-05-20T11:33:40.200Z" or "2025-05-20T11:33:40.200".
std::string isoStartText(const StartTime& start, double offsetSeconds);

} // namespace quarnel::recording_files
