/*
 * These tests check the command-line parser without running a conversion. A helper prepends a
 * program name, builds an argv that points into the argument strings and calls parseCommandLine.
 * Success returns options, while a usage error returns nothing and sets the status to 2.
 * settingsOf and requestOf then turn the options into conversion Settings, tuning settings and a
 * ConversionRequest. The tests check mappings, defaults, clamping of gain and the high-pass
 * coefficient, and the refusal of malformed or impossible values. The last test checks
 * defaultOutputPath, which builds output names from the input path.
 */
#include "cli/cli_options.h"

#include "recording_files/output_naming.h"

#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace quarnel::cli {
namespace {

// The vector is taken by value, so the char pointers from data() point into strings that live
// until parseCommandLine returns.
std::optional<CliOptions> parse(std::vector<std::string> arguments, int& status) {
    arguments.insert(arguments.begin(), "quarnel-cli");
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    // Status is reset to -1 on each call, so a value seen afterwards was set by this parse and not
    // left from an earlier case.
    status = -1;
    return parseCommandLine(static_cast<int>(argv.size()), argv.data(), status);
}

TEST(CliOptions, MapOntoTheSettingsAsTheWindowWould) {
    int status = 0;
    // "2,5x" has a decimal comma and a trailing letter. It is expected to fail the whole parse
    // with status 2 even though every other option is valid.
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
    const conversion::Settings settings = settingsOf(*good);
    EXPECT_EQ(settings.outputMode, conversion::OutputMode::LSB);
    EXPECT_EQ(settings.lowpassFilter, conversion::LowpassFilter::Hz7200);
    EXPECT_EQ(settings.decimation, conversion::Decimation::By6);
    EXPECT_TRUE(settings.hasAmHighPass);
    EXPECT_DOUBLE_EQ(settings.amHighPassAlpha, 0.95);
    EXPECT_DOUBLE_EQ(settings.outputGain, 2.5);
    const conversion::ConversionRequest request = requestOf(*good);
    EXPECT_EQ(request.inputPath, "in.complex16s");
    // The test expects --input-kind complex16s to give InputKind::Signed8Iq.
    EXPECT_EQ(request.inputKind, conversion::InputKind::Signed8Iq);
    EXPECT_EQ(request.rateText, "2000000");
    EXPECT_EQ(request.outputFormat, conversion::OutputFormat::Wav);
    // Without -o the request's output path stays empty, so a name is proposed later.
    EXPECT_TRUE(request.outputPath.empty()) << "no -o: the proposed name";
}

TEST(CliOptions, TuningOptionsFillTheTuningSettings) {
    int status = 0;
    // A mode alone leaves tuning inactive.
    const auto untuned = parse({"in.wav", "--mode", "fm"}, status);
    ASSERT_TRUE(untuned);
    EXPECT_FALSE(settingsOf(*untuned).tuning.isActive());

    // Suffixes scale values: -250k gives -250000 Hz and 12.5k gives 12500 Hz. A deemphasis of 75
    // maps to Us75.
    const auto offset = parse({"in.wav", "--mode", "fm", "--offset", "-250k", "--bandwidth",
                               "12.5k", "--deemphasis", "75", "--agc", "--audio-rate", "22050"},
                              status);
    ASSERT_TRUE(offset);
    const conversion::TuningSettings t = settingsOf(*offset).tuning;
    EXPECT_TRUE(t.isActive());
    EXPECT_EQ(t.offsetHz, -250000.0);
    // With --offset given, no absolute frequency is set.
    EXPECT_FALSE(t.frequencyHz);
    EXPECT_EQ(t.bandwidthHz, 12500.0);
    EXPECT_EQ(t.deemphasis, conversion::Deemphasis::Us75);
    EXPECT_TRUE(t.hasAgc);
    EXPECT_EQ(t.audioRateHz, 22050.0);

    // --freq and --centre both take suffixed values, and "none" turns deemphasis off.
    const auto frequency = parse(
        {"in.wav", "--mode", "fm", "--freq", "99.9M", "--centre", "100M", "--deemphasis", "none"},
        status);
    ASSERT_TRUE(frequency);
    const conversion::TuningSettings f = settingsOf(*frequency).tuning;
    EXPECT_EQ(f.frequencyHz, 99.9e6);
    EXPECT_EQ(f.centreFrequencyHz, 100e6);
    EXPECT_EQ(f.deemphasis, conversion::Deemphasis::None);

    // Each case is refused at parse time with status 2. The cases are a non-numeric bandwidth, a
    // deemphasis value with no mapping, and --offset combined with --freq. They also include
    // bandwidths and audio rates the test treats as impossible for the mode, including a
    // fractional audio rate.
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"in.wav", "--bandwidth", "wide"},
          std::vector<std::string>{"in.wav", "--deemphasis", "60"},
          std::vector<std::string>{"in.wav", "--offset", "1k", "--freq", "1M"},
          // Values no recording can take are usage errors before any input is opened.
          std::vector<std::string>{"in.wav", "--mode", "am", "--offset", "0", "--bandwidth", "30"},
          std::vector<std::string>{"in.wav", "--mode", "fm", "--offset", "0", "--bandwidth", "10"},
          std::vector<std::string>{"in.wav", "--mode", "usb", "--bandwidth", "0.01"},
          std::vector<std::string>{"in.wav", "--mode", "am", "--bandwidth", "-3k"},
          std::vector<std::string>{"in.wav", "--mode", "am", "--audio-rate", "500"},
          std::vector<std::string>{"in.wav", "--mode", "am", "--audio-rate", "22050.5"}}) {
        EXPECT_FALSE(parse(bad, status));
        EXPECT_EQ(status, 2);
    }
}

