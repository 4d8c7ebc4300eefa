/*
 * Builds Gaussian-windowed sinc low-pass taps and hands out the five stored coefficient tables by
 * filter index. designGaussianLowpass computes the taps in long double and scales them so that
 * gridPeakMagnitude of the result becomes 1. The LP48coeff_ accessors return references to the
 * stored arrays, and lowpassTable maps indices 1 to 5 onto them as spans.
 */
#include "dsp/lowpass_coefficients.h"

#include <cmath>
#include <numbers>

#include "dsp/designed_coefficients.h"
#include "dsp/filter_design.h"

namespace quarnel::dsp {

namespace {

constexpr long double kPi = std::numbers::pi_v<long double>;

} // namespace

std::vector<long double> designGaussianLowpass(std::size_t tapCount, long double cutoffFraction) {
    std::vector<long double> taps(tapCount);
    // The centre tap's offset: with 11 taps it is 5, so m runs -5 ... 5 and is 0 only when
    // tapCount is odd.
    const long double centre = static_cast<long double>(tapCount - 1) / 2.0L;
    for (std::size_t n = 0; n < tapCount; ++n) {
        const long double m = static_cast<long double>(n) - centre;
        // At m = 0 the sinc's limit 2 x cutoffFraction replaces the 0 / 0.
        const long double ideal = m == 0.0L ? 2.0L * cutoffFraction
                                            : std::sin(2.0L * kPi * cutoffFraction * m) / (kPi * m);
        // m / centre is -1 at the first tap and +1 at the last, so both end taps get the same
        // window value.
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
    return kDesignedLP48coeff_800;
}

const std::array<double, 61>& LP48coeff_1600() {
    return kDesignedLP48coeff_1600;
}

const std::array<double, 61>& LP48coeff_3200() {
    return kDesignedLP48coeff_3200;
}

const std::array<double, 21>& LP48coeff_7200() {
    return kDesignedLP48coeff_7200;
}

const std::array<double, 11>& LP48coeff_14400() {
    return kDesignedLP48coeff_14400;
}

std::span<const double> lowpassTable(int lowpassFilter) {
    switch (lowpassFilter) {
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
        // Index 0 and every unknown index give an empty span.
        return {};
    }
}

} // namespace quarnel::dsp
