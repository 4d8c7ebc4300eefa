/*
 * Builds the header of a mono 16-bit PCM WAV output: RIFF and fmt chunks, a LIST/INFO chunk, a
 * version-1 bext chunk, then the data chunk's header, after which the caller's samples follow.
 * Every number is written little-endian through put16 and put32. The RIFF size is patched last,
 * once the header's length is known. describedDataLimit reuses the builder to find how many data
 * bytes still fit in that 32-bit size. The remaining functions format a start time as compact or
 * ISO UTC text with rounded fractions.
 */
#include "recording_files/info_chunk.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace quarnel::recording_files {

namespace {

// bext version 1: 256 description, 32 originator, 32 reference, 10 date, 8 time, 8 time
// reference, 2 version, 64 UMID, 190 reserved (version 1 keeps the loudness fields zero).
constexpr std::size_t kBextBytes = 602;

void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int k = 0; k < 4; ++k) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * k)));
    }
}
void put16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}
// Exactly four bytes are copied, so every tag needs at least four characters; "fmt " carries its
// trailing blank.
void putTag(std::vector<std::uint8_t>& out, const char* tag) {
    for (int k = 0; k < 4; ++k) {
        out.push_back(static_cast<std::uint8_t>(tag[k]));
    }
}
// A text field of fixed length: cut or padded with zeros.
void putFixed(std::vector<std::uint8_t>& out, const std::string& text, std::size_t length) {
    for (std::size_t k = 0; k < length; ++k) {
        // A text as long as the field or longer is written with no terminating zero.
        out.push_back(k < text.size() ? static_cast<std::uint8_t>(text[k]) : 0);
    }
}

// One INFO entry: its text and a zero, padded to an even size.
void putInfo(std::vector<std::uint8_t>& out, const char* tag, const std::string& text) {
    putTag(out, tag);
    // The size counts the terminating zero but not the pad byte: "ab" gives size 3 plus one pad
    // byte, "abc" gives size 4 and none. This keeps every entry, and so the LIST body, at an even
    // length.
    const auto size = static_cast<std::uint32_t>(text.size() + 1);
    put32(out, size);
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
    if (size % 2 != 0) {
        out.push_back(0);
    }
}

std::tm utcOf(double unixSeconds) {
    // Flooring rather than truncating moves any fraction to the earlier second, also for times
    // before 1970.
    const auto whole = static_cast<std::time_t>(std::floor(unixSeconds));
    std::tm utc{};
    gmtime_r(&whole, &utc);
    return utc;
}

std::string formatted(const char* format, const std::tm& utc) {
    char text[64];
    std::strftime(text, sizeof text, format, &utc);
    return text;
}

std::vector<std::uint8_t> listChunk(const OutputDescription& description) {
    std::vector<std::uint8_t> body;
    putTag(body, "INFO");
    putInfo(body, "INAM", description.title);
    putInfo(body, "ICMT", description.comment);
    // ICRD is written only when the start time is known. It is UTC text with no zone mark.
    if (description.startUnixSeconds) {
        putInfo(body, "ICRD", formatted("%Y-%m-%d %H:%M:%S", utcOf(*description.startUnixSeconds)));
    }
    putInfo(body, "ISFT", description.software);
    std::vector<std::uint8_t> chunk;
    putTag(chunk, "LIST");
    // The LIST size counts the "INFO" tag and every entry, but not its own 8-byte header.
    put32(chunk, static_cast<std::uint32_t>(body.size()));
    chunk.insert(chunk.end(), body.begin(), body.end());
    return chunk;
}