TEST(CliOptions, GainAndCoefficientAreKeptWithinTheirLimits) {
    struct Case {
        const char* gain;
        const char* alpha;
        double expectedGain;
        double expectedAlpha;
    };
    // Out-of-range values are clamped, not refused. Gain 0 becomes 1.0 and 5000 becomes 1000,
    // alpha 0.5 becomes 0.9 and 2 becomes 1.0. The in-range pair 12.5 and 0.999 is kept exactly.
    for (const Case c : {Case{"0", "0.5", 1.0, 0.9}, Case{"5000", "2", 1000.0, 1.0},
                         Case{"12.5", "0.999", 12.5, 0.999}}) {
        SCOPED_TRACE(c.gain);
        int status = 0;
        const auto options = parse({"in.wav", "--gain", c.gain, "--am-alpha", c.alpha}, status);
        ASSERT_TRUE(options);
        const conversion::Settings settings = settingsOf(*options);
        EXPECT_DOUBLE_EQ(settings.outputGain, c.expectedGain);
        EXPECT_DOUBLE_EQ(settings.amHighPassAlpha, c.expectedAlpha);
    }
    // NaN and infinity have no place in a range: refused, not taken for an end of it.
    for (const char* value : {"nan", "inf", "-inf"}) {
        SCOPED_TRACE(value);
        for (const char* option : {"--gain", "--am-alpha"}) {
            int status = 0;
            EXPECT_FALSE(parse({"in.wav", option, value}, status));
            EXPECT_EQ(status, 2);
        }
    }
}

// The input kind sets the default output format. raw16 defaults to bare output unless --format wav
// is given, and --format bin gives bare output even for a WAV input.
TEST(CliOptions, InputKindChoosesTheKindAndTheDefaultFormat) {
    using conversion::InputKind;
    using conversion::OutputFormat;
    struct Case {
        std::vector<std::string> arguments;
        InputKind kind;
        OutputFormat format;
    };
    const Case cases[] = {
        {{"a.wav"}, InputKind::Wav, OutputFormat::Wav},
        {{"a.raw", "--input-kind", "raw16"}, InputKind::Raw16, OutputFormat::Bare},
        {{"a.raw", "--input-kind", "raw16", "--format", "wav"},
         InputKind::Raw16,
         OutputFormat::Wav},
        {{"a.wav", "--format", "bin"}, InputKind::Wav, OutputFormat::Bare},
        {{"a.cs8", "--input-kind", "complex16s"}, InputKind::Signed8Iq, OutputFormat::Wav},
    };
    for (const auto& c : cases) {
        // Several cases share a first argument, so the argument count is added to tell them apart
        // in failure traces.
        SCOPED_TRACE(c.arguments.front() + " " + std::to_string(c.arguments.size()));
        int status = 0;
        const auto options = parse(c.arguments, status);
        ASSERT_TRUE(options);
        const conversion::ConversionRequest request = requestOf(*options);
        EXPECT_EQ(request.inputKind, c.kind);
        EXPECT_EQ(request.outputFormat, c.format);
    }
}

