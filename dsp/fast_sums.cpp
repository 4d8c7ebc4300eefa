#include "dsp/fast_sums.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quarnel::dsp {

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define QUARNEL_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define QUARNEL_CLONES
#endif

namespace {

// Outputs per pass of pairedSums: enough independent accumulators to keep the multiply-add
// units busy (four 4-wide registers with AVX2, eight 2-wide ones without).
constexpr std::size_t kOutputLanes = 16;
constexpr std::size_t kTapLanes = 8;

// Four doubles, one AVX register or two SSE2 registers.
using Vector4 = double __attribute__((vector_size(32)));

} // namespace

QUARNEL_CLONES
void pairedSums(const double* coeff, std::size_t taps, double sign, std::size_t stride,
                const double* newest, std::size_t count, double* sums) {
    const std::size_t half = taps / 2;
    const bool hasCentre = taps % 2 != 0;
    const double centre = hasCentre ? coeff[half] : 0.0;
    const std::size_t far = stride * (taps - 1);
    std::size_t n = 0;
    for (; n + kOutputLanes <= count; n += kOutputLanes) {
        Vector4 lanes[4] = {};
        for (std::size_t t = 0; t < half; ++t) {
            const Vector4 c = {coeff[t], coeff[t], coeff[t], coeff[t]};
            const double* nearSample = newest + n - stride * t;
            const double* farSample = newest + n - (far - stride * t);
            for (std::size_t part = 0; part < 4; ++part) {
                Vector4 x;
                Vector4 y;
                std::memcpy(&x, nearSample + 4 * part, sizeof x); // unaligned loads
                std::memcpy(&y, farSample + 4 * part, sizeof y);
                lanes[part] += c * (x + sign * y);
            }
        }
        if (hasCentre) {
            const Vector4 c = {centre, centre, centre, centre};
            for (std::size_t part = 0; part < 4; ++part) {
                Vector4 x;
                std::memcpy(&x, newest + n - stride * half + 4 * part, sizeof x);
                lanes[part] += c * x;
            }
        }
        std::memcpy(sums + n, lanes, sizeof lanes);
    }
    for (; n < count; ++n) {
        double sum = hasCentre ? centre * *(newest + n - stride * half) : 0.0;
        for (std::size_t t = 0; t < half; ++t) {
            sum +=
                coeff[t] * (*(newest + n - stride * t) + sign * *(newest + n - (far - stride * t)));
        }
        sums[n] = sum;
    }
}

QUARNEL_CLONES
void forwardDots(const double* coeff, std::size_t taps, const double* first, std::size_t step,
                 std::size_t count, double* sums) {
    for (std::size_t j = 0; j < count; ++j) {
        const double* x = first + j * step;
        double lanes[kTapLanes] = {};
        std::size_t k = 0;
        for (; k + kTapLanes <= taps; k += kTapLanes) {
            for (std::size_t lane = 0; lane < kTapLanes; ++lane) {
                lanes[lane] += coeff[k + lane] * x[k + lane];
            }
        }
        double sum = ((lanes[0] + lanes[1]) + (lanes[2] + lanes[3])) +
                     ((lanes[4] + lanes[5]) + (lanes[6] + lanes[7]));
        for (; k < taps; ++k) {
            sum += coeff[k] * x[k];
        }
        sums[j] = sum;
    }
}

