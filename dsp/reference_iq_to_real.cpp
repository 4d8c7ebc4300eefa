/*
 * Turns interleaved I, Q samples into twice as many real 16-bit outputs. Each complex sample puts
 * one value into an even-phase line and one into an odd-phase line. Each line is filtered with its
 * half of IQ2Rcoeff, and the two sums become two consecutive outputs. Both lines and the sign
 * parity carry over between calls until reset.
 */
#include "dsp/reference_iq_to_real.h"

#include <algorithm>

#include "dsp/quantiser.h"

namespace quarnel::dsp {

ReferenceIqToReal::ReferenceIqToReal() {
    reset();
}

void ReferenceIqToReal::reset() {
    std::fill(evenPhaseLine_.begin(), evenPhaseLine_.begin() + kHistory, 0.0);
    std::fill(oddPhaseLine_.begin(), oddPhaseLine_.begin() + kHistory, 0.0);
    isOddSample_ = false;
}

std::size_t ReferenceIqToReal::process(std::span<const double> iq, std::span<std::int16_t> out,
                                       bool inverted, double gain) {
    // Each complex sample gives two outputs, so out must hold 2 * frames: 100 iq values and 60 out
    // slots give 30 frames.
    const std::size_t frames = std::min({iq.size() / 2, out.size() / 2, kMaxFrames});
    // "Real" feeds Q to the even output phase and I to the odd one; "Real inv." swaps them.
    const std::size_t evenOffset = inverted ? 0 : 1;
    const std::size_t oddOffset = inverted ? 1 : 0;
    for (std::size_t n = 0; n < frames; ++n) {
        evenPhaseLine_[kHistory + n] = iq[2 * n + evenOffset];
        oddPhaseLine_[kHistory + n] = iq[2 * n + oddOffset];
    }
    for (std::size_t n = 0; n < frames; ++n) {
        // Newest sample at kHistory + n, reaching back 32 samples.
        const double* even = &evenPhaseLine_[kHistory + n];
        const double* odd = &oddPhaseLine_[kHistory + n];
        double evenSum = 0.0;
        double oddSum = 0.0;
        // The even phase uses the 33 even-indexed taps and the odd phase the 32 odd-indexed ones.
        // The cast brings each partial sum back to double, so the order of the taps fixes the
        // result.
        for (std::size_t u = 0; u <= 32; ++u) {
            evenSum = static_cast<double>(evenSum + IQ2Rcoeff[2 * u] * *(even - u));
        }
        for (std::size_t u = 0; u <= 31; ++u) {
            oddSum = static_cast<double>(oddSum + IQ2Rcoeff[2 * u + 1] * *(odd - u));
        }
        // Every second complex sample has both outputs negated. The parity is a member, so a call
        // that ends after an odd count starts the next call with a negated pair.
        if (isOddSample_) {
            evenSum = -evenSum;
            oddSum = -oddSum;
        }
        isOddSample_ = !isOddSample_;
        out[2 * n] = ConvertSamples_32BitFTo16(evenSum, gain);
        out[2 * n + 1] = ConvertSamples_32BitFTo16(oddSum, gain);
    }
    // Keep the latest kHistory samples for the next call.
    std::copy(evenPhaseLine_.begin() + frames, evenPhaseLine_.begin() + frames + kHistory,
              evenPhaseLine_.begin());
    std::copy(oddPhaseLine_.begin() + frames, oddPhaseLine_.begin() + frames + kHistory,
              oddPhaseLine_.begin());
    return 2 * frames;
}

} // namespace quarnel::dsp
