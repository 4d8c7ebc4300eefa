// quarnel-cli as a user runs it: exit status, messages and files.
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>

#include <gtest/gtest.h>

#include "support/tone_measure.h"
#include "support/wav_builder.h"

namespace quarnel::cli {
namespace {

// The path is built in as the macro QUARNEL_CLI_PATH; callers wrap it in single quotes, so the
// path itself must hold no single quote for the shell command to parse.
std::string cliPath() {
    return QUARNEL_CLI_PATH;
}

struct CliResult {
    // Stays -1 when the process ended by a signal rather than by exiting, so no real exit status
    // can match it.
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the command line with `arguments` (already quoted) through the shell.
CliResult runCli(const std::string& arguments, const test_support::TempDir& dir) {
    const std::string outFile = dir.file("stdout.txt");
    const std::string errFile = dir.file("stderr.txt");
    // The captures go to fixed names in `dir`, so each call overwrites the previous run's stdout
    // and stderr; read them before the next call.
    const std::string command =
        "'" + cliPath() + "' " + arguments + " >'" + outFile + "' 2>'" + errFile + "'";
    const int raw = std::system(command.c_str());
    CliResult result;
    // WIFEXITED separates a normal exit from a kill by signal; only then is WEXITSTATUS
    // meaningful.
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    const auto out = test_support::readFile(outFile);
    const auto err = test_support::readFile(errFile);
    result.out.assign(out.begin(), out.end());
    result.err.assign(err.begin(), err.end());
    return result;
}

// Plain single quotes, no escaping: the tests only pass paths without a quote character.
std::string quoted(const std::string& path) {
    return "'" + path + "'";
}

TEST(CliEndToEnd, ConvertsWithTheProposedNameAndPrintsTheLabels) {
    test_support::TempDir dir;
    test_support::WavSpec spec;
    spec.samples = test_support::noise(48000);
    test_support::writeFile(dir.file("Rec (SR_48000HZ) 7055kHz.wav"), test_support::buildWav(spec));
    const auto result = runCli(quoted(dir.file("Rec (SR_48000HZ) 7055kHz.wav")), dir);
    EXPECT_EQ(result.status, 0) << result.err;
    // rfind with position 0 can only match at the start, so comparing its result to 0 tests that
    // the output begins with these labels.
    EXPECT_EQ(
        result.out.rfind("Standart Wavefile\nSamplerate: 48000 Hz\n48000 Samples\nLänge: 1", 0), 0u)
        << result.out;
    // The expected name swaps the rate tag for the output's 96000, drops the trailing frequency
    // text and appends the mode tag "_Real".
    const std::string expected = dir.file("Rec (SR_96000HZ) _Real.wav");
    EXPECT_NE(result.out.find(expected), std::string::npos) << result.out;
    const auto out = test_support::readFile(expected);
    // ASSERT rather than EXPECT, because the header read below needs at least 28 bytes and would
    // run past a short file.
    ASSERT_EQ(out.size(), 44 + 4 * 48000u);
    // Byte 24 of a WAV header is the sample rate field; 96000 matches the rate in the proposed
    // name.
    EXPECT_EQ(test_support::getLe(out, 24, 4), 96000u);
}

// A tuned run: the audio rate in the header and the name, the channel in the name, a second of
// input giving a second of audio (the resampler's tail included), the station's tone in it; the
// same bytes from a header-less file and from standard input.
TEST(CliEndToEnd, TunedRunWritesAudioAtItsRateWithTheChannelInTheName) {
    test_support::TempDir dir;
    test_support::WavSpec spec;
    spec.samplerate = 192000;
    spec.samples.resize(2 * 192000);
    for (std::size_t n = 0; n < 192000; ++n) {
        const double t = static_cast<double>(n) / 192000.0;
        // A 1 kHz tone modulating the carrier at 50 %: the amplitude swings between 4000 and
        // 12000, well inside the int16 range.
        const double envelope =
            8000.0 * (1.0 + 0.5 * std::cos(2.0 * std::numbers::pi * 1000.0 * t));
        spec.samples[2 * n] =
            static_cast<std::int16_t>(envelope * std::cos(2.0 * std::numbers::pi * 20000.0 * t));
        spec.samples[2 * n + 1] =
            static_cast<std::int16_t>(envelope * std::sin(2.0 * std::numbers::pi * 20000.0 * t));
    }
    test_support::writeFile(dir.file("Rec (SR_192000HZ) x.wav"), test_support::buildWav(spec));
    const auto result =
        runCli(quoted(dir.file("Rec (SR_192000HZ) x.wav")) + " -q --mode am --offset 20k", dir);
    ASSERT_EQ(result.status, 0) << result.err;
    const auto out = test_support::readFile(dir.file("Rec (SR_48000HZ) _Demod-AM_+20kHz.wav"));
    ASSERT_GT(out.size(), 44u);
    EXPECT_EQ(test_support::getLe(out, 24, 4), 48000u);
    // The output is 16-bit mono, so the sample count is the data bytes after the 44-byte header
    // divided by 2.
    const std::size_t samples = (out.size() - 44) / 2;
    // Byte 40 is the data chunk's size field, which must equal the sample bytes actually present.
    EXPECT_EQ(test_support::getLe(out, 40, 4), 2 * samples);
    EXPECT_NEAR(static_cast<double>(samples), 48000.0, 2.0);
    const auto audio = test_support::samplesOf(out, 44);
    // The carrier at 0.24 of full scale, half modulated, swings by 0.24 in the audio; AM's level
    // 0.3 gives about 2400.
    EXPECT_GT(test_support::toneAmplitude<std::int16_t>(audio, 1000.0, 48000.0, 9600, 38400),
              2000.0);
    // The same samples header-less: the rate comes from --rate, bare samples by default.
    const std::vector<std::uint8_t> wav = test_support::buildWav(spec);
    // Drops buildWav's 44-byte header, leaving only the interleaved samples as a header-less raw16
    // file.
    test_support::writeFile(dir.file("rec.raw"),
                            std::vector<std::uint8_t>(wav.begin() + 44, wav.end()));
    const auto raw = runCli(quoted(dir.file("rec.raw")) +
                                " -q --input-kind raw16 --rate 192000 --mode am --offset 20k",
                            dir);
    ASSERT_EQ(raw.status, 0) << raw.err;
    // A header-less input gets the ".bin" extension and its stem without a rate tag; its bytes
    // must equal the WAV's samples after the header.
    const auto bare = test_support::readFile(dir.file("rec_Demod-AM_+20kHz.bin"));
    EXPECT_EQ(bare, std::vector<std::uint8_t>(out.begin() + 44, out.end()));
    // And from standard input, read ahead in full blocks until one comes back short.
    const auto piped = runCli("- -q --input-kind raw16 --rate 192000 --mode am --offset 20k -o " +
                                  quoted(dir.file("piped.bin")) + " < " + quoted(dir.file("rec.raw")),
                              dir);
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(test_support::readFile(dir.file("piped.bin")), bare);
}

TEST(CliEndToEnd, RefusalsAndUsageErrors) {
    test_support::TempDir dir;
    test_support::WavSpec mono;
    mono.channels = 1;
    test_support::writeFile(dir.file("mono.wav"), test_support::buildWav(mono));
    // Status 1 marks an input that is refused, 2 a usage error; `errPart` only has to occur
    // somewhere in stderr.
    struct Case {
        std::string arguments;
        int status;
        std::string errPart;
    };
    // The empty argument list gives no input at all, so the usage error names INPUT.
    const Case cases[] = {
        {quoted(dir.file("mono.wav")), 1, "die erkannte Kanalzahl 1 des Wavefiles passt nicht !"},
        {quoted(dir.file("missing.wav")), 1, "kann nicht geöffnet werden"},
        {quoted(dir.file("mono.wav")) + " --mode xyz", 2, "--mode"},
        {"", 2, "INPUT"},
        {quoted(dir.file("mono.wav")) + " --decimation 3", 2, "--decimation"},
        {quoted(dir.file("mono.wav")) + " --offset 12x", 2, "--offset"},
        {quoted(dir.file("mono.wav")) + " --offset 1k --freq 99M", 2, "--freq"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const auto result = runCli(c.arguments, dir);
        EXPECT_EQ(result.status, c.status);
        EXPECT_NE(result.err.find(c.errPart), std::string::npos) << result.err;
    }
}

TEST(CliEndToEnd, WriteFailureIsNeverSuccess) {
    test_support::TempDir dir;
    test_support::WavSpec spec;
    spec.samples = test_support::noise(1000);
    test_support::writeFile(dir.file("in.wav"), test_support::buildWav(spec));
    // Writes to /dev/full always fail with ENOSPC, so the run must report failure even though the
    // input converted without error.
    const auto result = runCli(quoted(dir.file("in.wav")) + " -q -o /dev/full", dir);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("Datei \"/dev/full\" kann nicht geschrieben werden."),
              std::string::npos)
        << result.err;
}

TEST(CliEndToEnd, BundledSampleIsReproducible) {
    const std::string source = QUARNEL_SOURCE_DIR;
    test_support::TempDir dir;
    // make_sample is expected in the same build directory as the CLI.
    const std::string generator =
        (std::filesystem::path(cliPath()).parent_path() / "make_sample").string();
    // The generated file must match the sample stored under QUARNEL_SOURCE_DIR/samples byte for
    // byte.
    ASSERT_EQ(std::system(("'" + generator + "' " + quoted(dir.file("s.wav"))).c_str()), 0);
    EXPECT_EQ(test_support::readFile(dir.file("s.wav")),
              test_support::readFile(source + "/samples/sample_iq.wav"));
}

} // namespace
} // namespace quarnel::cli
