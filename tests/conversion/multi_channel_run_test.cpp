// The activity map of a many-channel run is drawn from the blocks the run reads: the input is
// moved away after the first block (the run keeps reading its open file), and the map is still
// there, pixel for pixel the waterfall a second read draws with the same transmission outlined.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "conversion/multi_channel_run.h"
#include "conversion/scripted_host.h"
#include "conversion/waterfall_run.h"
#include "support/iq_signals.h"
#include "support/wav_builder.h"

namespace quarnel::conversion {
namespace {

using test_support::TempDir;

constexpr double kRateHz = 96000.0;

// Four seconds of noise with an AM burst 10 kHz above the centre from 1.0 to 2.5 s.
std::vector<std::uint8_t> burstRecording() {
    const auto frames = static_cast<std::size_t>(4 * kRateHz);
    std::vector<double> burst = test_support::silentIq(frames);
    test_support::addAm(burst, kRateHz, 10e3, 0.3, 0.5, 700.0);
    std::mt19937 random(3);
    std::normal_distribution<double> gauss(0.0, 0.003);
    std::vector<std::int16_t> values(2 * frames);
    for (std::size_t n = 0; n < frames; ++n) {
        const bool isOn = n >= 96000 && n < 240000;
        for (std::size_t k = 2 * n; k < 2 * n + 2; ++k) {
            values[k] = static_cast<std::int16_t>(
                std::lround((gauss(random) + (isOn ? burst[k] : 0.0)) * 32000));
        }
    }
    using namespace test_support;
    return buildRiff({chunk("fmt ", fmtBody(1, 2, 96000, 16)), chunk("data", bytesOf(values))});
}

bool isSamePicture(const pictures::SpectrumPicture& a, const pictures::SpectrumPicture& b) {
    if (a.width() != b.width() || a.height() != b.height()) {
        return false;
    }
    for (int y = 0; y < a.height(); ++y) {
        const auto row = static_cast<std::size_t>(y);
        if (std::memcmp(a.pixels() + row * static_cast<std::size_t>(a.stride()),
                        b.pixels() + row * static_cast<std::size_t>(b.stride()),
                        static_cast<std::size_t>(4 * a.width())) != 0) {
            return false;
        }
    }
    return true;
}

TEST(MultiChannelRun, DrawsTheActivityMapFromTheBlocksItReads) {
    TempDir dir;
    const std::string path = dir.file("band.wav");
    test_support::writeFile(path, burstRecording());
    MultiChannelRequest request;
    request.input.inputPath = path;
    request.input.inputKind = InputKind::Auto;
    request.input.usesHelperThread = false;
    request.channels = {ChannelSpec{std::nullopt, 10e3, OutputMode::AM, 5e3, "Bake", "test"}};
    request.squelch.kind = SquelchKind::Auto;
    request.outputDirectory = dir.file("");
    request.activityMapPath = dir.file("map.png");
    ScriptedHost host;
    const std::string moved = dir.file("moved.wav");
    host.onPendingMessages = [&](int block) {
        if (block == 1) {
            std::filesystem::rename(path, moved);
        }
    };
    Settings settings;
    bool stopRequested = false;
    const MultiChannelResult result = runChannels(request, settings, host, stopRequested);
    ASSERT_EQ(result.outcome, RunOutcome::Completed);
    ASSERT_FALSE(std::filesystem::exists(path)); // a second read by name would find nothing
    ASSERT_EQ(result.transmissions.size(), 1u);
    EXPECT_NEAR(result.transmissions[0].startSeconds, 1.0, 0.05);
    ASSERT_TRUE(result.activityMap.has_value());

    std::filesystem::rename(moved, path); // the picture's title names the file
    WaterfallRequest again;
    again.inputPath = path;
    again.kind = result.kind;
    WaterfallResult expected = computeWaterfall(again);
    ASSERT_TRUE(expected.picture.has_value()) << expected.message;
    const pictures::SpectrumPicture unmarked = std::move(*expected.picture);
    WaterfallResult marked = computeWaterfall(again);
    // The channel's band, 10 kHz +- 2.5 kHz, over the transmission's time.
    const Transmission& heard = result.transmissions[0];
    marked.picture->outlineTransmissions(
        {{7.5e3, 12.5e3, heard.startSeconds, heard.startSeconds + heard.durationSeconds, "Bake"}},
        4.0);
    EXPECT_TRUE(isSamePicture(*result.activityMap, *marked.picture));
    EXPECT_FALSE(isSamePicture(*result.activityMap, unmarked)); // the outline is drawn
}

} // namespace
} // namespace quarnel::conversion
