/*
 * Drives whole conversions through ButtonIQConversionClick, with a ScriptedHost answering the open
 * and save dialogs. The host records the events, labels, messages, file-name proposal and block
 * count that the checks compare. The fixture's ConverterState stays across the runs of one test,
 * so several tests reset parts of the host between runs or replace the state. Output WAVs are
 * checked at fixed header offsets: 4 RIFF size, 22 channel count, 24 sample rate, 28 byte rate, 32
 * block align, 40 data size, and samples from 44. Real-mode samples are compared with realOf, a
 * fresh IqToReal stage fed the whole input at once. The tests also cover stops, re-entrant clicks
 * and exceptions, taken from the host's onPendingMessages callback with the block number. The last
 * tests check that runConversion and describeInput agree on what they report of an input.
 */
#include "conversion/conversion_run.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "conversion/block_loop.h"
#include "conversion/scripted_host.h"
#include "dsp/iq_to_real.h"
#include "support/wav_builder.h"

namespace quarnel::conversion {
namespace {

using test_support::buildWav;
using test_support::getLe;
using test_support::readFile;
using test_support::samplesOf;
using test_support::WavSpec;
using test_support::writeFile;

// Frames per full block, as BlockBoundaries bears out: 31700 frames take one block, 31701 take
// two.
constexpr std::size_t kFullBlockFrames = 31700;

// "Real" output of 16-bit I/Q values, one continuous signal from a zero history.
std::vector<std::int16_t> realOf(const std::vector<std::int16_t>& iq, bool inverted = false) {
    std::vector<double> values(iq.size());
    for (std::size_t k = 0; k < iq.size(); ++k) {
        values[k] = iq[k] / 32767.0;
    }
    auto stage = std::make_unique<dsp::IqToReal>();
    std::vector<std::int16_t> out(iq.size());
    stage->process(values, out, inverted, 1.0);
    return out;
}

class ConversionRunTest : public ::testing::Test {
protected:
    std::unique_ptr<ConverterState> state = std::make_unique<ConverterState>();
    ScriptedHost host;
    test_support::TempDir dir;

