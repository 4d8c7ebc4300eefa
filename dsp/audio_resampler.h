// Sample-rate conversion of the audio to the rate the user asked for, by libsoxr (high
// quality: 20-bit precision, pass band to 91 % of the lower Nyquist frequency, linear phase),
// one channel of doubles, streaming. soxr holds back its filter's delay (from a few to over a
// hundred milliseconds at low input rates); flush() drains it at the end of the input, so the
// audio lasts as long as the recording. Draining pads with silence: like any cut, the end may
// ring for a few samples.
#pragma once

#include <cstddef>
#include <span>

struct soxr;

namespace quarnel::dsp {

class AudioResampler {
public:
    // Rates in Hz, both > 0. Throws std::runtime_error if soxr refuses them.
    AudioResampler(double inputRateHz, double outputRateHz);
    ~AudioResampler();
    AudioResampler(const AudioResampler&) = delete;
    AudioResampler& operator=(const AudioResampler&) = delete;

    // Takes all of `in` and writes what soxr has ready to out (room for maxOutputFrames);
    // returns the values written. The wrapper allocates nothing per call; soxr manages its
    // own queues inside (the one place of the tuned path whose memory is not fixed here).
    std::size_t process(std::span<const double> in, std::span<double> out);
    // At the end of the input: writes the values still queued (at most out.size()); returns
    // the count. Call until it returns 0.
    std::size_t flush(std::span<double> out);
    // A fresh signal: what is queued is dropped, and the next input's first value is the
    // first output's instant again (as after construction).
    void restart();

    std::size_t maxOutputFrames(std::size_t inputFrames) const;
    double ratio() const { return outputRateHz_ / inputRateHz_; }

private:
    double inputRateHz_;
    double outputRateHz_;
    soxr* soxr_ = nullptr;
};

} // namespace quarnel::dsp
