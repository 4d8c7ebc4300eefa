#include "dsp/fast_sums.h"

#include <cstring>

namespace quarnel::dsp {

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define QUARNEL_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define QUARNEL_CLONES
#endif

namespace {

// Outputs per pass of backwardSums: enough independent accumulators to keep the multiply-add
// units busy (four 4-wide registers with AVX2, eight 2-wide ones without).
constexpr std::size_t kOutputLanes = 16;
constexpr std::size_t kTapLanes = 8;

// Four doubles, one AVX register or two SSE2 registers.
using Vector4 = double __attribute__((vector_size(32)));


} // namespace

QUARNEL_CLONES
void backwardSums(const double* coeff, std::size_t taps, std::size_t stride, const double* newest,
                  std::size_t count, double* sums) {
    std::size_t n = 0;
    for (; n + kOutputLanes <= count; n += kOutputLanes) {
        Vector4 lanes0 = {};
        Vector4 lanes1 = {};
        Vector4 lanes2 = {};
        Vector4 lanes3 = {};
        const double* x = newest + n;
        for (std::size_t t = 0; t < taps; ++t, x -= stride) {
            const Vector4 c = {coeff[t], coeff[t], coeff[t], coeff[t]};
            Vector4 x0;
            Vector4 x1;
            Vector4 x2;
            Vector4 x3;
            std::memcpy(&x0, x, sizeof x0); // unaligned loads
            std::memcpy(&x1, x + 4, sizeof x1);
            std::memcpy(&x2, x + 8, sizeof x2);
            std::memcpy(&x3, x + 12, sizeof x3);
            lanes0 += c * x0;
            lanes1 += c * x1;
            lanes2 += c * x2;
            lanes3 += c * x3;
        }
        std::memcpy(sums + n, &lanes0, sizeof lanes0);
        std::memcpy(sums + n + 4, &lanes1, sizeof lanes1);
        std::memcpy(sums + n + 8, &lanes2, sizeof lanes2);
        std::memcpy(sums + n + 12, &lanes3, sizeof lanes3);
    }
    for (; n < count; ++n) {
        double sum = 0.0;
        for (std::size_t t = 0; t < taps; ++t) {
            sum += coeff[t] * *(newest + n - stride * t);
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

} // namespace quarnel::dsp
