// Reading and checking the header of a 16-bit I/Q WAV recording.
//
// The reader takes the format fields at their fixed places (offsets 20..35) and then searches
// byte by byte for the tag "data", without interpreting chunk sizes. Everything from offset 36
// up to and including the data chunk's size field is kept as a byte copy (ChunkSicherung) so
// the output header can repeat it. Expected faults of the input come back as a refusal
// carrying the German message the user reads.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace quarnel::recording_files {

struct WavInputHeader {
    std::array<char, 4> RIFF{};
    std::uint32_t DatSize = 0;
    std::array<char, 4> WAVE{};
    std::array<char, 4> fmt{};
    std::uint32_t fmtSize = 0;
    std::uint16_t formattag = 0;
    std::uint16_t channels = 0;
    std::uint32_t samplerate = 0;
    std::uint32_t bytespersecond = 0;
    std::uint16_t blockalign = 0;
    std::uint16_t bitspersample = 0;
    // The fixed part in front of the chunk area: always 36 bytes.
    static constexpr std::uint32_t Headerlength = 36;
    // Bytes from offset 36 up to and including the data chunk's 4-byte size (8 in a
    // standard file); the samples start behind them.
    std::vector<std::uint8_t> ChunkSicherung;
    // Size of the sample data in bytes, as the data chunk declares it.
    std::uint32_t waveblocklength = 0;
    bool isStandard = false; // "data" stood directly behind the 16-byte format body

    // Offset of the first sample byte: Headerlength + ChunkSicherungLength.
    std::uint32_t headerBytes() const {
        return Headerlength + static_cast<std::uint32_t>(ChunkSicherung.size());
    }
};

struct WavRefusal {
    std::string message;
};

using WavReadResult = std::variant<WavInputHeader, WavRefusal>;

// Most bytes the reader can look at: the search gives up once the header covered exceeds
// 1000 bytes, then at most the 4-byte size follows.
inline constexpr std::size_t kWavHeaderProbeBytes = 1024;

// Reads the header from the first bytes of the file (fewer when the file is shorter; bytes
// past the end count as 0). Checks, in order: "RIFF", channels 2, format tag 1 (PCM), 16 bits,
// the "data" tag within the first 1000 bytes and before DatSize - 100, and a sample rate
// above 0 (a rate of 0 would make every duration and output rate meaningless).
WavReadResult readWavInputHeader(std::span<const std::uint8_t> fileStart);

// Texts of the information labels for an accepted header.
std::string wavetypLabel(const WavInputHeader& header);
std::string samplerateLabel(const WavInputHeader& header);
std::string waveLengthLabel(const WavInputHeader& header);
// Duration of the sample data in seconds: (1 / samplerate) * waveblocklength / 4.
double durationSeconds(const WavInputHeader& header);

} // namespace quarnel::recording_files
