#include "dsp/fast_demod_values.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "dsp/double_vectors.h"
#include "dsp/error_bounds.h"

namespace quarnel::dsp {

namespace {

// The phase step theta = asin(|S|) = atan2(|cross|, |dot|) in [0, pi/2], with no
// normalisation: the arcsine's argument is a sine, and its cosine is dot / (|zp| |z|), whose
// sign the arcsine ignores. The angle is folded into [0, pi/4] by swapping the two, then
// turned by the nearest of 0, atan(kTanPi8) ~ pi/8 and pi/4, so that the arctangent is taken
// of |t| <= tan(pi/16) (< 0.2; the sector tests round the thresholds by a few u at most):
//   atan(n / d) = atan(c) + atan((n - c d) / (d + c n)) for any c,
// the quotient computed once. atan(t) by its series t - t^3/3 + ... - t^15/15, alternating
// with decreasing terms, so the rest is below the first term left out, 0.2^17 / 17 <
// 7.72e-14. Roundings (error_bounds.h, kFmValueBound, adds them up): the rotation (one product
// and one addition or a fused pair, each within u of the sector's vector length, 2.85u in
// angle), the quotient (u |t| <= 0.2u), the constants (0.5u), the polynomial's tail (below
// 0.003, relative error under 20u: 0.06u), the additions (0.13u + 0.5u), pi/2 - theta (2u).
constexpr double kTanPi16 = 0.19891236737965800691; // sector edges: tan(pi/16), tan(3pi/16)
constexpr double kTan3Pi16 = 0.66817863791929891999;
constexpr double kTanPi8 = 0.41421356237309504880;   // the middle sector's c, as a double
// atan(kTanPi8) = 0.3926990816987241425..., rounded (the same double as pi/8 rounded).
constexpr double kAtanTanPi8 = 0x1.921fb54442d18p-2;
constexpr double kQuarterPi = 0.78539816339744830962;
constexpr double kHalfPi = 1.57079632679489661923;

template <class T> [[gnu::always_inline]] inline T splat(double x) {
    return T{} + x;
}

template <class T> [[gnu::always_inline]] inline T magnitudeOf(T x) {
    return x < 0.0 ? -x : x;
}

// One step: value theta / 4 with the sign of cross, bound kFmValueBound, or NaN where the fast
// path does not take the step (see kFmValueBound). T: double or a vector of doubles.
template <class T>
[[gnu::always_inline]] inline void fmStep(T Ip, T Qp, T I, T Q, T& value, T& bound) {
    const T r2 = I * I + Q * Q;
    const T r2p = Ip * Ip + Qp * Qp;
    const T cross = Ip * Q - Qp * I;
    const T dot = Ip * I + Qp * Q;
    const T x = magnitudeOf(dot);
    const T y = magnitudeOf(cross);
    const auto isSwapped = y > x;
    const T n = isSwapped ? x : y;
    const T d = isSwapped ? y : x;
    const auto isFirst = n <= kTanPi16 * d;
    const auto isLast = n > kTan3Pi16 * d;
    const T c = isFirst ? splat<T>(0.0) : (isLast ? splat<T>(1.0) : splat<T>(kTanPi8));
    const T base =
        isFirst ? splat<T>(0.0) : (isLast ? splat<T>(kQuarterPi) : splat<T>(kAtanTanPi8));
    const T t = (n - c * d) / (d + c * n);
    const T z = t * t;
    T p = splat<T>(-1.0 / 15.0);
    p = p * z + 1.0 / 13.0;
    p = p * z - 1.0 / 11.0;
    p = p * z + 1.0 / 9.0;
    p = p * z - 1.0 / 7.0;
    p = p * z + 1.0 / 5.0;
    p = p * z - 1.0 / 3.0;
    const T folded = base + (t + t * (z * p));
    const T theta = isSwapped ? kHalfPi - folded : folded;
    value = 0.25 * (cross < 0.0 ? -theta : theta);
    const auto isTaken = r2 >= 1e-10 && r2 <= 1e300 && r2p >= 1e-10 && r2p <= 1e300 &&
                         x >= kFmDotClearance * y;
    bound = isTaken ? splat<T>(kFmValueBound) : splat<T>(__builtin_nan(""));
}

[[gnu::always_inline]] inline Vector4 load4(const double* from) {
    Vector4 v;
    std::memcpy(&v, from, sizeof v); // unaligned load
    return v;
}

[[gnu::always_inline]] inline void store4(double* to, Vector4 v) {
    std::memcpy(to, &v, sizeof v);
}

} // namespace

QUARNEL_CLONES
void fmValues(const double* iq, std::size_t count, double previousI, double previousQ,
              double* value, double* bound) {
    if (count == 0) {
        return;
    }
    fmStep(previousI, previousQ, iq[0], iq[1], value[0], bound[0]);
    std::size_t j = 1;
    for (; j + 4 <= count; j += 4) {
        // Samples j - 1 ... j + 3, deinterleaved: I, Q of j ... j + 3 and of the ones before.
        const Vector4 a = load4(iq + 2 * j - 2);
        const Vector4 b = load4(iq + 2 * j + 2);
        const Vector4 e = load4(iq + 2 * j + 6);
        const Vector4 Ip = {a[0], a[2], b[0], b[2]};
        const Vector4 Qp = {a[1], a[3], b[1], b[3]};
        const Vector4 I = {a[2], b[0], b[2], e[0]};
        const Vector4 Q = {a[3], b[1], b[3], e[1]};
        Vector4 v;
        Vector4 bd;
        fmStep(Ip, Qp, I, Q, v, bd);
        store4(value + j, v);
        store4(bound + j, bd);
    }
    for (; j < count; ++j) {
        fmStep(iq[2 * j - 2], iq[2 * j - 1], iq[2 * j], iq[2 * j + 1], value[j], bound[j]);
    }
}

// 2 |z| - 1 with the bound amBound.
QUARNEL_CLONES
void amValues(const double* iq, std::size_t count, double* value, double* bound) {
    std::size_t j = 0;
    for (; j + 2 <= count; j += 2) {
        const Vector2 first = load2(iq + 2 * j);
        const Vector2 second = load2(iq + 2 * j + 2);
        const Vector2 I = {first[0], second[0]};
        const Vector2 Q = {first[1], second[1]};
        const Vector2 magnitude = root(I * I + Q * Q);
        const Vector2 v = 2.0 * magnitude - 1.0;
        store2(value + j, v);
        store2(bound + j, amBound(magnitude, v < 0.0 ? -v : v));
    }
    for (; j < count; ++j) {
        const double I = iq[2 * j];
        const double Q = iq[2 * j + 1];
        const double magnitude = std::sqrt(I * I + Q * Q);
        const double v = 2.0 * magnitude - 1.0;
        value[j] = v;
        bound[j] = amBound(magnitude, std::fabs(v));
    }
}

// The recursion z = double(z alpha + e) through extended precision has the latency of the x87
// multiply, add and store to double, and the store's reload, at every step. The double guess
// z alpha + double(e) (one fused multiply-add in the AVX2 clone) rounds to the same double
// except when the extended sum lies within a few of its last bits of a rounding boundary, so
// the next step starts from the guess while the extended step is checked beside it: the
// check depends on the previous z and on nothing computed after it, and the branch is taken
// so seldom that the processor predicts it. Where the bits differ (signed zeros and NaNs
// included) the extended result replaces the guess, so every z is the extended one.
QUARNEL_CLONES
std::size_t amHighPassMemories(const long double* envelope, const double* rounded,
                               std::size_t count, double alpha, double& memory, double* memories) {
    double z = memory;
    std::size_t replaced = 0;
    for (std::size_t j = 0; j < count; ++j) {
        const double guess = z * alpha + rounded[j];
        const double exact = static_cast<double>(static_cast<long double>(z) * alpha + envelope[j]);
        if (std::bit_cast<std::uint64_t>(guess) != std::bit_cast<std::uint64_t>(exact))
            [[unlikely]] {
            z = exact;
            ++replaced;
        } else {
            z = guess;
        }
        memories[j] = z;
    }
    memory = z;
    return replaced;
}

} // namespace quarnel::dsp
