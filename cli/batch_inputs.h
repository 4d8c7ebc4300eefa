// The inputs of a batch call and their outputs: folders expanded into the recordings they hold,
// and output names that never collide within one call.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "conversion/settings.h"

namespace quarnel::cli {

// One input of the call, with the output it is converted to.
struct BatchInput {
    std::string input;
    // Empty: no name could be proposed (the input is refused or unreadable); the run then
    // reports why.
    std::string output;
    std::uint64_t inputBytes = 0;
    // A folder that could not be listed: no run, only this message in the report.
    std::string listingError;
};

// The files named on the command line as they are, and of each folder the recordings of the
// input kind (wav: *.wav; raw16: *.raw, *.iq; complex16s: *.complex16s, *.cs8; any letter case,
// hidden files left out), in name order, with subfolders under -r.
std::vector<BatchInput> collectInputs(const CliOptions& options);

// Names the outputs: an explicit -o (one input only) as it stands, else the proposal (in the -O folder when given), with "_F<hz>" and "_D<n>"
// before the extension where filter and decimation differ from their defaults, and "_2", "_3"
// ... where an earlier input of the call already has that name.
void nameOutputs(std::vector<BatchInput>& inputs, const CliOptions& options,
                 const conversion::Settings& settings);

} // namespace quarnel::cli