    std::string writeInput(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        const std::string path = dir.file(name);
        writeFile(path, bytes);
        return path;
    }
    // Sets both dialog answers before the click. Output entry 1 writes a WAV, and entry 2 writes
    // bare samples (see BareSamplesForTheBinaryFileType).
    RunOutcome run(const std::string& input, int inputEntry, const std::string& output,
                   int outputEntry = 1) {
        host.input = InputChoice{input, inputEntry};
        host.output = OutputChoice{output, outputEntry};
        return ButtonIQConversionClick(*state, host);
    }
    // Only the first and last events are fixed, so runs that send "working" or "ready" in between
    // still pass.
    void expectIdle() {
        EXPECT_FALSE(state->isRunning);
        ASSERT_FALSE(host.events.empty());
        EXPECT_EQ(host.events.front(), "running");
        EXPECT_EQ(host.events.back(), "idle");
    }
};

// No input is scripted, so the open dialog counts as cancelled. The run still reports running and
// idle, and clears nameHasRateTag.
TEST_F(ConversionRunTest, CancelledOpenDialogChangesNothing) {
    state->nameHasRateTag = true;
    EXPECT_EQ(ButtonIQConversionClick(*state, host), RunOutcome::Cancelled);
    EXPECT_EQ(host.events, (std::vector<std::string>{"running", "idle"}));
    EXPECT_FALSE(state->nameHasRateTag);
    EXPECT_TRUE(host.labels.empty());
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(ConversionRunTest, CancelledSaveDialogKeepsTheLabelsAndWritesNothing) {
    WavSpec spec;
    // The labels come from the header, not the 8 samples present: 1920000 bytes / 4 per frame =
    // 480000 frames, which at 48000 Hz is 10 s.
    spec.declaredDataBytes = 1920000;
    spec.samples.assign(8, 0);
    const std::string input = writeInput("probe.wav", buildWav(spec));
    host.input = InputChoice{input, 1};
    EXPECT_EQ(ButtonIQConversionClick(*state, host), RunOutcome::Cancelled);
    expectIdle();
    EXPECT_EQ(host.labels[InputLine::SampleRate], "Samplerate: 48000 Hz");
    EXPECT_EQ(host.labels[InputLine::Length], "480000 Samples");
    EXPECT_EQ(host.labels[InputLine::Duration], "Länge: 10,000 Sek.");
    EXPECT_EQ(host.labels[InputLine::Format], "Standart Wavefile");
    ASSERT_TRUE(host.proposal);
    EXPECT_EQ(host.proposal->fileName, "probe_Real");
    EXPECT_EQ(host.proposal->defaultExtension, "*.wav");
    // The directory still holds only the input: a cancelled save creates no file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// A one-channel WAV is refused with stopRequested set. The labels left by a previous input are
// cleared, and no save dialog appears.
TEST_F(ConversionRunTest, RefusedInputSetsTheStopRequestAndTouchesNoOutput) {
    WavSpec spec;
    spec.channels = 1;
    const std::string input = writeInput("mono.wav", buildWav(spec));
    host.labels[InputLine::SampleRate] = "previous";
    EXPECT_EQ(run(input, 1, dir.file("out.wav")), RunOutcome::Refused);
    expectIdle();
    EXPECT_EQ(host.messages,
              std::vector<std::string>{"die erkannte Kanalzahl 1 des Wavefiles passt nicht !"});
    EXPECT_TRUE(state->stopRequested);
    EXPECT_FALSE(host.proposal) << "no save dialog after a refusal";
    EXPECT_EQ(host.labels[InputLine::SampleRate], "") << "nothing of the previous input";
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.wav")));
}

// Each complex frame becomes two real samples. So 192000 Hz stereo becomes 384000 Hz mono, with
// byte rate 384000 × 2 = 768000. The file size is unchanged: 4 bytes per frame in and out.
TEST_F(ConversionRunTest, RealConversionOfAStandardWav) {
    WavSpec spec;
    spec.samplerate = 192000;
    spec.samples = test_support::noise(kFullBlockFrames + 1001);
    const auto inputBytes = buildWav(spec);
    const std::string input = writeInput("rec.wav", inputBytes);
    EXPECT_EQ(run(input, 1, dir.file("out.wav")), RunOutcome::Completed);
    expectIdle();
    EXPECT_EQ(host.events, (std::vector<std::string>{"running", "working", "ready", "idle"}));
    const auto out = readFile(dir.file("out.wav"));
    ASSERT_EQ(out.size(), inputBytes.size());
    EXPECT_EQ(getLe(out, 4, 4), getLe(inputBytes, 4, 4));
    EXPECT_EQ(getLe(out, 22, 2), 1u);
    EXPECT_EQ(getLe(out, 24, 4), 384000u);
    EXPECT_EQ(getLe(out, 28, 4), 768000u);
    EXPECT_EQ(getLe(out, 32, 2), 2u);
    EXPECT_EQ(getLe(out, 40, 4), getLe(inputBytes, 40, 4));
    EXPECT_EQ(samplesOf(out, 44), realOf(spec.samples));
    // 31700 + 1001 frames take one full block and one rest block.
    EXPECT_EQ(host.blocks, 2);
    ASSERT_FALSE(host.remainingSeconds.empty());
    // Input and the second run: the history starts from zero at every run.
    EXPECT_EQ(run(input, 1, dir.file("again.wav")), RunOutcome::Completed);
    EXPECT_EQ(readFile(dir.file("again.wav")), out);
}

// A constant I = 1.0, Q = 0 gives an output repeating every four samples. Mode 1 shifts mode 0's
// pattern by one sample. Samples from 64 on are checked so the start-up transient is left out.
TEST_F(ConversionRunTest, SteadyValuesOfBothRealModes) {
    WavSpec spec;
    for (int n = 0; n < 100; ++n) {
        spec.samples.push_back(32767);
        spec.samples.push_back(0);
    }
    const std::string input = writeInput("dc.wav", buildWav(spec));
    for (std::uint8_t mode : {0, 1}) {
        state->settings.outputMode = static_cast<conversion::OutputMode>(mode);
        ASSERT_EQ(run(input, 1, dir.file("dc_out.wav")), RunOutcome::Completed);
        const auto samples = samplesOf(readFile(dir.file("dc_out.wav")), 44);
        const std::vector<std::int16_t> expected =
            mode == 0 ? std::vector<std::int16_t>{0, 16383, 0, -16383}
                      : std::vector<std::int16_t>{16383, 0, -16383, 0};
        EXPECT_EQ(samples[0], 0);
        for (std::size_t m = 64; m < samples.size(); ++m) {
            ASSERT_EQ(samples[m], expected[m % 4]) << "mode " << int(mode) << " output " << m;
        }
    }
}

// The bytes from offset 36 up to the data size field are copied from the input unchanged: extra
// fmt bytes, the chunks before "data" and the "data" id. 500 frames give 2000 data bytes in the
// real modes (two 16-bit samples each) and 1000 in FM (one each).
TEST_F(ConversionRunTest, ChunksBeforeTheDataAreRepeatedByteForByte) {
    struct Case {
        const char* name;
        std::uint32_t fmtSize;
        std::vector<std::uint8_t> extraFormat;
        std::vector<std::uint8_t> chunks;
        std::uint8_t mode;
    };
    const Case cases[] = {
        {"LIST, Real", 16, {}, test_support::chunk("LIST", std::vector<std::uint8_t>(18, 'i')), 0},
        {"LIST, FM", 16, {}, test_support::chunk("LIST", std::vector<std::uint8_t>(18, 'i')), 2},
        {"fmt 18, Real inv.", 18, {0, 0}, {}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WavSpec spec;
        spec.fmtSize = c.fmtSize;
        spec.extraFormatBytes = c.extraFormat;
        spec.chunksBeforeData = c.chunks;
        spec.samples = test_support::noise(500);
        const auto inputBytes = buildWav(spec);
        const std::string input = writeInput("chunks.wav", inputBytes);
        state->settings.outputMode = static_cast<conversion::OutputMode>(c.mode);
        ASSERT_EQ(run(input, 1, dir.file("chunks_out.wav")), RunOutcome::Completed);
        const auto out = readFile(dir.file("chunks_out.wav"));
        const std::size_t headerBytes = 44 + c.extraFormat.size() + c.chunks.size();
        const std::uint32_t dataBytes = c.mode < 2 ? 2000 : 1000;
        ASSERT_EQ(out.size(), headerBytes + dataBytes);
        EXPECT_TRUE(
            std::equal(out.begin() + 36, out.begin() + headerBytes - 4, inputBytes.begin() + 36));
        EXPECT_EQ(getLe(out, headerBytes - 4, 4), dataBytes);
        // The RIFF size is the file size minus the 8 bytes of the RIFF id and size field.
        EXPECT_EQ(getLe(out, 4, 4), headerBytes + dataBytes - 8);
    }
}

TEST_F(ConversionRunTest, BlockBoundaries) {
    struct Case {
        std::size_t frames;
        int blocks;
    };
    for (const Case c :
         {Case{kFullBlockFrames, 1}, Case{kFullBlockFrames + 1, 2}, Case{0, 0}, Case{3, 1}}) {
        SCOPED_TRACE(c.frames);
        host.blocks = 0;
        WavSpec spec;
        spec.samples = test_support::noise(c.frames);
        const std::string input = writeInput("b.wav", buildWav(spec));
        ASSERT_EQ(run(input, 1, dir.file("b_out.wav")), RunOutcome::Completed);
        EXPECT_EQ(host.blocks, c.blocks);
        EXPECT_EQ(inspectFile(input, InputKind::Wav).fullBlockCount,
                  static_cast<int>(c.frames / kFullBlockFrames));
        const auto out = readFile(dir.file("b_out.wav"));
        ASSERT_EQ(out.size(), 44 + 4 * c.frames);
        EXPECT_EQ(getLe(out, 40, 4), 4 * c.frames);
        EXPECT_EQ(samplesOf(out, 44), realOf(spec.samples));
    }
}

TEST_F(ConversionRunTest, StopFinishesTheBlockThenConvertsTheRestThatFollowsIt) {
    WavSpec spec;
    spec.samples = test_support::noise(3 * kFullBlockFrames + 501);
    const std::string input = writeInput("long.wav", buildWav(spec));
    // Stopping inside the first block's message processing lets that block finish. One rest block
    // of 501 frames, the length of the file's final part, is then read directly behind it, not
    // from the file's end.
    host.onPendingMessages = [&](int block) {
        if (block == 1) {
            ButtonStopClick(*state);
        }
    };
    EXPECT_EQ(run(input, 1, dir.file("stopped.wav")), RunOutcome::Stopped);
    expectIdle();
    EXPECT_EQ(host.blocks, 2) << "the first block, then the rest block";
    // The output: block 1 and the 501 complex samples directly behind it, one signal.
    const std::vector<std::int16_t> converted(spec.samples.begin(),
                                              spec.samples.begin() + 2 * (kFullBlockFrames + 501));
    const auto out = readFile(dir.file("stopped.wav"));
    ASSERT_EQ(out.size(), 44 + 4 * (kFullBlockFrames + 501));
    EXPECT_EQ(getLe(out, 40, 4), 4 * (kFullBlockFrames + 501));
    EXPECT_EQ(getLe(out, 4, 4), out.size() - 8);
    EXPECT_EQ(samplesOf(out, 44), realOf(converted));
}

TEST_F(ConversionRunTest, ShortInputConvertsOnlyWhatIsThere) {
    WavSpec spec;
    spec.samples = test_support::noise(40000);
    // 40000 frames are 160000 bytes, and the extra byte makes 160001 present of the 400000
    // declared. The run fails with a message, yet writes the 40000 whole frames and a header
    // declaring exactly those.
    spec.declaredDataBytes = 4 * 100000; // claims more than the file holds
    auto bytes = buildWav(spec);
    bytes.push_back(0x55); // half a value at the end
    const std::string input = writeInput("short.wav", bytes);
    // Converted as far as it goes, and the user is told that the input was cut off.
    EXPECT_EQ(run(input, 1, dir.file("short_out.wav")), RunOutcome::Failed);
    EXPECT_EQ(host.messages,
              std::vector<std::string>{"Datei " + input +
                                       " ist kürzer als ihr Header angibt: 160001 von "
                                       "400000 Bytes Sampledaten vorhanden; umgesetzt wurde, was "
                                       "vorhanden ist."});
    const auto out = readFile(dir.file("short_out.wav"));
    ASSERT_EQ(out.size(), 44 + 4 * 40000u);
    EXPECT_EQ(getLe(out, 40, 4), 4 * 40000u);
    EXPECT_EQ(samplesOf(out, 44), realOf(spec.samples));
}

// The rest block of 7 frames is shorter than the buffer the full block used. The output must equal
// the whole signal converted in inverted mode, with nothing of the earlier block's values in it.
TEST_F(ConversionRunTest, OddRestConvertsTheLoneLastSampleAndNothingStale) {
    WavSpec spec;
    spec.samples = test_support::noise(kFullBlockFrames + 7);
    const std::string input = writeInput("odd.wav", buildWav(spec));
    state->settings.outputMode = static_cast<conversion::OutputMode>(1);
    EXPECT_EQ(run(input, 1, dir.file("odd_out.wav")), RunOutcome::Completed);
    const auto out = readFile(dir.file("odd_out.wav"));
    ASSERT_EQ(out.size(), 44 + 4 * (kFullBlockFrames + 7));
    EXPECT_EQ(samplesOf(out, 44), realOf(spec.samples, true));
}

// Entry 2 writes samples with no header, so they start at offset 0.
TEST_F(ConversionRunTest, BareSamplesForTheBinaryFileType) {
    WavSpec spec;
    spec.samples = test_support::noise(300);
    const std::string input = writeInput("bare.wav", buildWav(spec));
    EXPECT_EQ(run(input, 1, dir.file("bare.bin"), 2), RunOutcome::Completed);
    EXPECT_EQ(samplesOf(readFile(dir.file("bare.bin")), 0), realOf(spec.samples));
}

// 10 × 31700 = 317000 frames at 192 kHz, decimated to 48 kHz, give 79250 samples = 158500 bytes.
// The RIFF size is then 158500 + 36 = 158536, and the byte rate 48000 × 2 = 96000.
TEST_F(ConversionRunTest, FmWithFilterAndDecimationDeclaresTheDecimatedRate) {
    WavSpec spec;
    spec.samplerate = 192000;
    spec.samples = test_support::complexTone(10 * kFullBlockFrames, 1000, 192000, 0.5);
    const std::string input = writeInput("fm.wav", buildWav(spec));
    state->settings.outputMode = static_cast<conversion::OutputMode>(2);
    state->settings.lowpassFilter = static_cast<conversion::LowpassFilter>(3);
    state->settings.decimation = static_cast<conversion::Decimation>(4);
    EXPECT_EQ(run(input, 1, dir.file("fm_out.wav")), RunOutcome::Completed);
    const auto out = readFile(dir.file("fm_out.wav"));
    ASSERT_EQ(out.size(), 44 + 158500u);
    EXPECT_EQ(getLe(out, 24, 4), 48000u);
    EXPECT_EQ(getLe(out, 28, 4), 96000u);
    EXPECT_EQ(getLe(out, 40, 4), 158500u);
    EXPECT_EQ(getLe(out, 4, 4), 158536u);
    // A steady tone 1 kHz above the centre at 192 kHz: (pi/2) f/fs x 32768 = 268 codes, then
    // the filter's gain at 0 Hz (0.997).
    const auto samples = samplesOf(out, 44);
    EXPECT_NEAR(samples.back(), 268 * 0.99717, 2);
}

// A mode or filter typed into its box that is none of the entries: refused before any dialog
// or file, with the previous input's labels cleared.
TEST_F(ConversionRunTest, ModeOrFilterOutsideTheTablesIsRefusedBeforeAnyFile) {
    WavSpec spec;
    spec.samples = test_support::noise(1000);
    const std::string input = writeInput("x.wav", buildWav(spec));
    struct Case {
        int mode;
        int filter;
        std::string message;
    };
    const Case cases[] = {
        {255, 0, "Kein gültiger Ausgabemodus gewählt, bitte einen Eintrag der Liste wählen !"},
        {2, -1, "Kein gültiger Filter gewählt, bitte einen Eintrag der Liste wählen !"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        host.messages.clear();
        host.events.clear();
        host.proposal.reset();
        host.openDialogFilterIndex = 0;
        host.labels[InputLine::SampleRate] = "Samplerate: 48000 Hz";
        state->settings.outputMode =
            static_cast<conversion::OutputMode>(static_cast<std::uint8_t>(c.mode));
        state->settings.lowpassFilter = static_cast<conversion::LowpassFilter>(c.filter);
        EXPECT_EQ(run(input, 1, dir.file("empty.wav")), RunOutcome::Refused);
        expectIdle();
        EXPECT_EQ(host.messages, std::vector<std::string>{c.message});
        EXPECT_EQ(host.openDialogFilterIndex, 0) << "no open dialog";
        EXPECT_FALSE(host.proposal);
        EXPECT_EQ(host.labels[InputLine::SampleRate], "");
        EXPECT_FALSE(std::filesystem::exists(dir.file("empty.wav")));
    }
    // A filter box left on a typed text does not matter in the real modes.
    state->settings.outputMode = OutputMode::Real;
    EXPECT_EQ(run(input, 1, dir.file("real.wav")), RunOutcome::Completed);
}

// A symlink and a hard link to the input count as the input, too. Each is refused, and the input's
// bytes stay the same.
TEST_F(ConversionRunTest, OutputThatIsTheInputIsRefusedAndTheInputKept) {
    WavSpec spec;
    spec.samples = test_support::noise(100);
    const auto bytes = buildWav(spec);
    const std::string input = writeInput("same.wav", bytes);
    ASSERT_EQ(::symlink(input.c_str(), dir.file("symlink.wav").c_str()), 0);
    ASSERT_EQ(::link(input.c_str(), dir.file("hardlink.wav").c_str()), 0);
    for (const std::string output : {input, dir.file("symlink.wav"), dir.file("hardlink.wav")}) {
        SCOPED_TRACE(output);
        host.messages.clear();
        EXPECT_EQ(run(input, 1, output), RunOutcome::Refused);
        expectIdle();
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0], "Datei \"" + output +
                                        "\" kann nicht erstellt werden. Die Ausgabedatei ist "
                                        "die Eingabedatei.");
        EXPECT_EQ(readFile(input), bytes);
    }
}

TEST_F(ConversionRunTest, FilesThatCannotBeOpenedOrWritten) {
    WavSpec spec;
    spec.samples = test_support::noise(100);
    const std::string input = writeInput("in.wav", buildWav(spec));
    struct Case {
        std::string input;
        std::string output;
        std::string messageStart;
    };
    // The cases are a missing input, a directory as input, an output in a missing folder, and
    // /dev/full, which opens but refuses writes. All end as Failed, and each message must have
    // text after its fixed start for the system's reason.
    const Case cases[] = {
        {dir.file("missing.wav"), dir.file("o.wav"),
         "Datei " + dir.file("missing.wav") + " kann nicht geöffnet werden. "},
        {dir.path().string(), dir.file("o.wav"),
         "Datei " + dir.path().string() + " kann nicht geöffnet werden. "},
        {input, dir.file("no/such/folder/o.wav"),
         "Datei \"" + dir.file("no/such/folder/o.wav") + "\" kann nicht erstellt werden. "},
        {input, "/dev/full", "Datei \"/dev/full\" kann nicht geschrieben werden. "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        host.messages.clear();
        host.events.clear();
        EXPECT_EQ(run(c.input, 1, c.output), RunOutcome::Failed);
        expectIdle();
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].rfind(c.messageStart, 0), 0u) << host.messages[0];
        EXPECT_GT(host.messages[0].size(), c.messageStart.size()) << "the system's reason";
    }
}

// The inner click comes while the outer run processes messages. It returns Cancelled without
// starting, and the outer run still completes.
TEST_F(ConversionRunTest, NoSecondRunInsideTheFirst) {
    WavSpec spec;
    spec.samples = test_support::noise(2 * kFullBlockFrames);
    const std::string input = writeInput("r.wav", buildWav(spec));
    std::optional<RunOutcome> inner;
    host.onPendingMessages = [&](int) { inner = ButtonIQConversionClick(*state, host); };
    EXPECT_EQ(run(input, 1, dir.file("r_out.wav")), RunOutcome::Completed);
    EXPECT_EQ(inner, RunOutcome::Cancelled);
}

// Mode, filter and decimation are the run's from its start, for every block and the header;
// the gain acts from the next block.
TEST_F(ConversionRunTest, FormatIsFixedAtTheStartAndGainActsFromTheNextBlock) {
    WavSpec spec;
    spec.samples = test_support::noise(2 * kFullBlockFrames);
    const std::string input = writeInput("m.wav", buildWav(spec));
    state->settings.outputMode = OutputMode::FM;
    // Changed at the first block's message processing: mode, filter and decimation are ignored for
    // the rest of the run, and the gain of 2.0 applies from the second block.
    host.onPendingMessages = [&](int block) {
        if (block == 1) {
            state->settings.outputMode = OutputMode::Real;
            state->settings.lowpassFilter = LowpassFilter::Hz3200;
            state->settings.decimation = Decimation::By6;
            state->settings.outputGain = 2.0;
        }
    };
    EXPECT_EQ(run(input, 1, dir.file("m_out.wav")), RunOutcome::Completed);
    const auto out = readFile(dir.file("m_out.wav"));
    // FM writes one 16-bit sample per frame: 2 bytes × 2 × 31700.
    ASSERT_EQ(out.size(), 44 + 2 * 2 * kFullBlockFrames) << "FM throughout";
    EXPECT_EQ(getLe(out, 24, 4), 48000u) << "the header declares the format of the samples";

    // The same run without the changes: equal in the first block, the gain's double after it.
    host.onPendingMessages = nullptr;
    // The reference run needs a fresh state, since the demodulator's memories from the first run
    // would make its samples differ.
    state = std::make_unique<ConverterState>(); // fresh demodulator memories, as above
    state->settings.outputMode = OutputMode::FM;
    EXPECT_EQ(run(input, 1, dir.file("fm.wav")), RunOutcome::Completed);
    const auto changed = samplesOf(out, 44);
    const auto plain = samplesOf(readFile(dir.file("fm.wav")), 44);
    ASSERT_EQ(changed.size(), plain.size());
    EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + kFullBlockFrames, changed.begin()));
    int doubled = 0;
    for (std::size_t k = kFullBlockFrames; k < plain.size(); ++k) {
        // Doubled values are clamped to the 16-bit range and may differ by 1 from rounding. Every
        // sample of the second block must match.
        const int twice = std::clamp(2 * plain[k], -32768, 32767);
        doubled += std::abs(twice - changed[k]) <= 1;
    }
    EXPECT_EQ(doubled, static_cast<int>(kFullBlockFrames));
}

} // namespace
} // namespace quarnel::conversion

