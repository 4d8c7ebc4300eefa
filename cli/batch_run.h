// The batch driver: many inputs with the same settings, several at once. Each worker thread
// owns the engine of the file it converts and a host that keeps its messages; the main thread alone prints the
// per-file lines, the overall progress and the report. A stop signal stops the running
// conversions (their outputs completed) and starts no new ones.
#pragma once

#include <string>

#include "cli/cli_options.h"

namespace quarnel::cli {

// Runs the batch the options describe; returns the exit status: 0 all done (or skipped), 1 any
// refused or failed (the others still converted), 130 stopped by a signal.
int runBatch(const CliOptions& options, const std::string& decimalSeparator);

} // namespace quarnel::cli
