/*
 * Builds the first-order audio stages' per-sample coefficients from their times and corners, and
 * runs each stage in place, one value after another.
 */
#include "dsp/audio_filters.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace quarnel::dsp {

Deemphasis::Deemphasis(double timeConstantSeconds, double sampleRateHz)
    : a_(1.0 - std::exp(-1.0 / (timeConstantSeconds * sampleRateHz))) {
    // The checks are negated so that NaN is refused too. For example, tau 50 us at 48 kHz gives a
    // = 1 - exp(-1/2.4) ≈ 0.34.
    if (!(timeConstantSeconds > 0.0) || !(sampleRateHz > 0.0)) {
        throw std::invalid_argument("Deemphasis: time constant and rate must be positive");
    }
}

void Deemphasis::process(std::span<double> values) {
    for (double& v : values) {
        v = step(v);
    }
}

DcBlocker::DcBlocker(double cornerHz, double sampleRateHz)
    : alpha_(std::exp(-2.0 * std::numbers::pi * cornerHz / sampleRateHz)) {
    if (!(cornerHz > 0.0) || !(sampleRateHz > 2.0 * cornerHz)) {
        throw std::invalid_argument("DcBlocker: corner must lie between 0 and half the rate");
    }
}

void DcBlocker::process(std::span<double> values) {
    for (double& v : values) {
        v = step(v);
    }
}

Agc::Agc(double targetLevel, double releaseSeconds, double maxGain, double sampleRateHz)
    : target_(targetLevel), release_(std::exp(-1.0 / (releaseSeconds * sampleRateHz))),
      floor_(targetLevel / maxGain) {
    if (!(targetLevel > 0.0) || !(releaseSeconds > 0.0) || !(maxGain >= 1.0) ||
        !(sampleRateHz > 0.0)) {
        throw std::invalid_argument("Agc: level, release, gain and rate must be positive");
    }
}

void Agc::process(std::span<double> values) {
    // The peak is kept in a local during the loop and stored once after it.
    double peak = peak_;
    for (double& v : values) {
        peak = std::max(std::fabs(v), peak * release_);
        // Dividing by at least floor_ caps the gain at maxGain, and it avoids dividing by zero
        // while the peak is still 0.
        v *= target_ / std::max(peak, floor_);
    }
    peak_ = peak;
}

} // namespace quarnel::dsp