namespace quarnel::conversion {
namespace {

// A tuned run stopped after its first block: the block and the rest, then the resampler's
// tail, at the audio rate; the header matches what was written.
TEST_F(ConversionRunTest, TunedRunStopsLikeAnyOtherAndDeclaresTheAudioRate) {
    WavSpec spec;
    spec.samplerate = 96000;
    // USB at a 9000 Hz offset in a 96 kHz recording, with a stop after block 1 as in the real-mode
    // stop test.
    spec.samples = test_support::complexTone(3 * kFullBlockFrames + 501, 10000.0, 96000.0, 0.3);
    const std::string input = writeInput("long.wav", buildWav(spec));
    state->settings.outputMode = OutputMode::USB;
    state->settings.tuning.offsetHz = 9000.0;
    host.onPendingMessages = [&](int block) {
        if (block == 1) {
            ButtonStopClick(*state);
        }
    };
    EXPECT_EQ(run(input, 1, dir.file("stopped.wav")), RunOutcome::Stopped);
    expectIdle();
    EXPECT_EQ(host.blocks, 2);
    const auto out = readFile(dir.file("stopped.wav"));
    ASSERT_GT(out.size(), 44u);
    EXPECT_EQ(getLe(out, 24, 4), 48000u);
    // The data size field equals the bytes actually written after the 44-byte header, resampler
    // tail included.
    EXPECT_EQ(getLe(out, 40, 4), out.size() - 44);
    // (31700 + 501) frames at 96 kHz make half as many at 48 kHz; the resampler's drained tail
    // may end a few samples late.
    EXPECT_NEAR(static_cast<double>(out.size() - 44) / 2.0, (kFullBlockFrames + 501) / 2.0, 8.0);
}

// The window's "Wavedatei" entry on a plain 16-bit WAV: what its name says is shown, and tunes
// to an absolute frequency; the proposal names the channel.
TEST_F(ConversionRunTest, PlainWavTakesTheCentreFromItsName) {
    WavSpec spec;
    spec.samplerate = 96000;
    spec.samples = test_support::noise(5000);
    // The name's "100000000Hz" gives the centre, and the tuning's absolute 100.01 MHz is measured
    // against it. The proposal adds mode and frequency to the stem.
    const std::string input = writeInput("band_100000000Hz.wav", buildWav(spec));
    state->settings.outputMode = OutputMode::USB;
    state->settings.tuning.frequencyHz = 100010000.0;
    EXPECT_EQ(run(input, 1, dir.file("out.wav")), RunOutcome::Completed);
    EXPECT_EQ(host.labels[InputLine::Format], "Standart Wavefile");
    EXPECT_EQ(host.labels[InputLine::Chunk], "Mittenfrequenz: 100 MHz");
    ASSERT_TRUE(host.proposal);
    EXPECT_EQ(host.proposal->fileName, "band_100000000Hz_Demod-USB_100.01MHz");
}

// Whatever a run's steps throw ends that run alone: a failure with a message, back to idle,
// and the next run works (the batch's other inputs go on).
TEST_F(ConversionRunTest, AnExceptionDuringARunFailsThatRunOnly) {
    WavSpec spec;
    spec.samples = test_support::noise(2 * kFullBlockFrames + 100);
    const std::string input = writeInput("in.wav", buildWav(spec));
    // The exception comes from inside the run's message processing. Its what() text ends up in the
    // message, and the run still returns to idle.
    host.onPendingMessages = [](int block) {
        if (block == 1) {
            throw std::invalid_argument("a stage refused its design");
        }
    };
    EXPECT_EQ(run(input, 1, dir.file("out.wav")), RunOutcome::Failed);
    expectIdle();
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages.front(), "Die Umsetzung ist an einem internen Fehler gescheitert (a "
                                     "stage refused its design).");

