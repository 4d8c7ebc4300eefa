#include "dsp/lowpass_coefficients.h"

#include <cmath>
#include <numbers>

#include "dsp/hilbert_coefficients.h"

namespace quarnel::dsp {

namespace {

constexpr long double kPi = std::numbers::pi_v<long double>;

template <std::size_t N> std::array<double, N> roundedTable(long double cutoffFraction) {
    const std::vector<long double> design = designGaussianLowpass(N, cutoffFraction);
    std::array<double, N> table{};
    for (std::size_t n = 0; n < N; ++n) {
        table[n] = static_cast<double>(design[n]);
    }
    return table;
}

} // namespace

std::vector<long double> designGaussianLowpass(std::size_t tapCount, long double cutoffFraction) {
    std::vector<long double> taps(tapCount);
    const long double centre = static_cast<long double>(tapCount - 1) / 2.0L;
    for (std::size_t n = 0; n < tapCount; ++n) {
        const long double m = static_cast<long double>(n) - centre;
        const long double ideal = m == 0.0L ? 2.0L * cutoffFraction
                                            : std::sin(2.0L * kPi * cutoffFraction * m) / (kPi * m);
        const long double x = kGaussianWindowSpread * m / centre;
        taps[n] = ideal * std::exp(-0.5L * x * x);
    }
    const long double scale = 1.0L / gridPeakMagnitude(taps);
    for (long double& tap : taps) {
        tap *= scale;
    }
    return taps;
}

const std::array<double, 121>& LP48coeff_800() {
    static const std::array<double, 121> table = roundedTable<121>(1.0L / 48.0L);
    return table;
}

const std::array<double, 61>& LP48coeff_1600() {
    static const std::array<double, 61> table = roundedTable<61>(1.0L / 24.0L);
    return table;
}

const std::array<double, 61>& LP48coeff_3200() {
    static const std::array<double, 61> table = roundedTable<61>(3.0L / 40.0L);
    return table;
}

const std::array<double, 21>& LP48coeff_7200() {
    static const std::array<double, 21> table = roundedTable<21>(7.0L / 40.0L);
    return table;
}

const std::array<double, 11>& LP48coeff_14400() {
    static const std::array<double, 11> table = roundedTable<11>(7.0L / 20.0L);
    return table;
}

std::span<const double> lowpassTable(int IQConversionFirFilter) {
    switch (IQConversionFirFilter) {
    case 1:
        return LP48coeff_800();
    case 2:
        return LP48coeff_1600();
    case 3:
        return LP48coeff_3200();
    case 4:
        return LP48coeff_7200();
    case 5:
        return LP48coeff_14400();
    default:
        return {};
    }
}

} // namespace quarnel::dsp
