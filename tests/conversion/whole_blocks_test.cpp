// Whole blocks on two cores give the bytes of one engine going block by block: for every mode
// and filter, for the FM steps whose memory cannot be rebuilt from the samples before a block,
// for a stop after either engine's block, and for the memories a later run starts from.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "conversion/conversion_engine.h"
#include "conversion/conversion_run.h"
#include "conversion/scripted_host.h"
#include "conversion/whole_blocks.h"
#include "support/wav_builder.h"

namespace quarnel::conversion {
namespace {

using test_support::buildWav;
using test_support::readFile;
using test_support::WavSpec;
using test_support::writeFile;

constexpr std::size_t kFrames = kBlockFrames;

struct Case {
    const char* name;
    OutputMode mode;
    LowpassFilter filter = LowpassFilter::None;
    Decimation decimation = Decimation::By1;
    double gain = 1.0;
    bool hasHighPass = false;
};

class WholeBlocksTest : public ::testing::Test {
protected:
    test_support::TempDir dir;
    // Changes the live settings after the given block, as the window's controls may.
    std::function<void(int, Settings&)> changesAfter;

    std::string writeWav(const std::string& name, const std::vector<std::int16_t>& iq) {
        WavSpec spec;
        spec.samplerate = 2000000;
        spec.samples = iq;
        const std::string path = dir.file(name);
        writeFile(path, buildWav(spec));
        return path;
    }

    // Converts with the second core lent per block (false: the run keeps to one thread, block
    // by block) and returns the output's bytes. `onBlock` may ask for a stop.
    std::vector<std::uint8_t> convert(ConversionEngine& engine, const std::string& input,
                                      const Settings& settings, bool usesSecondCore,
                                      const std::function<bool(int)>& stopsAfter = {},
                                      InputKind kind = InputKind::Wav) {
        ConversionRequest request;
        request.inputPath = input;
        request.inputKind = kind;
        request.isAnyWavFormat = kind == InputKind::Auto;
        request.rateText = "2000000";
        request.rateTextUse = RateTextUse::Fallback;
        request.outputPath = dir.file("out.wav");
        request.usesHelperThread = usesSecondCore;
        ScriptedHost host;
        bool stop = false;
        Settings live = settings;
        host.onPendingMessages = [&](int block) {
            stop = stopsAfter && stopsAfter(block);
            if (changesAfter) {
                changesAfter(block, live);
            }
        };
        const RunResult result = runConversion(engine, request, live, host, stop);
        EXPECT_EQ(result.outcome, stopsAfter ? RunOutcome::Stopped : RunOutcome::Completed);
        return readFile(request.outputPath);
    }