namespace {

constexpr double kU = 0x1p-53;

// arcsine on [0, 0.5] by its Taylor series sum c_k y^(2k+1), c_k = (2k)! / (4^k (k!)^2 (2k+1)),
// the first 22 terms (c_k: the exact fractions rounded to double). The terms
// decrease, so the rest is at most c_22 0.5^45 / (1 - 0.25) < 0.9u. Horner over positive terms
// in z = y^2 keeps the relative error of the tail y z P(z) below 70u (2u per step, u per
// coefficient, and at most 21u for the rounding of z, the degree times its relative error);
// the tail is below 0.024, so with the final addition (0.53u) the result is within 3.2u of
// the arcsine.
constexpr double kAsinSeries[22] = {
    1.0,
    0.16666666666666666,
    0.075,
    0.044642857142857144,
    0.030381944444444444,
    0.022372159090909092,
    0.017352764423076924,
    0.01396484375,
    0.011551800896139705,
    0.009761609529194078,
    0.008390335809616815,
    0.0073125258735988454,
    0.006447210311889649,
    0.005740037670841924,
    0.005153309682319905,
    0.004660143486915096,
    0.004240907093679363,
    0.003880964558837669,
    0.0035692053938259347,
    0.003297059503473485,
    0.0030578216492580306,
    0.002846178401108942,
};

// Two doubles, one SSE2 register (the square root is taken two at a time through the SSE2
// instruction, which every x86-64 processor has; a vectorised std::sqrt would need errno off).
using Vector2 = double __attribute__((vector_size(16)));

[[gnu::always_inline]] inline double root(double x) {
    return std::sqrt(x);
}
[[gnu::always_inline]] inline Vector2 root(Vector2 x) {
    return __builtin_ia32_sqrtpd(x);
}

template <class T> [[gnu::always_inline]] inline T asinSmall(T y) {
    const T z = y * y;
    T p = z * 0.0 + kAsinSeries[21];
    for (int k = 20; k >= 1; --k) {
        p = p * z + kAsinSeries[k];
    }
    return y + y * (z * p);
}

// arcsine of s, |s| < 1: directly for |s| <= 0.5, else pi/2 - 2 asin(sqrt((1 - |s|) / 2))
// (1 - |s| and the halving are exact there; the root adds 0.58u through the slope 1.155 of
// the arcsine at 0.5; pi/2 as a double is off by 0.55u, the subtraction by 1.57u). Error
// against the true arcsine: 3.2u on the direct branch, 2 (3.2 + 0.58) u + 0.55u + 1.57u < 10u
// on the other; FM's bound allows 10u. Both branches are computed and one is selected, so
// that the same code runs on one double or on a vector of two.
template <class T>
[[gnu::always_inline]] inline void fmStep(T p9, T p10, T n7, T n8, T& value, T& bound) {
    const T s = p9 * n8 - p10 * n7;
    const T c2 = 1.0 - s * s;
    const T a = s < 0.0 ? -s : s;
    const auto isDirect = a <= 0.5;
    const T y = isDirect ? a : root((1.0 - a) * 0.5);
    const T small = asinSmall(y);
    const T arcsine = isDirect ? small : 1.5707963267948966 - 2.0 * small;
    value = 0.25 * (s < 0.0 ? -arcsine : arcsine);
    // NaN where the step is too close to a quarter turn, or where s is NaN already. The bound
    // u (12 / sqrt(c2) + 6) is taken at its upper estimate 1 / sqrt(c2) <= (1 + 1 / c2) / 2
    // (the mean of 1 and 1 / c2 is at least their geometric mean), which saves a root.
    const auto isClear = c2 > 1e-6;
    const T inverse = 1.0 / (isClear ? c2 : 1.0 + s * 0.0);
    bound = isClear ? kU * (6.0 * (1.0 + inverse) + 6.0) : __builtin_nan("") + s * 0.0;
}

// n7, n8: the sample normalised to unit length; NaN outside the magnitudes the fast path takes.
template <class T> [[gnu::always_inline]] inline void fmNormalised(T I, T Q, T& n7, T& n8) {
    const T r2 = I * I + Q * Q;
    const auto isUsable = r2 >= 1e-10 && r2 <= 1e300;
    const T inverse = 1.0 / root(isUsable ? r2 : 1.0 + I * 0.0);
    n7 = isUsable ? I * inverse : __builtin_nan("") + I * 0.0;
    n8 = isUsable ? Q * inverse : __builtin_nan("") + I * 0.0;
}

[[gnu::always_inline]] inline Vector2 load2(const double* from) {
    Vector2 v;
    std::memcpy(&v, from, sizeof v);
    return v;
}

[[gnu::always_inline]] inline void store2(double* to, Vector2 v) {
    std::memcpy(to, &v, sizeof v);
}

} // namespace

