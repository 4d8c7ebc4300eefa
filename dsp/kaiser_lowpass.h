// Design of the linear-phase low-pass filters of the tuned path (channel and audio).
#pragma once

#include <vector>

namespace quarnel::dsp {

// Windowed-sinc low-pass, Kaiser window (Kaiser's formulas, as in Oppenheim & Schafer 7.6):
//  - passFraction, stopFraction: the pass-band and stop-band edges as fractions of the sample
//    rate, 0 < passFraction < stopFraction <= 0.5;
//  - attenuationDb: stop-band attenuation (and pass-band ripple 10^(-A/20)), 21 ... 150 dB;
//    beta = 0.1102 (A - 8.7) above 50 dB, 0.5842 (A - 21)^0.4 + 0.07886 (A - 21) below;
//  - length N = ceil((A - 8) / (2.285 * 2 pi * (stop - pass))) + 1, made odd so the delay is
//    a whole number of samples; cutoff (pass + stop) / 2;
//  - normalised to a DC gain of exactly 1 (sum of taps).
// Kaiser's formulas are estimates that may miss by up to 2 dB: beta and the length are
// computed for A + 2 dB, so the filter meets A (and the ripple 10^(-A/20)).
// Throws std::invalid_argument outside these ranges.
std::vector<double> designKaiserLowpass(double passFraction, double stopFraction,
                                        double attenuationDb);

} // namespace quarnel::dsp
