// The one place where floating samples become 16-bit output values.
#pragma once

#include <cstdint>

namespace quarnel::dsp {

// ConvertSamples_32BitFTo16: output gain, scaling and 16-bit quantisation.
//  - gain > 1 multiplies first (the product rounded to double); gain <= 1 leaves the sample
//    unmultiplied, so the default gain 1 is exact.
//  - Full scale +-1.0 is scaled by 32768 (exact: a power of two), truncated toward zero
//    (32767.9 -> 32767, -0.9 -> 0) and saturated to -32768 ... 32767, so +1.0 gives 32767
//    and -1.0 gives -32768. NaN, which no stage produces, gives 0.
inline std::int16_t ConvertSamples_32BitFTo16(double inputSample, double gain) {
    const double x = gain > 1.0 ? inputSample * gain : inputSample;
    const double v = x * 32768.0;
    if (v >= 32767.0) {
        return 32767;
    }
    if (v <= -32768.0) {
        return -32768;
    }
    if (!(v == v)) {
        return 0;
    }
    return static_cast<std::int16_t>(v); // conversion truncates toward zero
}

} // namespace quarnel::dsp
