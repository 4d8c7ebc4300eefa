/*
 * Checks formatFixed against a table where each case gives a value, its significant digits, its
 * decimals and a separator, with the exact string expected.
 */
#include "conversion/number_format.h"

#include <gtest/gtest.h>

namespace quarnel::conversion {
namespace {

TEST(NumberFormat, FixedWithPrecisionAndDecimals) {
    struct Case {
        double value;
        int precision;
        int decimals;
        const char* separator;
        const char* expected;
    };
    // A value rounding to zero prints without its sign, and 1.5e15 falls to exponent form, keeping
    // all 12 significant digits.
    const Case cases[] = {
        {0.999, 6, 4, ",", "0,9990"},     {1.0, 12, 0, ",", "1"},
        {0.0, 12, 3, ",", "0,000"},       {10.0, 8, 3, ",", "10,000"},
        {10.0, 8, 3, ".", "10.000"},      {2.2516666, 8, 3, ",", "2,252"},
        {123456.789, 8, 3, ",", "123456,790"}, // rounded to 8 significant digits first
        {-0.0001, 8, 3, ",", "0,000"},    {-12.5, 12, 1, ",", "-12,5"},
        {1.5e15, 12, 0, ",", "1,50000000000E+15"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(formatFixed(c.value, c.precision, c.decimals, c.separator), c.expected);
    }
}

} // namespace
} // namespace quarnel::conversion
