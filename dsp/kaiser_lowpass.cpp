/*
 * Designs a linear-phase Kaiser-windowed sinc low-pass from band edges, given as fractions of the
 * sample rate, and a stop-band attenuation. Length and beta follow Kaiser's estimates with a 2 dB
 * margin. The cut-off lies midway between the edges, and the taps are normalised to sum to one.
 */
#include "dsp/kaiser_lowpass.h"

#include <cmath>
#include <numbers>
#include <stdexcept>

namespace quarnel::dsp {

namespace {

// Kaiser's length and beta formulas are estimates that miss by up to 2 dB (most for short
// filters with wide transitions); designing for 2 dB more meets the asked attenuation.
constexpr double kEstimateShortfallDb = 2.0;

} // namespace

std::vector<double> designKaiserLowpass(double passFraction, double stopFraction,
                                        double attenuationDb) {
    // The negated tests also reject NaN arguments; a stop edge of 0.5 is the Nyquist rate.
    if (!(passFraction > 0.0 && passFraction < stopFraction && stopFraction <= 0.5) ||
        !(attenuationDb >= 21.0 && attenuationDb <= 150.0)) {
        throw std::invalid_argument("designKaiserLowpass: edges or attenuation out of range");
    }
    const double a = attenuationDb + kEstimateShortfallDb;
    const double beta =
        a > 50.0 ? 0.1102 * (a - 8.7) : 0.5842 * std::pow(a - 21.0, 0.4) + 0.07886 * (a - 21.0);
    const double transition = 2.0 * std::numbers::pi * (stopFraction - passFraction);
    // For pass 0.1, stop 0.2 and 60 dB: a = 62, transition = 0.2 pi, which is about 0.628, ceil(54
    // / 1.436) = 38, so the length is 39. The |= 1 below forces an odd length, so the centre falls
    // on a whole tap and m == 0 is hit exactly.
    auto length = static_cast<std::size_t>(std::ceil((a - 8.0) / (2.285 * transition))) + 1;
    length |= 1;
    const double cutoff = 0.5 * (passFraction + stopFraction);
    const double middle = 0.5 * static_cast<double>(length - 1);
    const double i0Beta = std::cyl_bessel_i(0.0, beta);
    std::vector<double> taps(length);
    double sum = 0.0;
    for (std::size_t n = 0; n < length; ++n) {
        const double m = static_cast<double>(n) - middle;
        const double x = 2.0 * std::numbers::pi * cutoff * m;
        const double sinc = m == 0.0 ? 2.0 * cutoff : std::sin(x) / (std::numbers::pi * m);
        const double r = middle > 0.0 ? m / middle : 0.0;
        const double window = std::cyl_bessel_i(0.0, beta * std::sqrt(1.0 - r * r)) / i0Beta;
        taps[n] = sinc * window;
        sum += taps[n];
    }
    for (double& t : taps) {
        t /= sum;
    }
    return taps;
}

} // namespace quarnel::dsp
