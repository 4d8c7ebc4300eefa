// The tuning settings and their planner: frequency texts, defaults by mode, the channel and
// audio rates chosen, and the refusals.
#include "conversion/tuning.h"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "recording_files/hertz_text.h"
#include "dsp/tuned_receiver.h"

namespace quarnel::conversion {
namespace {

// The frequency texts themselves are read by recording_files::readHertz (its own test).
TEST(TuningTest, FormatsFrequencyTextsThatReadBack) {
    // Each value must read back exactly, not merely nearly: a negative offset, a fraction of a
    // hertz and zero included.
    for (double hz : {99.9e6, 137110000.0, -250000.0, 12500.0, 1234.5, 0.0}) {
        SCOPED_TRACE(hz);
        EXPECT_EQ(recording_files::readHertz(formatHertz(hz)), hz);
    }
    // The text uses a unit suffix without trailing zeros, as in "99.9M" and "-250k", rather than
    // plain hertz.
    EXPECT_EQ(formatHertz(99.9e6), "99.9M");
    EXPECT_EQ(formatHertz(-250000.0), "-250k");
}

// A default TuningSettings leaves the run untuned; setting the bandwidth alone is enough to make
// it active.
TEST(TuningTest, NothingChosenMeansTheUntunedPath) {
    EXPECT_FALSE(TuningSettings{}.isActive());
    TuningSettings s;
    s.bandwidthHz = 12500.0;
    EXPECT_TRUE(s.isActive());
}

// One planner case per row: the mode and input rate given, an optional bandwidth (none: the mode's
// default), and the channel factor and de-emphasis the plan must hold.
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
    // The last argument is the centre frequency from the recording's metadata, absent here, so
    // only offsets and bandwidths count.
    const auto result = planTuning(s, c.mode, c.inputRateHz, std::nullopt);
    ASSERT_TRUE(result.plan) << result.refusal;
    const TuningPlan& p = *result.plan;
    EXPECT_EQ(p.channelFactor, c.factor);
    EXPECT_DOUBLE_EQ(p.channelRateHz, c.inputRateHz / static_cast<double>(c.factor));
    EXPECT_DOUBLE_EQ(p.receiver.deemphasisSeconds, c.deemphasisSeconds);
    EXPECT_DOUBLE_EQ(p.audioRateHz, 48000.0);
    // The audio stop frequency may not pass half the rate after the audio decimation, or it would
    // fold.
    EXPECT_LE(p.receiver.audioStopHz, p.channelRateHz / p.receiver.audioFactor / 2.0);
    if (c.mode == dsp::kModeFm) {
        // Broadcast FM is held to a fixed 75 kHz deviation, narrow FM to half its bandwidth.
        const double deviation = p.isBroadcastFm ? 75e3 : p.bandwidthHz / 2.0;
        // The phase step per sample stays under a quarter turn, so the channel rate must exceed
        // four times the deviation: 2 MS/s over 6 gives 333333 Hz above 4 × 75 kHz = 300000 Hz,
        // narrow FM's 2 MS/s over 72 gives 27778 Hz above 4 × 6250 Hz = 25000 Hz, and 500 kS/s
        // must keep factor 1, since a factor of 2 would give 250000 Hz.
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
        // Test names may hold only letters, digits and underscores, so "broadcast from 2 MS/s"
        // becomes "broadcast_from_2_MS_s".
        std::string name = info.param.name;
        std::replace_if(
            name.begin(), name.end(), [](char ch) { return !std::isalnum(ch); }, '_');
        return name;
    });

TEST(TuningTest, AbsoluteFrequencyNeedsACentre) {
    TuningSettings s;
    s.frequencyHz = 100.1e6;
    // An absolute frequency has no offset without a centre, so the plan is refused with a message.
    const auto missing = planTuning(s, dsp::kModeFm, 2e6, std::nullopt);
    EXPECT_FALSE(missing.plan);
    EXPECT_FALSE(missing.refusal.empty());
    const auto fromMetadata = planTuning(s, dsp::kModeFm, 2e6, 99.9e6);
    ASSERT_TRUE(fromMetadata.plan);
    // The offset is the frequency minus the centre: 100.1 MHz - 99.9 MHz = 200 kHz, compared with
    // a tolerance because the subtraction of such large doubles is not exact.
    EXPECT_NEAR(fromMetadata.plan->carrierOffsetHz, 200e3, 1e-3);
    s.centreFrequencyHz = 100.0e6; // the user's centre wins over the metadata
    const auto fromUser = planTuning(s, dsp::kModeFm, 2e6, 99.9e6);
    ASSERT_TRUE(fromUser.plan);
    // With the user's centre, 100.1 MHz - 100.0 MHz gives 100 kHz, while the carrier keeps its
    // absolute 100.1 MHz.
    EXPECT_NEAR(fromUser.plan->carrierOffsetHz, 100e3, 1e-3);
    EXPECT_DOUBLE_EQ(*fromUser.plan->carrierFrequencyHz, 100.1e6);
}

TEST(TuningTest, SidebandFilterSitsBesideTheCarrier) {
    TuningSettings s;
    s.offsetHz = 5000.0;
    const auto usb = planTuning(s, dsp::kModeUsb, 48e3, std::nullopt);
    const auto lsb = planTuning(s, dsp::kModeLsb, 48e3, std::nullopt);
    ASSERT_TRUE(usb.plan && lsb.plan);
    // The sideband filter sits 1500 Hz from the carrier on its own side: 5000 + 1500 for USB, 5000
    // - 1500 for LSB, and the carrier shift takes the same sign.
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
    // At 2 MS/s the recording reaches 1 MHz either side, so a channel about a carrier 950 kHz up
    // runs past the edge.
    outside.offsetHz = 950e3;
    TuningSettings zeroWidth;
    zeroWidth.bandwidthHz = 0.0;
    TuningSettings slowAudio;
    // Below the least audio rate that checkTuningValues allows (1000 Hz, tested further down).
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

// Values no recording can make work are refused by themselves, naming what is allowed: too
// narrow a channel (the DC blocker refused AM at 30 Hz and FM at 10 Hz and ended the process;
// 0.01 Hz kept the resampler busy for hours), an audio rate outside its range.
TEST(TuningTest, RefusesValuesNoRecordingCanTake) {
    using Value = TuningValueProblem::Value;
    struct Case {
        const char* name;
        std::optional<double> bandwidthHz;
        std::optional<double> audioRateHz;
        std::optional<Value> refused;
    };
    // The rows mark the limits from both sides: 99.9 Hz refused and 100 Hz taken, 999 and 384001
    // refused and 1000 taken, and a rate with a fraction refused.
    const Case cases[] = {
        {"AM at 30 Hz", 30.0, std::nullopt, Value::Bandwidth},
        {"FM at 10 Hz", 10.0, std::nullopt, Value::Bandwidth},
        {"0.01 Hz", 0.01, std::nullopt, Value::Bandwidth},
        {"just below the least", 99.9, std::nullopt, Value::Bandwidth},
        {"zero", 0.0, std::nullopt, Value::Bandwidth},
        {"negative", -3000.0, std::nullopt, Value::Bandwidth},
        {"infinite", INFINITY, std::nullopt, Value::Bandwidth},
        {"the least", 100.0, std::nullopt, std::nullopt},
        {"audio rate 999", std::nullopt, 999.0, Value::AudioRate},
        {"audio rate 384001", std::nullopt, 384001.0, Value::AudioRate},
        {"audio rate not whole", std::nullopt, 22050.5, Value::AudioRate},
        {"audio rate 1000", std::nullopt, 1000.0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TuningSettings s;
        s.bandwidthHz = c.bandwidthHz;
        s.audioRateHz = c.audioRateHz;
        const auto problem = checkTuningValues(s);
        // A value is refused exactly when the row expects it; the accepted rows check nothing
        // more.
        ASSERT_EQ(problem.has_value(), c.refused.has_value());
        if (problem) {
            EXPECT_EQ(problem->value, *c.refused);
            const auto planned = planTuning(s, dsp::kModeAm, 2e6, std::nullopt);
            EXPECT_FALSE(planned.plan);
            // A value refused by itself makes the planner refuse with the very same message,
            // before the mode or the recording is looked at.
            EXPECT_EQ(planned.refusal, problem->message);
        }
    }
    TuningSettings narrow;
    narrow.bandwidthHz = 30.0;
    EXPECT_EQ(checkTuningValues(narrow)->message,
              "Die Bandbreite muss mindestens 100 Hz betragen (höchstens die Abtastrate der "
              "Aufnahme).");
}

// Whatever the planner accepts, every stage of the receiver takes: over the modes, the
// narrowest and widest channels, offsets at the edges and rates from 1 kS/s to 2^31 S/s.
TEST(TuningTest, EveryPlanBuildsItsReceiver) {
    // Rates reach 2147483647 S/s; the bandwidths include values below the 100 Hz least, so
    // refusals are part of the grid.
    const double rates[] = {1000.0, 12000.0, 48000.0, 2e6, 2147483647.0};
    const double bandwidths[] = {10.0, 30.0, 100.0, 101.0, 2500.0, 12500.0, 200000.0, 2e6};
    // Offsets of ±0.49 of the rate put the carrier close to either edge of the recording.
    const double offsetShares[] = {0.0, -0.49, 0.49}; // of the rate
    std::size_t planned = 0;
    // Runs over every mode numbered from kModeFm to kModeLsb, so the loop relies on those numbers
    // lying next to each other.
    for (std::uint8_t mode = dsp::kModeFm; mode <= dsp::kModeLsb; ++mode) {
        for (const double rate : rates) {
            for (const double bandwidth : bandwidths) {
                for (const double share : offsetShares) {
                    for (const bool agc : {false, true}) {
                        TuningSettings s;
                        s.bandwidthHz = bandwidth;
                        s.offsetHz = share * rate;
                        s.hasAgc = agc;
                        // With AGC on, the explicit 75 µs de-emphasis and the highest audio rate
                        // are tried; with it off, the mode's default and the lowest rate.
                        s.deemphasis = agc ? Deemphasis::Us75 : Deemphasis::ModeDefault;
                        s.audioRateHz = agc ? 384000.0 : 1000.0;
                        SCOPED_TRACE(testing::Message()
                                     << "mode " << int(mode) << " rate " << rate << " bandwidth "
                                     << bandwidth << " offset " << *s.offsetHz << " agc " << agc);
                        const auto result = planTuning(s, mode, rate, std::nullopt);
                        // A refusal is allowed but must say why; only an accepted plan has to
                        // build its receiver.
                        if (!result.plan) {
                            EXPECT_FALSE(result.refusal.empty());
                            continue;
                        }
                        ++planned;
                        EXPECT_NO_THROW(dsp::TunedReceiver(result.plan->receiver, 4096));
                    }
                }
            }
        }
    }
    // Keeps the test from passing while the planner refuses nearly every combination.
    EXPECT_GT(planned, 100u);
}

// A channel beyond the recording names the offsets that fit, a rate too low the rate needed.
TEST(TuningTest, RecordingRefusalsNameTheAllowedRange) {
    TuningSettings usb;
    usb.offsetHz = 240e3;
    usb.bandwidthHz = 12e3;
    // A USB channel lies above its carrier, so at 500 kS/s with 12 kHz the carrier may range from
    // the lower edge -250000 Hz up to 250000 - 12000 = 238000 Hz; 240 kHz is beyond it.
    EXPECT_EQ(planTuning(usb, dsp::kModeUsb, 500e3, std::nullopt).refusal,
              "Der Kanal liegt nicht (ganz) in der Aufnahme. Bei dieser Bandbreite muss der "
              "Träger zwischen -250000 Hz und 238000 Hz von der Mitte liegen.");
    // Given as a frequency: the range as frequencies, in MHz with a decimal comma.
    TuningSettings far;
    far.frequencyHz = 434.5e6;
    far.centreFrequencyHz = 433.92e6;
    far.bandwidthHz = 20e3;
    // With a 250 kS/s recording and 20 kHz of AM, the carrier must stay 125000 - 10000 = 115000 Hz
    // from the 433.92 MHz centre, giving 433.805 to 434.035 MHz; 434.5 MHz lies outside.
    EXPECT_EQ(planTuning(far, dsp::kModeAm, 250e3, std::nullopt).refusal,
              "Der Kanal liegt nicht (ganz) in der Aufnahme. Bei dieser Bandbreite muss der "
              "Träger zwischen 433,805 MHz und 434,035 MHz liegen.");
    TuningSettings wide;
    wide.bandwidthHz = 600e3;
    // A bandwidth wider than the whole recording gets its own message instead of an offset range.
    EXPECT_EQ(planTuning(wide, dsp::kModeAm, 500e3, std::nullopt).refusal,
              "Die Bandbreite 600000 Hz ist größer als die Abtastrate der Aufnahme (500000 Hz).");
    // The default broadcast FM channel names the rate it needs, 330000 Hz, against the 250000 Hz
    // given.
    EXPECT_EQ(planTuning(TuningSettings{}, dsp::kModeFm, 250e3, std::nullopt).refusal,
              "Die Abtastrate der Aufnahme ist für diese Bandbreite zu klein: nötig sind "
              "mindestens 330000 Hz, die Aufnahme hat 250000 Hz.");
}

} // namespace
} // namespace quarnel::conversion
