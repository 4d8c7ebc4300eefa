// The channel finder through the built quarnel-cli: the list --find-channels writes is read back
// by --channels unchanged and converts what it lists; --channels auto finds and converts in one
// call and reports the channels found; --info --find-channels counts them; a stream, a recording
// too short or of unknown rate, and a list file that is the input or exists already are refused
// with nothing written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "conversion/channel_plan.h"
#include "support/cli_runner.h"
#include "support/emission_scene.h"
#include "support/wav_builder.h"

namespace quarnel::test_support {
namespace {

namespace fs = std::filesystem;

// Two senders in 2 s of 250 kS/s cu8 at 433.92 MHz (the name says rate and centre): OOK bursts
// 60 kHz below the centre, narrow FM 30 kHz above it.
std::vector<std::uint8_t> twoSenders(double seconds = 2.0) {
    // The scene is 2 s long by default, and the refusal test asks for 0.1 s. The noise floor sits
    // at -30 dB and both senders at 25 dB SNR. The OOK sender has a 10 kHz channel and bursts of
    // 0.1 s every 0.5 s from 0.2 s onward. The FM sender has a 12.5 kHz channel and no burst
    // timing set.
    Scene scene;
    scene.rateHz = 250000.0;
    scene.seconds = seconds;
    scene.noiseDb = -30.0;
    SceneEmission ook;
    ook.kind = SceneKind::OnOff;
    ook.offsetHz = -60000.0;
    ook.snrDb = 25.0;
    ook.channelHz = 10000.0;
    ook.startSeconds = 0.2;
    ook.burstSeconds = 0.1;
    ook.periodSeconds = 0.5;
    SceneEmission fm;
    fm.kind = SceneKind::NarrowFm;
    fm.offsetHz = 30000.0;
    fm.snrDb = 25.0;
    fm.channelHz = 12500.0;
    scene.emissions = {ook, fm};
    // Each float becomes one byte, so the byte vector has exactly as many entries as the rendered
    // vector.
    const std::vector<float> iq = renderScene(scene, 5);
    std::vector<std::uint8_t> bytes(iq.size());
    for (std::size_t k = 0; k < iq.size(); ++k) {
        // The conversion centres each value on 127.5 with a scale of 127. For example, 0.0 gives
        // 127.5, which lround makes 128; 1.0 gives 254.5, which becomes 255; -1.0 gives 0.5, which
        // becomes 1. Anything beyond ±1.004 is clamped to 0 or 255 first.
        bytes[k] =
            static_cast<std::uint8_t>(std::lround(std::clamp(127.5 + iq[k] * 127.0, 0.0, 255.0)));
    }
    return bytes;
}

// Only the folder's own entries are listed, not subfolders, and the order is whatever
// directory_iterator yields. That is why the tests compare only counts or emptiness.
std::vector<std::string> wavsIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == ".wav") {
            names.push_back(entry.path().filename().string());
        }
    }
    return names;
}

// The whole file is read as raw bytes and turned into a string unchanged, so line endings and
// non-ASCII text survive for the searches below.
std::string textOf(const std::string& path) {
    const auto bytes = readFile(path);
    return {bytes.begin(), bytes.end()};
}

// Each test gets a fresh TempDir and rewrites the 2 s two-sender input there. The name carries the
// rate and centre that the CLI is expected to read from it.
class FoundChannelsCli : public ::testing::Test {
protected:
    void SetUp() override {
        input_ = dir_.file("scene_433.92M_250k.cu8");
        writeFile(input_, twoSenders());
    }
    TempDir dir_;
    std::string input_;
};

