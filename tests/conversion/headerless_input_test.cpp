// Runs over header-less input: 8-bit complex16s and 16-bit I/Q without a header.
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "conversion/conversion_run.h"
#include "conversion/scripted_host.h"
#include "dsp/iq_to_real.h"
#include "support/wav_builder.h"

namespace quarnel::conversion {
namespace {

using test_support::getLe;
using test_support::readFile;
using test_support::samplesOf;

// Builds the expected output: each 16-bit value is scaled by 1/32767 and run through a new
// IqToReal stage, so every expectation starts from the stage's initial state.
std::vector<std::int16_t> realOf(const std::vector<std::int16_t>& iq) {
    std::vector<double> values(iq.size());
    for (std::size_t k = 0; k < iq.size(); ++k) {
        values[k] = iq[k] / 32767.0;
    }
    auto stage = std::make_unique<dsp::IqToReal>();
    std::vector<std::int16_t> out(iq.size());
    stage->process(values, out, false, 1.0);
    return out;
}

// A linear congruential step that wraps modulo 2^32 in the uint32. The fixed seed makes each test
// see the same bytes on every run.
std::vector<std::uint8_t> randomBytes(std::size_t count, std::uint32_t seed = 99) {
    std::vector<std::uint8_t> bytes(count);
    for (auto& b : bytes) {
        seed = seed * 1664525u + 1013904223u;
        // Only the top 8 bits are used, since the low bits of such a generator repeat with a short
        // period.
        b = static_cast<std::uint8_t>(seed >> 24);
    }
    return bytes;
}

// The 16-bit values the block loop makes of complex16s bytes: b x 256.
std::vector<std::int16_t> widened(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::int16_t> values;
    // An odd last byte is skipped, because the loop needs both bytes of a complex sample.
    for (std::size_t k = 0; k + 1 < bytes.size(); k += 2) {
        // Reads the byte as signed before widening: 0x80 is -128, giving -32768, and 0xFF is -1,
        // giving -256.
        values.push_back(static_cast<std::int16_t>(static_cast<std::int8_t>(bytes[k]) * 256));
        values.push_back(static_cast<std::int16_t>(static_cast<std::int8_t>(bytes[k + 1]) * 256));
    }
    return values;
}

// State, host and directory last for one test. The looping tests therefore reuse one converter
// state and overwrite the same out.wav on each run.
class HeaderlessInputTest : public ::testing::Test {
protected:
    std::unique_ptr<ConverterState> state = std::make_unique<ConverterState>();
    ScriptedHost host;
    test_support::TempDir dir;

