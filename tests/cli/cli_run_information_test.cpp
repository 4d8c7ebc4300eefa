// What quarnel-cli tells about a run besides converting: clipped samples, numbers it kept within
// their ranges, the low-pass's cutoff at the input's rate, the inputs described without a
// conversion (--info), and the batch report's settings and rates.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/cli_runner.h"
#include "support/wav_builder.h"

namespace quarnel::cli {
namespace {

namespace fs = std::filesystem;
using test_support::CliResult;
using test_support::quoted;
using test_support::readFile;
using test_support::runCli;
using test_support::TempDir;

std::string writeNoise(const TempDir& dir, const std::string& name, std::uint32_t rate,
                       std::size_t frames, int shift = 0) {
    test_support::WavSpec spec;
    spec.samplerate = rate;
    spec.samples = test_support::noise(frames);
    for (auto& v : spec.samples) {
        v = static_cast<std::int16_t>(v >> shift); // quieter by 6 dB per step
    }
    const std::string path = dir.file(name);
    test_support::writeFile(path, test_support::buildWav(spec));
    return path;
}

// The share as the note writes it: one decimal, decimal comma.
std::string germanPercent(double percent) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", percent);
    std::string german = text;
    std::replace(german.begin(), german.end(), '.', ',');
    return german;
}

// The note's count is the number of samples at either rail in the written file, of every run
// kind (plain, filtered, tuned); a run that clips nothing says nothing of it.
TEST(CliRunInformation, ClippedSamplesAreCountedAndNoted) {
    const TempDir dir;
    const std::string loud = writeNoise(dir, "loud.wav", 48000, 70000);
    const std::string quiet = writeNoise(dir, "quiet.wav", 48000, 70000, 4);
    struct Case {
        std::string input;
        std::string arguments;
        bool clips;
    };
    const Case cases[] = {
        {loud, "--mode real --gain 3", true},
        {loud, "--mode am --filter 3200 --decimation 2 --gain 2", true},
        {loud, "--mode am --offset 0 --gain 4", true},
        {quiet, "--mode real", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const std::string output = dir.file("out.wav");
        const CliResult result =
            runCli(quoted(c.input) + " " + c.arguments + " -o " + quoted(output), dir);
        ASSERT_EQ(result.status, 0) << result.err;
        const auto samples = test_support::samplesOf(readFile(output), 44);
        const auto clipped = static_cast<std::size_t>(
            std::count_if(samples.begin(), samples.end(),
                          [](std::int16_t v) { return v == 32767 || v == -32768; }));
        if (!c.clips) {
            EXPECT_EQ(clipped, 0u);
            EXPECT_EQ(result.err.find("übersteuert"), std::string::npos) << result.err;
            continue;
        }
        ASSERT_GT(clipped, 0u);
        const std::string note = std::to_string(clipped) + " Samples übersteuert (" +
                                 germanPercent(100.0 * static_cast<double>(clipped) /
                                               static_cast<double>(samples.size())) +
                                 " %) – --agc oder eine kleinere Verstärkung hilft\n";
        EXPECT_NE(result.err.find(note), std::string::npos) << result.err;
    }
}

// A gain or coefficient outside its range is named with the value used instead; the output is
// the one of that value.
TEST(CliRunInformation, NumbersOutsideTheirRangeAreNamed) {
    const TempDir dir;
    const std::string input = writeNoise(dir, "in.wav", 48000, 5000, 3);
    const CliResult kept =
        runCli(quoted(input) + " --mode am -o " + quoted(dir.file("1.wav")), dir);
    ASSERT_EQ(kept.status, 0) << kept.err;
    EXPECT_EQ(kept.err.find("außerhalb"), std::string::npos) << kept.err;
    struct Case {
        std::string arguments;
        std::string note;
    };
    const Case cases[] = {
        {"--gain 0.5", "quarnel-cli: --gain 0.5 liegt außerhalb von 1 ... 1000; verwendet wird 1."},
        {"--gain 5000 --am-alpha 0.5",
         "quarnel-cli: --gain 5000 liegt außerhalb von 1 ... 1000; verwendet wird 1000."},
        {"--am-hp --am-alpha 1.5",
         "quarnel-cli: --am-alpha 1.5 liegt außerhalb von 0.9 ... 1; verwendet wird 1."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const CliResult result = runCli(
            quoted(input) + " --mode am " + c.arguments + " -o " + quoted(dir.file("2.wav")), dir);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_NE(result.err.find(c.note), std::string::npos) << result.err;
    }
    // --gain 0.5 converts as gain 1.
    runCli(quoted(input) + " --mode am --gain 0.5 -o " + quoted(dir.file("2.wav")), dir);
    EXPECT_EQ(readFile(dir.file("1.wav")), readFile(dir.file("2.wav")));
}

// The filters are named for 48 kHz: the information lines give what one cuts at this input's
// rate, the help says that it scales.
TEST(CliRunInformation, FilterCutoffAtTheInputsRate) {
    const TempDir dir;
    const std::string slow = writeNoise(dir, "slow.wav", 12000, 5000, 3);
    const std::string fast = writeNoise(dir, "fast.wav", 250000, 5000, 3);
    struct Case {
        std::string input;
        std::string arguments;
        std::string line; // empty: no filter line
    };
    const Case cases[] = {
        {slow, "--mode usb --filter 3200",
         "Filter 3200: Grenzfrequenz 900 Hz (-6 dB) bei 12000 Hz Samplerate\n"},
        {fast, "--mode am --filter 3200 --decimation 4",
         "Filter 3200: Grenzfrequenz 18755 Hz (-6 dB) bei 250000 Hz Samplerate\n"},
        {slow, "--mode fm --filter 800",
         "Filter 800: Grenzfrequenz 250 Hz (-6 dB) bei 12000 Hz Samplerate\n"},
        {slow, "--mode usb", ""},
        {slow, "--mode real --filter 3200", ""},           // the filter acts on demodulation only
        {slow, "--mode usb --filter 3200 --offset 0", ""}, // a tuned run limits its band itself
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const CliResult result =
            runCli(quoted(c.input) + " " + c.arguments + " -o " + quoted(dir.file("o.wav")), dir);
        ASSERT_EQ(result.status, 0) << result.err;
        if (c.line.empty()) {
            EXPECT_EQ(result.out.find("Grenzfrequenz"), std::string::npos) << result.out;
        } else {
            EXPECT_NE(result.out.find(" Sek.\n" + c.line), std::string::npos) << result.out;
        }
    }
    const CliResult help = runCli("--help", dir);
    EXPECT_NE(help.out.find("scales with the input's rate: at 48 kHz 1001, 2003, 3601, 8402, "
                            "16756 Hz"),
              std::string::npos)
        << help.out;
}

std::vector<nlohmann::json> jsonLines(const std::string& text) {
    std::vector<nlohmann::json> objects;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        objects.push_back(nlohmann::json::parse(line));
    }
    return objects;
}

// --info prints what a run prints before converting, for each input, and converts nothing; a
// refused input is named with its reason and the others are described.
TEST(CliRunInformation, InfoDescribesEachInputWithoutConverting) {
    const TempDir dir;
    // Read by the recording readers (a JUNK chunk first), which take the name's metadata.
    using test_support::chunk;
    const std::string named = dir.file("baseband_14100000Hz_12-00-00_17-05-2025.wav");
    test_support::writeFile(
        named, test_support::buildRiff(
                   {chunk("JUNK", std::vector<std::uint8_t>(28, 0)),
                    chunk("fmt ", test_support::fmtBody(1, 2, 12000, 16)),
                    chunk("data", test_support::bytesOf(test_support::noise(30000)))}));
    const std::string plain = writeNoise(dir, "plain.wav", 48000, 4800);
    const std::string rateless = dir.file("capture.cu8"); // names no rate
    test_support::writeFile(rateless, std::vector<std::uint8_t>(4000, 128));
    const auto filesBefore = std::distance(fs::directory_iterator(dir.path()), {});

    const std::string inputs = quoted(named) + " " + quoted(rateless) + " " + quoted(plain);
    const CliResult text = runCli("--info --mode usb --filter 3200 " + inputs, dir);
    EXPECT_EQ(text.status, 1);
    // Exactly the lines the run shows before it converts.
    const CliResult run =
        runCli(quoted(named) + " --mode usb --filter 3200 -o " + quoted(dir.file("x.wav")), dir);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string runLines = run.out.substr(0, run.out.find("Fertig"));
    EXPECT_NE(text.out.find(named + ":\n" + runLines), std::string::npos)
        << text.out << "\n--- the run:\n"
        << run.out;
    EXPECT_NE(text.out.find("Filter 3200: Grenzfrequenz 900 Hz"), std::string::npos);
    EXPECT_NE(text.out.find("\n" + plain + ":\nStandart Wavefile\nSamplerate: 48000 Hz\n"),
              std::string::npos)
        << text.out;
    EXPECT_EQ(text.out.find(rateless), std::string::npos) << text.out;
    EXPECT_NE(text.err.find("quarnel-cli: " + rateless + ": die Samplerate ist unbekannt"),
              std::string::npos)
        << text.err;
    fs::remove(dir.file("x.wav"));

    const CliResult json = runCli("--info --json " + inputs, dir);
    EXPECT_EQ(json.status, 1);
    const auto objects = jsonLines(json.out);
    ASSERT_EQ(objects.size(), 3u) << json.out;
    const nlohmann::json& first = objects[0];
    EXPECT_EQ(first.at("input"), named);
    EXPECT_EQ(first.at("result"), "described");
    EXPECT_EQ(first.at("kind"), "wav");
    EXPECT_EQ(first.at("format"), "16 Bit");
    EXPECT_EQ(first.at("rateHz"), 12000);
    EXPECT_EQ(first.at("frames"), 30000);
    EXPECT_DOUBLE_EQ(first.at("seconds").get<double>(), 2.5);
    EXPECT_DOUBLE_EQ(first.at("centreHz").get<double>(), 14100000.0);
    EXPECT_EQ(first.at("start"), "2025-05-17 12:00:00");
    EXPECT_TRUE(first.at("lines").is_array() && !first.at("lines").empty());
    EXPECT_EQ(objects[1].at("input"), rateless);
    EXPECT_EQ(objects[1].at("result"), "refused");
    EXPECT_TRUE(objects[1].at("rateHz").is_null()); // never known, not the default 48000
    EXPECT_NE(objects[1].at("message").get<std::string>().find("Samplerate ist unbekannt"),
              std::string::npos);
    EXPECT_EQ(objects[2].at("rateHz"), 48000);
    EXPECT_TRUE(objects[2].at("centreHz").is_null());

    // Nothing was written beside the inputs but the captured streams.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), filesBefore + 2);
    EXPECT_EQ(runCli("--json " + quoted(plain), dir).status, 2); // --json belongs to --info
}

// The report names every setting that shaped the outputs, the tuning's included, the counts
// of clipped samples, and no rate for an input whose rate was never known.
TEST(CliRunInformation, ReportRecordsTheSettingsAndOnlyKnownRates) {
    const TempDir dir;
    fs::create_directories(dir.file("in"));
    const std::string loud = writeNoise(dir, "in/loud.wav", 48000, 20000);
    test_support::writeFile(dir.file("in/capture.cu8"), std::vector<std::uint8_t>(4000, 128));
    const CliResult result = runCli(quoted(dir.file("in")) + " -O " + quoted(dir.file("out")) +
                                        " --report " + quoted(dir.file("r.json")) +
                                        " --mode am --offset 1k --agc --gain 0.5 --centre 7.1M",
                                    dir);
    EXPECT_EQ(result.status, 1) << result.err;
    const auto report = nlohmann::json::parse(test_support::readFile(dir.file("r.json")));
    ASSERT_EQ(report.at("files").size(), 2u);
    for (const auto& record : report.at("files")) {
        const auto& settings = record.at("settings");
        EXPECT_EQ(settings.at("gain"), 1.0); // as used, not as typed
        EXPECT_EQ(settings.at("centreHz"), 7100000.0);
        const auto& tuning = settings.at("tuning");
        EXPECT_EQ(tuning.at("offsetHz"), 1000.0);
        EXPECT_EQ(tuning.at("bandwidthHz"), 10000.0); // AM's default
        EXPECT_EQ(tuning.at("agc"), true);
        EXPECT_EQ(tuning.at("audioRateHz"), 48000.0);
        EXPECT_EQ(tuning.at("deemphasis"), "none");
        if (record.at("input").get<std::string>().ends_with("capture.cu8")) {
            EXPECT_EQ(record.at("result"), "refused");
            EXPECT_TRUE(record.at("rate").is_null()) << record.dump();
            EXPECT_EQ(record.at("outputSamples"), 0);
        } else {
            EXPECT_EQ(record.at("result"), "completed");
            EXPECT_EQ(record.at("rate"), 48000);
            const auto samples =
                test_support::samplesOf(readFile(record.at("output").get<std::string>()), 44);
            EXPECT_EQ(record.at("outputSamples"), samples.size());
            EXPECT_EQ(record.at("clippedSamples"),
                      std::count_if(samples.begin(), samples.end(),
                                    [](std::int16_t v) { return v == 32767 || v == -32768; }));
        }
    }
    // Untuned: the tuning is null.
    runCli(quoted(loud) + " --report " + quoted(dir.file("r2.json")) + " -y --mode usb", dir);
    const auto untuned = nlohmann::json::parse(test_support::readFile(dir.file("r2.json")));
    EXPECT_TRUE(untuned.at("files").at(0).at("settings").at("tuning").is_null());
}

} // namespace
} // namespace quarnel::cli