TEST_F(FoundChannelsCli, ListIsReadBackByChannelsUnchangedAndConvertsWhatItLists) {
    const std::string list = dir_.file("found.txt");
    const CliResult found = runCli(
        test_support::quoted(input_) + " --find-channels " + test_support::quoted(list), dir_);
    ASSERT_EQ(found.status, 0) << found.err;
    EXPECT_NE(found.out.find("Gefunden: 2 Kanäle"), std::string::npos) << found.out;
    // No partial list may be left beside the finished one after a successful find.
    EXPECT_FALSE(fs::exists(dir_.file("found.partial.txt")));
    // The input is .cu8 and the list .txt, so any .wav in the scratch folder would have come from
    // a conversion.
    EXPECT_TRUE(wavsIn(dir_.path().string()).empty()) << "finding converts nothing";

    const auto parsed = conversion::parseChannelFile(textOf(list), list);
    ASSERT_TRUE(std::holds_alternative<std::vector<conversion::ChannelSpec>>(parsed))
        << std::get<conversion::ChannelProblem>(parsed).message << "\n"
        << textOf(list);
    const auto& specs = std::get<std::vector<conversion::ChannelSpec>>(parsed);
    ASSERT_EQ(specs.size(), 2u) << textOf(list);
    // Absolute frequencies (the centre is known), the modes their shapes tell.
    ASSERT_TRUE(specs[0].frequencyHz && specs[1].frequencyHz);
    // 433.92 MHz minus 60 kHz is 433.86 MHz for the OOK sender, and plus 30 kHz is 433.95 MHz for
    // the FM sender. Each is accepted within 1 kHz. The test expects the lower one first.
    EXPECT_NEAR(*specs[0].frequencyHz, 433.86e6, 1000.0);
    EXPECT_EQ(specs[0].mode, conversion::OutputMode::AM);
    EXPECT_NEAR(*specs[1].frequencyHz, 433.95e6, 1000.0);
    EXPECT_EQ(specs[1].mode, conversion::OutputMode::FM);
    // Each channel line is followed by its comment: level, SNR and when it was on.
    EXPECT_NE(textOf(list).find("dBFS, SNR"), std::string::npos);
    EXPECT_NE(textOf(list).find("% der Zeit"), std::string::npos);

    // The output folder is made before the run and passed with -O.
    const std::string out = dir_.file("out");
    fs::create_directory(out);
    const CliResult converted =
        runCli(test_support::quoted(input_) + " --channels " + test_support::quoted(list) + " -O " +
                   test_support::quoted(out),
               dir_);
    // The list written above is passed unedited, so a parse or conversion failure here means the
    // writer and the reader disagree.
    ASSERT_EQ(converted.status, 0) << converted.err;
    EXPECT_EQ(wavsIn(out).size(), 2u);
}

// Here --channels auto replaces the two-step find and list. The JSON report's first file entry
// must name both channels in the same order and modes as the list test.
TEST_F(FoundChannelsCli, AutoFindsAndConvertsEveryChannelAndReportsThem) {
    const std::string out = dir_.file("out");
    fs::create_directory(out);
    const std::string report = dir_.file("report.json");
    const CliResult result =
        runCli(test_support::quoted(input_) + " --channels auto -O " + test_support::quoted(out) +
                   " --report " + test_support::quoted(report),
               dir_);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(wavsIn(out).size(), 2u);
    const auto json = nlohmann::json::parse(textOf(report));
    const auto& channels = json["files"][0]["channels"];
    ASSERT_EQ(channels.size(), 2u) << json.dump();
    EXPECT_EQ(channels[0]["mode"], "am");
    EXPECT_EQ(channels[1]["mode"], "fm");
    EXPECT_NEAR(channels[1]["frequencyHz"].get<double>(), 433.95e6, 1000.0);
}

// The second input is 200 mid-scale bytes under a name that still states rate and centre, so only
// its length can make it fail. The out folder is not created by the test, so the counting relies
// on the run having made it.
TEST_F(FoundChannelsCli, BatchFindsEachInputsOwnChannels) {
    const std::string out = dir_.file("out");
    const std::string shortInput = dir_.file("short_433.92M_250k.cu8");
    writeFile(shortInput, std::vector<std::uint8_t>(200, 128));
    const CliResult result =
        runCli(test_support::quoted(input_) + " " + test_support::quoted(shortInput) +
                   " --channels auto -O " + test_support::quoted(out),
               dir_);
    // The short input's failure is its own: the other's channels are converted.
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("zu kurz"), std::string::npos) << result.err;
    EXPECT_EQ(wavsIn(out).size(), 2u);
}

