// The header of the 16-bit mono output recording, written when the samples are done.
//
// For a WAV input the output header repeats the input's byte for byte (every whole chunk
// between the format body and the samples included, but "fact" and "PEAK", which count the
// input's frames and hold its channels' peaks, and a further "fmt "), with the fields replaced
// that the conversion changes: channels 1, block align 2, the output rate and its byte rate,
// and the sizes. For header-less inputs a standard 44-byte header is built.
// The sizes always describe the sample bytes that were actually written, so a stopped or
// short run leaves a file whose header matches its contents.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "recording_files/riff_chunks.h"
#include "recording_files/wav_input_header.h"

namespace quarnel::recording_files {

// Length of the header built from scratch.
inline constexpr std::uint32_t kStandardHeaderBytes = 44;

// What of a WAV input's bytes between the format body and the samples the output repeats:
// the format body's extension, when its size says where it ends, and every chunk that is whole
// (its pad byte included) and has a tag of four printable characters, up to the first that is
// not, except "fact", "PEAK" and "fmt ". A well-formed header without them is repeated whole.
struct CopiedChunkArea {
    std::uint32_t fmtSize = 16;      // the format chunk's size the output states
    std::vector<std::uint8_t> bytes; // from offset 36 up to the "data" tag
};
CopiedChunkArea copiedChunkArea(const WavInputHeader& input);

// Header for a WAV input: 36 bytes, the copied chunk area, "data" and its size; for a
// well-formed input without "fact" exactly input.headerBytes() bytes. RIFF size = length +
// dataBytes - 8.
std::vector<std::uint8_t> buildWavOutputHeader(const WavInputHeader& input,
                                               std::uint32_t samplerate, std::uint32_t dataBytes);

// Standard 44-byte PCM header, mono, 16 bits.
std::vector<std::uint8_t> buildStandardOutputHeader(std::uint32_t samplerate,
                                                    std::uint32_t dataBytes);

// The streaming convention for a header that is written once and never rewritten (output to a
// pipe): the RIFF size and the sample chunk's size, the header's last field, become 0xFFFFFFFF,
// which sox and libsndfile read as "up to the end of the stream".
void markStreamingSizes(std::vector<std::uint8_t>& header);
// Header for an input read through the chunk walker (or any input whose output passes 4 GiB):
// "fmt " (16-bit PCM mono), the metadata chunks that still describe the recording ("auxi",
// "LIST"; each with its pad byte), then "data". With `isRf64` an RF64 header with a "ds64"
// chunk carrying the 64-bit sizes, the 32-bit fields 0xFFFFFFFF; otherwise RIFF, which without
// kept chunks is the standard 44-byte header. The length depends only on the chunks and
// `isRf64`, so a provisional header and the final one have the same length.
std::vector<std::uint8_t> buildRecordingOutputHeader(std::uint32_t samplerate,
                                                     std::uint64_t dataBytes,
                                                     const std::vector<MetadataChunk>& kept,
                                                     bool isRf64);

// Output sample rate: "Real" modes twice the input's complex rate, demodulating modes (every
// other mode value) the input rate divided by the effective decimation (decimation when a filter
// 1..5 is chosen, else 1). Empty when the rate or its byte rate (2 x rate) would not fit in 32
// bits.
std::optional<std::uint32_t> outputSampleRate(std::uint64_t inputRate, bool isRealMode,
                                              int lowpassFilter, int decimation);

} // namespace quarnel::recording_files