QUARNEL_CLONES
void fmValues(const double* iq, std::size_t count, double previous7, double previous8, double* n7,
              double* n8, double* value, double* bound) {
    std::size_t j = 0;
    for (; j + 2 <= count; j += 2) {
        const Vector2 first = load2(iq + 2 * j);      // I0 Q0
        const Vector2 second = load2(iq + 2 * j + 2); // I1 Q1
        const Vector2 I = {first[0], second[0]};
        const Vector2 Q = {first[1], second[1]};
        Vector2 a7;
        Vector2 a8;
        fmNormalised(I, Q, a7, a8);
        store2(n7 + j, a7);
        store2(n8 + j, a8);
    }
    for (; j < count; ++j) {
        fmNormalised(iq[2 * j], iq[2 * j + 1], n7[j], n8[j]);
    }
    if (count == 0) {
        return;
    }
    fmStep(previous7, previous8, n7[0], n8[0], value[0], bound[0]);
    j = 1;
    for (; j + 2 <= count; j += 2) {
        Vector2 v;
        Vector2 b;
        fmStep(load2(n7 + j - 1), load2(n8 + j - 1), load2(n7 + j), load2(n8 + j), v, b);
        store2(value + j, v);
        store2(bound + j, b);
    }
    for (; j < count; ++j) {
        fmStep(n7[j - 1], n8[j - 1], n7[j], n8[j], value[j], bound[j]);
    }
}

void fmNormalisedValue(double I, double Q, double& n7, double& n8) {
    fmNormalised(I, Q, n7, n8);
}

// |z| = sqrt(I^2 + Q^2) within 2u |z| (and the extended one within 2uL |z|), doubled exactly,
// minus 1 rounded (u |v|, uL on the extended side): |v - u15| <= 4.01u |z| + 1.01u |v|. Taken
// twice over, with the margin for v -/+ E itself: E = u (8.1 |z| + 4.1 |v|) + 1e-290.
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
        store2(bound + j, kU * (8.1 * magnitude + 4.1 * (v < 0.0 ? -v : v)) + 1e-290);
    }
    for (; j < count; ++j) {
        const double I = iq[2 * j];
        const double Q = iq[2 * j + 1];
        const double magnitude = std::sqrt(I * I + Q * Q);
        const double v = 2.0 * magnitude - 1.0;
        value[j] = v;
        bound[j] = kU * (8.1 * magnitude + 4.1 * std::fabs(v)) + 1e-290;
    }
}

