#include "dsp/quantiser.h"

#include <cmath>
#include <limits>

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

} // namespace
} // namespace quarnel::dsp
