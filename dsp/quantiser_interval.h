// Quantising a value that is known only to within an error bound: the fast kernels compute in
// double precision what the exact path computes in extended precision, and use this to decide
// whether the difference can show in the 16-bit output.
#pragma once

#include <cmath>
#include <cstdint>

#include "dsp/quantiser.h"

namespace quarnel::dsp {

// ConvertSamples_32BitFTo16 is monotone (non-decreasing) in its input: rounding to double,
// the multiplication by a positive gain, the scaling, the truncation and the saturation all
// are. So if the exact value e lies in [centre - bound, centre + bound] and both ends quantise
// to the same code, e (rounded to double) quantises to that code as well. The two ends are
// themselves rounded to double; `bound` must therefore include a margin of at least
// 2^-52 * |centre| beyond the kernel's own error bound (the callers add it).
// Returns false when the ends differ (the value lies within the bound of a truncation
// boundary or a saturation limit), or when centre or bound is not finite; the caller then
// recomputes the sample on the exact path.
inline bool quantiseWithin(double centre, double bound, double gain, std::int16_t& code) {
    if (!(std::fabs(centre) <= 1e300 && bound <= 1e300)) {
        return false;
    }
    const std::int16_t low = ConvertSamples_32BitFTo16(centre - bound, gain);
    const std::int16_t high = ConvertSamples_32BitFTo16(centre + bound, gain);
    code = low;
    return low == high;
}

} // namespace quarnel::dsp
