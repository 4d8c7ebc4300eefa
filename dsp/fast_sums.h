// The double-precision multiply-add kernels behind the fast paths of the Hilbert transformer,
// the FIR bank and the interpolator. They sum in whatever order vectorises best (lanes of
// outputs or of taps, fused multiply-adds where the processor has them); their callers bound
// the error for any order (at most one rounding per product and per addition) and send
// undecidable outputs to the exact path. Built for the baseline processor and, where the
// compiler can, for one with AVX2 and FMA, chosen at load time.
#pragma once

#include <cstddef>

namespace quarnel::dsp {

// sums[n] = sum over t < taps of coeff[t] * newest[n - stride * t], for n < count: an FIR
// evaluated at every position, newest sample first (newest[-stride * (taps - 1)] must be
// readable).
void backwardSums(const double* coeff, std::size_t taps, std::size_t stride, const double* newest,
                  std::size_t count, double* sums);

// sums[j] = sum over k < taps of coeff[k] * first[j * step + k], for j < count: one dot
// product per output, for decimated positions.
void forwardDots(const double* coeff, std::size_t taps, const double* first, std::size_t step,
                 std::size_t count, double* sums);

} // namespace quarnel::dsp
