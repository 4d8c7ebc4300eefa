/*
 * Builds the interpolator's 65-tap low-pass from 33 stored values mirrored about tap 32. IQ2Rcoeff
 * is initialised from the generated constants in designed_coefficients.h, not by calling
 * designInterpolatorTable.
 */
#include "dsp/interpolator_coefficients.h"

#include "dsp/designed_coefficients.h"

namespace quarnel::dsp {

std::array<long double, kInterpolatorTaps> designInterpolatorTable() {
    constexpr std::array<long double, 33> half = {
        0.0L,
        1.09341547407e-5L,
        9.41777420564e-5L,
        -7.596122677e-5L,
        -0.000417933635845L,
        0.000135788748992L,
        0.00102280671263L,
        -9.45114678359e-5L,
        -0.00194230848183L,
        -0.0001654645597L,
        0.00318763918131L,
        0.00078156733889L,
        -0.00474506151295L,
        -0.00191095257605L,
        0.00657521747416L,
        0.00373486861736L,
        -0.00861451399032L,
        -0.00647257305172L,
        0.0107785286382L,
        0.010415390876L,
        -0.0129672130643L,
        -0.0160059903719L,
        0.0150715140735L,
        0.0240314830371L,
        -0.0169809051586L,
        -0.0361546542263L,
        0.018591235792L,
        0.0567243479018L,
        -0.0198122703296L,
        -0.101824058016L,
        0.0205743064653L,
        0.316863626591L,
        0.479166666628L,
    };
    std::array<long double, kInterpolatorTaps> c{};
    // At n = 32 both writes land on c[32], the single middle value. At n = 0 they fill both zero
    // ends, c[0] and c[64], which keeps the table symmetric.
    for (std::size_t n = 0; n <= 32; ++n) {
        c[n] = half[n];
        c[64 - n] = half[n];
    }
    return c;
}

const std::array<long double, kInterpolatorTaps> IQ2Rcoeff = kDesignedIQ2Rcoeff;

} // namespace quarnel::dsp
