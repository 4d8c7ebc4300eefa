/*
 * Computes many FIR outputs at once in double precision, in the order that vectorises best rather
 * than tap order. pairedSums folds each mirrored pair of samples into one multiply and fills
 * sixteen outputs per pass, then finishes the remainder in a scalar loop. forwardDots computes one
 * dot product per decimated output, spread over eight tap lanes.
 */
#include "dsp/fast_sums.h"

#include <cstring>

#include "dsp/double_vectors.h"
#include "dsp/error_bounds.h"

namespace quarnel::dsp {

namespace {

// Outputs per pass of pairedSums: enough independent accumulators to keep the multiply-add
// units busy (four 4-wide registers with AVX2, eight 2-wide ones without).
constexpr std::size_t kOutputLanes = 16;
// Per-output partial sums in forwardDots: lane l collects every tap k with k mod 8 = l.
constexpr std::size_t kTapLanes = 8;

} // namespace

QUARNEL_CLONES
void pairedSums(const double* coeff, std::size_t taps, double sign, std::size_t stride,
                const double* newest, std::size_t count, double* sums) {
    const std::size_t half = taps / 2;
    const bool hasCentre = taps % 2 != 0;
    const double centre = hasCentre ? coeff[half] : 0.0;
    // Distance from the newest to the oldest tap. For taps 5 and stride 1: half 2, far 4, pairs
    // (n, n-4) and (n-1, n-3), centre n-2.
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
                // A sign of -1 turns each pair sum into a difference, for an antisymmetric table.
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
        // lanes[part] holds outputs n + 4 part ... n + 4 part + 3, so the array's memory order is
        // already output order.
        std::memcpy(sums + n, lanes, sizeof lanes);
    }
    for (; n < count; ++n) {
        // The tail starts from the centre term, so its rounding order differs from that of the
        // vector passes.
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
        // A fixed pairwise tree over the lanes, then the leftover taps one by one. For 121 taps:
        // 15 full passes and one leftover.
        double sum = ((lanes[0] + lanes[1]) + (lanes[2] + lanes[3])) +
                     ((lanes[4] + lanes[5]) + (lanes[6] + lanes[7]));
        for (; k < taps; ++k) {
            sum += coeff[k] * x[k];
        }
        sums[j] = sum;
    }
}

} // namespace quarnel::dsp
