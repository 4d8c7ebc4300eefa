// What the fast kernels promise and how far their double-precision values may stray.
//
// Every stage has a straightforward evaluation in extended precision (the reference kernels:
// long double products and sums, in a fixed order) and a fast one in double precision whose
// output bytes must be the same. A fast kernel computes a value v and a bound E with
// |v - x| <= E, x being the extended value that the quantiser receives (rounded to double),
// and quantises v - E and v + E (quantiseValues): where both ends give the same code, x gives
// it too, because the quantiser is monotone; elsewhere the output is recomputed on the
// extended path. The bounds below are
// derived for any order of the double sums (at most one rounding per product and per
// addition), so vectorised or fused evaluations keep the promise.
//
// The shared shape of every bound: the kernel's own error, taken twice over (so that the ends
// v -/+ E, themselves rounded to double, still enclose x), plus 4.1 u |v| for the rounding of
// v and of the ends, plus 1e-290 for products that fall below the normal range and lose their
// relative accuracy.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <span>

namespace quarnel::dsp {

// The extended evaluations are only as exact as an 80-bit long double; with a 53-bit one the
// reference kernels would be the fast ones and the bounds below would not hold.
static_assert(LDBL_MANT_DIG == 64, "the extended-precision kernels need a 64-bit mantissa");

// Unit round-off of double (u = 2^-53) and of the 64-bit extended format (uL = 2^-64): each
// floating operation's result is the exact one times (1 + e), |e| <= u resp. uL.
inline constexpr double kUnitRoundoff = 0x1p-53;
inline constexpr double kExtendedUnitRoundoff = 0x1p-64;

// Products below the normal range lose their relative accuracy; this absolute term covers
// every such loss in a sum of a few hundred terms.
inline constexpr double kSubnormalMargin = 1e-290;

// The margin every bound adds for the rounding of the value v and of its ends v -/+ E.
inline double valueMargin(double v) {
    return 4.1 * kUnitRoundoff * std::fabs(v);
}

// IqToReal, one output of either phase: with n <= 33 terms and S = sum |c_t x_t| <=
// (sum |c_t| over the phase) max |x| (over the block and its 32 samples of history): the
// straightforward sum rounds each product (uL), each extended addition (uL) and each partial
// sum to double (u times the partial sum, <= u S), so it is within n (u + 2uL) S of the true
// sum T; the double sum of the rounded coefficients (u each) times the samples, in any order,
// is within (n + 1) u S of T (pairing the samples of the symmetric taps first, pairedSums,
// leaves fewer roundings but relies on the symmetry, exact for this table, else off by
// A = sum |c_u - c_mirror| over both phases, adding A max |x|). So |v - y| <= (2n + 2) u S
// + A max |x| <= 68u S + A max |x|; twice over: (140u (sum |c|) + 2A) max |x|, plus
// valueMargin(v).
inline double iqToRealSumBound(double magnitudeSum, double asymmetry, double largestSample) {
    return (140.0 * kUnitRoundoff * magnitudeSum + 2.0 * asymmetry) * largestSample +
           kSubnormalMargin;
}

// USB / LSB: the exact usumme is within 128 uL S of the true sum T = sum h_j x_j, with
// S = sum |h_j x_j| <= (sum |h_j|) max|Q| (over the pass and the 254 samples before it). The
// double sum, in any order, of the products of the taps rounded to double (within u each)
// with the samples is within 129.01u S of T; pairing the samples of the antisymmetric taps
// first (pairedSums) leaves fewer roundings, 67u S, but relies on the extended taps being
// antisymmetric, which they are up to A = sum |h_j + h_127-j| (over j < 64; 0 unless the
// design rounded the mirrored taps differently), adding at most A max|Q|. The final I -/+ sum
// is rounded once on each side (u |v| and uL |u15|). So |v - u15| <= 130u S + 1.01u |v|;
// twice over: (260u (sum |h_j|) + 2A) max|Q|, plus valueMargin(v).
inline double sidebandSumBound(double magnitudeSum, double asymmetry, double largestQ) {
    return (260.0 * kUnitRoundoff * magnitudeSum + 2.0 * asymmetry) * largestQ + kSubnormalMargin;
}

// The FIR bank, table h of N taps, S = sum |h_k x_k| <= sum |h_k| (|x| <= 1: the inputs
// are 16-bit codes divided by 32768): the extended sum in tap order is within N uL S of
// the true sum T (N products and N - 1 additions, each rounded once); the double sum, in any
// order (lanes, then their total), within N u S of T (the taps and samples are doubles, so
// only the products and the additions round); pairing the samples of mirrored taps first
// (pairedSums) leaves fewer roundings (N / 2 + 2), but relies on the table being symmetric,
// which it is up to A = sum |h_k - h_N-1-k| (k < N / 2; 0 for tables designed symmetric),
// adding at most A (|x| <= 1); the decimated dot products take the taps in the other order,
// which relies on the symmetry the same way and adds at most 2A. The extended sum is rounded to
// double before the quantiser, which is monotone, so that rounding needs no term. Hence |v - YnQ|
// <= N (u + uL) S; twice over, with one spare term: 2 (N + 1) u sum |h_k| + 2A, plus
// valueMargin(v).
inline double firSumBound(std::span<const double> h) {
    const std::size_t taps = h.size();
    double magnitudeSum = 0.0;
    double asymmetry = 0.0;
    for (std::size_t k = 0; k < taps; ++k) {
        magnitudeSum += std::fabs(h[k]);
        asymmetry += k < taps / 2 ? std::fabs(h[k] - h[taps - 1 - k]) : 0.0;
    }
    return 2.0 * static_cast<double>(taps + 1) * kUnitRoundoff * magnitudeSum + 2.0 * asymmetry +
           kSubnormalMargin;
}

// AM, v = 2 |z| - 1: |z| within 2u |z| (2uL on the extended side), doubled exactly, minus 1
// rounded: |v - u15| <= 4.01u |z| + 1.01u |v|; twice over with the margin:
// u (8.1 |z| + 4.1 |v|) + 1e-290. T: double or a vector of doubles.
template <class T> inline T amBound(T magnitude, T absValue) {
    return kUnitRoundoff * (8.1 * magnitude + 4.1 * absValue) + kSubnormalMargin;
}

// AM with the high-pass, v = z - zPrevious in double (z, zPrevious: consecutive memories, both
// doubles and both exactly the extended path's): v and the extended u15 are the same exact
// difference D rounded once, to double (|v - D| <= u |D|) and to extended (uL |D|), so
// |v - u15| <= (u + uL) |D| <= 1.001u |v|; twice over with the margin: 6.2u |v| + 1e-290.
template <class T> inline T amHighPassBound(T absValue) {
    return kUnitRoundoff * 6.2 * absValue + kSubnormalMargin;
}

// AM with the high-pass, one step of the memory: the extended path computes t = (z' alpha +
// e) with z' alpha and the sum rounded to extended, e its extended envelope, and keeps
// double(t). With T = z' alpha + (2 |z_in| - 1) exactly and size = 2 |z_in| (as amEnvelopes
// gives it, within 2u):
//  - e: the square sum 2.001uL, its root 2.001uL, doubled, minus 1 rounded: |e - (2 |z_in| -
//    1)| <= uL (6.003 |z_in| + 1) <= uL (3.01 size + 1.01); the product uL |z' alpha|; the
//    sum uL |t|, and |t| <= 1.0001 |z| where the test below passes (z the guess): so
//    |t - T| <= uL (1.01 |p| + 1.0001 |z| + 3.01 size + 1.01), p = z' alpha in double.
//  - The fast side: the double-double envelope is within 11u^2 (size + 1) of 2 |z_in| - 1
//    (amEnvelopes), and the residual r = T' - z of that sum T' is computed with the four
//    roundings u (|d| + |r|) + u^2 (3.2 |p| + 5.4 (size + 1)) (d = s - z, exact unless T is
//    tiny against p, fast_demod_values.cpp); u^2 = 2^-42 uL, so every u^2 term and u |r| <
//    u 2^-54 |z| fit in the spare 0.09uL of each coefficient below.
// Hence |t - z| <= |r| + amHighPassStepBound, with u |d| taken twice for the roundings of the
// test itself; below |z| 2^-54 that puts t strictly inside the interval that rounds to z.
inline double amHighPassStepBound(double absP, double absZ, double size, double absD) {
    return kExtendedUnitRoundoff * (1.1 * absP + 1.1 * absZ + 3.1 * size + 1.1) +
           2.0 * kUnitRoundoff * absD + kSubnormalMargin;
}

// FM by way of the normalised samples and a Taylor arcsine (the form fmValues took before the
// arctangent one, kFmValueBound below), the bound of v = asin(s) / 4 against the exact u15:
//  - r2 = I^2 + Q^2 (relative error <= 2u), 1/sqrt(r2) (<= 3u), n7 = I / |z| (<= 4u), and
//    |n7| <= 1; the exact u7 is within 4uL of I / |z|, so |n7 - u7| <= 4.01u (n8 alike). The
//    previous sample's values are n7, n8 or the exact memory rounded to double (<= u).
//  - s = p9 n8 - p10 n7 (p9, p10: the previous sample's n7, n8, or the memory rounded to
//    double before the first): each product within 8.05u of the exact operands' product,
//    rounded (u, and uL on the exact side), then the difference rounded:
//    |s - u13| <= 19.3u < 20u. A sample whose n7, n8 are NaN (magnitude out of range) makes
//    its own and the next sample's value NaN: both take the exact path.
//  - The exact arcsine by atan(u13 / sqrt(1 - u13^2)): 1 - u13^2 is within 2uL absolutely,
//    which moves the result by at most uL / sqrt(c2) + 2uL (c2 = 1 - u13^2), plus atan's
//    own 2uL; the double arcsine of fmValues is within 10u (fast_demod_values.cpp); and
//    |asin(s) - asin(u13)| <= 20u / sqrt(1 - xi^2) for xi between s and u13, where
//    1 - xi^2 >= c2_double - 1e-13 > 0.9999 c2_double since c2_double > kFmClearance.
//  - Together, divided by 4: |v - u15| <= 5.03u / sqrt(c2) + 2.5u + (tiny uL terms);
//    taken twice over with the margin 0.8u for v -/+ E (|v| < 0.4):
//    E = u (10.1 / sqrt(c2) + 5.8) <= u (12 / sqrt(c2) + 6), used in the form
//    u (6 (1 + 1 / c2) + 6), which is never smaller (the mean of 1 and 1 / c2 is at least
//    their geometric mean) and needs no root.
// The fast path takes no step with c2 <= kFmClearance (within 0.001 rad of a quarter turn).
// inverseC2 = 1 / c2; T: double or a vector of doubles.
inline constexpr double kFmClearance = 1e-6;
template <class T> inline T fmBound(T inverseC2) {
    return kUnitRoundoff * (6.0 * (1.0 + inverseC2) + 6.0);
}

// FM, the bound of the fast value v = theta / 4 (fmValues), theta = atan2(|cross|, |dot|) of
// the sample z and the previous one zp (cross = Ip Q - Qp I, dot = Ip I + Qp Q), against the
// exact u15 = asin(u13) / 4. Both are asin(S) / 4 for the true S = cross / (|zp| |z|) but for
// rounding; with P = |zp| |z| (Cauchy-Schwarz: |Ip Q| + |Qp I| <= P, likewise for dot):
//  - the exact side: u7 = (I / |z|)(1 + a), |a| <= 4.002uL (the square sum 2uL, its root
//    uL + uL, the reciprocal uL, the product uL; u8 alike, u9, u10 the previous sample's),
//    so |u13 - S| <= 9.01uL + uL <= 10.02uL; asin moves that by at most 10.02uL / sqrt(1 -
//    xi^2) <= 990.2 * 10.02uL (below); the arcsine by way of atan(u13 / sqrt(1 - u13^2))
//    adds uL / |cos| + 1.01uL (the root of 1 - u13^2, within 2uL, and the quotient) and atan's
//    own 4uL (two of its last places): at most 10918uL = 5.34u in all.
//  - the fast side (fast_demod_values.cpp): cross and dot within 2.01u P each, which turns
//    the angle by at most 2.85u; the rotation into the sector, 2.85u; the constants, the
//    quotient, the polynomial's roundings and the final additions, 3.6u; the polynomial
//    truncation at most 0.2^17 / 17 < 7.72e-14: theta within 9.3u + 7.72e-14 of asin(S).
//  - The fast path takes only samples whose own and previous magnitudes squared lie in
//    [1e-10, 1e300] (no magnitude floor on the exact side, no over- or underflow that
//    matters: products below the normal range lose less than 1e-300, far below u P) and
//    whose |dot| >= 1.01e-3 |cross| (computed, each within 2.01u P): then c2 = dot^2 /
//    (dot^2 + cross^2) >= 1.0199e-6, the exact arcsine step cannot fail, and every xi between
//    S and u13 has 1 / sqrt(1 - xi^2) <= 990.2.
// So |v - u15| <= (14.7u + 7.72e-14) / 4; twice over, with the margin 4.1u |v| <= 1.7u
// (|v| <= pi / 8): E = 9.1u + 3.86e-14 < 20u + 3.86e-14, the same for every sample.
inline constexpr double kFmValueBound = 20.0 * kUnitRoundoff + 3.86e-14 + kSubnormalMargin;
inline constexpr double kFmDotClearance = 1.01e-3; // |dot| / |cross| the fast path needs

// The vectorised kernels are built twice on x86-64 with GCC, for the baseline processor and
// for one with AVX2 and FMA, and the one that fits is chosen at load time. Elsewhere they are
// built once for the target. Either way every operation is an IEEE double operation rounded
// once (a fused multiply-add rounds once for two), which is all the bounds above assume.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define QUARNEL_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define QUARNEL_CLONES
#endif

} // namespace quarnel::dsp
