// Vectors of output codes for the kernels that quantise many values at once: 32-bit codes as
// the conversion of four doubles gives them, and eight 16-bit codes, one SSE2 register.
#pragma once

#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quarnel::dsp {

using Int4 = std::int32_t __attribute__((vector_size(16)));
using Short8 = std::int16_t __attribute__((vector_size(16)));

// Two vectors of 32-bit codes to eight 16-bit ones, saturated to -32768 ... 32767: applied to
// truncated values, this is the quantiser's saturation (truncation then saturation equals
// saturation then truncation). One instruction on x86-64 (every such processor has SSE2).
[[gnu::always_inline]] inline Short8 saturatingPack(Int4 first, Int4 second) {
#if defined(__SSE2__)
    return reinterpret_cast<Short8>(
        _mm_packs_epi32(reinterpret_cast<__m128i>(first), reinterpret_cast<__m128i>(second)));
#else
    using Short4 = std::int16_t __attribute__((vector_size(8)));
    const Int4 lowest = {-32768, -32768, -32768, -32768};
    const Int4 highest = {32767, 32767, 32767, 32767};
    first = first < lowest ? lowest : (first > highest ? highest : first);
    second = second < lowest ? lowest : (second > highest ? highest : second);
    return __builtin_shufflevector(__builtin_convertvector(first, Short4),
                                   __builtin_convertvector(second, Short4), 0, 1, 2, 3, 4, 5, 6, 7);
#endif
}

} // namespace quarnel::dsp
