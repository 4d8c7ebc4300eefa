// The tables of the FIR low-pass bank LP48coeff_800 ... LP48coeff_14400 ("800 Hz" ...
// "14400 Hz", named for fs = 48 kHz; every frequency scales with the recording's rate).
//
// Rule (designGaussianLowpass), N taps, c = (N - 1) / 2, m = -c ... c the offset from the
// centre tap, fc the cut-off as a fraction of fs:
//   1. ideal low-pass sin(2 * pi * fc * m) / (pi * m), and 2 * fc at m = 0;
//   2. times the Gaussian window exp(-0.5 * (1.8445062379 * m / c)^2) (0.18248 at the ends);
//   3. one common scale that makes the largest magnitude response over the grid k * fs / 600,
//      k = 0 ... 300, exactly 1 (the normalisation of the Hilbert table as well).
// Designed in long double, held as doubles, symmetric, so each filter has linear phase with a
// delay of c samples:
//   index 1  LP48coeff_800    N = 121  fc = 1/48   (1000 Hz at 48 kHz)
//   index 2  LP48coeff_1600   N = 61   fc = 1/24   (2000 Hz)
//   index 3  LP48coeff_3200   N = 61   fc = 3/40   (3600 Hz)
//   index 4  LP48coeff_7200   N = 21   fc = 7/40   (8400 Hz)
//   index 5  LP48coeff_14400  N = 11   fc = 7/20   (16800 Hz)
// The program uses the tables as generated once by tools/make_coefficient_tables from
// designLowpassTable (dsp/designed_coefficients.h); a test designs them anew and compares
// every bit.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <vector>

namespace quarnel::dsp {

inline constexpr long double kGaussianWindowSpread = 1.8445062379L;

// The rule above. tapCount odd and at least 3; cutoffFraction in (0, 0.5).
std::vector<long double> designGaussianLowpass(std::size_t tapCount, long double cutoffFraction);

// designGaussianLowpass rounded to the doubles the bank holds.
template <std::size_t N> std::array<double, N> designLowpassTable(long double cutoffFraction) {
    const std::vector<long double> design = designGaussianLowpass(N, cutoffFraction);
    std::array<double, N> table{};
    for (std::size_t n = 0; n < N; ++n) {
        table[n] = static_cast<double>(design[n]);
    }
    return table;
}

// The cut-offs of the five tables, as fractions of the sample rate.
inline constexpr long double kCutoff800 = 1.0L / 48.0L;
inline constexpr long double kCutoff1600 = 1.0L / 24.0L;
inline constexpr long double kCutoff3200 = 3.0L / 40.0L;
inline constexpr long double kCutoff7200 = 7.0L / 40.0L;
inline constexpr long double kCutoff14400 = 7.0L / 20.0L;

const std::array<double, 121>& LP48coeff_800();
const std::array<double, 61>& LP48coeff_1600();
const std::array<double, 61>& LP48coeff_3200();
const std::array<double, 21>& LP48coeff_7200();
const std::array<double, 11>& LP48coeff_14400();

// The table of filter index 1 ... 5 (the filter selector's numbering); empty for any other
// index, 0 "ohne" included.
std::span<const double> lowpassTable(int lowpassFilter);

} // namespace quarnel::dsp
