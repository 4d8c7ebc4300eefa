// IQ2RHilb1Coeff, the 255-tap Hilbert transformer of "USB"/"LSB" (designed with the helpers
// of filter_design.h).
//
// Rule, with m = n - 127 the offset from the centre tap (n = 0 ... 254):
//   m even, the centre included:  0 exactly (127 taps);
//   m odd:  -K * (2 / (pi * m)) * I0(beta * sqrt(1 - (m / 127.5)^2)) / I0(beta),
// a Kaiser window for 60 dB stop-band attenuation, beta = 0.1102 * (60 - 8.7) = 5.65326,
// half-width 127.5 (so the outer taps keep a non-zero weight). The table is antisymmetric and
// its sign is the opposite of the textbook transformer 2 / (pi * m): positive frequencies are
// multiplied by +j (a 90 degree lead), which is what the sideband sum expects.
// K is the common scale that makes the largest magnitude response over the grid k * fs / 600,
// k = 0 ... 300, exactly 1; the peak falls at k = 5 (fs / 120) and K = 0.998135532.
// The program uses the table as generated once by tools/make_coefficient_tables from
// designHilbertTransformer (dsp/designed_coefficients.h); a test designs it anew and
// compares every bit, so the constants cannot drift from the rule.
#pragma once

#include <array>
#include <cstddef>

namespace quarnel::dsp {

inline constexpr std::size_t kHilbertTaps = 255;
inline constexpr std::size_t kHilbertCentre = 127;

// The rule above, evaluated in long double: the scaled table and its scale K.
struct HilbertDesign {
    std::array<long double, kHilbertTaps> taps{};
    long double scale = 0.0L;
};
HilbertDesign designHilbertTransformer();

// The transformer table described above (index n = 0 ... 254).
const std::array<long double, kHilbertTaps>& IQ2RHilb1Coeff();

// K, the scale that was applied to the table (about 0.998135532).
long double hilbertScale();

} // namespace quarnel::dsp
