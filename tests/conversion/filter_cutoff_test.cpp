// The cutoff the information lines and the help state is where the bank's own filter lets a
// tone through at half its amplitude.
#include "conversion/filter_cutoff.h"

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "dsp/fir_lowpass_bank.h"

namespace quarnel::conversion {
namespace {

// Amplitude of a tone at `fraction` of the rate after the filter of index `filter` (RMS times
// sqrt 2, over the samples after the longest filter's transient).
double amplitudeThrough(int filter, double fraction) {
    constexpr std::size_t kSamples = 8000;
    constexpr double kAmplitude = 16000.0;
    std::vector<std::int16_t> in(kSamples);
    for (std::size_t n = 0; n < kSamples; ++n) {
        in[n] = static_cast<std::int16_t>(
            std::lround(kAmplitude * std::cos(2.0 * std::numbers::pi * fraction * n)));
    }
    std::vector<std::int16_t> out(kSamples);
    dsp::FirLowpassBank bank;
    const std::size_t written = bank.process(in, out, filter, 1, 1.0);
    double sum = 0.0;
    for (std::size_t n = 1000; n < written; ++n) {
        sum += static_cast<double>(out[n]) * out[n];
    }
    return std::sqrt(2.0 * sum / static_cast<double>(written - 1000)) / kAmplitude;
}

TEST(FilterCutoff, ToneAtTheCutoffComesThroughAtHalfItsAmplitude) {
    const LowpassFilter filters[] = {LowpassFilter::Hz800, LowpassFilter::Hz1600,
                                     LowpassFilter::Hz3200, LowpassFilter::Hz7200,
                                     LowpassFilter::Hz14400};
    for (const LowpassFilter filter : filters) {
        SCOPED_TRACE(filterIndex(filter));
        const auto fraction = filterCutoffFraction(filter);
        ASSERT_TRUE(fraction);
        // 1 %: the 16-bit output's rounding and the few cycles of the slowest tone.
        EXPECT_NEAR(amplitudeThrough(filterIndex(filter), *fraction), 0.5, 0.01);
        // The first crossing: more below it, less above it.
        EXPECT_GT(amplitudeThrough(filterIndex(filter), 0.8 * *fraction), 0.52);
        EXPECT_LT(amplitudeThrough(filterIndex(filter), 1.2 * *fraction), 0.48);
        // A fixed share of the rate.
        EXPECT_DOUBLE_EQ(*filterCutoffHz(filter, 12000.0), *fraction * 12000.0);
    }
    EXPECT_FALSE(filterCutoffFraction(LowpassFilter::None));
    EXPECT_FALSE(filterCutoffFraction(LowpassFilter::NoSelection));
    EXPECT_FALSE(filterCutoffHz(LowpassFilter::Hz3200, 0.0));
}

} // namespace
} // namespace quarnel::conversion
