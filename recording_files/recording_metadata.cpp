/*
 * Gathers a recording's sample rate, centre frequency and start and stop times from two sources:
 * the binary "auxi" chunk of a WAV header, and the patterns that capture programs put into file
 * names. Both produce a RecordingMetadata whose fields stay empty when nothing usable was found.
 * fillMissing merges one result into another without overwriting, so the caller's merge order
 * decides which source wins. centreFrequencyText formats a centre for display.
 */
#include "recording_files/recording_metadata.h"

#include <cmath>
#include <cstdio>
#include <regex>

#include "recording_files/hertz_text.h"

namespace quarnel::recording_files {

namespace {

// Little-endian read of `width` bytes starting at `offset`; the caller must keep offset + width
// within `bytes`.
std::uint32_t le(std::span<const std::uint8_t> bytes, std::size_t offset, int width) {
    std::uint32_t value = 0;
    for (int i = 0; i < width; ++i) {
        value |= static_cast<std::uint32_t>(bytes[offset + i]) << (8 * i);
    }
    return value;
}

// SYSTEMTIME: year, month, day of week, day, hour, minute, second, milliseconds (16 bits each).
std::optional<std::string> systemTime(std::span<const std::uint8_t> bytes) {
    const unsigned year = le(bytes, 0, 2);
    const unsigned month = le(bytes, 2, 2);
    // Offset 4, the day of week, is skipped.
    const unsigned day = le(bytes, 6, 2);
    const unsigned hour = le(bytes, 8, 2);
    const unsigned minute = le(bytes, 10, 2);
    const unsigned second = le(bytes, 12, 2);
    const unsigned millis = le(bytes, 14, 2);
    // Any out-of-range field discards the whole time. Second 60 is accepted for a leap second, and
    // day 31 is accepted in every month.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60 ||
        millis > 999 || year > 9999) {
        return std::nullopt;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u.%03u", year, month, day, hour,
                  minute, second, millis);
    return std::string(text);
}

// A name's number of Hz with the unit its pattern found ("433.92", "M"); empty for 0 or a value
// too large for the field.
std::optional<std::uint64_t> hertzOf(const std::string& number, const char* unit = "") {
    const auto value = readHertz(number + unit);
    const double hertz = value ? std::round(*value) : 0.0;
    // The negated test also rejects NaN. Example: "433.92" with unit "M" rounds to 433920000;
    // "0.4" rounds to 0 and is dropped.
    if (!(hertz >= 1) || hertz > 1e15) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(hertz);
}

// "20250825", "063002" -> "2025-08-25 06:30:02"; `zone` is appended (" UTC" or "").
std::string dateTime(const std::string& date, const std::string& time, const char* zone) {
    // Plain slicing with no checks; the callers' patterns have already captured exactly eight and
    // six digits.
    return date.substr(0, 4) + "-" + date.substr(4, 2) + "-" + date.substr(6, 2) + " " +
           time.substr(0, 2) + ":" + time.substr(2, 2) + ":" + time.substr(4, 2) + zone;
}

// "20230515": eight digits that read as a date of 1900 ... 2099.
bool isDate(const std::string& digits) {
    // The length test comes first, so a nine-digit frequency such as "434037000" is rejected
    // before any stoi call.
    if (digits.size() != 8) {
        return false;
    }
    const int year = std::stoi(digits.substr(0, 4));
    const int month = std::stoi(digits.substr(4, 2));
    const int day = std::stoi(digits.substr(6, 2));
    return year >= 1900 && year <= 2099 && month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

} // namespace

void RecordingMetadata::fillMissing(const RecordingMetadata& other) {
    // Only empty fields are filled, so values already present win over those of `other`.
    if (!sampleRateHz)
        sampleRateHz = other.sampleRateHz;
    if (!centreHz)
        centreHz = other.centreHz;
    if (!startTime)
        startTime = other.startTime;
    if (!stopTime)
        stopTime = other.stopTime;
}

std::optional<RecordingMetadata> parseAuxiChunk(std::span<const std::uint8_t> body) {
    // The chunk holds two 16-byte SYSTEMTIME values (start, stop) and then a 32-bit centre in Hz
    // at offset 32.
    if (body.size() < 36) {
        return std::nullopt;
    }
    RecordingMetadata metadata;
    metadata.startTime = systemTime(body.subspan(0, 16));
    metadata.stopTime = systemTime(body.subspan(16, 16));
    // A centre of 0 means none is stated, so the field stays empty.
    if (const std::uint32_t centre = le(body, 32, 4); centre != 0) {
        metadata.centreHz = centre;
    }
    return metadata;
}

RecordingMetadata metadataFromFileName(std::string_view path) {
    RecordingMetadata metadata;
    const std::size_t slash = path.find_last_of("/\\");
    const std::string name(slash == std::string_view::npos ? path : path.substr(slash + 1));
    // A name longer than 255 bytes yields empty metadata and is never matched.
    if (name.size() > 255) {
        return metadata;
    }
    // The patterns are anchored or short, so a name of any content costs little to match.
    static const std::regex gqrx(R"(^gqrx_(\d{8})_(\d{6})_(\d{1,12})_(\d{1,10})_fc\.raw$)",
                                 std::regex::icase);
    static const std::regex sdrConnect(R"(^SDRconnect_IQ_(\d{8})_(\d{6})_(\d{1,12})HZ\.)");
    static const std::regex kiwi(R"(^(\d{8})T(\d{6})Z_(\d{1,12})_)");
    static const std::regex hdsdr(R"(_(\d{8})_(\d{6})Z_)");
    static const std::regex sdrPlusPlus(R"(_(\d{2})-(\d{2})-(\d{2})_(\d{2})-(\d{2})-(\d{4}))");
    static const std::regex rtl433(
        R"((?:^|_)(\d{1,6}(?:\.\d{1,6})?)M_(\d{1,6}(?:\.\d{1,6})?)k[._])");
    static const std::regex hertzAndRate(R"((?:^|_)(\d{6,12})_(\d{4,9})[._])");
    static const std::regex hertz(R"(_(\d{1,12})Hz(?:_|\.))");
    static const std::regex kiloHertz(R"(_(\d{1,9}(?:\.\d{1,6})?)kHz)", std::regex::icase);
    static const std::regex rateTag(R"(SR_(\d{1,10})HZ\))");
    std::smatch m;
    // These first three patterns each describe a complete naming scheme, so a hit returns at once.
    // The SDRconnect time carries no " UTC" because its zone is not stated.
    if (std::regex_match(name, m, gqrx)) {
        metadata.startTime = dateTime(m[1], m[2], " UTC");
        metadata.centreHz = hertzOf(m[3]);
        metadata.sampleRateHz = hertzOf(m[4]);
        return metadata;
    }
    if (std::regex_search(name, m, sdrConnect)) {
        metadata.startTime = dateTime(m[1], m[2], "");
        metadata.centreHz = hertzOf(m[3]);
        return metadata;
    }
    if (std::regex_search(name, m, kiwi)) {
        metadata.startTime = dateTime(m[1], m[2], " UTC");
        metadata.centreHz = hertzOf(m[3]);
        return metadata;
    }
    // From here on the patterns add up. A later time pattern overwrites an earlier one, so the
    // SDR++ form wins over the "_YYYYMMDD_HHMMSSZ_" form.
    if (std::regex_search(name, m, rtl433)) {
        metadata.centreHz = hertzOf(m[1], "M");
        metadata.sampleRateHz = hertzOf(m[2], "k");
    }
    if (std::regex_search(name, m, hdsdr)) {
        metadata.startTime = dateTime(m[1], m[2], " UTC");
    }
    if (std::regex_search(name, m, sdrPlusPlus)) {
        // The captures come as hours, minutes, seconds, day, month, year; "_06-30-02_25-08-2025"
        // becomes "2025-08-25 06:30:02", with no zone.
        metadata.startTime = std::string(m[6]) + "-" + std::string(m[5]) + "-" + std::string(m[4]) +
                             " " + std::string(m[1]) + ":" + std::string(m[2]) + ":" +
                             std::string(m[3]);
    }
    if (!metadata.centreHz && std::regex_search(name, m, hertz)) {
        metadata.centreHz = hertzOf(m[1]);
    }
    if (!metadata.centreHz && std::regex_search(name, m, kiloHertz)) {
        metadata.centreHz = hertzOf(m[1], "k");
    }
    // This is the "SR_<rate>HZ)" tag that output names carry.
    if (!metadata.sampleRateHz && std::regex_search(name, m, rateTag)) {
        metadata.sampleRateHz = hertzOf(m[1]);
    }
    // "..._434037000_250000_...": the centre and the rate in Hz, as capture tools name raw
    // files. A date and time ("_20230515_072359_") has the same shape and is left alone.
    if (!metadata.centreHz && !metadata.sampleRateHz && !metadata.startTime &&
        std::regex_search(name, m, hertzAndRate) && !isDate(m[1])) {
        metadata.centreHz = hertzOf(m[1]);
        metadata.sampleRateHz = hertzOf(m[2]);
    }
    return metadata;
}

std::string centreFrequencyText(std::uint64_t hertz) {
    const char* unit = "Hz";
    std::uint64_t divisor = 1;
    if (hertz >= 1'000'000) {
        unit = "MHz";
        divisor = 1'000'000;
    } else if (hertz >= 1'000) {
        unit = "kHz";
        divisor = 1'000;
    }
    std::string text = std::to_string(hertz / divisor);
    // Adding the divisor keeps leading zeros in the fraction. For 433050000, 1000000 + 50000 =
    // "1050000", and dropping the first digit gives "050000", which trims to "05", so the result
    // is "433,05 MHz".
    std::string fraction = std::to_string(divisor + hertz % divisor).substr(1);
    while (!fraction.empty() && fraction.back() == '0') {
        fraction.pop_back();
    }
    if (!fraction.empty()) {
        // A comma is the decimal separator. Whole values show none: 1000 gives "1 kHz" and 0 gives
        // "0 Hz".
        text += "," + fraction;
    }
    return text + " " + unit;
}

} // namespace quarnel::recording_files
