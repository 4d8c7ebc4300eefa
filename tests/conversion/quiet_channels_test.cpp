// Quiet channels skip their audio stages: with a squelch that drops the closed audio, a
// channel's demodulator, audio filter and resampler run only around its transmissions, and
// the files are those of the stages running throughout (split files with their pre-roll, and
// one file of the transmissions): the same files, lengths and headers, the same samples but
// for a few one step apart where the restarted resampler rounds differently, for channels from the
// filter bank and a channel tuned on its own, AM and FM; most of the quiet channel frames are
// skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "conversion/channel_plan.h"
#include "conversion/multi_channel_run.h"
#include "conversion/scripted_host.h"
#include "support/iq_signals.h"
#include "support/wav_builder.h"

namespace quarnel::conversion {
namespace {

using test_support::TempDir;

constexpr double kRateHz = 400000.0;
constexpr double kSeconds = 14.0;
// After a restart the resampler's sums round differently in their last bits (its blocks lie
// elsewhere): a few samples in a thousand come out one 16-bit step apart (measured: at most
// 80 of 40000, 0.2 %), never more.
constexpr int kRestartBoundLsb = 1;
constexpr double kRestartShare = 0.005;

// Where the samples of a WAV's "data" chunk begin (0: none).
std::size_t samplesStartOf(const std::vector<std::uint8_t>& bytes) {
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::uint32_t size = test_support::getLe(bytes, at + 4, 4);
        if (std::string(bytes.begin() + at, bytes.begin() + at + 4) == "data") {
            return at + 8;
        }
        at += 8 + size + (size & 1);
    }
    return 0;
}

// Bursts on three channels, noise everywhere; the recording holds `seconds`.
std::vector<std::uint8_t> burstRecording(double seconds) {
    const auto frames = static_cast<std::size_t>(seconds * kRateHz);
    struct Burst {
        double offsetHz, from, to;
        bool isFm;
    };
    const Burst bursts[] = {{-50e3, 1.0, 2.0, false},
                            {50e3, 2.5, 3.1, false},
                            {130e3, 0.6, 1.6, true},
                            {130e3, 3.0, 3.5, true},
                            // After the squelch's look-ahead: found while the stages are idle.
                            {-50e3, 9.0, 9.6, false},
                            {130e3, 11.0, 11.5, true}};
    std::mt19937 random(9);
    std::normal_distribution<double> gauss(0.0, 0.004);
    std::vector<double> iq(2 * frames);
    for (double& v : iq) {
        v = gauss(random);
    }
    for (const Burst& burst : bursts) {
        std::vector<double> on = test_support::silentIq(frames);
        if (burst.isFm) {
            test_support::addFm(on, kRateHz, burst.offsetHz, 0.1, 2500.0, 800.0);
        } else {
            test_support::addAm(on, kRateHz, burst.offsetHz, 0.1, 0.7, 600.0);
        }
        for (auto n = static_cast<std::size_t>(burst.from * kRateHz);
             n < static_cast<std::size_t>(burst.to * kRateHz); ++n) {
            iq[2 * n] += on[2 * n];
            iq[2 * n + 1] += on[2 * n + 1];
        }
    }
    std::vector<std::int16_t> values(iq.size());
    for (std::size_t k = 0; k < iq.size(); ++k) {
        values[k] = static_cast<std::int16_t>(std::lround(iq[k] * 32000));
    }
    using namespace test_support;
    return buildRiff({chunk("fmt ", fmtBody(1, 2, 400000, 16)), chunk("data", bytesOf(values))});
}

MultiChannelResult runQuiet(const std::string& input, const std::string& folder, bool isSplit,
                            bool skipsQuietAudio) {
    std::filesystem::create_directory(folder);
    MultiChannelRequest request;
    request.input.inputPath = input;
    request.input.inputKind = InputKind::Auto;
    request.input.usesHelperThread = true;
    request.channels = std::get<std::vector<ChannelSpec>>(parseChannelGrid("-75k:25k:8:am:10k"));
    request.channels.push_back(std::get<ChannelSpec>(parseChannelSpec("+130k:fm:12.5k")));
    request.squelch.kind = SquelchKind::Auto;
    request.squelch.isSplit = isSplit;
    request.outputDirectory = folder;
    request.skipsQuietAudio = skipsQuietAudio;
    ScriptedHost host;
    Settings settings;
    settings.tuning.audioRateHz = 16000.0;
    bool stopRequested = false;
    return runChannels(request, settings, host, stopRequested);
}

TEST(QuietChannels, SkipTheirAudioStagesAndWriteTheSameFiles) {
    TempDir dir;
    const std::string input = dir.file("rec.wav");
    test_support::writeFile(input, burstRecording(kSeconds));
    for (const bool isSplit : {true, false}) {
        SCOPED_TRACE(isSplit ? "split" : "one file a channel");
        const std::string tag = isSplit ? "split" : "whole";
        const MultiChannelResult skipping = runQuiet(input, dir.file(tag + "-skip"), isSplit, true);
        const MultiChannelResult running = runQuiet(input, dir.file(tag + "-run"), isSplit, false);
        ASSERT_EQ(skipping.outcome, RunOutcome::Completed);
        ASSERT_EQ(running.outcome, RunOutcome::Completed);
        EXPECT_EQ(skipping.bankBins, 16u);
        ASSERT_EQ(running.transmissions.size(), 6u);
        ASSERT_EQ(skipping.transmissions.size(), running.transmissions.size());
        ASSERT_EQ(skipping.files.size(), running.files.size());
        ASSERT_EQ(running.files.size(), isSplit ? 6u : 3u);
        for (std::size_t k = 0; k < running.files.size(); ++k) {
            SCOPED_TRACE(running.files[k]);
            ASSERT_EQ(std::filesystem::path(skipping.files[k]).filename(),
                      std::filesystem::path(running.files[k]).filename());
            const auto ours = test_support::readFile(skipping.files[k]);
            const auto theirs = test_support::readFile(running.files[k]);
            ASSERT_GT(theirs.size(), 8000u);
            // The header (the same length and description), then the samples.
            ASSERT_EQ(ours.size(), theirs.size());
            const std::size_t dataAt = samplesStartOf(theirs);
            ASSERT_GT(dataAt, 0u);
            EXPECT_TRUE(std::equal(ours.begin(), ours.begin() + static_cast<std::ptrdiff_t>(dataAt),
                                   theirs.begin()));
            int worst = 0;
            std::size_t differing = 0;
            const auto ourSamples = test_support::samplesOf(ours, dataAt);
            const auto theirSamples = test_support::samplesOf(theirs, dataAt);
            for (std::size_t n = 0; n < ourSamples.size(); ++n) {
                const int step = std::abs(ourSamples[n] - theirSamples[n]);
                worst = std::max(worst, step);
                differing += step != 0 ? 1 : 0;
            }
            EXPECT_LE(worst, kRestartBoundLsb);
            EXPECT_LT(static_cast<double>(differing), kRestartShare * ourSamples.size());
        }
        // Nine channels at 10 and 25 kHz, a few seconds of them heard; the stages can rest only
        // once the squelch has decided (its look-ahead, 5 s, behind), so about half the frames.
        EXPECT_EQ(running.quietFramesSkipped, 0u);
        const double channelFrames = kSeconds * (8 * 10000.0 + 25000.0);
        EXPECT_GT(static_cast<double>(skipping.quietFramesSkipped), 0.45 * channelFrames);
    }
}

} // namespace
} // namespace quarnel::conversion
