// One output file of a many-channel run: a 16-bit mono WAV with a described header
// (recording_files/info_chunk.h), written under "<name>.part" beside its final name and renamed
// when finished, so a file under its final name is always complete. The header is rewritten
// with the sizes written so far every few seconds of audio, so even a killed run leaves a
// ".part" that players read. The final name is the wished one, or with "-2", "-3" ... before
// its extension when that exists already: nothing is replaced.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "conversion/file_streams.h"
#include "recording_files/info_chunk.h"

namespace quarnel::conversion {

class DescribedWavFile {
public:
    DescribedWavFile() = default;
    DescribedWavFile(const DescribedWavFile&) = delete;
    DescribedWavFile& operator=(const DescribedWavFile&) = delete;
    ~DescribedWavFile(); // a file still open is finished

    // Creates the ".part" file and writes a header for no samples. False with message() set.
    bool open(const std::string& wishedPath, std::uint32_t sampleRateHz,
              const recording_files::OutputDescription& description);
    bool isOpen() const { return isOpen_; }
    // Appends samples. False with message() set when they could not be written or would pass
    // what the header's sizes hold; the file then keeps what it has.
    bool write(std::span<const std::int16_t> samples);
    // Takes a new description for the headers still to be written (the final one at least),
    // when its header has the length of the one written: false, and nothing changed, else.
    bool redescribe(const recording_files::OutputDescription& description);
    // Writes the final header, closes and renames. False with message() set.
    bool finish();

    const std::string& path() const { return finalPath_; } // the name it has (or will have)
    const std::string& message() const { return message_; }
    std::uint64_t sampleBytes() const { return sampleBytes_; }

private:
    bool fail(const std::string& path, const std::string& reason);

    OutputStream output_;
    bool isOpen_ = false;
    bool hasFailed_ = false;
    std::string finalPath_;
    std::string partPath_;
    std::string message_;
    std::uint32_t sampleRateHz_ = 0;
    recording_files::OutputDescription description_;
    std::uint64_t headerBytes_ = 0;
    std::uint64_t limitBytes_ = 0;
    std::uint64_t sampleBytes_ = 0;
    std::uint64_t bytesAtHeader_ = 0; // sample bytes the header on disk describes
};

// `wished`, or the first of "<stem>-2<ext>", "<stem>-3<ext>" ... for which neither the name
// nor its ".part" exists.
std::string freeOutputPath(const std::string& wished);

} // namespace quarnel::conversion
