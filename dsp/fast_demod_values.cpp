#include "dsp/fast_demod_values.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "dsp/double_vectors.h"
#include "dsp/error_bounds.h"

// The four-lane helpers below are always inlined, so no call passes a vector in registers
// whose use depends on the processor (which clang warns about).
#pragma GCC diagnostic ignored "-Wpsabi"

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
// 0.003, relative error under 20u in any order of evaluation, the leading -1/3 outweighing
// the rest 40 times: 0.06u), the additions (0.13u + 0.5u), pi/2 - theta (2u).
constexpr double kTanPi16 = 0.19891236737965800691; // sector edges: tan(pi/16), tan(3pi/16)
constexpr double kTan3Pi16 = 0.66817863791929891999;
constexpr double kTanPi8 = 0.41421356237309504880; // the middle sector's c, as a double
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
    // The tail's polynomial in z = t^2 in pairs (Estrin's scheme): a shorter chain of
    // dependent operations than Horner's, with the same few roundings per coefficient.
    const T z = t * t;
    const T z2 = z * z;
    const T p01 = z * (1.0 / 5.0) - 1.0 / 3.0;
    const T p23 = z * (1.0 / 9.0) - 1.0 / 7.0;
    const T p45 = z * (1.0 / 13.0) - 1.0 / 11.0;
    const T p = p01 + z2 * (p23 + z2 * (p45 - z2 * (1.0 / 15.0)));
    const T folded = base + (t + t * (z * p));
    const T theta = isSwapped ? kHalfPi - folded : folded;
    value = 0.25 * (cross < 0.0 ? -theta : theta);
    const auto isTaken =
        r2 >= 1e-10 && r2 <= 1e300 && r2p >= 1e-10 && r2p <= 1e300 && x >= kFmDotClearance * y;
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
        // Sample j + 3 alone: a load of four values would reach past the input's end.
        const double lastI = iq[2 * j + 6];
        const double lastQ = iq[2 * j + 7];
        const Vector4 Ip = {a[0], a[2], b[0], b[2]};
        const Vector4 Qp = {a[1], a[3], b[1], b[3]};
        const Vector4 I = {a[2], b[0], b[2], lastI};
        const Vector4 Q = {a[3], b[1], b[3], lastQ};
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

namespace {

// x + y = sum + error exactly, for any doubles (no overflow); additions only, so no
// multiply-add can be formed from it.
[[gnu::always_inline]] inline void twoSum(double x, double y, double& sum, double& error) {
    sum = x + y;
    const double yPart = sum - x;
    const double xPart = sum - yPart;
    error = (x - xPart) + (y - yPart);
}

} // namespace

// The envelope in double-double, u = 2^-53 (error_bounds.h's notation; products below the
// normal range aside, which the bound's absolute term covers):
//  - R = I^2 + Q^2 = p1 + e1 + p2 + e2 exactly (the fused residuals are exact), p1 + p2 =
//    rHigh + c exactly (twoSum), rLow = (e1 + e2) + c rounded twice: rHigh + rLow within
//    3.02u^2 R of R.
//  - h = sqrt(rHigh) rounded; rHigh - h^2 is a double and the fused residual gives it exactly;
//    X = (rHigh - h^2) + rLow (|X| <= 4.03u R), l = X / 2h (two roundings, 4.06u^2 h) and the
//    second-order term of sqrt(h^2 + X) (2.03u^2 h): h + l within 7.7u^2 |z| of |z|.
//  - 2h - 1 = high + b exactly (twoSum), low = b + 2l rounded (u (|b| + 2|l|) <= u^2 (1.01
//    |high| + 4.1h)): high + low within u^2 (9.8 size + 1.01 |high|) <= 11u^2 (size + 1) of
//    2 |z| - 1.
// Three passes, each of which the AVX2 clone vectorises: the square roots go through root()
// on two lanes (a vectorised std::sqrt would need errno handling off).
QUARNEL_CLONES
void amEnvelopes(const double* iq, std::size_t count, double* high, double* low, double* size) {
    for (std::size_t j = 0; j < count; ++j) {
        const double I = iq[2 * j];
        const double Q = iq[2 * j + 1];
        const double p1 = I * I;
        const double p2 = Q * Q;
        // -e1, -e2: the products go into the calls as they are, so that no multiply-add is
        // formed from them and the additions below (twoSum needs them rounded one by one).
        const double e1Negated = std::fma(-I, I, p1);
        const double e2Negated = std::fma(-Q, Q, p2);
        double c = 0.0;
        twoSum(p1, p2, high[j], c);
        low[j] = c - (e1Negated + e2Negated);
    }
    std::size_t j = 0;
    for (; j + 2 <= count; j += 2) {
        store2(size + j, root(load2(high + j)));
    }
    for (; j < count; ++j) {
        size[j] = std::sqrt(high[j]);
    }
    for (j = 0; j < count; ++j) {
        const double h = size[j];
        const double l = (std::fma(-h, h, high[j]) + low[j]) / (2.0 * h);
        double b = 0.0;
        twoSum(2.0 * h, -1.0, high[j], b);
        low[j] = b + 2.0 * l;
        size[j] = 2.0 * h;
    }
}

