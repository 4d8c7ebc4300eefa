/*
 * Designs the Hilbert transformer in long double and hands out the stored table and scale
 * generated from that design. The design sets a Kaiser-windowed -2/(pi m) at odd offsets, leaves
 * even offsets zero, then multiplies every tap by one common factor.
 */
#include "dsp/hilbert_coefficients.h"

#include <cmath>
#include <numbers>

#include "dsp/designed_coefficients.h"
#include "dsp/filter_design.h"

namespace quarnel::dsp {

namespace {

constexpr long double kPi = std::numbers::pi_v<long double>;
constexpr long double kKaiserBeta = 0.1102L * (60.0L - 8.7L); // 60 dB Kaiser rule: 5.65326
constexpr long double kKaiserHalfWidth = 127.5L;

} // namespace

HilbertDesign designHilbertTransformer() {
    HilbertDesign design;
    const long double windowNorm = besselI0(kKaiserBeta);
    for (std::size_t n = 0; n < kHilbertTaps; ++n) {
        const int m = static_cast<int>(n) - static_cast<int>(kHilbertCentre);
        if (m % 2 == 0) {
            continue; // the ideal response is zero at even offsets; keep the tap exactly 0
        }
        // The outermost odd offsets are m = ±127, so r = 127/127.5 and 1 - r*r stays positive:
        // even the end taps keep a non-zero window.
        const long double r = static_cast<long double>(m) / kKaiserHalfWidth;
        const long double window = besselI0(kKaiserBeta * std::sqrt(1.0L - r * r)) / windowNorm;
        design.taps[n] = -(2.0L / (kPi * static_cast<long double>(m))) * window;
    }
    design.scale = 1.0L / gridPeakMagnitude(design.taps);
    for (long double& tap : design.taps) {
        tap *= design.scale;
    }
    return design;
}

const std::array<long double, kHilbertTaps>& IQ2RHilb1Coeff() {
    return kDesignedIQ2RHilb1Coeff;
}

long double hilbertScale() {
    return kDesignedHilbertScale;
}

} // namespace quarnel::dsp
