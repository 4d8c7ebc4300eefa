#include "ui/filter_cutoff.h"

#include <array>
#include <cmath>

#include "dsp/lowpass_coefficients.h"

namespace quarnel::ui {

std::optional<double> filterCutoffHz(int filterIndex, double sampleRateHz) {
    // The design's cut-off is the ideal low-pass's edge, where the windowed response is half
    // its pass-band value.
    static constexpr std::array<long double, 5> kFractions{
        dsp::kCutoff800, dsp::kCutoff1600, dsp::kCutoff3200, dsp::kCutoff7200, dsp::kCutoff14400};
    if (filterIndex < 1 || filterIndex > 5 || !(sampleRateHz > 0.0)) {
        return std::nullopt;
    }
    return static_cast<double>(kFractions[static_cast<std::size_t>(filterIndex - 1)]) *
           sampleRateHz;
}

QString filterCutoffText(double cutoffHz) {
    const QString value = cutoffHz < 10000.0
                              ? QString::number(std::lround(cutoffHz)) + QStringLiteral(" Hz")
                              : QString::number(cutoffHz / 1000.0, 'f', 1).replace(u'.', u',') +
                                    QStringLiteral(" kHz");
    return QStringLiteral("-6 dB: ") + value;
}

} // namespace quarnel::ui
