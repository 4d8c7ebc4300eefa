// Test fixtures: an in-memory WAV builder with chosen fields and chunks, I/Q signals, and
// temporary files.
#pragma once

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <optional>
#include <stdlib.h>
#include <string>
#include <vector>

namespace quarnel::test_support {

inline void putLe(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

inline std::uint32_t getLe(const std::vector<std::uint8_t>& bytes, std::size_t offset,
                           int width) {
    std::uint32_t value = 0;
    for (int i = 0; i < width; ++i) {
        value |= static_cast<std::uint32_t>(bytes.at(offset + i)) << (8 * i);
    }
    return value;
}

struct WavSpec {
    std::string riff = "RIFF";
    std::string wave = "WAVE";
    std::string fmt = "fmt ";
    std::uint32_t fmtSize = 16;
    std::uint16_t formattag = 1;
    std::uint16_t channels = 2;
    std::uint32_t samplerate = 48000;
    std::uint16_t bitspersample = 16;
    std::vector<std::uint8_t> extraFormatBytes; // behind the 16-byte format body
    std::vector<std::uint8_t> chunksBeforeData; // whole chunks, written as given
    std::vector<std::int16_t> samples;          // interleaved I, Q
    std::optional<std::uint32_t> declaredDataBytes; // default: the samples' size
    std::optional<std::uint32_t> riffSize;          // default: consistent
    std::vector<std::uint8_t> trailingBytes;        // behind the data (e.g. a LIST chunk)
};

inline std::vector<std::uint8_t> chunk(const std::string& tag,
                                       const std::vector<std::uint8_t>& body) {
    std::vector<std::uint8_t> out(tag.begin(), tag.end());
    putLe(out, static_cast<std::uint32_t>(body.size()), 4);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

inline std::vector<std::uint8_t> buildWav(const WavSpec& spec) {
    std::vector<std::uint8_t> out;
    const auto dataBytes = static_cast<std::uint32_t>(2 * spec.samples.size());
    const std::uint32_t declared = spec.declaredDataBytes.value_or(dataBytes);
    out.insert(out.end(), spec.riff.begin(), spec.riff.end());
    const auto headerBytes = static_cast<std::uint32_t>(
        44 + spec.extraFormatBytes.size() + spec.chunksBeforeData.size());
    putLe(out, spec.riffSize.value_or(headerBytes - 8 + dataBytes +
                                      static_cast<std::uint32_t>(spec.trailingBytes.size())),
          4);
    out.insert(out.end(), spec.wave.begin(), spec.wave.end());
    out.insert(out.end(), spec.fmt.begin(), spec.fmt.end());
    putLe(out, spec.fmtSize, 4);
    putLe(out, spec.formattag, 2);
    putLe(out, spec.channels, 2);
    putLe(out, spec.samplerate, 4);
    putLe(out, spec.samplerate * spec.channels * spec.bitspersample / 8, 4);
    putLe(out, spec.channels * spec.bitspersample / 8, 2);
    putLe(out, spec.bitspersample, 2);
    out.insert(out.end(), spec.extraFormatBytes.begin(), spec.extraFormatBytes.end());
    out.insert(out.end(), spec.chunksBeforeData.begin(), spec.chunksBeforeData.end());
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    putLe(out, declared, 4);
    for (std::int16_t s : spec.samples) {
        putLe(out, static_cast<std::uint16_t>(s), 2);
    }
    out.insert(out.end(), spec.trailingBytes.begin(), spec.trailingBytes.end());
    return out;
}

// A chunk with its pad byte after an odd-sized body, as the RIFF rules want it.
inline std::vector<std::uint8_t> paddedChunk(const std::string& tag,
                                             const std::vector<std::uint8_t>& body) {
    std::vector<std::uint8_t> out = chunk(tag, body);
    if (body.size() % 2 != 0) {
        out.push_back(0);
    }
    return out;
}

// A chunk header declaring `declaredBytes` whatever follows it.
inline std::vector<std::uint8_t> chunkHeader(const std::string& tag, std::uint32_t declaredBytes) {
    std::vector<std::uint8_t> out(tag.begin(), tag.end());
    putLe(out, declaredBytes, 4);
    return out;
}

// A "fmt " body: 16 bytes, or 40 for WAVE_FORMAT_EXTENSIBLE (tag 0xFFFE) with `subFormat`
// (1 PCM, 3 float) in the standard sub-format GUID.
inline std::vector<std::uint8_t> fmtBody(std::uint16_t formatTag, std::uint16_t channels,
                                         std::uint32_t rate, std::uint16_t bits,
                                         std::uint16_t subFormat = 1) {
    std::vector<std::uint8_t> out;
    putLe(out, formatTag, 2);
    putLe(out, channels, 2);
    putLe(out, rate, 4);
    putLe(out, rate * channels * bits / 8, 4);
    putLe(out, channels * bits / 8, 2);
    putLe(out, bits, 2);
    if (formatTag == 0xFFFE) {
        putLe(out, 22, 2);       // cbSize
        putLe(out, bits, 2);     // valid bits
        putLe(out, 0x3, 4);      // channel mask
        putLe(out, subFormat, 2);
        out.insert(out.end(), {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00,
                               0x38, 0x9B, 0x71});
    }
    return out;
}

// "RIFF" (or "RF64"/"BW64", size 0xFFFFFFFF), "WAVE" and the given chunks, in order.
inline std::vector<std::uint8_t> buildRiff(const std::vector<std::vector<std::uint8_t>>& chunks,
                                           const std::string& riffTag = "RIFF") {
    std::vector<std::uint8_t> out(riffTag.begin(), riffTag.end());
    std::size_t bytes = 4;
    for (const auto& c : chunks) {
        bytes += c.size();
    }
    putLe(out, riffTag == "RIFF" ? static_cast<std::uint32_t>(bytes) : 0xFFFFFFFFu, 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E'});
    for (const auto& c : chunks) {
        out.insert(out.end(), c.begin(), c.end());
    }
    return out;
}

// An RF64 "ds64" chunk: RIFF size, data size, sample count (no table).
inline std::vector<std::uint8_t> ds64Chunk(std::uint64_t riffBytes, std::uint64_t dataBytes,
                                           std::uint64_t frames) {
    std::vector<std::uint8_t> body;
    for (std::uint64_t v : {riffBytes, dataBytes, frames}) {
        putLe(body, static_cast<std::uint32_t>(v), 4);
        putLe(body, static_cast<std::uint32_t>(v >> 32), 4);
    }
    putLe(body, 0, 4); // table length
    return chunk("ds64", body);
}

// 16-bit interleaved samples as little-endian bytes.
inline std::vector<std::uint8_t> bytesOf(const std::vector<std::int16_t>& samples) {
    std::vector<std::uint8_t> out;
    for (std::int16_t s : samples) {
        putLe(out, static_cast<std::uint16_t>(s), 2);
    }
    return out;
}

// A complex tone of `frequencyHz` at `rateHz`, `amplitude` of full scale, as 16-bit I/Q.
inline std::vector<std::int16_t> complexTone(std::size_t frames, double frequencyHz,
                                             double rateHz, double amplitude) {
    std::vector<std::int16_t> iq;
    iq.reserve(2 * frames);
    for (std::size_t n = 0; n < frames; ++n) {
        const double phase = 2.0 * std::numbers::pi * frequencyHz * n / rateHz;
        iq.push_back(static_cast<std::int16_t>(std::lround(amplitude * 32767.0 * std::cos(phase))));
        iq.push_back(static_cast<std::int16_t>(std::lround(amplitude * 32767.0 * std::sin(phase))));
    }
    return iq;
}

// Pseudo-random I/Q with a fixed seed (a linear congruential generator, so every platform
// gets the same values).
inline std::vector<std::int16_t> noise(std::size_t frames, std::uint32_t seed = 12345) {
    std::vector<std::int16_t> iq(2 * frames);
    for (auto& v : iq) {
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<std::int16_t>(seed >> 16);
    }
    return iq;
}

class TempDir {
public:
    TempDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "quarnel-test-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<std::uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// 16-bit samples of a byte range.
inline std::vector<std::int16_t> samplesOf(const std::vector<std::uint8_t>& bytes,
                                           std::size_t offset) {
    std::vector<std::int16_t> out;
    for (std::size_t i = offset; i + 1 < bytes.size(); i += 2) {
        out.push_back(static_cast<std::int16_t>(bytes[i] | (bytes[i + 1] << 8)));
    }
    return out;
}

} // namespace quarnel::test_support
