// A tuned run on two cores reads ahead on the second one: its audio, its pictures and its end
// are those of going block by block on one thread, for the 16-bit, 8-bit and unpacked kinds,
// and for a stop within the blocks read ahead (the rest block that follows is part of one of
// them). A read that fails part-way is in the command line's tests (an input that shrinks).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "conversion/conversion_engine.h"
#include "conversion/conversion_run.h"
#include "conversion/scripted_host.h"
#include "support/iq_signals.h"
#include "support/wav_builder.h"

namespace quarnel::conversion {
namespace {

using test_support::readFile;
using test_support::writeFile;

constexpr std::size_t kFrames = kBlockFrames;

struct Output {
    RunOutcome outcome;
    int blocks;
    std::vector<std::uint8_t> audio;
    std::vector<std::uint8_t> waterfall;
};

class TunedReadAheadTest : public ::testing::Test {
protected:
    test_support::TempDir dir;

    // Converts `input` tuned 200 kHz up in `mode`, on two cores or one, stopping after the
    // block `stopsAfter` (0: never), with the input's waterfall.
    Output convert(const std::string& input, InputKind kind, OutputMode mode, bool usesSecondCore,
                   int stopsAfter = 0) {
        ConversionRequest request;
        request.inputPath = input;
        request.inputKind = kind;
        request.rateText = "2000000";
        request.rateTextUse = RateTextUse::Fallback;
        request.outputPath = dir.file(usesSecondCore ? "two.wav" : "one.wav");
        request.usesHelperThread = usesSecondCore;
        request.pictures.waterfallPath = dir.file(usesSecondCore ? "two.png" : "one.png");
        Settings settings;
        settings.outputMode = mode;
        settings.tuning.offsetHz = 200000.0;
        ScriptedHost host;
        bool stop = false;
        host.onPendingMessages = [&](int block) { stop = block == stopsAfter; };
        ConversionEngine engine;
        const RunResult result = runConversion(engine, request, settings, host, stop);
        return {result.outcome, host.blocks, readFile(request.outputPath),
                readFile(*request.pictures.waterfallPath)};
    }

    void expectOneThreadsRun(const std::string& input, InputKind kind, OutputMode mode,
                             int stopsAfter = 0) {
        const Output one = convert(input, kind, mode, false, stopsAfter);
        const Output two = convert(input, kind, mode, true, stopsAfter);
        EXPECT_EQ(two.outcome, one.outcome);
        EXPECT_EQ(two.blocks, one.blocks);
        ASSERT_GT(one.audio.size(), 44u + 1000);
        EXPECT_EQ(two.audio, one.audio);
        ASSERT_FALSE(one.waterfall.empty());
        EXPECT_EQ(two.waterfall, one.waterfall);
    }
};

// Seven full blocks and a rest: a station 200 kHz up in noise.
std::vector<std::int16_t> stationInNoise() {
    const std::size_t frames = 7 * kFrames + 1001;
    std::vector<std::int16_t> iq = test_support::noise(frames, 11);
    const auto station = test_support::complexTone(frames, 200000.0 + 1000.0, 2e6, 0.4);
    for (std::size_t k = 0; k < iq.size(); ++k) {
        iq[k] = static_cast<std::int16_t>(iq[k] / 8 + station[k]);
    }
    return iq;
}

std::vector<std::uint8_t> bytesOf(const std::vector<std::int16_t>& iq, bool isUnsigned8) {
    std::vector<std::uint8_t> bytes;
    for (const std::int16_t v : iq) {
        const int byte = v / 256;
        bytes.push_back(static_cast<std::uint8_t>(isUnsigned8 ? byte + 128 : byte));
    }
    return bytes;
}

TEST_F(TunedReadAheadTest, EveryKindGivesTheRunOfOneThread) {
    const auto iq = stationInNoise();
    test_support::WavSpec spec;
    spec.samplerate = 2000000;
    spec.samples = iq;
    writeFile(dir.file("in.wav"), test_support::buildWav(spec));
    writeFile(dir.file("in.complex16s"), bytesOf(iq, false));
    writeFile(dir.file("in.cu8"), bytesOf(iq, true));
    struct Case {
        const char* file;
        InputKind kind;
        OutputMode mode;
    };
    for (const Case& c : {Case{"in.wav", InputKind::Wav, OutputMode::FM},
                          Case{"in.complex16s", InputKind::Signed8Iq, OutputMode::AM},
                          Case{"in.cu8", InputKind::Cu8, OutputMode::USB}}) {
        SCOPED_TRACE(c.file);
        expectOneThreadsRun(dir.file(c.file), c.kind, c.mode);
    }
}

// A stop after block 1 or 3 lands while later blocks are read ahead: the rest block that still
// follows is the start of the next one, read and selected again from where it began.
TEST_F(TunedReadAheadTest, AStopGivesTheRunOfOneThread) {
    test_support::WavSpec spec;
    spec.samplerate = 2000000;
    spec.samples = stationInNoise();
    writeFile(dir.file("in.wav"), test_support::buildWav(spec));
    for (const int stopsAfter : {1, 3, 7}) {
        SCOPED_TRACE(stopsAfter);
        expectOneThreadsRun(dir.file("in.wav"), InputKind::Wav, OutputMode::FM, stopsAfter);
        EXPECT_EQ(convert(dir.file("in.wav"), InputKind::Wav, OutputMode::FM, true, stopsAfter)
                      .blocks,
                  stopsAfter + 1);
    }
}

} // namespace
} // namespace quarnel::conversion
