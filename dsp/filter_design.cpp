/*
 * Long double design helpers: a series Bessel I0 for Kaiser windows, and a direct DFT magnitude at
 * one frequency, whose maximum over the grid is the normalisation measure.
 */
#include "dsp/filter_design.h"

#include <cmath>
#include <cstddef>
#include <numbers>

namespace quarnel::dsp {

namespace {

constexpr long double kPi = std::numbers::pi_v<long double>;
constexpr int kGridSteps = 600;  // grid spacing fs / 600
// For k = 300, k / 600 is 0.5, the Nyquist frequency.
constexpr int kGridPoints = 301; // 0 ... fs / 2

} // namespace

long double besselI0(long double x) {
    const long double halfSquare = 0.25L * x * x;
    long double term = 1.0L;
    long double sum = 1.0L;
    for (int k = 1; k < 500; ++k) {
        // term_k = term_(k-1) (x/2)^2 / k^2, which gives ((x/2)^k / k!)^2.
        term *= halfSquare / (static_cast<long double>(k) * static_cast<long double>(k));
        sum += term;
        // Stops once a term adds less than 1e-21 of the sum, or after 499 terms.
        if (term < sum * 1e-21L) {
            break;
        }
    }
    return sum;
}

long double magnitudeResponse(std::span<const long double> taps, long double frequencyFraction) {
    long double re = 0.0L;
    long double im = 0.0L;
    for (std::size_t n = 0; n < taps.size(); ++n) {
        long double turns = frequencyFraction * static_cast<long double>(n);
        // Keeps only the fraction of a turn: fraction 0.25 and n 7 give 1.75, reduced to 0.75.
        turns -= std::floor(turns);
        const long double angle = 2.0L * kPi * turns;
        re += taps[n] * std::cos(angle);
        im -= taps[n] * std::sin(angle);
    }
    return std::sqrt(re * re + im * im);
}

long double gridPeakMagnitude(std::span<const long double> taps) {
    long double peak = 0.0L;
    for (int k = 0; k < kGridPoints; ++k) {
        const long double magnitude =
            magnitudeResponse(taps, static_cast<long double>(k) / kGridSteps);
        if (magnitude > peak) {
            peak = magnitude;
        }
    }
    return peak;
}

} // namespace quarnel::dsp
