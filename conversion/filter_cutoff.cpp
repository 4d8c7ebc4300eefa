#include "conversion/filter_cutoff.h"

#include <array>
#include <cmath>
#include <numbers>
#include <span>

#include "dsp/lowpass_coefficients.h"

namespace quarnel::conversion {

namespace {

// Amplitude response of a symmetric table at `fraction` of the sample rate: the taps summed
// as cosines about the centre tap (linear phase, so the response is real).
double amplitudeAt(std::span<const double> taps, double fraction) {
    const double centre = static_cast<double>(taps.size() - 1) / 2.0;
    double sum = 0.0;
    for (std::size_t n = 0; n < taps.size(); ++n) {
        sum += taps[n] *
               std::cos(2.0 * std::numbers::pi * fraction * (static_cast<double>(n) - centre));
    }
    return sum;
}

// The first fraction where the response falls to one half (-6 dB): a scan in steps of 1/4096
// of the rate finds the step, bisection the point within it (to far below a hertz at any rate a
// header holds).
double halfAmplitudeFraction(std::span<const double> taps) {
    constexpr double kStep = 1.0 / 4096.0;
    double low = 0.0;
    double high = kStep;
    while (high < 0.5 && amplitudeAt(taps, high) > 0.5) {
        low = high;
        high += kStep;
    }
    for (int i = 0; i < 40; ++i) {
        const double middle = (low + high) / 2.0;
        (amplitudeAt(taps, middle) > 0.5 ? low : high) = middle;
    }
    return (low + high) / 2.0;
}

} // namespace

std::optional<double> filterCutoffFraction(LowpassFilter filter) {
    const int index = filterIndex(filter);
    if (index < 1 || index > 5) {
        return std::nullopt;
    }
    // Computed once per filter, on first use (thread-safe static initialisation).
    static const std::array<double, 5> kFractions = [] {
        std::array<double, 5> fractions{};
        for (int i = 1; i <= 5; ++i) {
            fractions[static_cast<std::size_t>(i - 1)] =
                halfAmplitudeFraction(dsp::lowpassTable(i));
        }
        return fractions;
    }();
    return kFractions[static_cast<std::size_t>(index - 1)];
}

std::optional<double> filterCutoffHz(LowpassFilter filter, double sampleRateHz) {
    const auto fraction = filterCutoffFraction(filter);
    if (!fraction || !(sampleRateHz > 0.0)) {
        return std::nullopt;
    }
    return *fraction * sampleRateHz;
}

} // namespace quarnel::conversion
