#include "dsp/quantiser.h"

#include <cmath>
#include <algorithm>
#include <limits>
#include <span>
#include <vector>

#include <gtest/gtest.h>

namespace quarnel::dsp {
namespace {

struct QuantiserCase {
    double input;
    double gain;
    int expected;
};

TEST(Quantiser, TruncatesTowardZeroAndSaturatesAsymmetrically) {
    const QuantiserCase cases[] = {
        {0.5, 1.0, 16384},        {1.0, 1.0, 32767},        {-1.0, 1.0, -32768},
        {0.99999, 1.0, 32767},    {-0.99999, 1.0, -32767},  {32767.9 / 32768, 1.0, 32767},
        {-0.9 / 32768, 1.0, 0},   {0.9 / 32768, 1.0, 0},    {1.0 / 32768, 1.0, 1},
        {5.0, 1.0, 32767},        {-5.0, 1.0, -32768},      {0.25, 2.0, 16384},
        {0.6, 2.0, 32767},        {-0.6, 2.0, -32768},      {0.0, 1000.0, 0},
        // A gain at or below 1 leaves the sample unmultiplied.
        {0.5, 0.5, 16384},        {0.5, 0.0, 16384},        {0.01, 10.0, 3276},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.input << " x " << c.gain);
        EXPECT_EQ(ConvertSamples_32BitFTo16(c.input, c.gain), c.expected);
    }
}

TEST(Quantiser, NonFiniteValuesStayInRange) {
    EXPECT_EQ(ConvertSamples_32BitFTo16(std::numeric_limits<double>::infinity(), 1.0), 32767);
    EXPECT_EQ(ConvertSamples_32BitFTo16(-std::numeric_limits<double>::infinity(), 1.0), -32768);
    EXPECT_EQ(ConvertSamples_32BitFTo16(std::nan(""), 1.0), 0);
}

// Clipped are the codes of every value at or beyond full scale, and only those of the top step
// below it; the count holds past the 16-bit partial sums (70000 clipped codes in a row).
TEST(Quantiser, ClippedCodesAreThoseAtEitherRail) {
    std::vector<std::int16_t> codes;
    for (const double value : {1.0, -1.0, 5.0, -5.0, 32767.5 / 32768, 0.99996, -0.99996, 0.0}) {
        codes.push_back(ConvertSamples_32BitFTo16(value, 1.0));
    }
    EXPECT_EQ(countClippedCodes(codes), 5u); // 32767.5 / 32768 truncates to the rail too
    EXPECT_EQ(countClippedCodes(std::span(codes).subspan(5)), 0u);
    std::vector<std::int16_t> many(140001, 12);
    for (std::size_t i = 0; i < 70000; ++i) {
        many[2 * i + 1] = i % 2 == 0 ? 32767 : -32768;
    }
    EXPECT_EQ(countClippedCodes(many), 70000u);
    std::fill(many.begin(), many.end(), -32768);
    EXPECT_EQ(countClippedCodes(many), many.size());
}

} // namespace
} // namespace quarnel::dsp
