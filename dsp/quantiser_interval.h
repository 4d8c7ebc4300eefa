// Quantising a value that is known only to within an error bound: the fast kernels compute in
// double precision what the exact path computes in extended precision, and use this to decide
// whether the difference can show in the 16-bit output (error_bounds.h): one value at a time
// (quantiseWithin) or many at once (quantiseValues, the same rule without branches).
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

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
