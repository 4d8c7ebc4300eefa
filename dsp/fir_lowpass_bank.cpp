#include "dsp/fir_lowpass_bank.h"

#include <algorithm>
#include <cmath>

#include "dsp/fast_sums.h"
#include "dsp/lowpass_coefficients.h"
#include "dsp/quantiser.h"
#include "dsp/quantiser_interval.h"

namespace quarnel::dsp {

namespace {

constexpr double kU = 0x1p-53;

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
    : FirInputArray(kMaxBlock + kMaxTaps, 0.0), sumScratch(kMaxBlock, 0.0),
      boundScratch(kMaxBlock, 0.0), undecidedScratch(kMaxBlock, 0) {
    for (int index = 1; index <= 5; ++index) {
        lowpassTable(index); // design every table now, not inside the first block
    }
}

std::size_t FirLowpassBank::process(std::span<const std::int16_t> in, int IQConversionFirFilter,
                                    int dezRX1, double gain, std::span<std::int16_t> out) {
    const std::span<const double> h = lowpassTable(IQConversionFirFilter);
    if (h.empty()) {
        return 0;
    }
    return filter(h, in, dezRX1, gain, out);
}

std::size_t FirLowpassBank::FirLP48_800(std::span<const std::int16_t> in, int dezRX1, double gain,
                                        std::span<std::int16_t> out) {
    return filter(LP48coeff_800(), in, dezRX1, gain, out);
}

std::size_t FirLowpassBank::FirLP48_1600(std::span<const std::int16_t> in, int dezRX1, double gain,
                                         std::span<std::int16_t> out) {
    return filter(LP48coeff_1600(), in, dezRX1, gain, out);
}

std::size_t FirLowpassBank::FirLP48_3200(std::span<const std::int16_t> in, int dezRX1, double gain,
                                         std::span<std::int16_t> out) {
    return filter(LP48coeff_3200(), in, dezRX1, gain, out);
}

std::size_t FirLowpassBank::FirLP48_7200(std::span<const std::int16_t> in, int dezRX1, double gain,
                                         std::span<std::int16_t> out) {
    return filter(LP48coeff_7200(), in, dezRX1, gain, out);
}

std::size_t FirLowpassBank::FirLP48_14400(std::span<const std::int16_t> in, int dezRX1, double gain,
                                          std::span<std::int16_t> out) {
    return filter(LP48coeff_14400(), in, dezRX1, gain, out);
}

// The fast path sums in double precision and quantises through quantiseValues; an output whose
// double result lies within the error bound of a truncation edge or a saturation limit is
// recomputed by the extended-precision sum in tap order, so the output is byte-identical to
// the straightforward evaluation (ReferenceFirLowpassBank).
//
// Error bound, with u = 2^-53, uL = 2^-64 and S = sum |h_k x_k| <= sum |h_k| (|x| <= 1: the
// inputs are 16-bit codes divided by 32768): the extended sum in tap order is within N uL S of
// the true sum T (N products and N - 1 additions, each rounded once); the double sum, in any
// order (lanes, then their total), within N u S of T (the taps and samples are doubles, so
// only the products and the additions round); pairing the samples of mirrored taps first
// (pairedSums) leaves fewer roundings (N / 2 + 2), but relies on the table being symmetric,
// which it is up to A = sum |h_k - h_N-1-k| (k < N / 2; 0 for tables designed symmetric),
// adding at most A (|x| <= 1); the decimated dot products take the taps in the other order,
// which relies on the symmetry the same way and adds at most 2A. The extended sum is rounded to
// double before the quantiser, which is monotone, so that rounding needs no term. Hence |v - YnQ|
// <= N (u + uL) S; taken twice over, with the margin for v -/+ E itself: E = 2 (N + 1) u sum |h_k|
// + 2A + 4.1 u |v| + 1e-290 (products below the normal range).
std::size_t FirLowpassBank::filter(std::span<const double> h, std::span<const std::int16_t> in,
                                   int dezRX1, double gain, std::span<std::int16_t> out) {
    if (dezRX1 < 1) {
        return 0;
    }
    const std::size_t taps = h.size();
    const std::size_t history = taps - 1;
    const std::size_t length = std::min(in.size(), kMaxBlock);
    const auto step = static_cast<std::size_t>(dezRX1);
    const std::size_t outputs = std::min(length / step, out.size());

    // The demodulator's 16-bit scale back to +-1.0 (32768 here: the full-scale code -32768
    // maps to exactly -1.0).
    double* line = FirInputArray.data();
    for (std::size_t b = 0; b < length; ++b) {
        line[history + b] = in[b] / 32768.0;
    }

    double magnitudeSum = 0.0;
    double asymmetry = 0.0;
    for (std::size_t k = 0; k < taps; ++k) {
        magnitudeSum += std::fabs(h[k]);
        asymmetry += k < taps / 2 ? std::fabs(h[k] - h[taps - 1 - k]) : 0.0;
    }
    const double sumBound =
        2.0 * static_cast<double>(taps + 1) * kU * magnitudeSum + 2.0 * asymmetry + 1e-290;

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
            bound[j] = sumBound + 4.1 * kU * std::fabs(sums[j]);
        }
        quantiseValues(sums + begin, bound + begin, end - begin, gain, out.data() + begin, 1,
                       undecided + begin);
    };
    splitWork(workSplitter, outputs, fastPart);
    forEachUndecided(undecided, outputs, [&](std::size_t j) {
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