// The quantiser without branches: for a finite v, "v >= 32767 gives 32767, v <= -32768 gives
// -32768, else truncation" is the truncation of v clamped to [-32768, 32767]. The gain is
// applied exactly as the quantiser applies it (multiplied only when above 1).
QUARNEL_CLONES
std::size_t quantiseValues(const double* value, const double* bound, std::size_t count, double gain,
                           std::int16_t* out, std::size_t outStride, std::uint8_t* undecided) {
    using Int2 = std::int32_t __attribute__((vector_size(8)));
    using Int4 = std::int32_t __attribute__((vector_size(16)));
    using Mask4 = std::int64_t __attribute__((vector_size(32)));
    const double factor = gain > 1.0 ? gain : 1.0;
    std::size_t undecidedCount = 0;
    std::size_t j = 0;
    const Vector4 lowest = {-32768.0, -32768.0, -32768.0, -32768.0};
    const Vector4 highest = {32767.0, 32767.0, 32767.0, 32767.0};
    const Vector4 zero = {0.0, 0.0, 0.0, 0.0};
    for (; j + 4 <= count; j += 4) {
        Vector4 rawValue;
        Vector4 rawBound;
        std::memcpy(&rawValue, value + j, sizeof rawValue);
        std::memcpy(&rawBound, bound + j, sizeof rawBound);
        const Mask4 isFinite = (rawValue <= 1e300) & (rawValue >= -1e300) & (rawBound <= 1e300);
        const Vector4 v = isFinite ? rawValue : zero;
        const Vector4 e = isFinite ? rawBound : zero;
        Vector4 low = ((v - e) * factor) * 32768.0;
        Vector4 high = ((v + e) * factor) * 32768.0;
        low = low < lowest ? lowest : low;
        low = low > highest ? highest : low;
        high = high < lowest ? lowest : high;
        high = high > highest ? highest : high;
        const Int4 lowCode = __builtin_convertvector(low, Int4); // truncates toward zero
        const Int4 highCode = __builtin_convertvector(high, Int4);
        const Int4 isDecided = (lowCode == highCode) & __builtin_convertvector(isFinite, Int4);
        for (std::size_t lane = 0; lane < 4; ++lane) {
            out[(j + lane) * outStride] = static_cast<std::int16_t>(lowCode[lane]);
            const std::uint8_t flag = isDecided[lane] == 0 ? 1 : 0;
            undecided[j + lane] = flag;
            undecidedCount += flag;
        }
    }
    for (; j + 2 <= count; j += 2) {
        const Vector2 rawValue = load2(value + j);
        const Vector2 rawBound = load2(bound + j);
        const auto isFinite = (rawValue <= 1e300 && rawValue >= -1e300) && rawBound <= 1e300;
        const Vector2 v = isFinite ? rawValue : Vector2{0.0, 0.0};
        const Vector2 e = isFinite ? rawBound : Vector2{0.0, 0.0};
        Vector2 low = ((v - e) * factor) * 32768.0;
        Vector2 high = ((v + e) * factor) * 32768.0;
        low = low < -32768.0 ? Vector2{-32768.0, -32768.0} : low;
        low = low > 32767.0 ? Vector2{32767.0, 32767.0} : low;
        high = high < -32768.0 ? Vector2{-32768.0, -32768.0} : high;
        high = high > 32767.0 ? Vector2{32767.0, 32767.0} : high;
        const Int2 lowCode = __builtin_convertvector(low, Int2); // truncates toward zero
        const Int2 highCode = __builtin_convertvector(high, Int2);
        for (std::size_t lane = 0; lane < 2; ++lane) {
            const bool isDecided = isFinite[lane] != 0 && lowCode[lane] == highCode[lane];
            out[(j + lane) * outStride] = static_cast<std::int16_t>(lowCode[lane]);
            undecided[j + lane] = isDecided ? 0 : 1;
            undecidedCount += isDecided ? 0 : 1;
        }
    }
    for (; j < count; ++j) {
        const bool isFinite = std::fabs(value[j]) <= 1e300 && bound[j] <= 1e300;
        const double v = isFinite ? value[j] : 0.0;
        const double e = isFinite ? bound[j] : 0.0;
        const double low = ((v - e) * factor) * 32768.0;
        const double high = ((v + e) * factor) * 32768.0;
        const auto lowCode =
            static_cast<std::int32_t>(low < -32768.0 ? -32768.0 : (low > 32767.0 ? 32767.0 : low));
        const auto highCode = static_cast<std::int32_t>(
            high < -32768.0 ? -32768.0 : (high > 32767.0 ? 32767.0 : high));
        const bool isDecided = isFinite && lowCode == highCode;
        out[j * outStride] = static_cast<std::int16_t>(lowCode);
        undecided[j] = isDecided ? 0 : 1;
        undecidedCount += isDecided ? 0 : 1;
    }
    return undecidedCount;
}

} // namespace quarnel::dsp