std::vector<std::uint8_t> bextChunk(const OutputDescription& description,
                                    std::uint32_t sampleRateHz) {
    std::vector<std::uint8_t> chunk;
    putTag(chunk, "bext");
    put32(chunk, kBextBytes);
    putFixed(chunk, description.title, 256);
    putFixed(chunk, description.software, 32);
    putFixed(chunk, "", 32);
    std::uint64_t timeReference = 0;
    if (description.startUnixSeconds) {
        const std::tm utc = utcOf(*description.startUnixSeconds);
        putFixed(chunk, formatted("%Y-%m-%d", utc), 10);
        putFixed(chunk, formatted("%H:%M:%S", utc), 8);
        // Unix time counts no leap seconds, so the remainder modulo 86400 is the time since UTC
        // midnight. Multiplied by the rate it becomes the time reference in samples: 3600.5 s at
        // 48000 Hz gives 172824000.
        const double sinceMidnight = std::fmod(*description.startUnixSeconds, 86400.0);
        timeReference = static_cast<std::uint64_t>(std::llround(sinceMidnight * sampleRateHz));
    } else {
        // Date (10 bytes) and time (8 bytes) are left as zeros when no start time is known.
        putFixed(chunk, "", 18);
    }
    // The 64-bit time reference is stored as its low 32-bit half, then its high half.
    put32(chunk, static_cast<std::uint32_t>(timeReference));
    put32(chunk, static_cast<std::uint32_t>(timeReference >> 32));
    put16(chunk, 1);
    // The fields written so far fill 348 of the 602 bytes. Resizing zero-fills the remaining 254:
    // the 64 UMID bytes and the 190 reserved bytes.
    chunk.resize(8 + kBextBytes, 0); // UMID and the reserved bytes
    return chunk;
}

} // namespace

std::vector<std::uint8_t> buildDescribedOutputHeader(std::uint32_t sampleRateHz,
                                                     std::uint32_t dataBytes,
                                                     const OutputDescription& description) {
    std::vector<std::uint8_t> header;
    putTag(header, "RIFF");
    put32(header, 0); // set below
    putTag(header, "WAVE");
    putTag(header, "fmt ");
    put32(header, 16);
    put16(header, 1); // PCM
    put16(header, 1); // mono
    put32(header, sampleRateHz);
    // One frame is one 16-bit sample, so the byte rate is twice the sample rate and the block
    // alignment is 2.
    put32(header, 2 * sampleRateHz);
    put16(header, 2);
    put16(header, 16);
    const std::vector<std::uint8_t> list = listChunk(description);
    header.insert(header.end(), list.begin(), list.end());
    const std::vector<std::uint8_t> bext = bextChunk(description, sampleRateHz);
    header.insert(header.end(), bext.begin(), bext.end());
    putTag(header, "data");
    put32(header, dataBytes);
    // The RIFF size counts everything after its own 8 bytes, including the data bytes that follow
    // the header.
    const auto riffSize = static_cast<std::uint32_t>(header.size() - 8 + dataBytes);
    for (int k = 0; k < 4; ++k) {
        header[4 + k] = static_cast<std::uint8_t>(riffSize >> (8 * k));
    }
    return header;
}

std::uint64_t describedDataLimit(const OutputDescription& description) {
    // The header's length depends only on the description's texts, so a rate of 1 and no data give
    // the real header's size. The limit keeps (header size - 8) + data within 0xFFFFFFFF, rounded
    // down to an even count, which is a whole number of 16-bit samples.
    const std::uint64_t headerBytes = buildDescribedOutputHeader(1, 0, description).size();
    return (0xFFFFFFFFull - (headerBytes - 8)) & ~std::uint64_t{1};
}

std::string compactUtcText(double unixSeconds) {
    // Tenths rounded first, so 59.96 s becomes the next minute's 00.0.
    const double tenths = std::round(unixSeconds * 10.0) / 10.0;
    const std::tm utc = utcOf(tenths);
    // llround is used because 12.3 - 12 is slightly below 0.3 in binary, and truncating it would
    // give 2. The % 10 keeps the result a single digit.
    const int tenth = static_cast<int>(std::llround((tenths - std::floor(tenths)) * 10.0)) % 10;
    return formatted("%Y%m%dT%H%M%S", utc) + "." + std::to_string(tenth) + "Z";
}

std::string isoUtcText(double unixSeconds) {
    const double millis = std::round(unixSeconds * 1000.0) / 1000.0;
    const std::tm utc = utcOf(millis);
    // Milliseconds are derived the same way, and "%03d" writes 5 ms as ".005Z".
    const int milli = static_cast<int>(std::llround((millis - std::floor(millis)) * 1000.0)) % 1000;
    char fraction[8];
    std::snprintf(fraction, sizeof fraction, ".%03dZ", milli);
    return formatted("%Y-%m-%dT%H:%M:%S", utc) + fraction;
}

} // namespace quarnel::recording_files
