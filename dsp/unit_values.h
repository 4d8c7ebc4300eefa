// The raw input values on the processing's scale: a complex16s byte b first becomes the 16-bit
// value b x 256, and a 16-bit value v becomes v / 32767 (a division, so each value is the
// correctly rounded quotient, the same bits however many lanes divide at once).
#pragma once

#include <cstddef>
#include <cstdint>

namespace quarnel::dsp {

constexpr std::int16_t sixteenBitOfSigned8(std::int8_t b) {
    return static_cast<std::int16_t>(b * 256);
}
constexpr double unitValueOf(std::int16_t v) {
    return v / 32767.0;
}

// out[k] = unitValueOf(v_k) for the count 16-bit values stored at bytes (host order, no
// alignment needed): the unpacking of every block, vectorised for the processor at hand.
void unitValuesOf16Bit(const std::uint8_t* bytes, std::size_t count, double* out);

// out[k] = unitValueOf(sixteenBitOfSigned8(b_k)) for count complex16s bytes.
void unitValuesOfSigned8(const std::int8_t* bytes, std::size_t count, double* out);

} // namespace quarnel::dsp
