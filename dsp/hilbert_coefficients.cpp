#include "dsp/hilbert_coefficients.h"

#include <cmath>
#include <numbers>

#include "dsp/designed_coefficients.h"

namespace quarnel::dsp {

namespace {

constexpr long double kPi = std::numbers::pi_v<long double>;
constexpr long double kKaiserBeta = 0.1102L * (60.0L - 8.7L); // 60 dB Kaiser rule: 5.65326
constexpr long double kKaiserHalfWidth = 127.5L;
constexpr int kGridSteps = 600;  // grid spacing fs / 600
constexpr int kGridPoints = 301; // 0 ... fs / 2

} // namespace

HilbertDesign designHilbertTransformer() {
    HilbertDesign design;
    const long double windowNorm = besselI0(kKaiserBeta);
    for (std::size_t n = 0; n < kHilbertTaps; ++n) {
        const int m = static_cast<int>(n) - static_cast<int>(kHilbertCentre);
        if (m % 2 == 0) {
            continue; // the ideal response is zero at even offsets; keep the tap exactly 0
        }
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

long double besselI0(long double x) {
    const long double halfSquare = 0.25L * x * x;
    long double term = 1.0L;
    long double sum = 1.0L;
    for (int k = 1; k < 500; ++k) {
        term *= halfSquare / (static_cast<long double>(k) * static_cast<long double>(k));
        sum += term;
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

const std::array<long double, kHilbertTaps>& IQ2RHilb1Coeff() {
    return kDesignedIQ2RHilb1Coeff;
}

long double hilbertScale() {
    return kDesignedHilbertScale;
}

} // namespace quarnel::dsp
