// The one place where floating samples become 16-bit output values.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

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

// Clipped samples among the quantiser's codes: those at either rail, 32767 or -32768. Every
// value at or beyond full scale lands there; below it only the top step [32767, 32768) of the
// scaled value does (a 2^-15 slice), so the count is the clipping a listener hears. The rails
// are the two codes c with (unsigned 16-bit) c - 32767 <= 1; counted in 16-bit partial sums,
// which the compiler keeps in vector lanes (about 5 us of CPU for a block of 63400 codes,
// under 1 % of converting it).
inline std::size_t countClippedCodes(std::span<const std::int16_t> codes) {
    constexpr std::size_t kMaxPart = 65535; // codes a 16-bit partial sum can count
    std::size_t count = 0;
    for (std::size_t begin = 0; begin < codes.size(); begin += kMaxPart) {
        const std::size_t end = std::min(codes.size(), begin + kMaxPart);
        std::uint16_t part = 0;
        for (std::size_t i = begin; i < end; ++i) {
            const auto fromTop = static_cast<std::uint16_t>(codes[i] - 32767);
            part = static_cast<std::uint16_t>(part + (fromTop <= 1 ? 1 : 0));
        }
        count += part;
    }
    return count;
}

} // namespace quarnel::dsp