    // A direct runConversion with bad_alloc fails with a low-memory message. Its last event is
    // "ready", since it has no start button to return to idle.
    ConversionRequest request;
    request.inputPath = input;
    request.outputPath = dir.file("request.wav");
    ConversionEngine engine;
    bool stop = false;
    ScriptedHost requestHost;
    requestHost.onPendingMessages = [](int) { throw std::bad_alloc(); };
    const RunResult failed = runConversion(engine, request, {}, requestHost, stop);
    EXPECT_EQ(failed.outcome, RunOutcome::Failed);
    EXPECT_EQ(requestHost.events.back(), "ready"); // a request's run has no start button
    ASSERT_EQ(requestHost.messages.size(), 1u);
    EXPECT_NE(requestHost.messages.front().find("zu wenig Arbeitsspeicher"), std::string::npos);

    // With the throwing callback removed, the same fixture state converts again without a message.
    host.onPendingMessages = nullptr;
    host.messages.clear();
    EXPECT_EQ(run(input, 1, dir.file("again.wav")), RunOutcome::Completed);
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(ConversionRunTest, RefusedTuningWritesNothing) {
    WavSpec spec;
    spec.samples = test_support::noise(1000);
    const std::string input = writeInput("in.wav", buildWav(spec));
    state->settings.outputMode = OutputMode::FM; // 200 kHz wide, in 48 kHz
    state->settings.tuning.offsetHz = 0.0;
    EXPECT_EQ(run(input, 1, dir.file("out.wav")), RunOutcome::Refused);
    expectIdle();
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.wav")));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages.front(),
              "Die Bandbreite 200000 Hz ist größer als die Abtastrate der Aufnahme (48000 Hz).");
}

} // namespace
} // namespace quarnel::conversion

