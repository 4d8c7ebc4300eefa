// The squelch on synthetic channels: bursts of known start and length at 10 dB SNR are found
// with their start and end within 20 ms and their SNR within 1 dB; data bursts of 10 ... 60 ms
// at 5 dB above the margin, apart by twice the hang, are found one by one within 5 ms; a minute
// of noise opens nothing; a carrier on from the first sample opens at its start; short blips
// below the minimum length are dropped; any split of the input gives the same events.
#include "dsp/squelch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace quarnel::dsp {
namespace {

constexpr double kRateHz = 10000.0;

struct Burst {
    double startSeconds;
    double lengthSeconds;
};

// Complex noise of power noisePower and tones of power 10 x noisePower in the bursts.
std::vector<double> channelWithBursts(double seconds, const std::vector<Burst>& bursts,
                                      double noisePower, double snrDb, unsigned seed) {
    const auto frames = static_cast<std::size_t>(seconds * kRateHz);
    std::vector<double> iq(2 * frames);
    std::mt19937 random(seed);
    std::normal_distribution<double> gauss(0.0, std::sqrt(noisePower / 2.0));
    for (double& value : iq) {
        value = gauss(random);
    }
    const double amplitude = std::sqrt(noisePower * std::pow(10.0, snrDb / 10.0));
    for (const Burst& burst : bursts) {
        const auto first = static_cast<std::size_t>(burst.startSeconds * kRateHz);
        const auto last =
            static_cast<std::size_t>((burst.startSeconds + burst.lengthSeconds) * kRateHz);
        for (std::size_t n = first; n < last && n < frames; ++n) {
            const double phase = 2.0 * M_PI * 700.0 * static_cast<double>(n) / kRateHz;
            iq[2 * n] += amplitude * std::cos(phase);
            iq[2 * n + 1] += amplitude * std::sin(phase);
        }
    }
    return iq;
}

std::vector<SquelchEvent> run(const SquelchDesign& design, const std::vector<double>& iq,
                              std::size_t blockFrames) {
    Squelch squelch(design);
    std::vector<SquelchEvent> events;
    std::vector<SquelchEvent> room(
        std::max(squelch.maxEvents(blockFrames), squelch.maxFinishEvents()));
    for (std::size_t done = 0; done < iq.size() / 2; done += blockFrames) {
        const std::size_t frames = std::min(blockFrames, iq.size() / 2 - done);
        const std::size_t count =
            squelch.process(std::span<const double>(iq.data() + 2 * done, 2 * frames), room);
        events.insert(events.end(), room.begin(), room.begin() + count);
    }
    const std::size_t count = squelch.finish(room);
    events.insert(events.end(), room.begin(), room.begin() + count);
    return events;
}

SquelchDesign autoDesign() {
    SquelchDesign design;
    design.rateHz = kRateHz;
    design.hangSeconds = 0.5;
    design.minSeconds = 0.2;
    return design;
}

TEST(Squelch, FindsBurstsAtTenDbSnrWithinTwentyMilliseconds) {
    const std::vector<Burst> bursts = {
        {1.0, 0.8}, {2.7, 3.1}, {6.33, 0.35}, {7.5, 1.234}, {9.9, 0.6}};
    for (const unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        const auto iq = channelWithBursts(11.0, bursts, 1e-4, 10.0, seed);
        const auto events = run(autoDesign(), iq, 4096);
        ASSERT_EQ(events.size(), 2 * bursts.size());
        for (std::size_t k = 0; k < bursts.size(); ++k) {
            const SquelchEvent& open = events[2 * k];
            const SquelchEvent& close = events[2 * k + 1];
            ASSERT_EQ(open.kind, SquelchEvent::Kind::Open);
            ASSERT_EQ(close.kind, SquelchEvent::Kind::Close);
            const double start = static_cast<double>(open.frame) / kRateHz;
            const double end = static_cast<double>(close.frame) / kRateHz;
            EXPECT_NEAR(start, bursts[k].startSeconds, 0.020);
            EXPECT_NEAR(end, bursts[k].startSeconds + bursts[k].lengthSeconds, 0.020);
            // The tone stands 10 dB above the noise in the channel; the floor is the noise's
            // mean (within a few per cent), and noise adds to the windows above the level.
            EXPECT_NEAR(close.snrDb, 10.0, 1.0);
            EXPECT_NEAR(close.floorDb, -40.0, 0.3);
        }
    }
}

TEST(Squelch, FindsDataBurstsOneByOneWithinFiveMilliseconds) {
    // 10 ... 60 ms bursts, gaps of 60 ... 150 ms (at least twice the 30 ms hang), 13 dB SNR.
    std::vector<Burst> bursts;
    std::mt19937 random(11);
    std::uniform_real_distribution<double> length(0.010, 0.060), gap(0.060, 0.150);
    for (double t = 0.3; t < 9.5;) {
        bursts.push_back({t, length(random)});
        t += bursts.back().lengthSeconds + gap(random);
    }
    SquelchDesign design = autoDesign();
    design.hangSeconds = 0.03;
    design.minSeconds = 0.005;
    const auto iq = channelWithBursts(10.0, bursts, 1e-4, 13.0, 12);
    const auto events = run(design, iq, 4096);
    ASSERT_EQ(events.size(), 2 * bursts.size());
    for (std::size_t k = 0; k < bursts.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(static_cast<double>(events[2 * k].frame) / kRateHz, bursts[k].startSeconds,
                    0.005);
        EXPECT_NEAR(static_cast<double>(events[2 * k + 1].frame) / kRateHz,
                    bursts[k].startSeconds + bursts[k].lengthSeconds, 0.005);
        // Never below the margin it opened at.
        EXPECT_GE(events[2 * k + 1].snrDb, design.openAboveFloorDb);
    }
}

TEST(Squelch, ACarrierFromTheFirstSampleOpensAtItsStartWithinTheLookAhead) {
    // On from frame 0, then noise, then a burst at 11 s. Within the 5 s look-ahead the floor
    // comes from the quiet after the carrier: one transmission from frame 0. A carrier longer
    // than that was taken for the floor until it stopped: none for it (the README says so),
    // and the later burst is found against the true floor.
    for (const double carrierSeconds : {3.0, 8.0}) {
        SCOPED_TRACE(carrierSeconds);
        const auto iq =
            channelWithBursts(13.0, {{0.0, carrierSeconds}, {11.0, 1.0}}, 1e-4, 20.0, 13);
        const auto events = run(autoDesign(), iq, 4096);
        const bool isSeen = carrierSeconds < autoDesign().lookAheadSeconds;
        ASSERT_EQ(events.size(), isSeen ? 4u : 2u);
        if (isSeen) {
            EXPECT_EQ(events[0].frame, 0u);
            EXPECT_NEAR(static_cast<double>(events[1].frame) / kRateHz, carrierSeconds, 0.005);
            EXPECT_NEAR(events[1].snrDb, 20.0, 0.5);
        }
        EXPECT_NEAR(static_cast<double>(events[events.size() - 2].frame) / kRateHz, 11.0, 0.005);
        EXPECT_NEAR(events.back().snrDb, 20.0, 0.5);
    }
}

TEST(Squelch, AMinuteOfNoiseOpensNothing) {
    for (const double noisePower : {1e-6, 1e-3, 0.1}) {
        SCOPED_TRACE(noisePower);
        const auto iq = channelWithBursts(60.0, {}, noisePower, 0.0, 7);
        EXPECT_TRUE(run(autoDesign(), iq, 31700 / 240 + 1).empty());
    }
}

TEST(Squelch, DropsWhatIsShorterThanTheMinimumAndBridgesGapsWithinTheHang) {
    // A 100 ms blip (below the 200 ms minimum), then two parts 300 ms apart (within the hang).
    const auto iq = channelWithBursts(6.0, {{1.0, 0.1}, {2.0, 0.5}, {2.8, 0.5}}, 1e-4, 15.0, 4);
    const auto events = run(autoDesign(), iq, 1000);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_NEAR(static_cast<double>(events[0].frame) / kRateHz, 2.0, 0.02);
    EXPECT_NEAR(static_cast<double>(events[1].frame) / kRateHz, 3.3, 0.02);
}

TEST(Squelch, FixedLevelOpensOnlyAboveIt) {
    SquelchDesign design = autoDesign();
    // Noise at -40 dB, bursts at -30 dB and -20 dB: a level of -25 dB takes only the second.
    design.levelDb = -25.0;
    auto iq = channelWithBursts(5.0, {{1.0, 1.0}}, 1e-4, 10.0, 5);
    const auto loud = channelWithBursts(5.0, {{3.0, 1.0}}, 1e-12, 100.0, 6);
    for (std::size_t k = 0; k < iq.size(); ++k) {
        iq[k] += loud[k];
    }
    const auto events = run(design, iq, 2048);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_NEAR(static_cast<double>(events[0].frame) / kRateHz, 3.0, 0.02);
    // A level needs no floor: a carrier above it from the first sample, longer than the
    // look-ahead, opens at its start (where auto takes it for the floor).
    const auto fromStart = channelWithBursts(10.0, {{0.0, 8.0}}, 1e-4, 30.0, 8);
    const auto opened = run(design, fromStart, 2048);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].frame, 0u);
    EXPECT_NEAR(static_cast<double>(opened[1].frame) / kRateHz, 8.0, 0.005);
}

