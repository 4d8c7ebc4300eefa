// The frame source: every kind read one way, its block counts as they always were, and the
// bytes it holds following one I/Q pair whatever the width of the frame; a pair of a wide WAV
// converts to the bytes of the same samples in a two-channel WAV.
#include "conversion/frame_source.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "conversion/conversion_engine.h"
#include "conversion/conversion_run.h"
#include "conversion/input_inspection.h"
#include "conversion/scripted_host.h"
#include "support/wav_builder.h"

namespace quarnel::conversion {
namespace {

using test_support::buildWav;
using test_support::readFile;
using test_support::WavSpec;
using test_support::writeFile;

// Two and a half blocks: two full blocks (one pair for two engines) and a rest.
constexpr std::size_t kFrames = 2 * kBlockFrames + kBlockFrames / 2 + 7;

// `pairs` I/Q pairs of 16-bit samples a frame; pair `chosen` holds `iq`, the others noise.
std::vector<std::int16_t> widen(const std::vector<std::int16_t>& iq, unsigned pairs,
                                unsigned chosen) {
    const std::vector<std::int16_t> others = test_support::noise(iq.size() / 2 * pairs, 99);
    std::vector<std::int16_t> wide(iq.size() * pairs);
    for (std::size_t n = 0; n < iq.size() / 2; ++n) {
        for (unsigned p = 0; p < pairs; ++p) {
            const bool isChosen = p == chosen;
            wide[2 * (n * pairs + p)] = isChosen ? iq[2 * n] : others[2 * (n * pairs + p)];
            wide[2 * (n * pairs + p) + 1] =
                isChosen ? iq[2 * n + 1] : others[2 * (n * pairs + p) + 1];
        }
    }
    return wide;
}

std::string writeWav(const test_support::TempDir& dir, const std::string& name,
                     std::vector<std::int16_t> samples, std::uint16_t channels) {
    WavSpec spec;
    spec.samplerate = 2000000;
    spec.channels = channels;
    spec.samples = std::move(samples);
    const std::string path = dir.file(name);
    writeFile(path, buildWav(spec));
    return path;
}

// Opens and inspects as every front end does.
struct Opened {
    InputStream stream;
    InputInspection inspection;
};

std::unique_ptr<Opened> openAs(const std::string& path, InputKind kind, unsigned iqPair = 0) {
    auto opened = std::make_unique<Opened>();
    RecordingChoices choices;
    choices.path = path;
    choices.kind = kind;
    choices.isAnyWavFormat = true;
    choices.iqPair = iqPair;
    choices.rateText = "2000000";
    EXPECT_FALSE(openRecording(opened->stream, choices).has_value());
    auto inspected = inspectOpenedRecording(opened->stream, choices);
    EXPECT_TRUE(std::holds_alternative<InputInspection>(inspected));
    opened->inspection = std::get<InputInspection>(std::move(inspected));
    return opened;
}

TEST(FrameSource, AWideFrameIsReadAPieceAtATimeIntoTheValuesOfItsPair) {
    test_support::TempDir dir;
    const std::vector<std::int16_t> iq = test_support::noise(kFrames, 5);
    struct Case {
        unsigned pairs;
        unsigned chosen;
    };
    for (const Case c : {Case{1, 0}, Case{3, 1}, Case{16, 3}, Case{16, 15}}) {
        SCOPED_TRACE(c.pairs);
        const std::string path = writeWav(dir, "wide" + std::to_string(c.pairs) + ".wav",
                                          widen(iq, c.pairs, c.chosen), 2 * c.pairs);
        auto opened = openAs(path, InputKind::Wav, c.chosen);
        FrameSource frames(opened->stream, opened->inspection);
        // One block of one 16-bit pair, whatever the header's channel count.
        EXPECT_LE(frames.scratchBytes(), static_cast<std::size_t>(kBlockBytes16));
        EXPECT_EQ(frames.fullBlockCount(), 2);
        EXPECT_EQ(frames.restBlockBytes(), (kFrames - 2 * kBlockFrames) * 4 * c.pairs);

        std::vector<double> values(kBlockValues);
        std::vector<std::uint8_t> scratch(frames.scratchBytes());
        std::vector<double> valuesAt(kBlockValues);
        std::size_t first = 0;
        for (std::int64_t block = 0; block <= frames.fullBlockCount(); ++block) {
            const std::size_t bytes =
                block < frames.fullBlockCount() ? frames.blockBytes() : frames.restBlockBytes();
            const FrameRead read = frames.read(bytes, FrameTargets{values, {}}, nullptr);
            ASSERT_EQ(read.bytes, bytes);
            const FrameRead at =
                frames.readAt(first * frames.frameBytes(), bytes, scratch, valuesAt);
            ASSERT_EQ(at.frames, read.frames);
            for (std::size_t k = 0; k < 2 * read.frames; ++k) {
                ASSERT_EQ(values[k], iq[2 * first + k] / 32767.0) << k;
                ASSERT_EQ(valuesAt[k], values[k]) << k;
            }
            first += read.frames;
        }
        EXPECT_EQ(first, kFrames);
    }
}

// The old kinds read a partial frame at the end with their rest block, as they always have;
// the readers' layouts only whole frames. The full blocks are the same.
TEST(FrameSource, BlockCountsOfEveryKindStayAsTheyWere) {
    test_support::TempDir dir;
    struct Case {
        InputKind kind;
        std::size_t bytes;
        std::int64_t fullBlocks;
        std::size_t restBytes;
    };
    const Case cases[] = {
        {InputKind::Raw16, 2 * kBlockBytes16 + 6, 2, 6},
        {InputKind::Cs16, 2 * kBlockBytes16 + 6, 2, 4},
        {InputKind::Raw16, 2 * kBlockBytes16 + 2, 2, 2},
        {InputKind::Cs16, 2 * kBlockBytes16 + 2, 2, 0},
        {InputKind::Signed8Iq, kBlockBytes8 + 3, 1, 3},
        {InputKind::Cu8, kBlockBytes8 + 3, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        SCOPED_TRACE(c.bytes);
        const std::string path = dir.file("raw.bin");
        writeFile(path, std::vector<std::uint8_t>(c.bytes, 0x11));
        auto opened = openAs(path, c.kind);
        const FrameSource frames(opened->stream, opened->inspection);
        EXPECT_EQ(frames.fullBlockCount(), c.fullBlocks);
        EXPECT_EQ(frames.restBlockBytes(), c.restBytes);
        EXPECT_EQ(frames.hasSixteenBitValues(),
                  c.kind == InputKind::Raw16 || c.kind == InputKind::Signed8Iq);
    }
}

// Pair 3 of a 32-channel WAV converts to the bytes of the same samples as a two-channel WAV
// (which goes the 16-bit reader's way), block by block and in pairs of blocks on two engines.
TEST(FrameSource, APairOfAThirtyTwoChannelWavConvertsAsTheTwoChannelWav) {
    test_support::TempDir dir;
    const std::vector<std::int16_t> iq = test_support::noise(kFrames, 17);
    const std::string narrow = writeWav(dir, "narrow.wav", iq, 2);
    const std::string wide = writeWav(dir, "wide.wav", widen(iq, 16, 2), 32);
    auto convert = [&](const std::string& input, unsigned iqPair, bool usesSecondCore) {
        ConversionRequest request;
        request.inputPath = input;
        request.inputKind = InputKind::Wav;
        request.isAnyWavFormat = true;
        request.iqPair = iqPair;
        request.outputPath = dir.file("out.wav");
        request.usesHelperThread = usesSecondCore;
        Settings settings;
        settings.outputMode = OutputMode::FM;
        settings.lowpassFilter = LowpassFilter::Hz7200;
        ScriptedHost host;
        bool stop = false;
        auto engine = std::make_unique<ConversionEngine>();
        const RunResult result = runConversion(*engine, request, settings, host, stop);
        EXPECT_EQ(result.outcome, RunOutcome::Completed);
        // The samples behind the "data" tag: the headers may differ (the readers' inputs get
        // a header of their own).
        const std::vector<std::uint8_t> bytes = readFile(request.outputPath);
        const std::string head(bytes.begin(),
                               bytes.begin() + std::min<std::size_t>(bytes.size(), 512));
        const std::size_t data = head.find("data");
        EXPECT_NE(data, std::string::npos);
        return std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(data + 8),
                                         bytes.end());
    };
    for (const bool usesSecondCore : {false, true}) {
        SCOPED_TRACE(usesSecondCore);
        const std::vector<std::uint8_t> expected = convert(narrow, 0, usesSecondCore);
        ASSERT_GT(expected.size(), kFrames);
        EXPECT_EQ(convert(wide, 2, usesSecondCore), expected);
    }
}

} // namespace
} // namespace quarnel::conversion
