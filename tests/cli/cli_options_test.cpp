#include "cli/cli_options.h"

#include "cli/cli_host.h"

#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace quarnel::cli {
namespace {

std::optional<CliOptions> parse(std::vector<std::string> arguments, int& status) {
    arguments.insert(arguments.begin(), "quarnel-cli");
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    status = -1;
    return parseCommandLine(static_cast<int>(argv.size()), argv.data(), status);
}

TEST(CliOptions, MapOntoTheSettingsAsTheWindowWould) {
    int status = 0;
    const auto options = parse({"in.complex16s", "--input-kind", "complex16s", "--mode", "lsb",
                                "--filter", "7200", "--decimation", "6", "--gain", "2,5x",
                                "--am-hp", "--am-alpha", "0.95", "--rate", "2000000"},
                               status);
    EXPECT_FALSE(options) << "a gain that is no number is a usage error";
    EXPECT_EQ(status, 2);

    const auto good = parse({"in.complex16s", "--input-kind", "complex16s", "--mode", "lsb",
                             "--filter", "7200", "--decimation", "6", "--gain", "2.5", "--am-hp",
                             "--am-alpha", "0.95", "--rate", "2000000"},
                            status);
    ASSERT_TRUE(good);
    auto state = std::make_unique<conversion::ConverterState>();
    applyOptions(*good, *state);
    EXPECT_EQ(state->IQConversionAusgabemode, 5);
    EXPECT_EQ(state->IQConversionFirFilter, 4);
    EXPECT_EQ(state->dezRX1, 6);
    EXPECT_TRUE(state->Complex16sFile);
    EXPECT_EQ(state->openDialogFilterIndex, 4);
    EXPECT_TRUE(state->AMHPFAktive);
    EXPECT_DOUBLE_EQ(state->IQ2RDC_Alpha, 0.95);
    EXPECT_DOUBLE_EQ(state->outputGain, 2.5);
    EXPECT_EQ(state->EditSamplerateCpx16s, "2000000");
    EXPECT_EQ(outputFilterIndex(*good), 1);
}

TEST(CliOptions, GainAndCoefficientAreKeptWithinTheirLimits) {
    struct Case {
        const char* gain;
        const char* alpha;
        double expectedGain;
        double expectedAlpha;
    };
    for (const Case c : {Case{"0", "0.5", 1.0, 0.9}, Case{"5000", "2", 1000.0, 1.0},
                         Case{"12.5", "0.999", 12.5, 0.999}, Case{"nan", "nan", 1.0, 0.9}}) {
        SCOPED_TRACE(c.gain);
        int status = 0;
        const auto options = parse({"in.wav", "--gain", c.gain, "--am-alpha", c.alpha}, status);
        ASSERT_TRUE(options);
        auto state = std::make_unique<conversion::ConverterState>();
        applyOptions(*options, *state);
        EXPECT_DOUBLE_EQ(state->outputGain, c.expectedGain);
        EXPECT_DOUBLE_EQ(state->IQ2RDC_Alpha, c.expectedAlpha);
    }
}

TEST(CliOptions, InputKindChoosesTheDialogEntriesAndTheDefaultFormat) {
    struct Case {
        std::vector<std::string> arguments;
        int inputEntry;
        int outputEntry;
    };
    const Case cases[] = {
        {{"a.wav"}, 1, 1},
        {{"a.raw", "--input-kind", "raw16"}, 2, 2},
        {{"a.raw", "--input-kind", "raw16", "--format", "wav"}, 2, 1},
        {{"a.wav", "--format", "bin"}, 1, 2},
        {{"a.cs8", "--input-kind", "complex16s"}, 4, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.front() + " " + std::to_string(c.arguments.size()));
        int status = 0;
        const auto options = parse(c.arguments, status);
        ASSERT_TRUE(options);
        EXPECT_EQ(inputFilterIndex(*options), c.inputEntry);
        EXPECT_EQ(outputFilterIndex(*options), c.outputEntry);
    }
}

TEST(CliOptions, DefaultOutputPathAddsTheExtensionWhereMissing) {
    EXPECT_EQ(defaultOutputPath("/data/rec.wav", "rec_Real", 1), "/data/rec_Real.wav");
    EXPECT_EQ(defaultOutputPath("/data/rec.bin", "rec_Demod-USB", 2), "/data/rec_Demod-USB.bin");
    EXPECT_EQ(defaultOutputPath("cap.complex16s", "cap_Demod-FM.wav", 2), "cap_Demod-FM.wav");
    EXPECT_EQ(defaultOutputPath("/d/Rec (SR_48000HZ) x.wav", "Rec (SR_96000HZ) _Real", 1),
              "/d/Rec (SR_96000HZ) _Real.wav");
}

} // namespace
} // namespace quarnel::cli
