#include "dsp/fast_demod_values.h"

#include <cmath>

#include "dsp/double_vectors.h"
#include "dsp/error_bounds.h"

namespace quarnel::dsp {

namespace {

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
    // NaN where the step is too close to a quarter turn, or where s is NaN already.
    const auto isClear = c2 > kFmClearance;
    const T inverse = 1.0 / (isClear ? c2 : 1.0 + s * 0.0);
    bound = isClear ? fmBound(inverse) : __builtin_nan("") + s * 0.0;
}

// n7, n8: the sample normalised to unit length; NaN outside the magnitudes the fast path takes.
template <class T> [[gnu::always_inline]] inline void fmNormalised(T I, T Q, T& n7, T& n8) {
    const T r2 = I * I + Q * Q;
    const auto isUsable = r2 >= 1e-10 && r2 <= 1e300;
    const T inverse = 1.0 / root(isUsable ? r2 : 1.0 + I * 0.0);
    n7 = isUsable ? I * inverse : __builtin_nan("") + I * 0.0;
    n8 = isUsable ? Q * inverse : __builtin_nan("") + I * 0.0;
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

} // namespace quarnel::dsp
