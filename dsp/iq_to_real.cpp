#include "dsp/iq_to_real.h"

#include <algorithm>
#include <cmath>

#include "dsp/error_bounds.h"
#include "dsp/fast_sums.h"
#include "dsp/quantiser.h"
#include "dsp/quantiser_interval.h"

namespace quarnel::dsp {

namespace {

// The straightforward sums for one output: newest sample at `newest`, reaching back 32.
[[gnu::noinline]] double evenExact(const double* newest) {
    double evenSum = 0.0;
    for (std::size_t u = 0; u <= 32; ++u) {
        evenSum = static_cast<double>(evenSum + IQ2Rcoeff[2 * u] * *(newest - u));
    }
    return evenSum;
}

[[gnu::noinline]] double oddExact(const double* newest) {
    double oddSum = 0.0;
    for (std::size_t u = 0; u <= 31; ++u) {
        oddSum = static_cast<double>(oddSum + IQ2Rcoeff[2 * u + 1] * *(newest - u));
    }
    return oddSum;
}

} // namespace

IqToReal::IqToReal()
    : evenSums_(kMaxFrames, 0.0), oddSums_(kMaxFrames, 0.0), evenBounds_(kMaxFrames, 0.0),
      oddBounds_(kMaxFrames, 0.0), evenUndecided_(kMaxFrames, 0), oddUndecided_(kMaxFrames, 0) {
    for (std::size_t u = 0; u <= 32; ++u) {
        evenTaps_[u] = static_cast<double>(IQ2Rcoeff[2 * u]);
        coefficientMagnitudeSum_ += std::fabs(evenTaps_[u]);
    }
    for (std::size_t u = 0; u <= 31; ++u) {
        oddTaps_[u] = static_cast<double>(IQ2Rcoeff[2 * u + 1]);
        coefficientMagnitudeSum_ += std::fabs(oddTaps_[u]);
    }
    for (std::size_t u = 0; u < 16; ++u) {
        coefficientAsymmetry_ +=
            std::fabs(evenTaps_[u] - evenTaps_[32 - u]) + std::fabs(oddTaps_[u] - oddTaps_[31 - u]);
    }
    reset();
}

void IqToReal::reset() {
    std::fill(evenPhaseLine_.begin(), evenPhaseLine_.begin() + kHistory, 0.0);
    std::fill(oddPhaseLine_.begin(), oddPhaseLine_.begin() + kHistory, 0.0);
    isOddSample_ = false;
}

// The fast path sums in double precision, many outputs of a phase at once, and quantises
// through quantiseValues; an output whose double result lies within the error bound of a
// truncation edge or a saturation limit is recomputed by the straightforward sum (extended
// products, each partial sum rounded to double, in tap order), so the output is
// byte-identical to ReferenceIqToReal.
//
// The bound of a fast value is iqToRealSumBound (error_bounds.h).
std::size_t IqToReal::process(std::span<const double> iq, std::span<std::int16_t> out,
                              bool inverted, double gain) {
    const std::size_t frames = std::min({iq.size() / 2, out.size() / 2, kMaxFrames});
    if (frames == 0) {
        return 0; // nothing to convert; the history and the sign phase stay as they are
    }
    // "Real" feeds Q to the even output phase and I to the odd one; "Real inv." swaps them.
    const std::size_t evenOffset = inverted ? 0 : 1;
    const std::size_t oddOffset = inverted ? 1 : 0;
    double largest = 0.0;
    for (std::size_t n = 0; n < kHistory; ++n) {
        largest = std::max({largest, std::fabs(evenPhaseLine_[n]), std::fabs(oddPhaseLine_[n])});
    }
    for (std::size_t n = 0; n < frames; ++n) {
        evenPhaseLine_[kHistory + n] = iq[2 * n + evenOffset];
        oddPhaseLine_[kHistory + n] = iq[2 * n + oddOffset];
        largest = std::max({largest, std::fabs(iq[2 * n]), std::fabs(iq[2 * n + 1])});
    }
    const double sumBound =
        iqToRealSumBound(coefficientMagnitudeSum_, coefficientAsymmetry_, largest);

    // Output place 2n (even phase) or 2n + 1 (odd phase): the sum, negated for odd n of the
    // run (counted from the last reset).
    auto fastPart = [&](std::size_t begin, std::size_t end) {
        for (int phase = 0; phase < 2; ++phase) {
            const bool isOdd = phase == 1;
            double* const value = (isOdd ? oddSums_ : evenSums_).data();
            double* const bound = (isOdd ? oddBounds_ : evenBounds_).data();
            const auto& taps =
                isOdd ? std::span<const double>(oddTaps_) : std::span<const double>(evenTaps_);
            const double* line = isOdd ? &oddPhaseLine_[kHistory] : &evenPhaseLine_[kHistory];
            pairedSums(taps.data(), taps.size(), 1.0, 1, line + begin, end - begin, value + begin);
            for (std::size_t n = begin; n < end; ++n) {
                const bool isNegated = isOddSample_ != ((n & 1) != 0);
                const double v = isNegated ? -value[n] : value[n];
                value[n] = v;
                bound[n] = sumBound + valueMargin(v);
            }
            quantiseValues(value + begin, bound + begin, end - begin, gain,
                           out.data() + 2 * begin + phase, 2,
                           (isOdd ? oddUndecided_ : evenUndecided_).data() + begin);
        }
    };
    splitWork(workSplitter_, frames, fastPart);
    for (int phase = 0; phase < 2; ++phase) {
        const bool isOdd = phase == 1;
        forEachUndecided(
            (isOdd ? oddUndecided_ : evenUndecided_).data(), frames, [&](std::size_t n) {
                ++exactOutputs_;
                const bool isNegated = isOddSample_ != ((n & 1) != 0);
                const double exact = isOdd ? oddExact(&oddPhaseLine_[kHistory + n])
                                           : evenExact(&evenPhaseLine_[kHistory + n]);
                out[2 * n + phase] = ConvertSamples_32BitFTo16(isNegated ? -exact : exact, gain);
            });
    }
    if ((frames & 1) != 0) {
        isOddSample_ = !isOddSample_;
    }
    // Keep the latest kHistory samples for the next call.
    std::copy(evenPhaseLine_.begin() + frames, evenPhaseLine_.begin() + frames + kHistory,
              evenPhaseLine_.begin());
    std::copy(oddPhaseLine_.begin() + frames, oddPhaseLine_.begin() + frames + kHistory,
              oddPhaseLine_.begin());
    return 2 * frames;
}

} // namespace quarnel::dsp
