// Complex oscillator (numerically controlled) for frequency shifts: a phasor turned by a
// fixed step each frame, e^(j 2 pi f / fs) by complex multiplication (4 products, no sine per
// sample). Rounding makes the magnitude drift by about 1e-16 per frame; every kRenormalise
// frames, counted from the start and not from the block, it is pulled back to 1 by one Newton
// step for 1/sqrt (x (3 - |z|^2) / 2), so the output does not depend on how the input is split.
#pragma once

#include <cstddef>
#include <span>

namespace quarnel::dsp {

class Oscillator {
public:
    // frequencyFraction = f / fs, any value (negative shifts down); 0 leaves samples unchanged.
    explicit Oscillator(double frequencyFraction);

    // Multiplies the interleaved I, Q frames of iq in place by the phasor, frame by frame.
    void mix(std::span<double> iq);

    // Same as mix, reading from `in` and writing to `out` (at least as long as in).
    void mix(std::span<const double> in, std::span<double> out);

private:
    static constexpr std::size_t kRenormalise = 1024;
    double stepRe_;
    double stepIm_;
    double phasorRe_ = 1.0; // the phasor for the next frame
    double phasorIm_ = 0.0;
    std::size_t sinceRenormalise_ = 0; // frames turned since the last renormalisation
    bool isIdentity_;
};

} // namespace quarnel::dsp
