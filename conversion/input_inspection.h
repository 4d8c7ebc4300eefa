// Inspection of an opened input: a WAV input's header is read and checked, a header-less input
// is sized. The result says what the information labels show, how the block loop walks the
// input, and what the output header and name are built from; or why the input is refused.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "conversion/conversion_request.h"
#include "conversion/file_streams.h"
#include "conversion/run_host.h"
#include "recording_files/wav_input_header.h"

namespace quarnel::conversion {

struct InputInspection {
    InputKind kind = InputKind::Wav;
    // The information labels, in the order they are set.
    std::vector<std::pair<InfoLabel, std::string>> labels;
    std::optional<recording_files::WavInputHeader> wavHeader; // WAV input only
    std::uint64_t inputRate = 0;       // from the WAV header; header-less input: from its rate text
    std::uint64_t dataOffset = 0;      // first sample byte
    std::int64_t sampleDataBytes = 0;  // as the header declares them (header-less: the file size)
    std::int64_t presentDataBytes = 0; // of those, the bytes the file really holds
    std::uint64_t inputFrames = 0;     // complex samples present
    std::int32_t IQ2RReadCountsfull = 0; // full blocks
    std::int32_t IQ2RReadCountsRest = 0; // bytes after the full blocks
    std::uint32_t Complex16sFileSize = 0;
    std::int64_t remainingBlocksAtStart = 0; // start of the remaining-time estimate's counter
};

struct InputRefusal {
    std::string message;
    // true: shown at once and the stop request set (a refused WAV header); false: shown after
    // the run has returned to idle, as the platform's messages are.
    bool isShownAtOnce = false;
    std::vector<std::pair<InfoLabel, std::string>> labels; // set before the refusal
};

// Reads or sizes the input, which is positioned at its start; on acceptance it is left at its
// first sample byte.
std::variant<InputInspection, InputRefusal> inspectInput(InputStream& input, InputKind kind,
                                                         const std::string& decimalSeparator);

} // namespace quarnel::conversion
