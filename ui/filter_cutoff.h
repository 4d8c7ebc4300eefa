// The cut-off of the demodulating modes' low-pass filters at a recording's rate. Their names
// ("800 Hz" ... "14400 Hz") are no cut-offs: each filter is designed for a fraction of the
// sample rate (dsp/lowpass_coefficients.h), so at 48 kHz they reach -6 dB at 1001, 2003, 3601,
// 8402 and 16756 Hz (-3 dB near 864, 1730, 3330, 7600 and 15180 Hz), and at any other rate in
// proportion to it (conversion/filter_cutoff.h).
#pragma once

#include <optional>

#include <QString>

namespace quarnel::ui {

// The -6 dB frequency in Hz of filter `filterIndex` (1 "800 Hz" ... 5 "14400 Hz") at
// `sampleRateHz`; empty for "ohne", an index outside the list or a rate that is not positive.
std::optional<double> filterCutoffHz(int filterIndex, double sampleRateHz);

// "-6 dB: 900 Hz", "-6 dB: 10,4 kHz": the cut-off as the window shows it beside the filter box.
QString filterCutoffText(double cutoffHz);

} // namespace quarnel::ui
