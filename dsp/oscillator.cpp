#include "dsp/oscillator.h"

#include <cmath>
#include <numbers>

namespace quarnel::dsp {

Oscillator::Oscillator(double frequencyFraction)
    : stepRe_(std::cos(2.0 * std::numbers::pi * frequencyFraction)),
      stepIm_(std::sin(2.0 * std::numbers::pi * frequencyFraction)),
      isIdentity_(frequencyFraction == 0.0) {}

void Oscillator::mix(std::span<double> iq) {
    mix(iq, iq);
}

void Oscillator::mix(std::span<const double> in, std::span<double> out) {
    const std::size_t frames = in.size() / 2;
    if (isIdentity_) {
        if (in.data() != out.data()) {
            for (std::size_t k = 0; k < 2 * frames; ++k) {
                out[k] = in[k];
            }
        }
        return;
    }
    double re = phasorRe_;
    double im = phasorIm_;
    std::size_t since = sinceRenormalise_;
    for (std::size_t n = 0; n < frames; ++n) {
        const double i = in[2 * n];
        const double q = in[2 * n + 1];
        out[2 * n] = i * re - q * im;
        out[2 * n + 1] = i * im + q * re;
        const double nextRe = re * stepRe_ - im * stepIm_;
        im = re * stepIm_ + im * stepRe_;
        re = nextRe;
        if (++since == kRenormalise) {
            const double scale = 0.5 * (3.0 - (re * re + im * im));
            re *= scale;
            im *= scale;
            since = 0;
        }
    }
    phasorRe_ = re;
    phasorIm_ = im;
    sinceRenormalise_ = since;
}

} // namespace quarnel::dsp