    // Writes the bytes as capture.complex16s and picks input entry 4. Output entry 1 gives a
    // 44-byte WAV header and entry 2 bare samples, as the tests below check.
    RunOutcome runComplex16s(const std::vector<std::uint8_t>& bytes, int outputEntry = 1) {
        const std::string input = dir.file("capture.complex16s");
        test_support::writeFile(input, bytes);
        state->isSigned8Input = true;
        host.input = InputChoice{input, 4};
        host.output = OutputChoice{dir.file("out.wav"), outputEntry};
        return ButtonIQConversionClick(*state, host);
    }
};

TEST_F(HeaderlessInputTest, Complex16sSizesAndBlockCounts) {
    struct Case {
        std::size_t bytes;
        int fullBlocks;
        int rest;
        std::size_t frames; // whole complex samples converted
    };
    // 63400 bytes make one full block of 31700 complex samples. The rest is counted in bytes, so
    // 63401 leaves a rest of 1 but still 31700 samples, and 999 bytes give 499 samples.
    for (const Case c : {Case{0, 0, 0, 0}, Case{63400, 1, 0, 31700}, Case{63401, 1, 1, 31700},
                         Case{63400 + 1000, 1, 1000, 32200}, Case{999, 0, 999, 499}}) {
        SCOPED_TRACE(c.bytes);
        const auto bytes = randomBytes(c.bytes);
        ASSERT_EQ(runComplex16s(bytes), RunOutcome::Completed);
        const InputInspection found =
            inspectFile(dir.file("capture.complex16s"), InputKind::Signed8Iq);
        EXPECT_EQ(found.fullBlockCount, c.fullBlocks);
        EXPECT_EQ(found.restBlockBytes, c.rest);
        EXPECT_EQ(found.Complex16sFileSize, c.bytes);
        const auto out = readFile(dir.file("out.wav"));
        // Four output bytes per complex sample. The RIFF size at offset 4 is the data size plus
        // 36.
        ASSERT_EQ(out.size(), 44 + 4 * c.frames);
        EXPECT_EQ(getLe(out, 40, 4), 4 * c.frames);
        EXPECT_EQ(getLe(out, 4, 4), 36 + 4 * c.frames);
        EXPECT_EQ(getLe(out, 24, 4), 96000u);
        EXPECT_EQ(samplesOf(out, 44), realOf(widened(bytes)));
    }
}

TEST_F(HeaderlessInputTest, Complex16sLabelsAndProposal) {
    // Preset to a previous input's duration, to show that this run clears it.
    host.labels[InputLine::Duration] = "Länge: 10,000 Sek.";
    state->headerlessRateText = "2000000";
    state->settings.outputMode = static_cast<conversion::OutputMode>(2);
    ASSERT_EQ(runComplex16s(randomBytes(64)), RunOutcome::Completed);
    EXPECT_EQ(host.labels[InputLine::SampleRate], "2000000");
    // The length line shows the file's byte count.
    EXPECT_EQ(host.labels[InputLine::Length], "64");
    EXPECT_EQ(host.labels[InputLine::Format], "Cpx 2x 8bit");
    EXPECT_EQ(host.labels[InputLine::Duration], "") << "no duration of the previous input";
    EXPECT_EQ(host.proposal->fileName, "capture_Demod-FM.wav");
    EXPECT_FALSE(state->nameHasRateTag);
}

TEST_F(HeaderlessInputTest, BytesBecomeTheUpperByteOfA16BitValue) {
    // 0x80 -> -128 * 256 = -32768, 0x7F -> 127 * 256 = 32512, 0xFF -> -256, 0x00 -> 0. Each is
    // then divided by 32767.
    ASSERT_EQ(runComplex16s({0x80, 0x7F, 0xFF, 0x00}), RunOutcome::Completed);
    // The values the block was converted from (the 16-bit values are kept only for the tuned
    // path and the pictures).
    EXPECT_EQ(state->engine.unitIq[0], -32768 / 32767.0);
    EXPECT_EQ(state->engine.unitIq[1], 32512 / 32767.0);
    EXPECT_EQ(state->engine.unitIq[2], -256 / 32767.0);
    EXPECT_EQ(state->engine.unitIq[3], 0.0);
}

TEST_F(HeaderlessInputTest, HeaderRateFollowsModeFilterAndDecimation) {
    struct Case {
        std::uint8_t mode;
        int filter;
        std::uint8_t decimation;
        std::uint32_t rate;
        std::size_t sampleBytes;
    };
    // 12000 bytes are 6000 complex samples at 2 MHz. The byte rate is twice the rate, so every
    // output sample is 2 bytes. Mode 0 gives 4 MHz and 24000 bytes, two samples per input sample.
    // Decimation 2 gives 1 MHz and 3000 samples, 6000 bytes. Decimation 6 gives 2000000 / 6
    // truncated, 333333, and 1000 samples, 2000 bytes.
    const auto bytes = randomBytes(2 * 6000);
    for (const Case c : {Case{0, 0, 1, 4000000, 4 * 6000}, Case{4, 4, 2, 1000000, 6000},
                         Case{2, 1, 6, 333333, 2 * 1000}, Case{3, 0, 4, 2000000, 2 * 6000}}) {
        SCOPED_TRACE(int(c.mode));
        state->headerlessRateText = "2000000";
        state->settings.outputMode = static_cast<conversion::OutputMode>(c.mode);
        state->settings.lowpassFilter = static_cast<conversion::LowpassFilter>(c.filter);
        state->settings.decimation = static_cast<conversion::Decimation>(c.decimation);
        ASSERT_EQ(runComplex16s(bytes), RunOutcome::Completed);
        const auto out = readFile(dir.file("out.wav"));
        EXPECT_EQ(getLe(out, 24, 4), c.rate);
        EXPECT_EQ(getLe(out, 28, 4), 2 * c.rate);
        EXPECT_EQ(getLe(out, 40, 4), c.sampleBytes);
        EXPECT_EQ(out.size(), 44 + c.sampleBytes);
    }
}

// The rate field reads units and the decimal comma as the command line does.
TEST_F(HeaderlessInputTest, RateFieldTakesUnits) {
    const auto bytes = randomBytes(2 * 600);
    // Every text means 2000000: decimal comma, k and M suffixes, and leading blank and plus all
    // accepted.
    for (const std::string text : {"2M", "2,0M", "2.0M", "2000k", " +2000000"}) {
        SCOPED_TRACE(text);
        state->headerlessRateText = text;
        ASSERT_EQ(runComplex16s(bytes), RunOutcome::Completed);
        EXPECT_EQ(getLe(readFile(dir.file("out.wav")), 24, 4), 4000000u); // "Real" doubles it
    }
}

// With output entry 2 no header is written, so the samples start at byte 0.
TEST_F(HeaderlessInputTest, BareOutputStartsAtTheFirstByte) {
    const auto bytes = randomBytes(400);
    ASSERT_EQ(runComplex16s(bytes, 2), RunOutcome::Completed);
    EXPECT_EQ(samplesOf(readFile(dir.file("out.wav")), 0), realOf(widened(bytes)));
}

TEST_F(HeaderlessInputTest, RateTextIsCheckedBeforeAnyOutputExists) {
    struct Case {
        std::string text;
        std::string message;
    };
    // A decimal comma without a unit, as in 12,5, is refused as no integer, while -2,4M parses and
    // is refused for its sign.
    const Case cases[] = {
        {"abc", "'abc' ist kein gültiger Integerwert"},
        {"48000 Hz", "'48000 Hz' ist kein gültiger Integerwert"},
        {"", "'' ist kein gültiger Integerwert"},
        {"99999999999", "'99999999999' ist kein gültiger Integerwert"},
        {"0", "die Samplerate 0 ist ungültig, sie muss größer als 0 sein !"},
        {"-48000", "die Samplerate -48000 ist ungültig, sie muss größer als 0 sein !"},
        {"12,5", "'12,5' ist kein gültiger Integerwert"},
        {"-2,4M", "die Samplerate -2,4M ist ungültig, sie muss größer als 0 sein !"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        host.messages.clear();
        state->headerlessRateText = c.text;
        EXPECT_EQ(runComplex16s(randomBytes(100)), RunOutcome::Refused);
        EXPECT_EQ(host.messages, std::vector<std::string>{c.message});
        // The refusal comes before any output file is made, and the host ends on "idle".
        EXPECT_FALSE(std::filesystem::exists(dir.file("out.wav")));
        EXPECT_EQ(host.events.back(), "idle");
    }
    // Bare output needs no rate.
    EXPECT_EQ(runComplex16s(randomBytes(100), 2), RunOutcome::Completed);
}

TEST_F(HeaderlessInputTest, RateChangedDuringTheRun) {
    // Three full blocks give the run room to call the host's pending-message hook while
    // converting.
    const auto bytes = randomBytes(3 * 63400);
    for (const auto& [changed, expected] : {std::pair<std::string, std::uint32_t>{"96000", 192000},
                                            {"96k", 192000},
                                            {"kaputt", 96000},
                                            {"0", 96000}}) {
        SCOPED_TRACE(changed);
        state->headerlessRateText = "48000";
        // The new text is captured by value, so the hook keeps its own copy of each case's text.
        host.onPendingMessages = [&, text = changed](int) { state->headerlessRateText = text; };
        ASSERT_EQ(runComplex16s(bytes), RunOutcome::Completed);
        // The sample-rate line keeps the start rate. The header takes a valid changed rate,
        // doubled: 96000 becomes 192000. An invalid one leaves the start rate's 96000.
        EXPECT_EQ(host.labels[InputLine::SampleRate], "48000");
        EXPECT_EQ(getLe(readFile(dir.file("out.wav")), 24, 4), expected);
    }
}

TEST_F(HeaderlessInputTest, RateChangedDuringTheRunToOneThatLeavesNoOutputRate) {
    // 5 Hz decimated by 6 would be a 0 Hz output, which no player reads: the start rate stays.
    state->settings.outputMode = OutputMode::FM;
    state->settings.lowpassFilter = LowpassFilter::Hz800;
    state->settings.decimation = Decimation::By6;
    state->headerlessRateText = "48000";
    host.onPendingMessages = [&](int) { state->headerlessRateText = "5"; };
    ASSERT_EQ(runComplex16s(randomBytes(3 * 63400)), RunOutcome::Completed);
    // The start rate stays, so the header shows 48000 / 6 = 8000.
    EXPECT_EQ(getLe(readFile(dir.file("out.wav")), 24, 4), 8000u);
}

// The earlier WAV run leaves its own counts in the shared state before the header-less run.
TEST_F(HeaderlessInputTest, Raw16CountsBlocksFromItsOwnSize) {
    // A previous WAV run with other counts comes first; a header-less run must not use them.
    {
        test_support::WavSpec previous;
        previous.samples = test_support::noise(7 * 31700 + 100);
        const std::string wav = dir.file("previous.wav");
        test_support::writeFile(wav, test_support::buildWav(previous));
        host.input = InputChoice{wav, 1};
        host.output = OutputChoice{dir.file("previous_out.wav"), 1};
        ASSERT_EQ(ButtonIQConversionClick(*state, host), RunOutcome::Completed);
    }
    auto values = test_support::noise(31700 + 10);
    std::vector<std::uint8_t> bytes;
    for (std::int16_t v : values) {
        test_support::putLe(bytes, static_cast<std::uint16_t>(v), 2);
    }
    // Together with the 31710 two-byte values the file is 63423 bytes, and the rest of 43 bytes is
    // counted from that size.
    bytes.push_back(1); // a partial complex sample at the end: not converted
    bytes.push_back(2);
    bytes.push_back(3);
    const std::string input = dir.file("capture.complex16s"); // the name does not decide
    test_support::writeFile(input, bytes);
    // The header rate is twice this, 500000.
    state->headerlessRateText = "250000";
    for (const int outputEntry : {1, 2}) {
        SCOPED_TRACE(outputEntry);
        // Input entry 3 picks 16-bit I/Q although the file is named .complex16s.
        host.input = InputChoice{input, 3};
        host.output = OutputChoice{dir.file("raw_out"), outputEntry};
        ASSERT_EQ(ButtonIQConversionClick(*state, host), RunOutcome::Completed);
        const InputInspection found = inspectFile(input, InputKind::Raw16);
        EXPECT_EQ(found.fullBlockCount, 1);
        EXPECT_EQ(found.restBlockBytes, 43);
        const auto out = readFile(dir.file("raw_out"));
        const std::size_t headerBytes = outputEntry == 1 ? 44 : 0;
        // Four output bytes per 16-bit value, so the three trailing bytes add nothing.
        ASSERT_EQ(out.size(), headerBytes + 4 * (31700 + 10));
        EXPECT_EQ(samplesOf(out, headerBytes), realOf(values));
        if (outputEntry == 1) {
            EXPECT_EQ(getLe(out, 24, 4), 500000u);
            EXPECT_EQ(getLe(out, 40, 4), 4 * (31700u + 10));
        }
    }
}

} // namespace
} // namespace quarnel::conversion
