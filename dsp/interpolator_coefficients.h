// IQ2Rcoeff, the interpolator's 65-tap low-pass (iq_to_real.h): a Hann-windowed sinc, cut-off
// 23/96 of the doubled rate, symmetric, c[0] = c[64] = 0, c[32] = 23/48 (to the 12 digits held).
//
// The values are the program's own: 33 numbers to 12 significant digits, mirrored about tap
// 32. The rule c[n] = (0.5 - 0.5 cos(2 pi n / 64)) * sin(2 pi F (n - 32)) / (pi (n - 32)),
// c[32] = 2F, F = 23/96, reproduces each within 4e-11 but not to the bit, so the digits are
// the design. The program uses the table as generated once by tools/make_coefficient_tables
// from designInterpolatorTable (dsp/designed_coefficients.h); a test compares every bit.
#pragma once

#include <array>
#include <cstddef>

namespace quarnel::dsp {

inline constexpr std::size_t kInterpolatorTaps = 65;

// The program's digits, mirrored, as long double.
std::array<long double, kInterpolatorTaps> designInterpolatorTable();

extern const std::array<long double, kInterpolatorTaps> IQ2Rcoeff;

} // namespace quarnel::dsp
