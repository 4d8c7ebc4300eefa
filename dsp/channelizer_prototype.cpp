/*
 * Designs the shared Kaiser low-pass with its edges scaled to the input rate, records its delay,
 * then appends zeros up to at least minLength and a whole multiple of bins.
 */
#include "dsp/channelizer_prototype.h"

#include <algorithm>
#include <stdexcept>

#include "dsp/kaiser_lowpass.h"

namespace quarnel::dsp {

ChannelizerPrototype designChannelizerPrototype(const ChannelizerPrototypeDesign& design) {
    if (!(design.inputRateHz > 0.0) || design.bins == 0) {
        throw std::invalid_argument("channelizer prototype: rate and bins must be positive");
    }
    ChannelizerPrototype prototype;
    prototype.taps = designKaiserLowpass(design.passHz / design.inputRateHz,
                                         design.stopHz / design.inputRateHz, design.attenuationDb);
    // Taken from the designed length before padding, so the appended zeros leave the delay
    // unchanged.
    prototype.delayFrames = (prototype.taps.size() - 1) / 2;
    std::size_t length = std::max(prototype.taps.size(), design.minLength);
    // Rounds up to a multiple of bins: 101 taps and 16 bins give (101 + 15) / 16 * 16 = 112.
    length = (length + design.bins - 1) / design.bins * design.bins;
    prototype.taps.resize(length, 0.0);
    return prototype;
}

} // namespace quarnel::dsp