namespace {

// One dependent fused multiply-add per sample: the chain the processor cannot overlap, kept
// apart from everything that can be.
[[gnu::always_inline]] inline void guessSteps(const double* high, std::size_t count, double alpha,
                                              double* z) {
    double memory = z[-1];
    for (std::size_t j = 0; j < count; ++j) {
        memory = std::fma(memory, alpha, high[j]);
        z[j] = memory;
    }
}

// With p = zPrevious alpha = p + pe exactly (fused residual) and p + high = s + sError
// (twoSum), the double-double sum T = zPrevious alpha + high + low lies r = (s - z) + sError +
// pe + low from the guess z; the extended step lies within amHighPassStepBound of T. When r
// and that bound together stay below half the spacing of doubles around z (the spacing on the
// side toward zero, which is the smaller one at a power of two and the same one elsewhere,
// |z| less the double before it: exact) the extended sum rounds to z. Zero, NaN and infinite
// values fail the comparison and are left unproven.
[[gnu::always_inline]] inline bool isStepProven(double zPrevious, double z, double high, double low,
                                                double size, double alpha) {
    const double p = zPrevious * alpha;
    const double peNegated = std::fma(-zPrevious, alpha, p); // p as it is (see amEnvelopes)
    double s = 0.0;
    double sError = 0.0;
    twoSum(p, high, s, sError);
    const double d = s - z;
    const double r = d + (sError + (low - peNegated));
    const double zMagnitude = std::fabs(z);
    const double below =
        std::bit_cast<double>(std::bit_cast<std::uint64_t>(zMagnitude) - std::uint64_t{1});
    return std::fabs(r) + amHighPassStepBound(std::fabs(p), zMagnitude, size, std::fabs(d)) <
           0.5 * (zMagnitude - below);
}

// All the samples' tests first, without a branch (vectorised); the first failure is looked
// for only where there is one.
[[gnu::always_inline]] inline std::size_t firstUnproven(const double* z, const double* high,
                                                        const double* low, const double* size,
                                                        std::size_t count, double alpha) {
    const double* const previous = z - 1; // previous[j] = z[j - 1], also for j = 0
    std::size_t unproven = 0;
    for (std::size_t j = 0; j < count; ++j) {
        unproven += isStepProven(previous[j], z[j], high[j], low[j], size[j], alpha) ? 0 : 1;
    }
    if (unproven == 0) {
        return count;
    }
    for (std::size_t j = 0; j < count; ++j) {
        if (!isStepProven(previous[j], z[j], high[j], low[j], size[j], alpha)) {
            return j;
        }
    }
    return count;
}

[[gnu::always_inline]] inline bool secondGuess(double zPrevious, double high, double low,
                                               double size, double alpha, double& z) {
    const double p = zPrevious * alpha;
    const double peNegated = std::fma(-zPrevious, alpha, p);
    double s = 0.0;
    double sError = 0.0;
    twoSum(p, high, s, sError);
    const double guess = s + (sError + (low - peNegated));
    if (!isStepProven(zPrevious, guess, high, low, size, alpha)) {
        return false;
    }
    z = guess;
    return true;
}

} // namespace

QUARNEL_CLONES
void amHighPassGuesses(const double* high, std::size_t count, double alpha, double* z) {
    guessSteps(high, count, alpha, z);
}

QUARNEL_CLONES
std::size_t amHighPassFirstUnproven(const double* z, const double* high, const double* low,
                                    const double* size, std::size_t count, double alpha) {
    return firstUnproven(z, high, low, size, count, alpha);
}

QUARNEL_CLONES
bool amHighPassSecondGuess(double zPrevious, double high, double low, double size, double alpha,
                           double& z) {
    return secondGuess(zPrevious, high, low, size, alpha, z);
}

// The guesses go a run at a time; the first step of a run that cannot be proven gets a second
// guess (or goes back to the caller), and the next run starts after it: the guesses after it
// were made from a wrong value. Runs grow while every step is proven. With alpha near 1 a
// first guess fails a few times in ten thousand; near 0.9, on a slowly changing envelope
// (whose memory creeps toward its fixed point and stops next to a rounding boundary), more
// than ten times in a hundred: after a failure the steps are therefore taken one at a time for
// a while, each guess proven at once and the second guess taken in place, which costs a
// mispredicted branch instead of a new run; runs come back once a stretch has had at most one.
QUARNEL_CLONES
std::size_t amHighPassMemories(const double* high, const double* low, const double* size,
                               std::size_t count, double alpha, double* z, std::size_t& run) {
    constexpr std::size_t kStretch = 64; // steps taken one at a time after a failure
    constexpr std::size_t kLongestRun = 256;
    double* const previous = z - 1; // previous[j] = z[j - 1], also for j = 0
    for (std::size_t begin = 0; begin < count;) {
        if (run == 0) {
            const std::size_t end = std::min(begin + kStretch, count);
            std::size_t failures = 0;
            for (; begin < end; ++begin) {
                const double guess = std::fma(previous[begin], alpha, high[begin]);
                if (isStepProven(previous[begin], guess, high[begin], low[begin], size[begin],
                                 alpha)) {
                    z[begin] = guess;
                    continue;
                }
                ++failures;
                if (!secondGuess(previous[begin], high[begin], low[begin], size[begin], alpha,
                                 z[begin])) {
                    return begin;
                }
            }
            run = failures <= 1 ? kStretch : 0;
            continue;
        }
        const std::size_t length = std::min(run, count - begin);
        guessSteps(high + begin, length, alpha, z + begin);
        const std::size_t j = begin + firstUnproven(z + begin, high + begin, low + begin,
                                                    size + begin, length, alpha);
        if (j == begin + length) {
            begin += length;
            run = std::min(2 * run, kLongestRun);
            continue;
        }
        run = 0;
        if (!secondGuess(previous[j], high[j], low[j], size[j], alpha, z[j])) {
            return j;
        }
        begin = j + 1;
    }
    return count;
}

} // namespace quarnel::dsp