// The text and JSON forms are both checked. In the JSON run --find-channels comes after the input
// path.
TEST_F(FoundChannelsCli, InfoCountsTheChannels) {
    const CliResult result = runCli("--info --find-channels " + test_support::quoted(input_), dir_);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("Kanäle: 2 Kanäle"), std::string::npos) << result.out;
    const CliResult json =
        runCli("--info --json " + test_support::quoted(input_) + " --find-channels", dir_);
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(nlohmann::json::parse(json.out)["channels"], 2);
}

// Every case uses the same list path, and after each run neither the list nor its .partial file
// may exist.
TEST_F(FoundChannelsCli, RefusalsWriteNothing) {
    const std::string list = dir_.file("list.txt");
    const std::string shortInput = dir_.file("short_433.92M_250k.cu8");
    writeFile(shortInput, std::vector<std::uint8_t>(200, 128)); // 100 frames, no FFT's worth
    // This input is 0.1 s of the scene under a name with no rate.
    const std::string unnamed = dir_.file("unnamed.cu8");       // no rate anywhere
    writeFile(unnamed, twoSenders(0.1));
    struct Case {
        const char* name;
        std::string arguments;
        int status;
        const char* says;
    };
    const Case cases[] = {
        {"stream",
         "- --find-channels " + test_support::quoted(list) + " <" + test_support::quoted(input_), 2,
         "Standardeingabe"},
        {"stream auto", "- --channels auto <" + test_support::quoted(input_), 2, "Standardeingabe"},
        {"too short",
         test_support::quoted(shortInput) + " --find-channels " + test_support::quoted(list), 1,
         "zu kurz"},
        {"rate unknown",
         test_support::quoted(unnamed) + " --find-channels " + test_support::quoted(list), 1,
         "Samplerate ist unbekannt"},
        {"list is the input",
         test_support::quoted(input_) + " --find-channels " + test_support::quoted(input_), 1,
         "Eingabe"},
    };
    // The input's bytes are kept so the case that names the input as the list can be shown to
    // leave it untouched.
    const auto before = readFile(input_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CliResult result = runCli(c.arguments, dir_);
        // Stream refusals are expected to exit with 2, while refusals about a file's content or
        // the list target exit with 1.
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
        EXPECT_FALSE(fs::exists(list));
        EXPECT_FALSE(fs::exists(dir_.file("list.partial.txt")));
    }
    EXPECT_EQ(readFile(input_), before);
}

// A list that exists is kept; -y replaces a list Quarnel wrote, never a file of someone else.
TEST_F(FoundChannelsCli, ExistingListIsKeptUnlessOverwriteIsGiven) {
    const std::string list = dir_.file("list.txt");
    const std::string findInto = test_support::quoted(input_) + " --find-channels ";
    ASSERT_EQ(runCli(findInto + test_support::quoted(list), dir_).status, 0);
    const std::string written = textOf(list);
    EXPECT_NE(written.find("433.9"), std::string::npos);
    // The last byte is dropped, so the file on disk no longer matches what the CLI wrote. A plain
    // rerun must refuse with a hint to -y and keep the edited text. The -y rerun must restore the
    // full original text.
    writeFile(list, std::vector<std::uint8_t>(written.begin(), written.end() - 1)); // edited
    const CliResult kept = runCli(findInto + test_support::quoted(list), dir_);
    EXPECT_EQ(kept.status, 1);
    EXPECT_NE(kept.err.find("-y"), std::string::npos) << kept.err;
    EXPECT_EQ(textOf(list), written.substr(0, written.size() - 1));
    const CliResult replaced = runCli(findInto + test_support::quoted(list) + " -y", dir_);
    ASSERT_EQ(replaced.status, 0) << replaced.err;
    EXPECT_EQ(textOf(list), written);

    // This file was never written by the CLI, so even -y must fail with status 1 and leave its
    // five bytes as they were.
    const std::string mine = dir_.file("mine.txt");
    writeFile(mine, {'m', 'i', 'n', 'e', '\n'});
    const CliResult refused = runCli(findInto + test_support::quoted(mine) + " -y", dir_);
    EXPECT_EQ(refused.status, 1) << refused.err;
    EXPECT_EQ(textOf(mine), "mine\n");
}

} // namespace
} // namespace quarnel::test_support
