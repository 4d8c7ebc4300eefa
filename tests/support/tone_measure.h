// Amplitude of a real tone in a sample sequence, by correlation with cos and sin.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <span>

namespace quarnel::test_support {

// Amplitude of the component at `frequencyHz` in samples[start, end); the range should hold a
// whole number of periods (or many), so other components average out.
template <typename T>
double toneAmplitude(std::span<const T> samples, double frequencyHz, double rateHz,
                     std::size_t start, std::size_t end) {
    double c = 0.0;
    double s = 0.0;
    for (std::size_t n = start; n < end; ++n) {
        const double phase = 2.0 * std::numbers::pi * frequencyHz * static_cast<double>(n) / rateHz;
        c += static_cast<double>(samples[n]) * std::cos(phase);
        s += static_cast<double>(samples[n]) * std::sin(phase);
    }
    const double count = static_cast<double>(end - start);
    return 2.0 * std::hypot(c, s) / count;
}

} // namespace quarnel::test_support