TEST(Squelch, AnySplitGivesTheSameEvents) {
    const auto iq = channelWithBursts(8.0, {{1.0, 2.0}, {4.0, 0.5}, {7.8, 1.0}}, 1e-4, 10.0, 9);
    const auto whole = run(autoDesign(), iq, iq.size() / 2);
    ASSERT_EQ(whole.size(), 6u); // the last one ends with the input
    for (const std::size_t block : {1ul, 7ul, 100ul, 4097ul}) {
        SCOPED_TRACE(block);
        const auto split = run(autoDesign(), iq, block);
        ASSERT_EQ(split.size(), whole.size());
        for (std::size_t k = 0; k < whole.size(); ++k) {
            EXPECT_EQ(split[k].kind, whole[k].kind);
            EXPECT_EQ(split[k].frame, whole[k].frame);
            EXPECT_EQ(split[k].meanDb, whole[k].meanDb);
        }
    }
}

TEST(Squelch, RefusesDesignsOutOfRange) {
    for (const auto change : {+[](SquelchDesign& d) { d.rateHz = 0.0; },
                              +[](SquelchDesign& d) { d.hangSeconds = -1.0; },
                              +[](SquelchDesign& d) { d.levelDb = NAN; },
                              +[](SquelchDesign& d) { d.powerReference = 0.0; }}) {
        SquelchDesign design = autoDesign();
        change(design);
        EXPECT_THROW(Squelch{design}, std::invalid_argument);
    }
}

} // namespace
} // namespace quarnel::dsp
