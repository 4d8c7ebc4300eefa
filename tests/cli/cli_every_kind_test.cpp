// quarnel-cli gives every kind of input the same features, whichever reader reads it: what a
// file name says of the recording reaches the plain 16-bit WAV too, the raw kinds of the
// recording readers come through a pipe, a tuned channel keeps its tag in the proposed name,
// and a rate is written with units wherever a frequency may be.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/cli_runner.h"
#include "support/wav_builder.h"

namespace quarnel::cli {
namespace {

using namespace test_support;
using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

constexpr std::size_t kWavHeaderBytes = 44;

Bytes samplesAfterHeader(const Bytes& file) {
    return file.size() < kWavHeaderBytes ? Bytes{}
                                         : Bytes(file.begin() + kWavHeaderBytes, file.end());
}

// Interleaved 16-bit I/Q as the raw recording kinds store it.
Bytes asCu8(const std::vector<std::int16_t>& iq) {
    Bytes out;
    for (const std::int16_t v : iq) {
        out.push_back(static_cast<std::uint8_t>((v >> 8) + 128));
    }
    return out;
}
Bytes asCf32(const std::vector<std::int16_t>& iq) {
    Bytes out;
    for (const std::int16_t v : iq) {
        const float f = static_cast<float>(v) / 32768.0f;
        std::uint32_t bits;
        std::memcpy(&bits, &f, 4);
        putLe(out, bits, 4);
    }
    return out;
}

// `input`'s bytes piped into quarnel-cli with `arguments` (already quoted); stdout and stderr
// land in `dir`.
CliResult runPiped(const std::string& input, const std::string& arguments, const TempDir& dir) {
    const std::string outFile = dir.file("piped_stdout");
    const std::string errFile = dir.file("piped_stderr");
    const std::string command = "cat " + quoted(input) + " | " + quoted(QUARNEL_CLI_PATH) + " " +
                                arguments + " >" + quoted(outFile) + " 2>" + quoted(errFile);
    const int raw = std::system(command.c_str());
    CliResult result;
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    const Bytes out = readFile(outFile);
    const Bytes err = readFile(errFile);
    result.out.assign(out.begin(), out.end());
    result.err.assign(err.begin(), err.end());
    return result;
}

// A plain 44-byte-header WAV named by SDR# or SDR++ carries its centre (and start) in the name:
// shown, used by --freq, and the output without tuning stays that of any other name.
TEST(CliEveryKind, NameMetadataReachesThePlainSixteenBitWav) {
    TempDir dir;
    WavSpec spec;
    spec.samplerate = 250000;
    spec.samples = noise(20000);
    const Bytes wav = buildWav(spec);
    writeFile(dir.file("plain.wav"), wav);
    const auto untouched = runCli(
        quoted(dir.file("plain.wav")) + " --mode am -o " + quoted(dir.file("plain_am.wav")), dir);
    ASSERT_EQ(untouched.status, 0) << untouched.err;
    const auto offsetRun = runCli(quoted(dir.file("plain.wav")) + " -q --mode am --offset 50k -o " +
                                      quoted(dir.file("plain_offset.wav")),
                                  dir);
    ASSERT_EQ(offsetRun.status, 0) << offsetRun.err;

    const std::pair<std::string, std::string> cases[] = {
        {"SDRSharp_20200101_120000Z_100000000Hz_IQ.wav",
         "Mittenfrequenz: 100 MHz, Start: 2020-01-01 12:00:00 UTC\n"},
        {"band_100000000Hz.wav", "Mittenfrequenz: 100 MHz\n"},
        {"baseband_7074000Hz_14-30-05_17-12-2026.wav",
         "Mittenfrequenz: 7,074 MHz, Start: 2026-12-17 14:30:05\n"},
    };
    for (const auto& [name, line] : cases) {
        SCOPED_TRACE(name);
        const std::string input = dir.file(name);
        writeFile(input, wav);
        const std::string plainOut = dir.file("plain_" + name);
        const auto plain = runCli(quoted(input) + " --mode am -o " + quoted(plainOut), dir);
        ASSERT_EQ(plain.status, 0) << plain.err;
        // Still the 16-bit reader's way, with the line the JUNK-chunk layouts show.
        EXPECT_EQ(plain.out, "Standart Wavefile\nSamplerate: 250000 Hz\n20000 Samples\n"
                             "Länge: 0.080 Sek.\n" +
                                 line + "Fertig, Ausgabe: " + plainOut + "\n");
        EXPECT_TRUE(readFile(plainOut) == readFile(dir.file("plain_am.wav")));

        // The centre from the name places the absolute frequency 50 kHz above it.
        const std::string freq = name.starts_with("baseband") ? "7.124M" : "100.05M";
        const std::string tunedOut = dir.file("tuned_" + name);
        const auto tuned =
            runCli(quoted(input) + " -q --mode am --freq " + freq + " -o " + quoted(tunedOut), dir);
        ASSERT_EQ(tuned.status, 0) << tuned.err;
        EXPECT_TRUE(readFile(tunedOut) == readFile(dir.file("plain_offset.wav")));
    }
}

// cu8 and cf32 through a pipe give the samples and header of the same file converted, apart from
// the sizes a stream cannot know; without a rate a pipe is refused as a file without one is.
TEST(CliEveryKind, RecordingReadersRawKindsComeThroughAPipe) {
    TempDir dir;
    const auto iq = complexTone(3 * 31700 + 123, 1500.0, 250000.0, 0.5);
    const std::pair<std::string, Bytes> cases[] = {{"cu8", asCu8(iq)}, {"cf32", asCf32(iq)}};
    for (const auto& [kind, bytes] : cases) {
        SCOPED_TRACE(kind);
        const std::string input = dir.file("rec." + kind);
        writeFile(input, bytes);
        const std::string options = " --input-kind " + kind + " --rate 250000 --mode fm";
        const std::string fileOut = dir.file("file_" + kind + ".wav");
        const auto fileRun =
            runCli(quoted(input) + " -q" + options + " -o " + quoted(fileOut), dir);
        ASSERT_EQ(fileRun.status, 0) << fileRun.err;
        const auto piped = runPiped(input, "-" + options + " -o -", dir);
        ASSERT_EQ(piped.status, 0) << piped.err;
        EXPECT_NE(piped.err.find("Samplerate: 250000 Hz\n"), std::string::npos) << piped.err;
        const Bytes pipedWav(piped.out.begin(), piped.out.end());
        const Bytes fileWav = readFile(fileOut);
        ASSERT_EQ(pipedWav.size(), fileWav.size());
        EXPECT_TRUE(samplesAfterHeader(pipedWav) == samplesAfterHeader(fileWav));
        EXPECT_EQ(getLe(pipedWav, 4, 4), 0xFFFFFFFFu); // the streaming sizes
        EXPECT_EQ(getLe(pipedWav, 40, 4), 0xFFFFFFFFu);
        EXPECT_TRUE(Bytes(pipedWav.begin() + 8, pipedWav.begin() + 40) ==
                    Bytes(fileWav.begin() + 8, fileWav.begin() + 40));

        const std::string refusedOut = dir.file("refused.wav");
        const auto refused =
            runPiped(input, "- --input-kind " + kind + " -o " + quoted(refusedOut), dir);
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.err, "quarnel-cli: -: die Samplerate ist unbekannt (weder im Header noch "
                               "im Dateinamen); sie wird mit --rate angegeben.\n");
        EXPECT_FALSE(fs::exists(refusedOut));
    }
}

// Each channel of one rtl_433 recording has a name of its own, and the rtl_433 pattern without a
// name before it gives the rate and centre.
TEST(CliEveryKind, TunedChannelsOfOneRecordingGetNamesOfTheirOwn) {
    TempDir dir;
    const Bytes bytes = asCu8(noise(30000));
    const std::string input = dir.file("rtl433_g001_433.92M_250k.cu8");
    writeFile(input, bytes);
    const std::pair<std::string, std::string> channels[] = {
        {"-100k", "rtl433_g001_433.92M_250k_Demod-AM_433.82MHz.wav"},
        {"50k", "rtl433_g001_433.92M_250k_Demod-AM_433.97MHz.wav"},
    };
    for (const auto& [offset, name] : channels) {
        SCOPED_TRACE(offset);
        const auto result = runCli(quoted(input) + " -q --mode am --offset " + offset, dir);
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_TRUE(fs::exists(dir.file(name)));
    }

    writeFile(dir.file("13.27M_12k.cu8"), bytes);
    const auto bare = runCli(quoted(dir.file("13.27M_12k.cu8")) + " --mode fm", dir);
    ASSERT_EQ(bare.status, 0) << bare.err;
    EXPECT_EQ(bare.out, "cu8 (roh), 8 Bit unsigned\nSamplerate: 12000 Hz\n30000 Samples\n"
                        "Länge: 2.500 Sek.\nMittenfrequenz: 13,27 MHz\nFertig, Ausgabe: " +
                            dir.file("13.27M_12k_Demod-FM.wav") + "\n");
}

// --rate reads units as --offset does: the same output as the rate in Hz, for the kinds whose
// rate is the text and for those it replaces the recording's rate for.
TEST(CliEveryKind, RateTextsTakeUnits) {
    TempDir dir;
    const auto iq = noise(5000);
    writeFile(dir.file("rec.raw16"), bytesOf(iq));
    writeFile(dir.file("rec.cu8"), asCu8(iq));
    struct Case {
        std::string input;
        std::string options;
        std::string rate;
        std::uint32_t rateHz;
    } cases[] = {
        {"rec.raw16", " --input-kind raw16 --format wav", "4M", 4000000},
        {"rec.raw16", " --input-kind raw16 --format wav", "2,4M", 2400000},
        {"rec.cu8", "", "4M", 4000000},
        {"rec.cu8", "", "250k", 250000},
        {"rec.cu8", "", "2.4M", 2400000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input + " " + c.rate);
        const std::string arguments = quoted(dir.file(c.input)) + c.options + " -q --mode fm";
        const std::string withUnit = dir.file("unit.wav");
        const auto result =
            runCli(arguments + " --rate " + quoted(c.rate) + " -o " + quoted(withUnit), dir);
        ASSERT_EQ(result.status, 0) << result.err;
        const std::string inHertz = dir.file("hertz.wav");
        const auto reference = runCli(
            arguments + " --rate " + std::to_string(c.rateHz) + " -o " + quoted(inHertz), dir);
        ASSERT_EQ(reference.status, 0) << reference.err;
        EXPECT_EQ(getLe(readFile(withUnit), 24, 4), c.rateHz);
        EXPECT_TRUE(readFile(withUnit) == readFile(inHertz));
    }
}

} // namespace
} // namespace quarnel::cli
