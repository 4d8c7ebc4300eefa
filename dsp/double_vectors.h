// Short vectors of doubles for the kernels that compute per-sample values and quantise them
// (GCC and Clang vector extensions: the operations act lane by lane, each an IEEE double
// operation rounded once, so a vector lane gives the same bits as the scalar code).
#pragma once

#include <cmath>
#include <cstring>

namespace quarnel::dsp {

// Two doubles, one SSE2 register; four doubles, one AVX register or two SSE2 registers.
using Vector2 = double __attribute__((vector_size(16)));
using Vector4 = double __attribute__((vector_size(32)));

[[gnu::always_inline]] inline Vector2 load2(const double* from) {
    Vector2 v;
    std::memcpy(&v, from, sizeof v); // unaligned load
    return v;
}

[[gnu::always_inline]] inline void store2(double* to, Vector2 v) {
    std::memcpy(to, &v, sizeof v);
}

// The correctly rounded square root, of one double or of two. On x86-64 two at a time through
// the SSE2 instruction, which every such processor has (a vectorised std::sqrt would need errno
// off); elsewhere lane by lane, which gives the same bits.
[[gnu::always_inline]] inline double root(double x) {
    return std::sqrt(x);
}
[[gnu::always_inline]] inline Vector2 root(Vector2 x) {
#if defined(__x86_64__) || defined(__SSE2__)
    return __builtin_ia32_sqrtpd(x);
#else
    return Vector2{std::sqrt(x[0]), std::sqrt(x[1])};
#endif
}

} // namespace quarnel::dsp
