// FM and AM in double precision, many samples at once: the per-sample value of each mode
// together with its error bound against the extended evaluation (error_bounds.h), ready for
// quantiseValues. Built like the fast sums (fast_sums.h).
#pragma once

#include <cstddef>

namespace quarnel::dsp {

// FM in double precision for count samples of interleaved iq: value the arcsine of the phase
// step from the previous sample (previousI, previousQ before the first, any vector with the
// direction of the FM memory) divided by 4, bound its error bound against the extended
// evaluation, kFmValueBound (error_bounds.h), or NaN where the fast path does not take the
// sample: its or the previous sample's magnitude out of range, or the step within 0.001 rad of
// a quarter turn.
void fmValues(const double* iq, std::size_t count, double previousI, double previousQ,
              double* value, double* bound);

// AM in double precision: value = 2 |z| - 1 and its error bound against the extended
// evaluation (demodulator.cpp derives it).
void amValues(const double* iq, std::size_t count, double* value, double* bound);

// AM with the high-pass, the memory z = double(z alpha + e) of every sample, where the
// extended path rounds z alpha and the sum to extended precision and e is its extended
// envelope: the steps are guessed in double, each guess proven to be the extended step (or
// not) from the double-double envelope, error_bounds.h: amHighPassStepBound.
//
// The envelope e = 2 |z| - 1 as the unevaluated sum high + low, within 11u^2 (size + 1) of the
// exact value; size = 2 sqrt(I^2 + Q^2) rounded (the bound's measure of the envelope).
void amEnvelopes(const double* iq, std::size_t count, double* high, double* low, double* size);

// The guesses z[j] = z[j - 1] alpha + high[j] (one std::fma each: an instruction in the AVX2
// clone, a library call elsewhere) for j < count, from the memory z[-1]; z points one place
// into an array.
void amHighPassGuesses(const double* high, std::size_t count, double alpha, double* z);

// The first j < count whose z[j] is not proven to be the extended step from z[j - 1] (count
// if all are); z as for amHighPassGuesses, high, low, size from amEnvelopes.
std::size_t amHighPassFirstUnproven(const double* z, const double* high, const double* low,
                                    const double* size, std::size_t count, double alpha);

// The memories z[j], j < count, from z[-1]: guessed, proven, given a second guess where the
// first is not proven; returns the first j that neither proves (count if none), whose step the
// caller takes on the extended path before it goes on from j + 1. run: the length of the next
// run of guesses (0: one step at a time), kept by the caller from call to call (0 to start).
std::size_t amHighPassMemories(const double* high, const double* low, const double* size,
                               std::size_t count, double alpha, double* z, std::size_t& run);

// A second guess for a step the test could not prove, the double-double sum rounded once
// (right where the first guess lost to the envelope's low part or to its own rounding): true,
// with it in z, when the test proves it.
bool amHighPassSecondGuess(double zPrevious, double high, double low, double size, double alpha,
                           double& z);

} // namespace quarnel::dsp
