// The vectorised unpacking gives the bits of the one-value formula for every possible input,
// at every offset (the lanes and the remainder loop both take part).
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "dsp/unit_values.h"

namespace quarnel::dsp {
namespace {

TEST(UnitValues, EverySixteenBitValueIsTheCorrectlyRoundedQuotient) {
    std::vector<std::int16_t> values;
    for (int v = -32768; v <= 32767; ++v) {
        values.push_back(static_cast<std::int16_t>(v));
    }
    for (std::size_t skip : {0, 1, 3}) { // unaligned starts and an odd remainder
        const std::size_t count = values.size() - skip;
        std::vector<std::uint8_t> bytes(2 * count);
        std::memcpy(bytes.data(), values.data() + skip, bytes.size());
        std::vector<double> out(count);
        unitValuesOf16Bit(bytes.data(), count, out.data());
        for (std::size_t k = 0; k < count; ++k) {
            volatile double value = values[k + skip]; // one scalar division each
            const double quotient = value / 32767.0;
            ASSERT_EQ(std::bit_cast<std::uint64_t>(out[k]), std::bit_cast<std::uint64_t>(quotient))
                << values[k + skip];
        }
    }
    EXPECT_EQ(unitValueOf(32767), 1.0);
    EXPECT_LT(unitValueOf(-32768), -1.0);
}

TEST(UnitValues, EveryComplex16sByteIsScaledBeforeTheDivision) {
    std::vector<std::int8_t> bytes;
    for (int b = -128; b <= 127; ++b) {
        bytes.push_back(static_cast<std::int8_t>(b));
    }
    std::vector<double> out(bytes.size());
    unitValuesOfSigned8(bytes.data(), bytes.size(), out.data());
    for (std::size_t k = 0; k < bytes.size(); ++k) {
        volatile double value = bytes[k] * 256;
        const double expected = value / 32767.0;
        ASSERT_EQ(std::bit_cast<std::uint64_t>(out[k]), std::bit_cast<std::uint64_t>(expected))
            << int{bytes[k]};
    }
    EXPECT_EQ(out.back(), 127.0 * 256.0 / 32767.0);
}

} // namespace
} // namespace quarnel::dsp