    std::vector<std::uint8_t> convertFresh(const std::string& input, const Settings& settings,
                                           bool usesSecondCore,
                                           const std::function<bool(int)>& stopsAfter = {},
                                           InputKind kind = InputKind::Wav) {
        auto engine = std::make_unique<ConversionEngine>();
        return convert(*engine, input, settings, usesSecondCore, stopsAfter, kind);
    }
};

Settings settingsOf(const Case& c) {
    Settings settings;
    settings.outputMode = c.mode;
    settings.lowpassFilter = c.filter;
    settings.decimation = c.decimation;
    settings.outputGain = c.gain;
    settings.hasAmHighPass = c.hasHighPass;
    return settings;
}

// Seven full blocks and a rest, so that three pairs go apart and the last blocks in order.
std::vector<std::int16_t> noiseInput(std::uint32_t seed = 7) {
    return test_support::noise(7 * kFrames + 1001, seed);
}

TEST_F(WholeBlocksTest, EveryModeGivesTheBytesOfOneEngineBlockByBlock) {
    const std::string input = writeWav("noise.wav", noiseInput());
    const Case cases[] = {
        {"Real", OutputMode::Real},
        {"RealInv", OutputMode::RealInv, LowpassFilter::None, Decimation::By1, 4.0},
        {"Fm", OutputMode::FM},
        {"Am", OutputMode::AM, LowpassFilter::None, Decimation::By1, 2.5},
        {"AmHighPass", OutputMode::AM, LowpassFilter::None, Decimation::By1, 1.0, true},
        {"Usb", OutputMode::USB},
        {"Lsb", OutputMode::LSB, LowpassFilter::None, Decimation::By1, 3.0},
        {"Fm800", OutputMode::FM, LowpassFilter::Hz800},
        {"Usb3200By4", OutputMode::USB, LowpassFilter::Hz3200, Decimation::By4, 2.0},
        {"Lsb14400By6", OutputMode::LSB, LowpassFilter::Hz14400, Decimation::By6},
        {"Am1600By2", OutputMode::AM, LowpassFilter::Hz1600, Decimation::By2, 7.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto inOrder = convertFresh(input, settingsOf(c), false);
        ASSERT_GT(inOrder.size(), 44u + 7 * kFrames / 6);
        EXPECT_EQ(convertFresh(input, settingsOf(c), true), inOrder);
    }
}

// 8-bit complex16s blocks are half as long in bytes; their pairs read at their own offsets.
TEST_F(WholeBlocksTest, Complex16sInputGivesTheBytesOfOneEngineBlockByBlock) {
    std::vector<std::uint8_t> bytes(2 * (7 * kFrames + 333));
    std::uint32_t state = 99;
    for (std::uint8_t& b : bytes) {
        state = state * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(state >> 24);
    }
    const std::string input = dir.file("noise.complex16s");
    writeFile(input, bytes);
    for (const Case& c :
         {Case{"Fm", OutputMode::FM},
          Case{"Usb800By2", OutputMode::USB, LowpassFilter::Hz800, Decimation::By2}}) {
        SCOPED_TRACE(c.name);
        const auto inOrder = convertFresh(input, settingsOf(c), false, {}, InputKind::Signed8Iq);
        ASSERT_GT(inOrder.size(), 44u + 7 * kFrames);
        EXPECT_EQ(convertFresh(input, settingsOf(c), true, {}, InputKind::Signed8Iq), inOrder);
    }
}

// The recording readers' inputs read their blocks at their own offsets in the joined data
// spans: a WAV whose samples stand in two "data" chunks around a "JUNK" one (the border splits
// a frame, two and a half blocks in), and an 8-bit cu8 file.
TEST_F(WholeBlocksTest, RecordingReaderInputsGiveTheBytesOfOneEngineBlockByBlock) {
    const std::vector<std::uint8_t> samples = test_support::bytesOf(noiseInput(21));
    const std::size_t border = 5 * kBlockBytes16 / 2 + 2;
    const std::vector<std::uint8_t> first(samples.begin(), samples.begin() + border);
    const std::vector<std::uint8_t> second(samples.begin() + border, samples.end());
    const std::string walked = dir.file("walked.wav");
    writeFile(walked,
              test_support::buildRiff(
                  {test_support::chunk("fmt ", test_support::fmtBody(1, 2, 2000000, 16)),
                   test_support::chunk("data", first), test_support::chunk("JUNK", {1, 2, 3, 4}),
                   test_support::chunk("data", second)}));
    const std::string cu8 = dir.file("noise.cu8");
    writeFile(cu8,
              std::vector<std::uint8_t>(samples.begin(), samples.begin() + samples.size() / 2));
    for (const Case& c :
         {Case{"Fm", OutputMode::FM}, Case{"Real", OutputMode::Real},
          Case{"Usb800By2", OutputMode::USB, LowpassFilter::Hz800, Decimation::By2}}) {
        for (const auto& [input, kind] :
             {std::pair{walked, InputKind::Auto}, std::pair{cu8, InputKind::Cu8}}) {
            SCOPED_TRACE(std::string(c.name) + " " + input);
            const auto inOrder = convertFresh(input, settingsOf(c), false, {}, kind);
            ASSERT_GT(inOrder.size(), 44u + 3 * kFrames);
            EXPECT_EQ(convertFresh(input, settingsOf(c), true, {}, kind), inOrder);
        }
    }
}

// At every block border FM turns by exactly a quarter turn per sample for the last 600 samples
// of the block and the first 8 of the next: every arcsine step there fails and repeats the
// value from before the turning began, which the samples before the block cannot tell. Both
// engines meet this (the second one for blocks 1, 3, 5, the run's own for 2, 4, 6).
TEST_F(WholeBlocksTest, FmStepsThatRepeatAnOlderValueComeOutAsInOrder) {
    std::vector<std::int16_t> iq = noiseInput(11);
    const std::int16_t turn[4][2] = {{20000, 0}, {0, 20000}, {-20000, 0}, {0, -20000}};
    for (std::size_t border = kFrames; border < 7 * kFrames; border += kFrames) {
        for (std::size_t n = border - 600; n < border + 8; ++n) {
            iq[2 * n] = turn[n % 4][0];
            iq[2 * n + 1] = turn[n % 4][1];
        }
    }
    const std::string input = writeWav("turning.wav", iq);
    const Case fm{"Fm", OutputMode::FM};
    const auto inOrder = convertFresh(input, settingsOf(fm), false);
    // The fixture does what it is meant to: the first samples of block 1 repeat a value that
    // is not silence, so a memory rebuilt wrongly would show.
    const std::size_t firstOfBlock1 = 44 + 2 * kFrames;
    const std::int16_t repeated =
        static_cast<std::int16_t>(inOrder[firstOfBlock1] | inOrder[firstOfBlock1 + 1] << 8);
    EXPECT_NE(repeated, 0);
    EXPECT_EQ(convertFresh(input, settingsOf(fm), true), inOrder);
}

// A stop after either engine's block ends the full blocks there; the rest block follows from
// where the last written block ended, as with one engine.
TEST_F(WholeBlocksTest, StopAfterEitherEnginesBlock) {
    const std::string input = writeWav("noise.wav", noiseInput(5));
    const Case usb{"Usb800", OutputMode::USB, LowpassFilter::Hz800};
    for (const int stopBlock : {1, 2, 5}) {
        SCOPED_TRACE(stopBlock);
        auto stopsAfter = [stopBlock](int block) { return block == stopBlock; };
        const auto inOrder = convertFresh(input, settingsOf(usb), false, stopsAfter);
        EXPECT_EQ(inOrder.size(), 44u + 2 * (stopBlock * kFrames + 1001));
        EXPECT_EQ(convertFresh(input, settingsOf(usb), true, stopsAfter), inOrder);
    }
}

// Gain and the AM high-pass changed after a block act from the next block, whichever engine
// converts it; the high-pass turned on takes its memory from the run before it was turned off.
TEST_F(WholeBlocksTest, LiveSettingsChangedAfterABlockActFromTheNext) {
    const std::string input = writeWav("noise.wav", noiseInput(9));
    changesAfter = [](int block, Settings& live) {
        if (block == 1) {
            live.outputGain = 3.0;
        } else if (block == 2) {
            live.hasAmHighPass = true;
        } else if (block == 4) {
            live.hasAmHighPass = false;
            live.outputGain = 1.5;
        } else if (block == 5) {
            live.hasAmHighPass = true;
        }
    };
    const Case am{"Am", OutputMode::AM};
    const auto inOrder = convertFresh(input, settingsOf(am), false);
    const auto unchanged = [&] {
        auto keep = std::move(changesAfter);
        auto plain = convertFresh(input, settingsOf(am), false);
        changesAfter = std::move(keep);
        return plain;
    }();
    ASSERT_EQ(inOrder.size(), unchanged.size());
    EXPECT_NE(inOrder, unchanged) << "the changes act";
    EXPECT_EQ(convertFresh(input, settingsOf(am), true), inOrder);
}

// A gain changed after any block, the first or the second of a pair, acts from the next block
// also where the low-pass's line holds demodulated samples of the gain before: a block that
// starts a pair is not primed with the new gain when the block before it had the old one.
TEST_F(WholeBlocksTest, GainChangedAfterEveryBlockActsFromTheNextThroughTheLowpass) {
    const std::string input = writeWav("noise.wav", noiseInput(11));
    const Case fm{"Fm800", OutputMode::FM, LowpassFilter::Hz800};
    for (const int parity : {0, 1}) { // after the first blocks of the pairs, or the second
        SCOPED_TRACE(parity);
        changesAfter = [parity](int block, Settings& live) {
            if (block % 2 == parity) {
                live.outputGain = 1.0 + 0.25 * block;
            }
        };
        const auto inOrder = convertFresh(input, settingsOf(fm), false);
        EXPECT_EQ(convertFresh(input, settingsOf(fm), true), inOrder);
    }
}

// The AM high-pass turned on after a pair's first block (that block is converted again, with
// it, by the run's engine) and off after its second, then on again after a later pair's second
// block: the memory it resumes from is the one that block left, which the second engine, never
// converting with the high-pass, does not hold.
TEST_F(WholeBlocksTest, HighPassTurnedOnAgainResumesFromTheMemoryOfGoingInOrder) {
    const std::string input = writeWav("noise.wav", noiseInput(13));
    changesAfter = [](int block, Settings& live) {
        if (block == 1 || block == 4) {
            live.hasAmHighPass = true;
        } else if (block == 2) {
            live.hasAmHighPass = false;
        }
    };
    const Case am{"Am", OutputMode::AM, LowpassFilter::None, Decimation::By1, 2.0};
    const auto inOrder = convertFresh(input, settingsOf(am), false);
    EXPECT_EQ(convertFresh(input, settingsOf(am), true), inOrder);
}

// The run's engine keeps its memories for the next run: after a run in pairs they are those of
// a run in order, down to the low-pass line's older places a longer filter reads next (the
// first run's last full block is the second engine's, and a rest block of 7 samples follows,
// shorter than the difference of the filters).
TEST_F(WholeBlocksTest, TheNextRunStartsFromTheMemoriesOfARunInOrder) {
    const std::string first = writeWav("first.wav", test_support::noise(8 * kFrames + 7, 3));
    const std::string second = writeWav("second.wav", test_support::noise(400, 4));
    const Case firstRuns[] = {
        {"Usb14400", OutputMode::USB, LowpassFilter::Hz14400},
        {"Fm", OutputMode::FM},
        {"Real", OutputMode::Real},
    };
    const Case secondRun{"Usb800", OutputMode::USB, LowpassFilter::Hz800};
    for (const Case& c : firstRuns) {
        SCOPED_TRACE(c.name);
        auto inOrder = std::make_unique<ConversionEngine>();
        auto inPairs = std::make_unique<ConversionEngine>();
        EXPECT_EQ(convert(*inPairs, first, settingsOf(c), true),
                  convert(*inOrder, first, settingsOf(c), false));
        for (const Case& next : {secondRun, Case{"Fm", OutputMode::FM}}) {
            SCOPED_TRACE(next.name);
            EXPECT_EQ(convert(*inPairs, second, settingsOf(next), false),
                      convert(*inOrder, second, settingsOf(next), false));
        }
    }
}

// The rule of which full blocks may go in pairs: an even number of them, on a file, with the
// helper thread, without pictures, and with settings whose memories the samples rebuild.
TEST_F(WholeBlocksTest, PairedBlocksFollowTheRule) {
    // Only whether pictures are made counts here; the recorder is never reached.
    PictureRecorder* const somePictures = reinterpret_cast<PictureRecorder*>(this);
    struct PairCase {
        const char* name;
        std::size_t blocks; // full blocks of the input, a rest behind them
        bool usesHelperThread;
        bool hasPictures;
        bool hasHighPass;
        std::int64_t paired;
    };
    const PairCase cases[] = {
        {"OneBlock", 1, true, false, false, 0},    {"TwoBlocks", 2, true, false, false, 2},
        {"SevenBlocks", 7, true, false, false, 6}, {"OneThread", 4, false, false, false, 0},
        {"Pictures", 4, true, true, false, 0},     {"AmHighPass", 4, true, false, true, 0},
    };
    for (const PairCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("raw.bin");
        writeFile(path, std::vector<std::uint8_t>(c.blocks * kBlockBytes16 + 40, 0));
        InputStream input;
        ASSERT_TRUE(input.open(path));
        const InputInspection inspection =
            std::get<InputInspection>(inspectInput(input, InputKind::Raw16, ","));
        const FrameSource frames(input, inspection);
        BlockLoopPlan plan;
        plan.usesHelperThread = c.usesHelperThread;
        plan.pictures = c.hasPictures ? somePictures : nullptr;
        Settings settings;
        settings.outputMode = c.hasHighPass ? OutputMode::AM : OutputMode::FM;
        settings.hasAmHighPass = c.hasHighPass;
        const ConversionEngine engine;
        EXPECT_EQ(pairedBlockCount(plan, engine, frames, settings), c.paired);
    }
}

} // namespace
} // namespace quarnel::conversion
