// What the low-pass choices do at a recording's rate. The filters are named for 48 kHz
// ("800" ... "14400"); their tables are fixed fractions of the sample rate, so every frequency
// of a filter scales with the rate the demodulated signal has (the input's).
#pragma once

#include <optional>

#include "conversion/settings.h"

namespace quarnel::conversion {

// The -6 dB point of `filter`'s table as a fraction of the sample rate (0 ... 0.5), read from
// its amplitude response; empty for "ohne" and for no selection.
std::optional<double> filterCutoffFraction(LowpassFilter filter);

// The same in Hz at `sampleRateHz` (the input's complex rate): e.g. "3200" at 48 kHz 3601 Hz,
// at 12 kHz 900 Hz. Empty for "ohne", no selection, and a rate of 0 or less.
std::optional<double> filterCutoffHz(LowpassFilter filter, double sampleRateHz);

} // namespace quarnel::conversion