namespace quarnel::conversion {
namespace {

// The window's entry "I/Q-Aufnahmen (alle Formate)": the kind as the command line's "auto"
// finds it; the rate field serves a raw recording whose name names no rate, a rate in the
// name wins; the output is proposed like a WAV's of the same stem.
TEST_F(ConversionRunTest, AllRecordingsEntryDetectsTheKindAndTakesTheRateField) {
    state->headerlessRateText = "96000";
    std::vector<std::uint8_t> cu8(2 * 1000, 128);
    struct Case {
        std::string name;
        std::string rateLabel;
        std::string proposed;
    } cases[] = {
        {"plain.cu8", "Samplerate: 96000 Hz", "plain_Real"},
        {"capture_433.92M_250k.cu8", "Samplerate: 250000 Hz", "capture_433.92M_250k_Real"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string input = writeInput(c.name, cu8);
        const std::string output = dir.file("out.wav");
        EXPECT_EQ(run(input, 5, output), RunOutcome::Completed);
        EXPECT_EQ(host.labels[InputLine::Format], "cu8 (roh), 8 Bit unsigned");
        EXPECT_EQ(host.labels[InputLine::SampleRate], c.rateLabel);
        EXPECT_EQ(host.labels[InputLine::Length], "1000 Samples");
        ASSERT_TRUE(host.proposal.has_value());
        EXPECT_EQ(std::filesystem::path(host.proposal->fileName).filename(), c.proposed);
        const auto out = readFile(output);
        ASSERT_EQ(out.size(), 44 + 4 * 1000u);
        // substr(12) skips "Samplerate: ", and stoul stops at the space before "Hz". The real
        // output's rate is twice the input's.
        EXPECT_EQ(getLe(out, 24, 4), 2 * std::stoul(c.rateLabel.substr(12)));
    }
    // A 24-bit WAV: refused under "Wavedatei" with the words it always had, read here.
    test_support::WavSpec spec;
    spec.bitspersample = 24;
    spec.samples.assign(300, 0);
    const std::string wide = writeInput("wide.wav", buildWav(spec));
    EXPECT_EQ(run(wide, 1, dir.file("w1.wav")), RunOutcome::Refused);
    EXPECT_EQ(host.messages.back(),
              "BitsperSample = 24es können nur 16 Bits verarbeitet werden ! ");
    EXPECT_EQ(run(wide, 5, dir.file("w5.wav")), RunOutcome::Completed);
    EXPECT_EQ(host.labels[InputLine::Format], "WAV, 24 Bit");
}

// A header refused at once is shown over labels that no longer show the previous input: the
// run describes the refused input to the window before its message box appears.
TEST_F(ConversionRunTest, HeaderRefusedAtOnceIsShownOverClearedLabels) {
    // Copies the labels at the moment each message is shown, so the check sees what the window
    // showed behind the message box.
    struct SnapshotHost : ScriptedHost {
        std::map<InputLine, std::string> labelsAtMessage;
        void showMessage(const std::string& text) override {
            labelsAtMessage = labels;
            ScriptedHost::showMessage(text);
        }
    } window;
    WavSpec good;
    good.samples = test_support::noise(1000);
    window.input = InputChoice{writeInput("good.wav", buildWav(good)), 1};
    window.output = OutputChoice{dir.file("good_out.wav"), 1};
    // A good run first fills the labels, so the refused run must clear them before its message.
    ASSERT_EQ(ButtonIQConversionClick(*state, window), RunOutcome::Completed);
    ASSERT_FALSE(window.labels[InputLine::SampleRate].empty());

    WavSpec wide;
    wide.bitspersample = 24;
    wide.samples.assign(300, 0);
    window.input = InputChoice{writeInput("wide.wav", buildWav(wide)), 1};
    EXPECT_EQ(ButtonIQConversionClick(*state, window), RunOutcome::Refused);
    ASSERT_EQ(window.messages.size(), 1u);
    for (const auto& [label, text] : window.labelsAtMessage) {
        EXPECT_EQ(text, "") << "label " << static_cast<int>(label);
    }
}

// What a run tells its host of its input is what the info command describes: one inspection
// serves the labels, the command line's filter line and the JSON alike.
TEST_F(ConversionRunTest, RunDescribesItsInputAsDescribeInputDoes) {
    // Records every showInput call and ignores messages, so only the run's description of its
    // input is compared.
    struct DescribedHost final : RunHost {
        std::vector<InputDescription> described;
        void showMessage(const std::string&) override {}
        void showInput(const InputDescription& input) override { described.push_back(input); }
        void processPendingMessages() override {}
    };
    WavSpec wav;
    wav.samples = test_support::noise(2000);
    const std::string wavPath = writeInput("described.wav", buildWav(wav));
    // 4000 raw bytes read as 16-bit I/Q are 1000 frames, at the rate text's 96000 Hz.
    const std::string rawPath = writeInput("described.bin", std::vector<std::uint8_t>(4000, 1));
    struct Case {
        std::string name;
        std::string inputPath;
        InputKind kind;
        RunOutcome outcome;
    } cases[] = {
        {"wav", wavPath, InputKind::Wav, RunOutcome::Completed},
        {"raw16 at the rate text", rawPath, InputKind::Raw16, RunOutcome::Completed},
        {"auto, told apart", wavPath, InputKind::Auto, RunOutcome::Completed},
        {"missing", dir.file("missing.wav"), InputKind::Wav, RunOutcome::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConversionRequest request;
        request.inputPath = c.inputPath;
        request.inputKind = c.kind;
        request.rateText = "96000";
        request.outputPath = dir.file("described_out.wav");
        ConversionEngine engine;
        bool stop = false;
        DescribedHost runHost;
        runConversion(engine, request, {}, runHost, stop);
        const InputDescription described = describeInput(request);
        ASSERT_EQ(runHost.described.size(), 1u) << "one description per input";
        const InputDescription& shown = runHost.described.front();
        EXPECT_EQ(shown.outcome, c.outcome);
        EXPECT_EQ(described.outcome, c.outcome);
        EXPECT_EQ(shown.labels, described.labels);
        EXPECT_EQ(shown.kind, described.kind);
        EXPECT_EQ(shown.inputRate, described.inputRate);
        EXPECT_EQ(shown.frames, described.frames);
        EXPECT_EQ(shown.sampleFormat, described.sampleFormat);
        EXPECT_EQ(shown.message, described.message);
        if (c.outcome == RunOutcome::Completed) {
            // Header-less 16-bit input has no lines of its own; its rate is the rate text's.
            EXPECT_EQ(shown.labels.empty(), c.kind == InputKind::Raw16);
            // A WAV reports the 48000 Hz its header declares, the WavSpec default as in the
            // earlier label test.
            EXPECT_EQ(shown.inputRate, c.kind == InputKind::Raw16 ? 96000u : 48000u);
        } else {
            EXPECT_TRUE(shown.labels.empty());
            EXPECT_NE(shown.message.find("kann nicht geöffnet werden"), std::string::npos);
        }
    }
}

} // namespace
} // namespace quarnel::conversion
