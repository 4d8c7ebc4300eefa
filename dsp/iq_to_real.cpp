#include "dsp/iq_to_real.h"

#include <algorithm>

#include "dsp/quantiser.h"

namespace quarnel::dsp {

// Values of the program's table, symmetric about tap 32. The rule
// c[n] = (0.5 - 0.5 cos(2 pi n / 64)) * sin(2 pi F (n - 32)) / (pi (n - 32)), c[32] = 2F,
// F = 23/96, reproduces each within 4e-11.
const std::array<long double, 65> IQ2Rcoeff = [] {
    constexpr std::array<long double, 33> half = {
        0.0L,
        1.09341547407e-5L,
        9.41777420564e-5L,
        -7.596122677e-5L,
        -0.000417933635845L,
        0.000135788748992L,
        0.00102280671263L,
        -9.45114678359e-5L,
        -0.00194230848183L,
        -0.0001654645597L,
        0.00318763918131L,
        0.00078156733889L,
        -0.00474506151295L,
        -0.00191095257605L,
        0.00657521747416L,
        0.00373486861736L,
        -0.00861451399032L,
        -0.00647257305172L,
        0.0107785286382L,
        0.010415390876L,
        -0.0129672130643L,
        -0.0160059903719L,
        0.0150715140735L,
        0.0240314830371L,
        -0.0169809051586L,
        -0.0361546542263L,
        0.018591235792L,
        0.0567243479018L,
        -0.0198122703296L,
        -0.101824058016L,
        0.0205743064653L,
        0.316863626591L,
        0.479166666628L,
    };
    std::array<long double, 65> c{};
    for (std::size_t n = 0; n <= 32; ++n) {
        c[n] = half[n];
        c[64 - n] = half[n];
    }
    return c;
}();

IqToReal::IqToReal() { reset(); }

void IqToReal::reset() {
    std::fill(evenPhaseLine_.begin(), evenPhaseLine_.begin() + kHistory, 0.0);
    std::fill(oddPhaseLine_.begin(), oddPhaseLine_.begin() + kHistory, 0.0);
    isOddSample_ = false;
}

std::size_t IqToReal::process(std::span<const double> iq, std::span<std::int16_t> out,
                              bool inverted, double gain) {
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
        for (std::size_t u = 0; u <= 32; ++u) {
            evenSum = static_cast<double>(evenSum + IQ2Rcoeff[2 * u] * *(even - u));
        }
        for (std::size_t u = 0; u <= 31; ++u) {
            oddSum = static_cast<double>(oddSum + IQ2Rcoeff[2 * u + 1] * *(odd - u));
        }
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
