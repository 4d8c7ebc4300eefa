// The tuning settings and their planner: frequency texts, defaults by mode, the channel and
// audio rates chosen, and the refusals.
#include "conversion/tuning.h"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "recording_files/hertz_text.h"

namespace quarnel::conversion {
namespace {

// The frequency texts themselves are read by recording_files::readHertz (its own test).
TEST(TuningTest, FormatsFrequencyTextsThatReadBack) {
    for (double hz : {99.9e6, 137110000.0, -250000.0, 12500.0, 1234.5, 0.0}) {
        SCOPED_TRACE(hz);
        EXPECT_EQ(recording_files::readHertz(formatHertz(hz)), hz);
    }
    EXPECT_EQ(formatHertz(99.9e6), "99.9M");
    EXPECT_EQ(formatHertz(-250000.0), "-250k");
}

TEST(TuningTest, NothingChosenMeansTheUntunedPath) {
    EXPECT_FALSE(TuningSettings{}.isActive());
    TuningSettings s;
    s.bandwidthHz = 12500.0;
    EXPECT_TRUE(s.isActive());
}

struct PlanCase {
    const char* name;
    std::uint8_t mode;
    double inputRateHz;
    std::optional<double> bandwidthHz;
    std::size_t factor; // expected decimation to the channel rate
    double deemphasisSeconds;
};

class TuningPlanTest : public ::testing::TestWithParam<PlanCase> {};

// The channel rate: the largest factor with small primes that keeps the band (and for FM a
// quarter turn above the deviation); broadcast FM gets its de-emphasis, narrow FM none.
TEST_P(TuningPlanTest, ChoosesChannelRateAndAudioStages) {
    const PlanCase c = GetParam();
    TuningSettings s;
    s.bandwidthHz = c.bandwidthHz;
    const auto result = planTuning(s, c.mode, c.inputRateHz, std::nullopt);
    ASSERT_TRUE(result.plan) << result.refusal;
    const TuningPlan& p = *result.plan;
    EXPECT_EQ(p.channelFactor, c.factor);
    EXPECT_DOUBLE_EQ(p.channelRateHz, c.inputRateHz / static_cast<double>(c.factor));
    EXPECT_DOUBLE_EQ(p.receiver.deemphasisSeconds, c.deemphasisSeconds);
    EXPECT_DOUBLE_EQ(p.audioRateHz, 48000.0);
    EXPECT_LE(p.receiver.audioStopHz, p.channelRateHz / p.receiver.audioFactor / 2.0);
    if (c.mode == dsp::kModeFm) {
        const double deviation = p.isBroadcastFm ? 75e3 : p.bandwidthHz / 2.0;
        EXPECT_LT(2.0 * std::numbers::pi * deviation / p.channelRateHz, std::numbers::pi / 2.0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TuningPlanTest,
    ::testing::Values(PlanCase{"broadcast from 2 MS/s", dsp::kModeFm, 2e6, std::nullopt, 6, 50e-6},
                      PlanCase{"broadcast from 500 kS/s", dsp::kModeFm, 500e3, std::nullopt, 1,
                               50e-6},
                      PlanCase{"narrow FM", dsp::kModeFm, 2e6, 12500.0, 72, 0.0},
                      PlanCase{"AM", dsp::kModeAm, 2e6, std::nullopt, 162, 0.0},
                      PlanCase{"USB at 48 kHz", dsp::kModeUsb, 48e3, std::nullopt, 6, 0.0}),
    [](const auto& info) {
        std::string name = info.param.name;
        std::replace_if(
            name.begin(), name.end(), [](char ch) { return !std::isalnum(ch); }, '_');
        return name;
    });

TEST(TuningTest, AbsoluteFrequencyNeedsACentre) {
    TuningSettings s;
    s.frequencyHz = 100.1e6;
    const auto missing = planTuning(s, dsp::kModeFm, 2e6, std::nullopt);
    EXPECT_FALSE(missing.plan);
    EXPECT_FALSE(missing.refusal.empty());
    const auto fromMetadata = planTuning(s, dsp::kModeFm, 2e6, 99.9e6);
    ASSERT_TRUE(fromMetadata.plan);
    EXPECT_NEAR(fromMetadata.plan->carrierOffsetHz, 200e3, 1e-3);
    s.centreFrequencyHz = 100.0e6; // the user's centre wins over the metadata
    const auto fromUser = planTuning(s, dsp::kModeFm, 2e6, 99.9e6);
    ASSERT_TRUE(fromUser.plan);
    EXPECT_NEAR(fromUser.plan->carrierOffsetHz, 100e3, 1e-3);
    EXPECT_DOUBLE_EQ(*fromUser.plan->carrierFrequencyHz, 100.1e6);
}

TEST(TuningTest, SidebandFilterSitsBesideTheCarrier) {
    TuningSettings s;
    s.offsetHz = 5000.0;
    const auto usb = planTuning(s, dsp::kModeUsb, 48e3, std::nullopt);
    const auto lsb = planTuning(s, dsp::kModeLsb, 48e3, std::nullopt);
    ASSERT_TRUE(usb.plan && lsb.plan);
    EXPECT_DOUBLE_EQ(usb.plan->receiver.channel.filterCentreHz, 6500.0);
    EXPECT_DOUBLE_EQ(usb.plan->receiver.channel.carrierShiftHz, 1500.0);
    EXPECT_DOUBLE_EQ(lsb.plan->receiver.channel.filterCentreHz, 3500.0);
    EXPECT_DOUBLE_EQ(lsb.plan->receiver.channel.carrierShiftHz, -1500.0);
}

TEST(TuningTest, RefusesWhatCannotWork) {
    struct Refused {
        const char* name;
        std::uint8_t mode;
        double rate;
        TuningSettings settings;
    };
    TuningSettings outside;
    outside.offsetHz = 950e3;
    TuningSettings zeroWidth;
    zeroWidth.bandwidthHz = 0.0;
    TuningSettings slowAudio;
    slowAudio.audioRateHz = 500.0;
    const Refused cases[] = {
        {"real mode", dsp::kModeReal, 2e6, outside},
        {"channel beyond the edge", dsp::kModeFm, 2e6, outside},
        {"zero bandwidth", dsp::kModeAm, 2e6, zeroWidth},
        {"audio rate too low", dsp::kModeAm, 2e6, slowAudio},
        {"broadcast FM from 250 kS/s folds", dsp::kModeFm, 250e3, TuningSettings{}},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = planTuning(c.settings, c.mode, c.rate, std::nullopt);
        EXPECT_FALSE(result.plan);
        EXPECT_FALSE(result.refusal.empty());
    }
}

} // namespace
} // namespace quarnel::conversion
