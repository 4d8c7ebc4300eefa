// FM and AM in double precision, many samples at once: the per-sample value of each mode
// together with its error bound against the extended evaluation (error_bounds.h), ready for
// quantiseValues. Built like the fast sums (fast_sums.h).
#pragma once

#include <cstddef>

namespace quarnel::dsp {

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

} // namespace quarnel::dsp
