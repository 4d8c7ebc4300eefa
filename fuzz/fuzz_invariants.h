// Helpers of the fuzz targets: a check that stops the fuzzer with a readable reason, and the
// byte-level facts the targets compare the program against.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace quarnel::fuzz {

// Stops the run as a crash, so libFuzzer keeps the input that broke the invariant.
[[noreturn]] inline void fail(const char* what, const char* file, int line) {
    std::fprintf(stderr, "invariant broken at %s:%d: %s\n", file, line, what);
    std::abort();
}

#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            ::quarnel::fuzz::fail(#condition, __FILE__, __LINE__);                                 \
        }                                                                                          \
    } while (false)

// Little-endian field of `bytes`; places past the end count as 0.
inline std::uint32_t le(const std::uint8_t* bytes, std::size_t size, std::size_t offset,
                        int width) {
    std::uint32_t value = 0;
    for (int i = 0; i < width; ++i) {
        if (offset + i < size) {
            value |= static_cast<std::uint32_t>(bytes[offset + i]) << (8 * i);
        }
    }
    return value;
}

inline bool hasTagAt(const std::uint8_t* bytes, std::size_t size, std::size_t offset,
                     const char* tag) {
    if (offset + 4 > size) {
        return false;
    }
    for (int i = 0; i < 4; ++i) {
        if (bytes[offset + i] != static_cast<std::uint8_t>(tag[i])) {
            return false;
        }
    }
    return true;
}

// True when `text` is well-formed UTF-8 (labels and messages go to a window and a terminal).
inline bool isUtf8(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<std::uint8_t>(text[i]);
        const int follow = c < 0x80             ? 0
                           : (c & 0xE0) == 0xC0 ? 1
                           : (c & 0xF0) == 0xE0 ? 2
                           : (c & 0xF8) == 0xF0 ? 3
                                                : -1;
        if (follow < 0 || (follow == 1 && c < 0xC2)) {
            return false; // not a lead byte, or an overlong two-byte form
        }
        if (follow > 0 && i + static_cast<std::size_t>(follow) >= text.size()) {
            return false; // sequence cut off at the end
        }
        for (int k = 1; k <= follow; ++k) {
            if ((static_cast<std::uint8_t>(text[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += static_cast<std::size_t>(follow) + 1;
    }
    return true;
}

// What a well-formed mono 16-bit WAV file says about itself, found by walking its chunks.
struct WavFacts {
    bool isWav = false; // "RIFF" ... "WAVE" with a "data" chunk found by the walk
    std::uint32_t riffSize = 0;
    std::size_t dataOffset = 0; // first sample byte
    std::uint32_t dataSize = 0; // as declared (size bytes past the end count as 0)
    std::uint16_t channels = 0;
    std::uint32_t samplerate = 0;
    std::uint32_t bytespersecond = 0;
    std::uint16_t blockalign = 0;
    std::uint16_t bitspersample = 0;
};

// The data chunk is the first "data" tag at or behind offset 36 (the converter repeats the
// input's bytes between the format body and the samples without interpreting them).
inline WavFacts wavFacts(const std::vector<std::uint8_t>& file) {
    WavFacts facts;
    const std::uint8_t* b = file.data();
    const std::size_t n = file.size();
    if (!hasTagAt(b, n, 0, "RIFF")) {
        return facts;
    }
    facts.riffSize = le(b, n, 4, 4);
    facts.channels = static_cast<std::uint16_t>(le(b, n, 22, 2));
    facts.samplerate = le(b, n, 24, 4);
    facts.bytespersecond = le(b, n, 28, 4);
    facts.blockalign = static_cast<std::uint16_t>(le(b, n, 32, 2));
    facts.bitspersample = static_cast<std::uint16_t>(le(b, n, 34, 2));
    for (std::size_t p = 36; p + 4 <= n; ++p) {
        if (hasTagAt(b, n, p, "data")) {
            facts.isWav = true;
            facts.dataOffset = p + 8;
            facts.dataSize = le(b, n, p + 4, 4);
            break;
        }
    }
    return facts;
}

} // namespace quarnel::fuzz
