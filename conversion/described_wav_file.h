// One output file of a many-channel run: a 16-bit mono WAV with a described header
// (recording_files/info_chunk.h), written under its partial name (conversion/output_file.h) and
// locked there. The header is rewritten with the sizes written so far every few seconds of audio,
// so even a killed run leaves a partial file that players read. finish() completes the header and
// closes the file under its partial name; the run gives its files their final names only once it
// is complete (conversion/run_file_names.h).
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "conversion/output_file.h"
#include "conversion/run_file_names.h"
#include "recording_files/info_chunk.h"

namespace quarnel::conversion {

class DescribedWavFile {
public:
    DescribedWavFile() = default;
    DescribedWavFile(const DescribedWavFile&) = delete;
    DescribedWavFile& operator=(const DescribedWavFile&) = delete;
    ~DescribedWavFile(); // a file still open is finished

    // Takes a final name for `wishedPath` from `names` and creates the file under its partial
    // name with a header for no samples. False with message() set.
    bool open(const std::string& wishedPath, std::uint32_t sampleRateHz,
              const recording_files::OutputDescription& description, RunFileNames& names);
    bool isOpen() const { return isOpen_; }
    // Appends samples. False with message() set when they could not be written or would pass
    // what the header's sizes hold; the file then keeps what it has.
    bool write(std::span<const std::int16_t> samples);
    // Takes a new description for the headers still to be written (the final one at least),
    // when its header has the length of the one written: false, and nothing changed, else.
    bool redescribe(const recording_files::OutputDescription& description);
    // Writes the final header and closes the file under its partial name; a file that never got a
    // sample after a failure is removed. False with message() set.
    bool finish();

    // The name the file stands under: its partial name; empty when finish() removed it.
    const std::string& path() const { return keptPath_; }
    const std::string& message() const { return message_; }
    std::uint64_t sampleBytes() const { return sampleBytes_; }

private:
    bool fail(const std::string& reason);

    OutputFile file_;
    bool isOpen_ = false;
    bool hasFailed_ = false;
    std::string keptPath_;
    std::string message_;
    std::uint32_t sampleRateHz_ = 0;
    recording_files::OutputDescription description_;
    std::uint64_t headerBytes_ = 0;
    std::uint64_t limitBytes_ = 0;
    std::uint64_t sampleBytes_ = 0;
    std::uint64_t bytesAtHeader_ = 0; // sample bytes the header on disk describes
};

} // namespace quarnel::conversion
