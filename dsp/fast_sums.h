// The vectorised double-precision multiply-add sums behind the fast paths of the Hilbert
// transformer, the FIR bank and the interpolator. The sums run in whatever order vectorises best
// (lanes of outputs or of taps, fused multiply-adds where the processor has them); their callers
// bound the error for any order (error_bounds.h) and send undecidable outputs to the exact path.
#pragma once

#include <cstddef>

namespace quarnel::dsp {

// FIR tables whose taps mirror about their middle, h[taps - 1 - t] = sign * h[t] (sign +1:
// symmetric, -1: antisymmetric), with coeff holding h[0 ... taps / 2] (the centre included for
// an odd count). Each mirrored pair of samples is added (or subtracted) before the one
// multiplication, which halves the work: per output at most taps / 2 + 2 roundings, fewer
// than the plain sum's. A caller whose table is mirrored only up to rounding adds the
// difference to its bound.
//
// sums[n] = sum over t < taps of h[t] * newest[n - stride * t], for n < count: the filter at
// every position, newest sample first (newest[-stride * (taps - 1)] must be readable).
void pairedSums(const double* coeff, std::size_t taps, double sign, std::size_t stride,
                const double* newest, std::size_t count, double* sums);

// sums[j] = sum over k < taps of coeff[k] * first[j * step + k], for j < count: one dot
// product per output, for decimated positions (the multiply-adds of one output in lanes of
// taps; pairing would need loads in reverse order, which costs more than it saves here).
void forwardDots(const double* coeff, std::size_t taps, const double* first, std::size_t step,
                 std::size_t count, double* sums);

} // namespace quarnel::dsp
