// The command line's many-channel run: checks the channel options, runs the channels of the
// one input, prints the files written and writes the report and the SigMF annotations.
#pragma once

#include <string>

#include "cli/cli_options.h"
#include "conversion/multi_channel_run.h"

namespace quarnel::cli {

// Returns the exit status: 0 done, 2 a usage error or channels that cannot be received (before
// any output exists), 1 the input refused or a failure, 130 stopped by a signal.
int runChannelCommand(const CliOptions& options, const std::string& decimalSeparator);

// The activity map (--waterfall): the recording's waterfall, read once more for it, with each
// transmission of `result` outlined and labelled, written to `path`. Empty on success, else the
// message. The batch draws each input's with it too.
std::string drawActivityMap(const std::string& path, const conversion::ConversionRequest& input,
                            const conversion::MultiChannelResult& result);

} // namespace quarnel::cli
