// The first-order audio stages of the tuned path, one value in, one value out.
#pragma once

#include <cstddef>
#include <span>

namespace quarnel::dsp {

// FM de-emphasis: the first-order low-pass of time constant tau (50 us in Europe, 75 us in
// the Americas) that undoes the transmitter's pre-emphasis, H(f) = 1 / (1 + j 2 pi f tau).
// Realised by matching the pole (y += a (x - y), a = 1 - exp(-1 / (tau fs))); at the FM
// channel rates (>= 10 x the highest audio frequency) this stays within 0.1 dB of H.
class Deemphasis {
public:
    Deemphasis(double timeConstantSeconds, double sampleRateHz);
    void process(std::span<double> values); // in place
    // One value, for a caller that runs several stages in one loop: the same as process.
    double step(double value) {
        memory_ += a_ * (value - memory_);
        return memory_;
    }

private:
    double a_;
    double memory_ = 0.0; // the previous output
};

// First-order DC-blocking high-pass y[n] = x[n] - x[n-1] + alpha y[n-1], alpha =
// exp(-2 pi fc / fs): removes the carrier's level from an AM envelope. Its memory starts at
// the first input value, so a signal that starts at a level does not start with a step (which
// would take seconds to fade at a corner of a few Hz, and would hold an AGC down).
class DcBlocker {
public:
    DcBlocker(double cornerHz, double sampleRateHz);
    void process(std::span<double> values); // in place
    // One value, for a caller that runs several stages in one loop: the same as process.
    double step(double value) {
        if (!isPrimed_) {
            previousInput_ = value;
            isPrimed_ = true;
        }
        const double y = value - previousInput_ + alpha_ * previousOutput_;
        previousInput_ = value;
        previousOutput_ = y;
        return y;
    }

private:
    double alpha_;
    double previousInput_ = 0.0;
    double previousOutput_ = 0.0;
    bool isPrimed_ = false; // previousInput_ holds a real input value
};

// Automatic gain control: a peak follower that jumps up to any larger |x| at once (so the
// output never exceeds targetLevel) and decays by e every releaseSeconds; the gain is
// targetLevel / peak, at most maxGain (so silence and noise are not pulled up without end).
class Agc {
public:
    Agc(double targetLevel, double releaseSeconds, double maxGain, double sampleRateHz);
    void process(std::span<double> values); // in place
private:
    double target_;
    double release_; // the peak's factor per sample
    double floor_;   // peak below which the gain stops growing: target / maxGain
    double peak_ = 0.0;
};

} // namespace quarnel::dsp
