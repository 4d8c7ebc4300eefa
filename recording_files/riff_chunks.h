// Walks the chunk list of a RIFF/WAVE or RF64 (also BW64) file: finds the "fmt " body and
// every "data" chunk by their headers (pad bytes after odd sizes honoured), never by searching
// for the letters, so a comment that contains "data" is just a comment. Several "data" chunks
// (KiwiSDR writes one per block, with "kiwi" chunks between them) are joined in file order.
//
// Sizes the writer never filled in are repaired from the file size: a data size of 0 (first
// data chunk, with bytes behind it), 0xFFFFFFFF, or one that runs past the end of the file. Each
// repair leaves a note for the user. The RIFF size itself is not trusted (several receivers write
// it wrong); the walk goes to the end of the file.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "recording_files/byte_source.h"

namespace quarnel::recording_files {

// Sample bytes of one data chunk (as far as the file holds them).
struct DataSpan {
    std::uint64_t offset = 0;
    std::uint64_t bytes = 0;
};

// A chunk kept for the output: its tag and body (small metadata such as "auxi" and "LIST").
struct MetadataChunk {
    std::array<char, 4> tag{};
    std::vector<std::uint8_t> body;
};

enum class DataSizeRepair {
    None,
    Unset,   // the size field was 0
    Unknown, // the size field was 0xFFFFFFFF (and no ds64 size applied)
    PastEnd, // the size ran past the end of the file
};

struct RiffLayout {
    bool isRf64 = false;
    std::vector<std::uint8_t> fmtBody;
    std::uint64_t fmtOffset = 0;     // of the "fmt " chunk header
    std::vector<DataSpan> dataSpans; // in file order; empty data chunks have none
    std::uint64_t dataChunkCount = 0;
    std::uint64_t firstDataOffset = 0;   // of the first data chunk's first byte
    std::uint64_t dataBytes = 0;         // sum of the spans
    std::uint64_t declaredDataBytes = 0; // sum of the data sizes as the header declares them
    DataSizeRepair repair = DataSizeRepair::None;
    std::uint64_t chunkCount = 0;        // every chunk walked, data chunks included
    std::vector<MetadataChunk> metadata; // "auxi" and "LIST" bodies, in file order
    std::vector<std::string> notes;      // German, one line each, for stderr or a message box
};

struct RiffRefusal {
    std::string message;       // German reason
    bool isLegacyText = false; // a text the 16-bit WAV reader has always shown, without a name
};

using RiffWalkResult = std::variant<RiffLayout, RiffRefusal>;

// Limits that keep the walk's memory fixed whatever the file claims.
inline constexpr std::uint64_t kMaxChunks = 4'000'000;
inline constexpr std::uint64_t kMaxMetadataBodyBytes = 1 << 20;

// Walks `source`; `fileName` appears in the notes. Refuses: no "RIFF"/"RF64"/"BW64" ...
// "WAVE" start, an RF64 file without its "ds64" chunk, a chunk other than "data" that runs
// past the end before any data chunk was found, no "fmt " chunk, no "data" chunk, and more
// than kMaxChunks chunks.
RiffWalkResult walkRiffChunks(ByteSource& source, const std::string& fileName);

// True when the first bytes are "RIFF", "RF64" or "BW64" followed by "WAVE".
bool looksLikeRiffWave(std::span<const std::uint8_t> fileStart);

} // namespace quarnel::recording_files
