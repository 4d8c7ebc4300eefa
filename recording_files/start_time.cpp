/*
 * Converts date-time text to a StartTime and back. parseClock checks the fixed 19-character layout
 * and reads an optional fraction. Through daysFromCivil it turns the reading into seconds since
 * 1970 on the text's own clock. The two parsers then judge the leftover text to decide whether
 * that clock is UTC, and shift an offset reading to UTC. The formatters use the UTC text functions
 * and drop a trailing Z for a local start.
 */
#include "recording_files/start_time.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "recording_files/info_chunk.h"

namespace quarnel::recording_files {

namespace {

// Days from 1970-01-01 to the given date of the proleptic Gregorian calendar (H. Hinnant's
// days_from_civil), so no time zone of the machine enters.
std::int64_t daysFromCivil(int year, int month, int day) {
    // Counts the year from March so that the leap day falls at its end; January and February
    // belong to the previous year.
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<std::int64_t>(year - era * 400);
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // Check with 1970-01-01: year 1969, era 4, yearOfEra 369, dayOfYear 306, dayOfEra 135080; 4 *
    // 146097 + 135080 = 719468, so the result is 0.
    return era * 146097 + dayOfEra - 719468;
}

struct Parsed {
    double seconds = 0.0;
    std::string_view rest;
};

// "YYYY-MM-DD?HH:MM:SS[.fff]" with `separator` in between; the rest after it.
std::optional<Parsed> parseClock(std::string_view text, std::string_view separators) {
    if (text.size() < 19) {
        return std::nullopt;
    }
    // Reads `count` digits from `at` into `value` and returns false at the first non-digit; the
    // length check above keeps every index up to 18 inside the text.
    auto digits = [&](std::size_t at, std::size_t count, int& value) {
        value = 0;
        for (std::size_t k = at; k < at + count; ++k) {
            if (!std::isdigit(static_cast<unsigned char>(text[k]))) {
                return false;
            }
            value = value * 10 + (text[k] - '0');
        }
        return true;
    };
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // Each field is checked only against its own range; second 60 passes as a leap second.
    if (!digits(0, 4, year) || text[4] != '-' || !digits(5, 2, month) || text[7] != '-' ||
        !digits(8, 2, day) || separators.find(text[10]) == std::string_view::npos ||
        !digits(11, 2, hour) || text[13] != ':' || !digits(14, 2, minute) || text[16] != ':' ||
        !digits(17, 2, second) || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 ||
        minute > 59 || second > 60) {
        return std::nullopt;
    }
    Parsed parsed;
    std::size_t at = 19;
    double fraction = 0.0;
    if (at < text.size() && text[at] == '.') {
        double scale = 0.1;
        // Any number of fraction digits is read: "2025-05-20 11:33:40.25Z" gives 0.25 and rest
        // "Z".
        for (++at; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
            fraction += (text[at] - '0') * scale;
            scale /= 10;
        }
    }
    parsed.seconds = static_cast<double>(daysFromCivil(year, month, day)) * 86400.0 +
                     hour * 3600.0 + minute * 60.0 + second + fraction;
    parsed.rest = text.substr(at);
    return parsed;
}

// A local reading is formatted as if it were UTC (its seconds count on its own clock), without
// the "Z" that would make it an instant.
std::string withoutZoneIfLocal(std::string text, const StartTime& start) {
    if (!start.isUtc && !text.empty() && text.back() == 'Z') {
        text.pop_back();
    }
    return text;
}

} // namespace

std::optional<StartTime> startTimeOfRecordingText(std::string_view text) {
    const auto parsed = parseClock(text, " T");
    if (!parsed) {
        return std::nullopt;
    }
    if (parsed->rest.empty()) {
        return StartTime{parsed->seconds, false};
    }
    if (parsed->rest == " UTC" || parsed->rest == "Z") {
        return StartTime{parsed->seconds, true};
    }
    return std::nullopt;
}

std::optional<StartTime> startTimeOfIsoText(std::string_view text) {
    const auto parsed = parseClock(text, "T ");
    if (!parsed) {
        return std::nullopt;
    }
    const std::string_view rest = parsed->rest;
    if (rest.empty()) {
        return StartTime{parsed->seconds, false};
    }
    if (rest == "Z") {
        return StartTime{parsed->seconds, true};
    }
    if (rest.size() == 6 && (rest[0] == '+' || rest[0] == '-') && rest[3] == ':' &&
        std::isdigit(static_cast<unsigned char>(rest[1])) &&
        std::isdigit(static_cast<unsigned char>(rest[2])) &&
        std::isdigit(static_cast<unsigned char>(rest[4])) &&
        std::isdigit(static_cast<unsigned char>(rest[5]))) {
        const int hours = (rest[1] - '0') * 10 + (rest[2] - '0');
        const int minutes = (rest[4] - '0') * 10 + (rest[5] - '0');
        if (hours > 14 || minutes > 59) {
            return std::nullopt;
        }
        // Example: "+02:00" gives an offset of 7200, so a reading of 12:00 becomes 10:00 UTC.
        const double offset = (rest[0] == '+' ? 1.0 : -1.0) * (hours * 3600.0 + minutes * 60.0);
        return StartTime{parsed->seconds - offset, true};
    }
    return std::nullopt;
}

std::string compactStartText(const StartTime& start, double offsetSeconds) {
    // The offset is added to the reading before formatting, so a local start stays on its own
    // clock and only loses the Z.
    return withoutZoneIfLocal(compactUtcText(start.seconds + offsetSeconds), start);
}

std::string isoStartText(const StartTime& start, double offsetSeconds) {
    return withoutZoneIfLocal(isoUtcText(start.seconds + offsetSeconds), start);
}

} // namespace quarnel::recording_files
