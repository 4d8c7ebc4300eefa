// The command line's pictures: the check of their paths before anything else, and the run that
// only pictures the input.
#pragma once

#include <optional>
#include <string>

#include "cli/cli_options.h"
#include "conversion/picture_recorder.h"

namespace quarnel::cli {

// The waterfall alone: reads the input, writes the PNG, prints the input's facts and the
// picture's path. Returns the exit status: 0, 1 (input refused, picture not written) or 130
// (stopped by a signal; the picture shows what was read).
int runWaterfallOnly(const CliOptions& options);

} // namespace quarnel::cli
