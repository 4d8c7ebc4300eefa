#include "dsp/reference_fir_lowpass_bank.h"

#include <algorithm>

#include "dsp/lowpass_coefficients.h"
#include "dsp/quantiser.h"

namespace quarnel::dsp {

ReferenceFirLowpassBank::ReferenceFirLowpassBank() : FirInputArray(kMaxFrames + kMaxTaps, 0.0) {
    for (int index = 1; index <= 5; ++index) {
        lowpassTable(index); // design every table now, not inside the first block
    }
}

std::size_t ReferenceFirLowpassBank::process(std::span<const std::int16_t> in,
                                             std::span<std::int16_t> out, int lowpassFilter,
                                             int decimation, double gain) {
    const std::span<const double> h = lowpassTable(lowpassFilter);
    if (h.empty() || decimation < 1) {
        return 0;
    }
    return filter(h, in, out, static_cast<std::size_t>(decimation), gain);
}

std::size_t ReferenceFirLowpassBank::filter(std::span<const double> h,
                                            std::span<const std::int16_t> in,
                                            std::span<std::int16_t> out, std::size_t step,
                                            double gain) {
    const std::size_t taps = h.size();
    const std::size_t history = taps - 1;
    const std::size_t length = std::min({in.size(), kMaxFrames, step * out.size()});
    const std::size_t outputs = length / step;

    // The demodulator's 16-bit scale back to +-1.0 (32768 here: the full-scale code -32768
    // maps to exactly -1.0).
    double* line = FirInputArray.data();
    for (std::size_t b = 0; b < length; ++b) {
        line[history + b] = in[b] / 32768.0;
    }

    // Only the positions that survive the decimation are computed. Sum from the newest sample
    // (tap 0) back to the oldest, in that order, in extended precision.
    for (std::size_t j = 0; j < outputs; ++j) {
        const double* newest = line + j * step + history;
        long double YnQ = 0.0L;
        for (std::size_t k = 0; k < taps; ++k) {
            YnQ = YnQ + static_cast<long double>(h[k]) * *(newest - k);
        }
        out[j] = ConvertSamples_32BitFTo16(static_cast<double>(YnQ), gain);
    }

    // Keep the last N-1 samples of history-plus-block for the next call. Copying forward is
    // right also for a block shorter than the history, where the ranges overlap; an empty
    // block leaves the history as it is.
    if (length > 0) {
        std::copy(line + length, line + length + history, line);
    }
    return outputs;
}

} // namespace quarnel::dsp
