// The header of a described output: a 16-bit mono WAV whose header says what it holds. After
// "fmt " come a "LIST"/"INFO" chunk (INAM title, ICMT comment, ICRD creation date, ISFT
// software; each value zero-terminated and padded to an even size) and a "bext" chunk of the
// Broadcast Wave format (EBU Tech 3285, version 1: description, originator, origination date
// and time, the time reference in samples since midnight), then "data". Players that know
// neither skip them as RIFF allows. The header's length depends only on the description, so
// the provisional header and the final one have the same length.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quarnel::recording_files {

struct OutputDescription {
    std::string title;   // INAM, and bext's description (first 256 bytes)
    std::string comment; // ICMT
    std::string software = "Quarnel";
    // The first sample's UTC time, when known: ICRD "YYYY-MM-DD HH:MM:SS", bext's date
    // "YYYY-MM-DD" and time "HH:MM:SS", and its time reference.
    std::optional<double> startUnixSeconds;
};

// Most sample bytes a described header's 32-bit sizes hold.
std::uint64_t describedDataLimit(const OutputDescription& description);

// The header for `dataBytes` (at most describedDataLimit) of 16-bit mono samples at
// sampleRateHz.
std::vector<std::uint8_t> buildDescribedOutputHeader(std::uint32_t sampleRateHz,
                                                     std::uint32_t dataBytes,
                                                     const OutputDescription& description);

// "2025-05-20T11:33:40.2Z" style parts: the UTC time of unix seconds as
// "YYYYMMDDTHHMMSS.dZ" (tenths of a second, for names) ...
std::string compactUtcText(double unixSeconds);
// ... and as "YYYY-MM-DDTHH:MM:SS.mmmZ" (ISO 8601, for the report and SigMF).
std::string isoUtcText(double unixSeconds);

} // namespace quarnel::recording_files
