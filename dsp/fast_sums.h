// The vectorised double-precision kernels behind the fast paths: the multiply-add sums of the
// Hilbert transformer, the FIR bank and the interpolator, the per-sample values of FM and AM,
// and their quantisation. The sums run in whatever order vectorises best (lanes of outputs or of
// taps, fused multiply-adds where the processor has them); their callers bound the error for any
// order (at most one rounding per product and per addition) and send undecidable outputs to the
// exact path. Built for the baseline processor and, where the compiler can, for one with AVX2 and
// FMA, chosen at load time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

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

// FM in double precision for count samples of interleaved iq: n7, n8 the sample normalised to
// unit length (NaN where its squared magnitude lies outside [1e-10, 1e300]); value the
// arcsine of the cross product with the previous sample (previous7, previous8 before the
// first), divided by 4; bound the error bound of value against the extended evaluation, NaN
// where the step lies within 0.001 rad of a quarter turn (demodulator.cpp derives it).
void fmValues(const double* iq, std::size_t count, double previous7, double previous8, double* n7,
              double* n8, double* value, double* bound);

// The normalised sample of fmValues for one sample (for the sample before a piece of a split
// range): the same rule, possibly rounded differently in the last bit, which the bound allows.
void fmNormalisedValue(double I, double Q, double& n7, double& n8);

// AM in double precision: value = 2 |z| - 1 and its error bound against the extended
// evaluation (demodulator.cpp derives it).
void amValues(const double* iq, std::size_t count, double* value, double* bound);

// ConvertSamples_32BitFTo16 of value[j] -/+ bound[j] for j < count, both ends (see
// quantiseWithin): where they agree the code goes to out[j * outStride] and undecided[j] is 0;
// where they differ, or value or bound is not finite, undecided[j] is 1 and out is left for
// the exact path. Returns the number of undecided values.
std::size_t quantiseValues(const double* value, const double* bound, std::size_t count, double gain,
                           std::int16_t* out, std::size_t outStride, std::uint8_t* undecided);

// Calls exact(j) for every j < count with undecided[j] != 0, in increasing order.
template <class Exact>
void forEachUndecided(const std::uint8_t* undecided, std::size_t count, Exact&& exact) {
    for (std::size_t j = 0; j < count;) {
        const void* found = std::memchr(undecided + j, 1, count - j);
        if (found == nullptr) {
            return;
        }
        j = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - undecided);
        exact(j);
        ++j;
    }
}

} // namespace quarnel::dsp
