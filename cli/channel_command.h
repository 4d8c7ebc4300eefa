// The command line's many-channel run: checks the channel options, runs the channels of the
// one input, prints the files written and writes the report and the SigMF annotations.
#pragma once

#include <optional>
#include <string>

#include "cli/cli_options.h"
#include "conversion/multi_channel_run.h"

namespace quarnel::cli {

// The options a many-channel run cannot take (one input or many): the message, or nothing.
std::optional<std::string> channelOptionProblem(const CliOptions& options);

// Returns the exit status: 0 done, 2 a usage error or channels that cannot be received (before
// any output exists), 1 the input refused or a failure, 130 stopped by a signal.
int runChannelCommand(const CliOptions& options, const std::string& decimalSeparator);

} // namespace quarnel::cli
