#include "dsp/fir_lowpass_bank.h"

#include <algorithm>
#include <cmath>

#include "dsp/error_bounds.h"
#include "dsp/fast_sums.h"
#include "dsp/lowpass_coefficients.h"
#include "dsp/quantiser.h"
#include "dsp/quantiser_interval.h"

namespace quarnel::dsp {

namespace {

// The extended-precision sum in tap order from the newest sample (tap 0) back to the oldest,
// rounded to double: the straightforward evaluation, for the outputs the fast sum cannot
// decide.
[[gnu::noinline]] double firExact(const double* h, std::size_t taps, const double* newest) {
    long double YnQ = 0.0L;
    for (std::size_t k = 0; k < taps; ++k) {
        YnQ = YnQ + static_cast<long double>(h[k]) * *(newest - k);
    }
    return static_cast<double>(YnQ);
}

} // namespace

FirLowpassBank::FirLowpassBank()
    : FirInputArray(kMaxFrames + kMaxTaps, 0.0), sumScratch(kMaxFrames), boundScratch(kMaxFrames),
      undecidedScratch(kMaxFrames) {
    for (int index = 1; index <= 5; ++index) {
        lowpassTable(index); // design every table now, not inside the first block
    }
}

std::size_t FirLowpassBank::process(std::span<const std::int16_t> in, std::span<std::int16_t> out,
                                    int lowpassFilter, int decimation, double gain) {
    const std::span<const double> h = lowpassTable(lowpassFilter);
    if (h.empty() || decimation < 1) {
        return 0;
    }
    return filter(h, in, out, static_cast<std::size_t>(decimation), gain);
}

// The fast path sums in double precision and quantises through quantiseValues; an output whose
// double result lies within the error bound of a truncation edge or a saturation limit is
// recomputed by the extended-precision sum in tap order, so the output is byte-identical to
// the straightforward evaluation (ReferenceFirLowpassBank).
//
// The bound of a fast value is firSumBound (error_bounds.h).
std::size_t FirLowpassBank::filter(std::span<const double> h, std::span<const std::int16_t> in,
                                   std::span<std::int16_t> out, std::size_t step, double gain) {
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

    const double sumBound = firSumBound(h);

    double* const sums = sumScratch.data();
    double* const bound = boundScratch.data();
    std::uint8_t* const undecided = undecidedScratch.data();
    auto fastPart = [&](std::size_t begin, std::size_t end) {
        if (step == 1) {
            pairedSums(h.data(), taps, 1.0, 1, line + history + begin, end - begin, sums + begin);
        } else {
            // Only the positions that survive the decimation are computed: h[k] stands for
            // h[N-1-k], the symmetric table's own value up to A.
            forwardDots(h.data(), taps, line + begin * step, step, end - begin, sums + begin);
        }
        for (std::size_t j = begin; j < end; ++j) {
            bound[j] = sumBound + valueMargin(sums[j]);
        }
        quantiseValues(sums + begin, bound + begin, end - begin, gain, out.data() + begin, 1,
                       undecided + begin);
    };
    splitWork(workSplitter, outputs, fastPart);
    forEachUndecided(undecided, outputs, [&](std::size_t j) {
        ++exactOutputs;
        out[j] =
            ConvertSamples_32BitFTo16(firExact(h.data(), taps, line + j * step + history), gain);
    });

    // Keep the last N-1 samples of history-plus-block for the next call. Copying forward is
    // right also for a block shorter than the history, where the ranges overlap; an empty
    // block leaves the history as it is.
    if (length > 0) {
        std::copy(line + length, line + length + history, line);
    }
    return outputs;
}

} // namespace quarnel::dsp
