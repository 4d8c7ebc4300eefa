// Synthetic I/Q test signals at a known offset: complex tones, FM and AM carriers. Each adds
// to iq (interleaved I, Q), so stations can be stacked.
#pragma once

#include <cmath>
#include <numbers>
#include <vector>

namespace quarnel::test_support {

inline std::vector<double> silentIq(std::size_t frames) {
    return std::vector<double>(2 * frames);
}

// a e^(j 2 pi f t)
inline void addTone(std::vector<double>& iq, double rateHz, double offsetHz, double amplitude) {
    const std::size_t frames = iq.size() / 2;
    for (std::size_t n = 0; n < frames; ++n) {
        const double phase = 2.0 * std::numbers::pi * offsetHz * static_cast<double>(n) / rateHz;
        iq[2 * n] += amplitude * std::cos(phase);
        iq[2 * n + 1] += amplitude * std::sin(phase);
    }
}

// A carrier at offsetHz, frequency-modulated by a cosine at toneHz with peak deviation
// deviationHz (the phase is the exact integral of the instantaneous frequency).
inline void addFm(std::vector<double>& iq, double rateHz, double offsetHz, double amplitude,
                  double deviationHz, double toneHz) {
    const std::size_t frames = iq.size() / 2;
    const double beta = deviationHz / toneHz;
    for (std::size_t n = 0; n < frames; ++n) {
        const double t = static_cast<double>(n) / rateHz;
        const double phase = 2.0 * std::numbers::pi * offsetHz * t +
                             beta * std::sin(2.0 * std::numbers::pi * toneHz * t);
        iq[2 * n] += amplitude * std::cos(phase);
        iq[2 * n + 1] += amplitude * std::sin(phase);
    }
}

// A carrier of amplitude `amplitude` at offsetHz, amplitude-modulated by depth x cos(toneHz).
inline void addAm(std::vector<double>& iq, double rateHz, double offsetHz, double amplitude,
                  double depth, double toneHz) {
    const std::size_t frames = iq.size() / 2;
    for (std::size_t n = 0; n < frames; ++n) {
        const double t = static_cast<double>(n) / rateHz;
        const double envelope =
            amplitude * (1.0 + depth * std::cos(2.0 * std::numbers::pi * toneHz * t));
        const double phase = 2.0 * std::numbers::pi * offsetHz * t;
        iq[2 * n] += envelope * std::cos(phase);
        iq[2 * n + 1] += envelope * std::sin(phase);
    }
}

} // namespace quarnel::test_support
