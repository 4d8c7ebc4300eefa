#include "dsp/reference_demodulator.h"

#include <algorithm>
#include <cmath>

#include "dsp/hilbert_coefficients.h"
#include "dsp/quantiser.h"

namespace quarnel::dsp {

ReferenceDemodulator::ReferenceDemodulator() {
    const auto& coeff = IQ2RHilb1Coeff();
    for (std::size_t j = 0; j < hilbertTaps.size(); ++j) {
        hilbertTaps[j] = coeff[2 * j];
    }
}

std::int16_t ReferenceDemodulator::IQ_DemodF(double I_Data, double Q_Data, std::uint8_t Modus,
                                             const DemodSettings& settings) {
    switch (Modus) {
    case kModeFm: {
        // Phase step between this sample and the previous one, from the cross product of the
        // two unit vectors: sin(phi_n - phi_n-1), positive when the vector turns
        // counter-clockwise (a frequency above the centre).
        const long double u4 = I_Data;
        const long double u5 = Q_Data;
        long double unenner = std::sqrt(u4 * u4 + u5 * u5);
        if (std::fabs(unenner) < kFmMagnitudeFloor) {
            unenner = kFmMagnitudeFloor;
        }
        const long double u6 = 1.0L / unenner;
        const long double u7 = u4 * u6;
        const long double u8 = u5 * u6;
        const long double u11 = u9 * u8;
        const long double u12 = u10 * u7;
        const long double u13 = u11 - u12;
        // arcsine(u13) / 4 by way of the arctangent. At a quarter turn (or when rounding
        // pushes |u13| to 1) the root has no positive argument: the step is skipped and the
        // previous value, whichever mode produced it, is output again.
        const long double cosineSquare = 1.0L - u13 * u13;
        if (cosineSquare > 0.0L) {
            u15 = std::atan(u13 / std::sqrt(cosineSquare)) / 4.0L;
        }
        u9 = u7;
        u10 = u8;
        break;
    }
    case kModeAm: {
        // Envelope mapped so that half scale is 0: silence -1, full scale +1.
        u15 = 2.0L * std::sqrt(static_cast<long double>(I_Data) * I_Data +
                               static_cast<long double>(Q_Data) * Q_Data) -
              1.0L;
        if (settings.hasAmHighPass) {
            // DC blocker H(z) = (1 - z^-1) / (1 - alpha z^-1); its memory is a double.
            const double z0 = static_cast<double>(
                static_cast<long double>(am_z1) * settings.amHighPassAlpha + u15);
            u15 = static_cast<long double>(z0) - am_z1;
            am_z1 = z0;
        }
        break;
    }
    case kModeUsb:
        u15 = sidebandValue(I_Data, Q_Data, true);
        break;
    case kModeLsb:
        u15 = sidebandValue(I_Data, Q_Data, false);
        break;
    default:
        return 0;
    }
    return ConvertSamples_32BitFTo16(static_cast<double>(u15), settings.gain);
}

long double ReferenceDemodulator::sidebandValue(double I_Data, double Q_Data, bool isUpper) {
    // Phasing method: I delayed by 127 samples plus (USB) or minus (LSB) Q through the
    // Hilbert transformer, whose delay is also 127 samples.
    qNewest = qNewest == 0 ? kLineQ - 1 : qNewest - 1;
    IQ2Rhilb1x[qNewest] = Q_Data;
    IQ2Rhilb1x[qNewest + kLineQ] = Q_Data;

    // Sum in the order of the taps n = 0, 2, ..., 254 (the odd n are the zero taps), which
    // fixes the rounding of the extended accumulator.
    const long double* line = IQ2Rhilb1x.data() + qNewest;
    long double usumme = 0.0L;
    for (std::size_t j = 0; j < hilbertTaps.size(); ++j) {
        usumme = usumme + hilbertTaps[j] * line[2 * j];
    }

    IQ2Rhilb1y[iNewest] = I_Data;
    iNewest = (iNewest + 1) % kLineI;
    const long double delayedI = IQ2Rhilb1y[iNewest]; // I of 127 samples ago
    return isUpper ? delayedI + usumme : delayedI - usumme;
}

std::size_t ReferenceDemodulator::process(std::span<const double> iq, std::span<std::int16_t> out,
                                          std::uint8_t Modus, const DemodSettings& settings) {
    if (Modus < kModeFm || Modus > kModeLsb) {
        return 0;
    }
    const std::size_t count = std::min({iq.size() / 2, Demodulator::kMaxFrames, out.size()});
    for (std::size_t j = 0; j < count; ++j) {
        out[j] = IQ_DemodF(iq[2 * j], iq[2 * j + 1], Modus, settings);
    }
    return count;
}

} // namespace quarnel::dsp
