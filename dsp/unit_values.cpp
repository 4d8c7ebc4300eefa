/*
 * Converts raw 16-bit and signed 8-bit input into doubles on the unit scale, one loop per format,
 * each value through the header's conversions.
 */
#include "dsp/unit_values.h"

#include <cstring>

#include "dsp/error_bounds.h"

namespace quarnel::dsp {

QUARNEL_CLONES
void unitValuesOf16Bit(const std::uint8_t* bytes, std::size_t count, double* out) {
    for (std::size_t k = 0; k < count; ++k) {
        std::int16_t value = 0;
        // memcpy reads each value with no alignment needed.
        std::memcpy(&value, bytes + 2 * k, sizeof value);
        out[k] = unitValueOf(value);
    }
}

QUARNEL_CLONES
void unitValuesOfSigned8(const std::int8_t* bytes, std::size_t count, double* out) {
    for (std::size_t k = 0; k < count; ++k) {
        out[k] = unitValueOf(sixteenBitOfSigned8(bytes[k]));
    }
}

} // namespace quarnel::dsp
