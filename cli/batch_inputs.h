// The inputs of a batch call and their outputs: folders expanded into the recordings they hold,
// and output names that never collide within one call.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/batch_outputs.h"
#include "cli/cli_options.h"
#include "conversion/settings.h"

namespace quarnel::cli {

// One input of the call, with the output it is converted to.
struct BatchInput {
    std::string input;
    // Empty: no name could be proposed (the input is refused or unreadable); the run then
    // reports why.
    std::string output;
    // The pictures of a batch, beside the output (see nameOutputs).
    std::optional<std::string> waterfall;
    std::optional<std::string> spectrogram;
    std::uint64_t inputBytes = 0;
    // A folder that could not be listed: no run, only this message in the report.
    std::string listingError;
};

// The files named on the command line as they are, and of each folder the recordings of the
// input kind (wav: *.wav; raw16: *.raw, *.iq; complex16s: *.complex16s, *.cs8; any letter case,
// hidden files left out), in name order, with subfolders under -r.
std::vector<BatchInput> collectInputs(const CliOptions& options);

// Names the outputs: an explicit -o (one input only) as it stands, else the proposal (in the -O
// folder when given), with "_F<hz>" and "_D<n>" before the extension where filter and decimation
// differ from their defaults, and "_2", "_3" ... where the name is taken: by an earlier input of
// the call, by an existing output recorded as made from another input, or by a file the call
// reads. So an input keeps the name of its own earlier output whatever inputs come and go.
// The pictures are named after the output: its name without the extension, followed by the
// --waterfall or --spectrogram value ("_wf.png": "a_Real.wav" -> "a_Real_wf.png"); one input with
// -o takes the values as paths, as the single run does.
void nameOutputs(std::vector<BatchInput>& inputs, const CliOptions& options,
                 const conversion::Settings& settings, const CallInputs& callInputs);

} // namespace quarnel::cli
