// quarnel-cli as a user runs it: exit status, messages and files.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "support/wav_builder.h"

namespace quarnel::cli {
namespace {

std::string cliPath() { return QUARNEL_CLI_PATH; }

struct CliResult {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the command line with `arguments` (already quoted) through the shell.
CliResult runCli(const std::string& arguments, const test_support::TempDir& dir) {
    const std::string outFile = dir.file("stdout.txt");
    const std::string errFile = dir.file("stderr.txt");
    const std::string command =
        "'" + cliPath() + "' " + arguments + " >'" + outFile + "' 2>'" + errFile + "'";
    const int raw = std::system(command.c_str());
    CliResult result;
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    const auto out = test_support::readFile(outFile);
    const auto err = test_support::readFile(errFile);
    result.out.assign(out.begin(), out.end());
    result.err.assign(err.begin(), err.end());
    return result;
}

std::string quoted(const std::string& path) { return "'" + path + "'"; }

TEST(CliEndToEnd, ConvertsWithTheProposedNameAndPrintsTheLabels) {
    test_support::TempDir dir;
    test_support::WavSpec spec;
    spec.samples = test_support::noise(48000);
    test_support::writeFile(dir.file("Rec (SR_48000HZ) 7055kHz.wav"), test_support::buildWav(spec));
    const auto result = runCli(quoted(dir.file("Rec (SR_48000HZ) 7055kHz.wav")), dir);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out.rfind("Standart Wavefile\nSamplerate: 48000 Hz\n48000 Samples\nLänge: 1", 0),
              0u)
        << result.out;
    const std::string expected = dir.file("Rec (SR_96000HZ) _Real.wav");
    EXPECT_NE(result.out.find(expected), std::string::npos) << result.out;
    const auto out = test_support::readFile(expected);
    ASSERT_EQ(out.size(), 44 + 4 * 48000u);
    EXPECT_EQ(test_support::getLe(out, 24, 4), 96000u);
}

TEST(CliEndToEnd, RefusalsAndUsageErrors) {
    test_support::TempDir dir;
    test_support::WavSpec mono;
    mono.channels = 1;
    test_support::writeFile(dir.file("mono.wav"), test_support::buildWav(mono));
    struct Case {
        std::string arguments;
        int status;
        std::string errPart;
    };
    const Case cases[] = {
        {quoted(dir.file("mono.wav")), 1, "die erkannte Kanalzahl 1 des Wavefiles passt nicht !"},
        {quoted(dir.file("missing.wav")), 1, "kann nicht geöffnet werden"},
        {quoted(dir.file("mono.wav")) + " --mode xyz", 2, "--mode"},
        {"", 2, "INPUT"},
        {quoted(dir.file("mono.wav")) + " --decimation 3", 2, "--decimation"},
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
    const auto result = runCli(quoted(dir.file("in.wav")) + " -q -o /dev/full", dir);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("Datei \"/dev/full\" kann nicht geschrieben werden."),
              std::string::npos)
        << result.err;
}

TEST(CliEndToEnd, BundledSampleIsReproducible) {
    const std::string source = QUARNEL_SOURCE_DIR;
    test_support::TempDir dir;
    const std::string generator =
        (std::filesystem::path(cliPath()).parent_path() / "make_sample").string();
    ASSERT_EQ(std::system(("'" + generator + "' " + quoted(dir.file("s.wav"))).c_str()), 0);
    EXPECT_EQ(test_support::readFile(dir.file("s.wav")),
              test_support::readFile(source + "/samples/sample_iq.wav"));
}

} // namespace
} // namespace quarnel::cli
