// The helpers every coefficient table of the demodulating modes is designed and normalised
// with: the Kaiser window's Bessel function and the magnitude response on the design grid.
// All in long double, for the design tools and the tests; the running program uses the
// generated tables (designed_coefficients.h).
#pragma once

#include <span>

namespace quarnel::dsp {

// Modified Bessel function of the first kind, order 0, by its power series
// sum_k ((x/2)^k / k!)^2; converges for every x, fast for the |x| < 10 used here.
long double besselI0(long double x);

// |sum_n taps[n] * exp(-j * 2 * pi * frequencyFraction * n)|: the magnitude response of an FIR
// filter at frequencyFraction = f / fs (any real value; the phase is reduced modulo one turn
// before the sine and cosine, so large tap indices lose no precision).
long double magnitudeResponse(std::span<const long double> taps, long double frequencyFraction);

// The normalisation measure of all tables: the largest magnitudeResponse over the 301
// frequencies k / 600, k = 0 ... 300 (0 to fs / 2 in steps of fs / 600).
long double gridPeakMagnitude(std::span<const long double> taps);

} // namespace quarnel::dsp