// "auto" (the default) reads every WAV format and finds other kinds itself; "wav" keeps the
// 16-bit reader's refusals; a --rate given replaces what a recording names.
TEST(CliOptions, RecordingKindsPairCentreAndRate) {
    using conversion::InputKind;
    using conversion::RateTextUse;
    // Each case lists the arguments and the request fields expected from them: kind, whether any
    // WAV format is read, how rate text is used, the IQ pair index and the optional centre.
    struct Case {
        std::vector<std::string> arguments;
        InputKind kind;
        bool isAnyWavFormat;
        RateTextUse rateTextUse;
        unsigned iqPair;
        std::optional<std::uint64_t> centreHz;
    };
    // A .cu8 name gives Auto, and giving --rate switches rate use to Override. A centre of
    // 433.92e6 is stored as the integer 433920000. --iq-pair 2 is stored as 1, and the default is
    // 0.
    const Case cases[] = {
        {{"a.wav"}, InputKind::Wav, true, RateTextUse::HeaderlessOnly, 0, {}},
        {{"a.cu8"}, InputKind::Auto, true, RateTextUse::HeaderlessOnly, 0, {}},
        {{"a.wav", "--input-kind", "wav"},
         InputKind::Wav,
         false,
         RateTextUse::HeaderlessOnly,
         0,
         {}},
        {{"a.x", "--input-kind", "cf32", "--rate", "250000", "--centre", "433.92e6"},
         InputKind::Cf32,
         false,
         RateTextUse::Override,
         0,
         433920000},
        // A header-less kind holds one pair; a SigMF recording may hold several.
        {{"a.sigmf-meta", "--input-kind", "sigmf", "--iq-pair", "2"},
         InputKind::Sigmf,
         false,
         RateTextUse::HeaderlessOnly,
         1,
         {}},
    };
    for (const auto& c : cases) {
        // The trace uses the last argument, which differs in each case.
        SCOPED_TRACE(c.arguments.back());
        int status = 0;
        const auto options = parse(c.arguments, status);
        ASSERT_TRUE(options);
        const conversion::ConversionRequest request = requestOf(*options);
        EXPECT_EQ(request.inputKind, c.kind);
        EXPECT_EQ(request.isAnyWavFormat, c.isAnyWavFormat);
        EXPECT_EQ(request.rateTextUse, c.rateTextUse);
        EXPECT_EQ(request.iqPair, c.iqPair);
        EXPECT_EQ(request.centreHz, c.centreHz);
        EXPECT_EQ(request.outputFormat, conversion::OutputFormat::Wav);
    }
    // An IQ pair of 0, a negative centre and an unknown kind are each refused with status 2.
    for (const std::vector<std::string> bad : {std::vector<std::string>{"a.wav", "--iq-pair", "0"},
                                               {"a.wav", "--centre", "-5"},
                                               {"a.wav", "--input-kind", "cs24"}}) {
        SCOPED_TRACE(bad.back());
        int status = 0;
        EXPECT_FALSE(parse(bad, status));
        EXPECT_EQ(status, 2);
    }
}

// The input's folder is kept, and the bool chooses .wav or .bin only when the proposed name has no
// extension. For example, "cap_Demod-FM.wav" keeps .wav with the flag false. Spaces and
// parentheses in names pass through unchanged.
TEST(CliOptions, DefaultOutputPathAddsTheExtensionWhereMissing) {
    using recording_files::defaultOutputPath;
    EXPECT_EQ(defaultOutputPath("/data/rec.wav", "rec_Real", true), "/data/rec_Real.wav");
    EXPECT_EQ(defaultOutputPath("/data/rec.bin", "rec_Demod-USB", false),
              "/data/rec_Demod-USB.bin");
    EXPECT_EQ(defaultOutputPath("cap.complex16s", "cap_Demod-FM.wav", false), "cap_Demod-FM.wav");
    EXPECT_EQ(defaultOutputPath("/d/Rec (SR_48000HZ) x.wav", "Rec (SR_96000HZ) _Real", true),
              "/d/Rec (SR_96000HZ) _Real.wav");
}

} // namespace
} // namespace quarnel::cli
