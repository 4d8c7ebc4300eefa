// The whole tuned path (channel -> the existing demodulator -> audio stages -> soxr) on
// synthetic stations, as planTuning configures it: selectivity, distortion, de-emphasis,
// levels, and that the way the input is split into blocks does not matter.
#include "dsp/tuned_receiver.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <numeric>
#include <vector>

#include <gtest/gtest.h>

#include "conversion/helper_thread_splitter.h"
#include "conversion/tuning.h"
#include "support/iq_signals.h"
#include "support/tone_measure.h"
#include "support/uneven_splitter.h"

namespace quarnel::dsp {
namespace {

using conversion::Deemphasis;
using conversion::TuningSettings;
using test_support::addAm;
using test_support::addFm;
using test_support::addTone;
using test_support::silentIq;
using test_support::toneAmplitude;

constexpr double kAudioRate = 48000.0;
// The measured stretch: from 50 ms (every filter and the DC blocker settled) for 150 ms, a
// whole number of periods of every test frequency used here.
constexpr std::size_t kMeasureStart = 2400;
constexpr std::size_t kMeasureEnd = 2400 + 7200;

conversion::TuningPlan plan(const TuningSettings& settings, std::uint8_t mode, double rateHz) {
    const conversion::TuningPlanResult result =
        conversion::planTuning(settings, mode, rateHz, std::nullopt);
    EXPECT_TRUE(result.plan) << result.refusal;
    return *result.plan;
}

// Runs the input through in blocks of blockFrames and drains the resampler at the end.
// A splitter, where given, shares out the stages' independent work.
std::vector<std::int16_t> receive(const conversion::TuningPlan& p, const std::vector<double>& iq,
                                  std::size_t blockFrames = 31700, double gain = 1.0,
                                  WorkSplitter* splitter = nullptr) {
    TunedReceiver receiver(p.receiver, 32768);
    receiver.setWorkSplitter(splitter);
    std::vector<std::int16_t> audio;
    std::vector<std::int16_t> out(receiver.maxOutputFrames(blockFrames));
    const std::size_t frames = iq.size() / 2;
    for (std::size_t done = 0; done < frames; done += blockFrames) {
        const std::size_t n = std::min(blockFrames, frames - done);
        const std::size_t got =
            receiver.process(std::span<const double>(iq).subspan(2 * done, 2 * n), out, gain);
        audio.insert(audio.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(got));
    }
    for (std::size_t got = 1; got > 0;) {
        got = receiver.flush(out, gain);
        audio.insert(audio.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(got));
    }
    return audio;
}

double amplitude(const std::vector<std::int16_t>& audio, double hz,
                 std::size_t start = kMeasureStart, std::size_t end = kMeasureEnd) {
    EXPECT_GE(audio.size(), end);
    return toneAmplitude<std::int16_t>(audio, hz, kAudioRate, start, end);
}

// Total harmonic distortion of a tone: harmonics 2 ... 6 against the fundamental.
double thd(const std::vector<std::int16_t>& audio, double hz) {
    double sum = 0.0;
    for (int k = 2; k <= 6; ++k) {
        const double a = amplitude(audio, k * hz);
        sum += a * a;
    }
    return std::sqrt(sum) / amplitude(audio, hz);
}

double db(double ratio) {
    return 20.0 * std::log10(ratio);
}

TEST(TunedReceiverTest, BroadcastFmRejectsTheNeighbourTwoHundredKilohertzAway) {
    constexpr double kRate = 2e6;
    TuningSettings settings;
    settings.offsetHz = 300e3;
    const auto p = plan(settings, kModeFm, kRate);
    auto iq = silentIq(kRate / 4);
    addFm(iq, kRate, 300e3, 0.4, 75e3, 1000.0);
    addFm(iq, kRate, 500e3, 0.4, 75e3, 2500.0);
    const auto audio = receive(p, iq);
    const double wanted = amplitude(audio, 1000.0);
    EXPECT_GT(wanted, 3000.0);
    EXPECT_LE(db(amplitude(audio, 2500.0) / wanted), -60.0);
}

TEST(TunedReceiverTest, BroadcastFmAtFullDeviationHasLowDistortion) {
    constexpr double kRate = 2e6;
    TuningSettings settings;
    settings.offsetHz = -420e3;
    settings.deemphasis = Deemphasis::None;
    const auto p = plan(settings, kModeFm, kRate);
    auto iq = silentIq(kRate / 4);
    addFm(iq, kRate, -420e3, 0.5, 75e3, 1000.0);
    const auto audio = receive(p, iq);
    EXPECT_LT(thd(audio, 1000.0), 0.01);
}

// De-emphasis against the ideal first-order curve 1 / sqrt(1 + (2 pi f tau)^2), measured as
// the ratio of the same tone with and without it.
class DeemphasisResponseTest : public ::testing::TestWithParam<std::tuple<Deemphasis, double>> {};

TEST_P(DeemphasisResponseTest, FollowsTheFirstOrderCurve) {
    const auto [choice, toneHz] = GetParam();
    const double tau = choice == Deemphasis::Us50 ? 50e-6 : 75e-6;
    constexpr double kRate = 2e6;
    auto iq = silentIq(kRate / 4);
    addFm(iq, kRate, 100e3, 0.5, 30e3, toneHz);
    TuningSettings flat;
    flat.offsetHz = 100e3;
    flat.deemphasis = Deemphasis::None;
    TuningSettings emphasised = flat;
    emphasised.deemphasis = choice;
    const double measured = db(amplitude(receive(plan(emphasised, kModeFm, kRate), iq), toneHz) /
                               amplitude(receive(plan(flat, kModeFm, kRate), iq), toneHz));
    const double w = 2.0 * std::numbers::pi * toneHz * tau;
    const double ideal = -10.0 * std::log10(1.0 + w * w);
    EXPECT_NEAR(measured, ideal, 0.5);
}

INSTANTIATE_TEST_SUITE_P(Tones, DeemphasisResponseTest,
                         ::testing::Combine(::testing::Values(Deemphasis::Us50, Deemphasis::Us75),
                                            ::testing::Values(1000.0, 3000.0, 10000.0)));

TEST(TunedReceiverTest, AmEightyPercentToneIsCleanAndWithoutDc) {
    constexpr double kRate = 250e3;
    TuningSettings settings;
    settings.offsetHz = -60e3;
    const auto p = plan(settings, kModeAm, kRate);
    auto iq = silentIq(kRate / 4);
    addAm(iq, kRate, -60e3, 0.3, 0.8, 1000.0);
    addAm(iq, kRate, -50e3, 0.3, 0.8, 2500.0); // the neighbour 10 kHz away
    const auto audio = receive(p, iq);
    EXPECT_LT(thd(audio, 1000.0), 0.01);
    EXPECT_LE(db(amplitude(audio, 2500.0) / amplitude(audio, 1000.0)), -50.0);
    const double mean =
        std::accumulate(audio.begin() + kMeasureStart, audio.begin() + kMeasureEnd, 0.0) /
        static_cast<double>(kMeasureEnd - kMeasureStart);
    EXPECT_LT(std::fabs(mean), 3.0); // 16-bit steps; the tone's own amplitude is ~ 13000
}

// Sidebands from a 48 kHz recording with the carrier at +5 kHz: the wanted tone 1 kHz inside
// the sideband against a tone 1 kHz beyond the 3 kHz pass band and one in the other sideband.
struct SidebandCase {
    std::uint8_t mode;
    double wantedHz; // offsets from the carrier
    double unwantedHz;
};

class SidebandRejectionTest : public ::testing::TestWithParam<SidebandCase> {};

TEST_P(SidebandRejectionTest, KeepsOnlyTheChosenSideband) {
    const SidebandCase c = GetParam();
    constexpr double kRate = 48000.0;
    constexpr double kCarrier = 5000.0;
    TuningSettings settings;
    settings.offsetHz = kCarrier;
    const auto p = plan(settings, c.mode, kRate);
    auto wantedIq = silentIq(kRate / 4);
    addTone(wantedIq, kRate, kCarrier + c.wantedHz, 0.5);
    auto unwantedIq = silentIq(kRate / 4);
    addTone(unwantedIq, kRate, kCarrier + c.unwantedHz, 0.5);
    const double wanted = amplitude(receive(p, wantedIq), std::fabs(c.wantedHz));
    const double unwanted = amplitude(receive(p, unwantedIq), std::fabs(c.unwantedHz));
    EXPECT_GT(wanted, 10000.0);
    EXPECT_LE(db(unwanted / wanted), -50.0);
}

INSTANTIATE_TEST_SUITE_P(Cases, SidebandRejectionTest,
                         ::testing::Values(SidebandCase{kModeUsb, 1000.0, 4000.0},
                                           SidebandCase{kModeUsb, 1000.0, -1000.0},
                                           SidebandCase{kModeLsb, -1000.0, -4000.0},
                                           SidebandCase{kModeLsb, -1000.0, 1000.0}));

// A fully modulated signal comes out at its mode's level and does not clip; the gain still
// acts. FM and the sidebands peak near full scale, AM (without the AGC) at 0.3, so that a
// keyed carrier's larger swing fits (AmKeyedCarrierTest).
struct LevelCase {
    const char* name;
    std::uint8_t mode;
    double rateHz;
    double lowest; // the tone's amplitude, of full scale
    double highest;
};

class FullModulationLevelTest : public ::testing::TestWithParam<LevelCase> {};

TEST_P(FullModulationLevelTest, NearButBelowFullScale) {
    const LevelCase c = GetParam();
    SCOPED_TRACE(c.name);
    TuningSettings settings;
    settings.offsetHz = 20e3;
    settings.deemphasis = Deemphasis::None;
    const auto p = plan(settings, c.mode, c.rateHz);
    auto iq = silentIq(static_cast<std::size_t>(c.rateHz / 4));
    if (c.mode == kModeFm) {
        addFm(iq, c.rateHz, 20e3, 1.0, 75e3, 1000.0);
    } else if (c.mode == kModeAm) {
        addAm(iq, c.rateHz, 20e3, 0.5, 1.0, 1000.0);
    } else {
        addTone(iq, c.rateHz, 20e3 + (c.mode == kModeUsb ? 1000.0 : -1000.0), 1.0);
    }
    const auto audio = receive(p, iq);
    const double a = amplitude(audio, 1000.0) / 32768.0;
    EXPECT_GT(a, c.lowest);
    EXPECT_LT(a, c.highest);
    // Up to the last 10 ms, where the cut at the end of the input may ring.
    const auto peak = std::max_element(audio.begin() + kMeasureStart, audio.end() - 480,
                                       [](auto x, auto y) { return std::abs(x) < std::abs(y); });
    EXPECT_LT(std::abs(*peak), 32767);
    const auto louder = receive(p, iq, 31700, 1.05);
    EXPECT_NEAR(amplitude(louder, 1000.0) / 32768.0, 1.05 * a, 0.002);
}

INSTANTIATE_TEST_SUITE_P(Modes, FullModulationLevelTest,
                         ::testing::Values(LevelCase{"FM", kModeFm, 1e6, 0.8, 0.97},
                                           LevelCase{"AM", kModeAm, 192e3, 0.28, 0.32},
                                           LevelCase{"USB", kModeUsb, 192e3, 0.8, 0.97},
                                           LevelCase{"LSB", kModeLsb, 192e3, 0.8, 0.97}));

// AM at gain 1 never reaches the rail, also where the DC blocker passes a keyed carrier's whole
// step: a carrier at full scale keyed on and off with hard edges (long bursts, gaps longer and
// shorter than the blocker's time constant, short bits), the same carrier clipped in both I and
// Q (square I and Q, whose fundamental is 4 / pi of full scale: the strongest a recording
// holds), and a fully modulated full-scale tone, in a narrow channel (where the filters ring
// most) and a wide one. The peak stays under 0.95, with room to spare, and is not simply low.
enum class AmSignal { Keyed, KeyedClipped, FullyModulated };

struct KeyedCase {
    const char* name;
    AmSignal signal;
    double bandwidthHz;
    double lowestPeak; // of full scale: the level is not simply low
};

// On/off stretches in ms, repeated: a 30 ms burst, gaps of 80 and 3 ms, bits of 0.5 and 1 ms.
bool isKeyedOn(double t) {
    static constexpr double kPattern[] = {30, 80, 30, 3, 10, 40, 0.5, 0.5, 0.5, 0.5, 1, 1,
                                          0.5, 2, 1, 0.5, 5, 20};
    double ms = std::fmod(t * 1000.0, 225.0);
    bool on = true;
    for (double stretch : kPattern) {
        if (ms < stretch) {
            return on;
        }
        ms -= stretch;
        on = !on;
    }
    return on;
}

std::vector<double> amSignal(AmSignal signal, double rateHz, double offsetHz, double seconds) {
    auto iq = silentIq(static_cast<std::size_t>(rateHz * seconds));
    if (signal == AmSignal::FullyModulated) {
        addAm(iq, rateHz, offsetHz, 0.5, 1.0, 1000.0);
        return iq;
    }
    for (std::size_t n = 0; n < iq.size() / 2; ++n) {
        const double t = static_cast<double>(n) / rateHz;
        if (!isKeyedOn(t)) {
            continue;
        }
        const double phase = 2.0 * std::numbers::pi * offsetHz * t;
        double i = std::cos(phase);
        double q = std::sin(phase);
        if (signal == AmSignal::KeyedClipped) {
            i = i < 0.0 ? -1.0 : 1.0;
            q = q < 0.0 ? -1.0 : 1.0;
        }
        iq[2 * n] = i;
        iq[2 * n + 1] = q;
    }
    return iq;
}

class AmKeyedCarrierTest : public ::testing::TestWithParam<KeyedCase> {};

TEST_P(AmKeyedCarrierTest, StaysBelowTheRailAtGainOne) {
    const KeyedCase c = GetParam();
    SCOPED_TRACE(c.name);
    constexpr double kRate = 250e3;
    constexpr double kOffset = 17e3;
    TuningSettings settings;
    settings.offsetHz = kOffset;
    settings.bandwidthHz = c.bandwidthHz;
    const auto audio =
        receive(plan(settings, kModeAm, kRate), amSignal(c.signal, kRate, kOffset, 0.5));
    const auto peak = std::max_element(audio.begin(), audio.end(), [](auto x, auto y) {
        return std::abs(static_cast<int>(x)) < std::abs(static_cast<int>(y));
    });
    const double peakShare = std::abs(static_cast<int>(*peak)) / 32768.0;
    EXPECT_LT(peakShare, 0.95) << "at sample " << (peak - audio.begin());
    EXPECT_GT(peakShare, c.lowestPeak);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, AmKeyedCarrierTest,
    ::testing::Values(KeyedCase{"keyed 5k", AmSignal::Keyed, 5e3, 0.5},
                      KeyedCase{"keyed 50k", AmSignal::Keyed, 50e3, 0.5},
                      KeyedCase{"keyed clipped 5k", AmSignal::KeyedClipped, 5e3, 0.7},
                      KeyedCase{"keyed clipped 50k", AmSignal::KeyedClipped, 50e3, 0.7},
                      KeyedCase{"fully modulated 5k", AmSignal::FullyModulated, 5e3, 0.25},
                      KeyedCase{"fully modulated 50k", AmSignal::FullyModulated, 50e3, 0.25}));

// The recording of the tests that split the work: at 1 MS/s an FM station on the channel (AGC
// on) and an AM one 1.5 kHz beside it.
constexpr double kSplitRate = 1e6;

TuningSettings splitSettings() {
    TuningSettings settings;
    settings.offsetHz = 123456.0;
    settings.hasAgc = true;
    return settings;
}

std::vector<double> twoStations(std::size_t frames) {
    auto iq = silentIq(frames);
    addFm(iq, kSplitRate, 123456.0, 0.3, 5e3, 700.0);
    addAm(iq, kSplitRate, 125000.0, 0.1, 0.5, 300.0);
    return iq;
}

TEST(TunedReceiverTest, AnySplitIntoBlocksOrPiecesOfWorkGivesTheSameAudio) {
    for (std::uint8_t mode : {kModeFm, kModeAm, kModeUsb}) {
        SCOPED_TRACE(static_cast<int>(mode));
        const auto p = plan(splitSettings(), mode, kSplitRate);
        const auto iq = twoStations(200000);
        const auto whole = receive(p, iq, 31700);
        EXPECT_EQ(whole, receive(p, iq, 977));
        test_support::UnevenSplitter uneven;
        EXPECT_EQ(whole, receive(p, iq, 31700, 1.0, &uneven));
        conversion::HelperThreadSplitter helper;
        EXPECT_EQ(whole, receive(p, iq, 31700, 1.0, &helper));
    }
}

// The chain as its two stages (the front, then the rest on the front's frames) gives
// process()'s audio, the front running two passes ahead of the rest, up to its line with the
// lines summed in either order, or whole; and a copy of the front, taken before a pass and
// copied back, undoes it: two blocks run through the front and dropped, then a part of the
// first of them run again, leave the audio of going straight on.
TEST(TunedReceiverTest, PassesInStepsAndUndoneStepsGiveTheSameAudio) {
    constexpr std::size_t kBlock = 31700;
    for (std::uint8_t mode : {kModeFm, kModeAm, kModeUsb}) {
        SCOPED_TRACE(static_cast<int>(mode));
        const auto p = plan(splitSettings(), mode, kSplitRate);
        const auto iq = twoStations(6 * kBlock);
        std::vector<std::int16_t> raw(iq.size());
        for (std::size_t k = 0; k < iq.size(); ++k) {
            raw[k] = static_cast<std::int16_t>(std::lround(iq[k] * 32767.0));
        }
        // The 16-bit values taken at a scale of 1 are the unit values rawAsUnits.
        const std::vector<double> rawAsUnits(raw.begin(), raw.end());
        for (const bool isRaw : {false, true}) {
            SCOPED_TRACE(isRaw ? "16-bit values" : "unit values");
            const std::vector<double>& input = isRaw ? rawAsUnits : iq;
            TunedReceiver receiver(p.receiver, kBlock);
            std::vector<float> fronts[2] = {std::vector<float>(receiver.maxFrontValues()),
                                            std::vector<float>(receiver.maxFrontValues())};
            std::vector<float> lines[2] = {std::vector<float>(receiver.front().maxLineValues()),
                                           std::vector<float>(receiver.front().maxLineValues())};
            const auto toLine = [&](std::size_t first, std::size_t frames,
                                    std::vector<float>& line) {
                return isRaw
                           ? receiver.front().processToLine(
                                 std::span<const std::int16_t>(raw).subspan(2 * first, 2 * frames),
                                 1.0, line)
                           : receiver.front().processToLine(
                                 std::span<const double>(iq).subspan(2 * first, 2 * frames), line);
            };
            std::vector<std::int16_t> out(receiver.maxOutputFrames(kBlock));
            std::vector<std::int16_t> audio;
            // The values the front wrote.
            const auto runFront = [&](std::size_t first, std::size_t frames,
                                      std::vector<float>& front) {
                return 2 *
                       (isRaw ? receiver.front().process(std::span<const std::int16_t>(raw).subspan(
                                                             2 * first, 2 * frames),
                                                         1.0, front)
                              : receiver.front().process(
                                    std::span<const double>(iq).subspan(2 * first, 2 * frames),
                                    front));
            };
            const auto finish = [&](std::size_t values, const std::vector<float>& front) {
                const std::size_t got = receiver.processFromFront(
                    std::span<const float>(front).first(values), out, 1.0);
                audio.insert(audio.end(), out.begin(),
                             out.begin() + static_cast<std::ptrdiff_t>(got));
            };
            const auto pass0 = toLine(0, kBlock, lines[0]);
            const auto pass1 = toLine(kBlock, kBlock, lines[1]);
            const std::size_t values1 = 2 * receiver.front().lineSums(lines[1], pass1, fronts[1]);
            const std::size_t values0 = 2 * receiver.front().lineSums(lines[0], pass0, fronts[0]);
            finish(values0, fronts[0]);
            finish(values1, fronts[1]);
            const TunedReceiver::Front before = receiver.front();
            toLine(2 * kBlock, kBlock, lines[0]);
            runFront(3 * kBlock, kBlock, fronts[1]);
            receiver.front() = before;
            const std::size_t part = 501;
            finish(runFront(2 * kBlock, part, fronts[0]), fronts[0]);
            const std::size_t rest = input.size() / 2 - (2 * kBlock + part);
            for (std::size_t done = 0; done < rest; done += kBlock) {
                const std::size_t n = std::min(kBlock, rest - done);
                const std::size_t got = receiver.process(
                    std::span<const double>(input).subspan(2 * (2 * kBlock + part + done), 2 * n),
                    out, 1.0);
                audio.insert(audio.end(), out.begin(),
                             out.begin() + static_cast<std::ptrdiff_t>(got));
            }
            for (std::size_t got = 1; got > 0;) {
                got = receiver.flush(out, 1.0);
                audio.insert(audio.end(), out.begin(),
                             out.begin() + static_cast<std::ptrdiff_t>(got));
            }
            EXPECT_EQ(audio, receive(p, input));
        }
    }
}

// 16-bit blocks read straight (times 1 / 32767) give the audio of their unpacked values
// (divided by 32767), to within the float filter's rounding.
TEST(TunedReceiverTest, SixteenBitBlocksGiveTheAudioOfTheirUnpackedValues) {
    constexpr double kRate = 1e6;
    TuningSettings settings;
    settings.offsetHz = -200000.0;
    for (std::uint8_t mode : {kModeFm, kModeAm}) {
        SCOPED_TRACE(static_cast<int>(mode));
        const auto p = plan(settings, mode, kRate);
        auto iq = silentIq(250000);
        addFm(iq, kRate, -200000.0, 0.4, 50e3, 1000.0);
        addAm(iq, kRate, -200000.0, 0.2, 0.6, 400.0);
        std::vector<std::int16_t> raw(iq.size());
        for (std::size_t k = 0; k < iq.size(); ++k) {
            raw[k] = static_cast<std::int16_t>(std::lround(iq[k] * 32767.0));
            iq[k] = raw[k] / 32767.0;
        }
        const auto unpacked = receive(p, iq);
        TunedReceiver receiver(p.receiver, 32768);
        std::vector<std::int16_t> out(receiver.maxOutputFrames(31700));
        std::vector<std::int16_t> audio;
        for (std::size_t done = 0; done < raw.size() / 2; done += 31700) {
            const std::size_t n = std::min<std::size_t>(31700, raw.size() / 2 - done);
            const std::size_t got =
                receiver.process(std::span<const std::int16_t>(raw).subspan(2 * done, 2 * n),
                                 1.0 / 32767.0, out, 1.0);
            audio.insert(audio.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(got));
        }
        for (std::size_t got = 1; got > 0;) {
            got = receiver.flush(out, 1.0);
            audio.insert(audio.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(got));
        }
        ASSERT_EQ(audio.size(), unpacked.size());
        int worst = 0;
        for (std::size_t k = 0; k < audio.size(); ++k) {
            worst = std::max(worst, std::abs(audio[k] - unpacked[k]));
        }
        EXPECT_LE(worst, 1);
        EXPECT_GT(amplitude(audio, mode == kModeFm ? 1000.0 : 400.0), 1000.0);
    }
}

// Measured over the last 150 ms of a second: the AGC's peak follower lets go of the start's
// filter transient within its release time.
TEST(TunedReceiverTest, AgcLiftsAWeakAmStationToTheFullLevel) {
    constexpr double kRate = 48000.0;
    TuningSettings settings;
    settings.hasAgc = true;
    auto iq = silentIq(kRate);
    addAm(iq, kRate, 0.0, 0.01, 0.5, 1000.0);
    const auto audio = receive(plan(settings, kModeAm, kRate), iq);
    EXPECT_GT(amplitude(audio, 1000.0, 38400, 45600) / 32768.0, 0.8);
    settings.hasAgc = false;
    const auto quiet = receive(plan(settings, kModeAm, kRate), iq);
    EXPECT_LT(amplitude(quiet, 1000.0, 38400, 45600) / 32768.0, 0.02);
}

} // namespace
} // namespace quarnel::dsp
