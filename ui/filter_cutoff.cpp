/*
 * Maps a filter box index to the conversion layer's -6 dB cut-off at a given rate, and formats a
 * cut-off as whole hertz below 10 kHz, else as kilohertz with one decimal and a comma.
 */
#include "ui/filter_cutoff.h"

#include <cmath>

#include "conversion/filter_cutoff.h"

namespace quarnel::ui {

std::optional<double> filterCutoffHz(int filterIndex, double sampleRateHz) {
    // Only indices 1 to 5 name a filter; any other index gives no cut-off.
    if (filterIndex < 1 || filterIndex > 5) {
        return std::nullopt;
    }
    // The command line's information line gives the same figure.
    return conversion::filterCutoffHz(static_cast<conversion::LowpassFilter>(filterIndex),
                                      sampleRateHz);
}

QString filterCutoffText(double cutoffHz) {
    // For example, 900.4 Hz gives "900 Hz" and 10400 Hz gives "10,4 kHz".
    const QString value = cutoffHz < 10000.0
                              ? QString::number(std::lround(cutoffHz)) + QStringLiteral(" Hz")
                              : QString::number(cutoffHz / 1000.0, 'f', 1).replace(u'.', u',') +
                                    QStringLiteral(" kHz");
    return QStringLiteral("-6 dB: ") + value;
}

} // namespace quarnel::ui
