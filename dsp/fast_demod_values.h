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

// The AM high-pass memory, count steps of z = double(z * alpha + envelope[j]) (alpha's product
// and the sum in extended precision, as the exact path takes them), from memory (updated to the
// last z); memories[j] receives z after step j. rounded[j] is envelope[j] rounded to double. Each step is first guessed in double precision
// and the guess kept where the extended step gives the same bits; the extended steps do not
// depend on each other, so the processor runs them beside the guesses instead of one after the
// other. Returns the number of steps whose guess was wrong and replaced.
std::size_t amHighPassMemories(const long double* envelope, const double* rounded,
                               std::size_t count, double alpha, double& memory, double* memories);

} // namespace quarnel::dsp
