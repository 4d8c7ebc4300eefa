// The low-pass every bin of a polyphase channelizer shares, designed at the input rate.
#pragma once

#include <cstddef>
#include <vector>

namespace quarnel::dsp {

struct ChannelizerPrototypeDesign {
    double inputRateHz = 0.0;
    double passHz = 0.0; // 0 < passHz < stopHz <= inputRateHz / 2
    double stopHz = 0.0;
    double attenuationDb = 80.0; // 21 ... 150
    std::size_t bins = 1;        // the length is padded with zeros to a multiple of this
    std::size_t minLength = 1;   // and to at least this (the channelizer's decimation)
};

// Kaiser-windowed sinc (designKaiserLowpass: its length rule, A + 2 dB, DC gain exactly 1) with
// pass and stop edges as fractions of the input rate, then zeros appended up to a whole number
// of polyphase branches. The zeros change nothing but the count; the delay stays (N - 1) / 2
// of the designed length N, returned in delayFrames.
struct ChannelizerPrototype {
    std::vector<double> taps;
    std::size_t delayFrames = 0;
};
// Throws std::invalid_argument outside the ranges above.
ChannelizerPrototype designChannelizerPrototype(const ChannelizerPrototypeDesign& design);

} // namespace quarnel::dsp
