// quarnel-cli --info: what a run shows of each input before converting it (kind, format,
// rate, samples, length, centre, start, notes), without converting; --json gives the same as
// one JSON object per line and input.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cli/cli_options.h"

namespace quarnel::cli {

// Describes every input; a refused one gets its message on stderr and the others go on.
// Returns 0 when every input was described, else 1.
int runInfo(const CliOptions& options, const std::string& decimalSeparator);

// The information line of a low-pass chosen in a demodulating, untuned run: its cutoff at the
// input's rate, "Filter 3200: Grenzfrequenz 864 Hz (-6 dB) bei 12000 Hz Samplerate". Empty
// where no filter acts or the rate is not known (0).
std::optional<std::string> filterCutoffLine(const CliOptions& options, std::uint64_t inputRate);

} // namespace quarnel::cli
