// Many channels in one pass, end to end through the built quarnel-cli: each channel's audio is
// the single tuned run's, byte for byte where the channels lie too far apart to share a first
// decimation or with --exact (16-bit WAV and cu8 input), and within a stated bound when they
// share one (the default); bursts on eight channels at
// 10 dB SNR are found, reported and cut into files that libsndfile and SoX read; a noise-only
// channel writes nothing; bad channels are refused with exit 2 before any output exists.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/cli_runner.h"
#include "support/iq_signals.h"
#include "support/png_reader.h"
#include "support/sigmf_rules.h"
#include "support/wav_builder.h"

namespace quarnel::test_support {
namespace {

constexpr double kRateHz = 240000.0;

std::vector<std::uint8_t> wavOf(const std::vector<double>& iq, double rateHz = kRateHz) {
    std::vector<std::int16_t> values(iq.size());
    for (std::size_t k = 0; k < iq.size(); ++k) {
        values[k] = static_cast<std::int16_t>(std::lround(std::clamp(iq[k], -1.0, 1.0) * 32000));
    }
    return buildRiff({chunk("fmt ", fmtBody(1, 2, static_cast<std::uint32_t>(rateHz), 16)),
                      chunk("data", bytesOf(values))});
}

std::vector<std::uint8_t> cu8Of(const std::vector<double>& iq) {
    std::vector<std::uint8_t> bytes(iq.size());
    for (std::size_t k = 0; k < iq.size(); ++k) {
        bytes[k] =
            static_cast<std::uint8_t>(std::lround(std::clamp(127.5 + iq[k] * 127.0, 0.0, 255.0)));
    }
    return bytes;
}

// The sample bytes of a WAV's "data" chunk.
std::vector<std::uint8_t> dataOf(const std::string& path) {
    const std::vector<std::uint8_t> bytes = readFile(path);
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::uint32_t size = getLe(bytes, at + 4, 4);
        if (std::string(bytes.begin() + at, bytes.begin() + at + 4) == "data") {
            return {bytes.begin() + at + 8,
                    bytes.begin() + std::min<std::size_t>(bytes.size(), at + 8 + size)};
        }
        at += 8 + size + (size & 1);
    }
    return {};
}

std::vector<std::string> wavsIn(const TempDir& dir, const std::string& part = "") {
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with(".wav") && name.find(part) != std::string::npos &&
            name.starts_with("rec_")) {
            paths.push_back(entry.path().string());
        }
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

TEST(ChannelsCli, EachChannelIsItsSingleTunedRunByteForByte) {
    std::vector<double> iq = silentIq(static_cast<std::size_t>(2.5 * kRateHz));
    addAm(iq, kRateHz, -50e3, 0.2, 0.7, 1000.0);
    addFm(iq, kRateHz, 30e3, 0.2, 2500.0, 700.0);
    addTone(iq, kRateHz, 81e3, 0.2);
    struct Channel {
        std::string spec;
        std::string single;
        std::string nameTag;
    };
    const std::vector<Channel> channels = {
        {"-50k:am:10k", "--mode am --offset -50k --bandwidth 10k", "-50.000kHz_AM"},
        {"+30k:fm:12.5k=Funk", "--mode fm --offset 30k --bandwidth 12.5k", "+30.000kHz_FM"},
        {"+80k:usb", "--mode usb --offset 80k", "+80.000kHz_USB"},
    };
    for (const std::string kind : {"wav", "cu8"}) {
        SCOPED_TRACE(kind);
        TempDir dir;
        const std::string input = dir.file("rec." + kind);
        writeFile(input, kind == "wav" ? wavOf(iq) : cu8Of(iq));
        const std::string kindArguments = kind == "wav" ? "" : " --input-kind cu8 --rate 240000";
        std::string arguments = quoted(input) + kindArguments + " -O " + quoted(dir.file(""));
        for (const Channel& channel : channels) {
            arguments += " --channel " + quoted(channel.spec);
        }
        const CliResult many = runCli(arguments, dir);
        ASSERT_EQ(many.status, 0) << many.err;
        ASSERT_EQ(wavsIn(dir).size(), channels.size());
        for (const Channel& channel : channels) {
            SCOPED_TRACE(channel.spec);
            const CliResult single = runCli(quoted(input) + kindArguments + " " + channel.single +
                                                " -q -o " + quoted(dir.file("single.wav")),
                                            dir);
            ASSERT_EQ(single.status, 0) << single.err;
            const auto named = wavsIn(dir, "rec_+0.000s_" + channel.nameTag + ".wav");
            ASSERT_EQ(named.size(), 1u);
            const auto expected = dataOf(dir.file("single.wav"));
            ASSERT_GT(expected.size(), 200000u);
            EXPECT_TRUE(dataOf(named.front()) == expected);
        }
    }
}

// By default channels close together share a first decimation (D = 4 here: the USB channel
// lies at a sixteenth of the rate) and each is lined up with its single run: the same length,
// and from 10 ms on sample for sample within kSharedBoundLsb, RMS within kSharedRmsBoundLsb (the
// two filter chains' difference near their 80 dB design; measured 3 to 5 steps, RMS 0.3 to 1).
// The first 10 ms are left out: there the filters start from silence into signals already
// on, and an FM discriminator turns the two chains' different ramps into large steps. A wrong
// delay (one input frame moves the 1 kHz tone by about 50 steps) or a wrong frequency or phase
// (the USB channel's audio turns with the carrier's phase) breaks the bound. With --exact each
// channel is its single run byte for byte.
constexpr int kSharedBoundLsb = 8;
constexpr double kSharedRmsBoundLsb = 1.5;
constexpr std::size_t kStartSamples = 480; // 10 ms at 48 kHz

TEST(ChannelsCli, SharedByDefaultLinesUpWithTheSingleRunAndExactGivesItsBytes) {
    const double rateHz = 960000.0;
    std::vector<double> iq = silentIq(static_cast<std::size_t>(1.5 * rateHz));
    addAm(iq, rateHz, -30e3, 0.3, 0.8, 1000.0);
    addFm(iq, rateHz, 20e3, 0.3, 2500.0, 700.0);
    addTone(iq, rateHz, 61.1e3, 0.3);
    std::mt19937 random(5);
    std::normal_distribution<double> gauss(0.0, 0.01);
    std::vector<std::int16_t> values(iq.size());
    for (std::size_t k = 0; k < iq.size(); ++k) {
        values[k] = static_cast<std::int16_t>(std::lround((iq[k] + gauss(random)) * 32000));
    }
    TempDir dir;
    const std::string input = dir.file("rec.wav");
    writeFile(input, buildRiff({chunk("fmt ", fmtBody(1, 2, 960000, 16)),
                                chunk("data", bytesOf(values))}));
    const std::string channels =
        " --channel -30k:am:10k --channel +20k:fm:12.5k --channel +60k:usb:3k -O " +
        quoted(dir.file("")) + " --report " + quoted(dir.file("report.json"));
    for (const bool isExact : {false, true}) {
        SCOPED_TRACE(isExact);
        for (const auto& path : wavsIn(dir)) {
            std::filesystem::remove(path);
        }
        const CliResult many = runCli(quoted(input) + channels + (isExact ? " --exact" : ""), dir);
        ASSERT_EQ(many.status, 0) << many.err;
        for (const auto& [single, tag] :
             {std::pair{"--mode am --offset -30k --bandwidth 10k", "-30.000kHz_AM"},
              std::pair{"--mode fm --offset 20k --bandwidth 12.5k", "+20.000kHz_FM"},
              std::pair{"--mode usb --offset 60k --bandwidth 3k", "+60.000kHz_USB"}}) {
            SCOPED_TRACE(tag);
            ASSERT_EQ(
                runCli(quoted(input) + " " + single + " -q -o " + quoted(dir.file("single.wav")),
                       dir)
                    .status,
                0);
            const auto named = wavsIn(dir, tag);
            ASSERT_EQ(named.size(), 1u);
            const auto expected = samplesOf(dataOf(dir.file("single.wav")), 0);
            const auto got = samplesOf(dataOf(named.front()), 0);
            if (isExact) {
                EXPECT_TRUE(got == expected);
                continue;
            }
            ASSERT_EQ(got.size(), expected.size());
            ASSERT_GT(got.size(), 2 * kStartSamples);
            int largest = 0;
            double squares = 0.0, energy = 0.0;
            for (std::size_t k = kStartSamples; k < got.size(); ++k) {
                const int difference = got[k] - expected[k];
                largest = std::max(largest, std::abs(difference));
                squares += static_cast<double>(difference) * difference;
                energy += static_cast<double>(expected[k]) * expected[k];
            }
            const auto counted = static_cast<double>(got.size() - kStartSamples);
            const double rms = std::sqrt(squares / counted);
            std::printf("%s: largest difference %d, RMS %.3f steps\n", tag, largest, rms);
            EXPECT_GT(energy, 1e6 * counted); // a signal (RMS above 1000 steps), not silence
            EXPECT_LE(largest, kSharedBoundLsb);
            EXPECT_LE(rms, kSharedRmsBoundLsb);
        }
        const auto report = nlohmann::json::parse(readFile(dir.file("report.json")));
        EXPECT_EQ(report["files"][0]["sharedDecimation"].get<int>(), isExact ? 1 : 4);
    }
}

// The shared first decimation keeps out what would fold onto a channel: at 960 kS/s and D = 4
// (the channels above) a strong AM signal at +210 kHz lies on the -30 kHz channel once the rate
// is 240 kS/s. Its audio there stays more than 60 dB under what the same signal gives in the
// channel itself (the shared stage is designed for 100 dB, the channel filter for 80).
TEST(ChannelsCli, TheSharedDecimationKeepsOutWhatWouldFoldOntoAChannel) {
    const double rateHz = 960000.0;
    TempDir dir;
    const std::string channels =
        " --channel -30k:am:10k --channel +20k:fm:12.5k --channel +60k:usb:3k --report " +
        quoted(dir.file("report.json"));
    std::vector<double> levels;
    for (const double offsetHz : {-30e3, 210e3}) {
        SCOPED_TRACE(offsetHz);
        std::vector<double> iq = silentIq(static_cast<std::size_t>(0.5 * rateHz));
        addAm(iq, rateHz, offsetHz, 0.5, 0.8, 1000.0);
        const std::string input = dir.file("rec.wav");
        writeFile(input, wavOf(iq, rateHz));
        const std::string out = dir.file(offsetHz < 0 ? "in" : "folded");
        std::filesystem::create_directory(out);
        const CliResult run = runCli(quoted(input) + channels + " -O " + quoted(out), dir);
        ASSERT_EQ(run.status, 0) << run.err;
        const auto report = nlohmann::json::parse(readFile(dir.file("report.json")));
        EXPECT_EQ(report["files"][0]["sharedDecimation"].get<int>(), 4);
        const auto samples = samplesOf(dataOf(out + "/rec_+0.000s_-30.000kHz_AM.wav"), 0);
        ASSERT_GT(samples.size(), 4800u);
        double energy = 0.0;
        for (std::size_t k = 4800; k < samples.size(); ++k) { // after the first 100 ms
            energy += static_cast<double>(samples[k]) * samples[k];
        }
        levels.push_back(std::sqrt(energy / static_cast<double>(samples.size() - 4800)));
    }
    std::printf("in the channel: RMS %.1f steps, folded: %.3f steps\n", levels[0], levels[1]);
    ASSERT_GT(levels[0], 1000.0);
    EXPECT_LT(levels[1], levels[0] * 1e-3);
}

// Clipping in a channel run is noted on the terminal and counted in the report: per
// transmission, per channel and for the input, as the single run counts it. Two bursts of one
// loud AM channel at --gain 1000 clip; a quiet channel beside it clips nothing.
TEST(ChannelsCli, CountsClippedSamplesPerTransmissionAndChannel) {
    const auto frames = static_cast<std::size_t>(3.0 * kRateHz);
    std::vector<double> iq(2 * frames);
    std::mt19937 random(31);
    std::normal_distribution<double> gauss(0.0, 0.003);
    for (double& value : iq) {
        value = gauss(random);
    }
    std::vector<double> tone = silentIq(frames);
    addAm(tone, kRateHz, 30e3, 0.2, 0.8, 700.0);
    for (const auto& [from, to] : {std::pair{0.5, 1.0}, std::pair{1.8, 2.4}}) {
        for (auto n = static_cast<std::size_t>(from * kRateHz);
             n < static_cast<std::size_t>(to * kRateHz); ++n) {
            iq[2 * n] += tone[2 * n];
            iq[2 * n + 1] += tone[2 * n + 1];
        }
    }
    TempDir dir;
    const std::string input = dir.file("loud.wav");
    writeFile(input, wavOf(iq));
    const CliResult result =
        runCli(quoted(input) +
                   " --channel +30k:am:10k --channel -50k:am:10k --gain 1000"
                   " --squelch -45 --split --report " +
                   quoted(dir.file("report.json")) + " -O " + quoted(dir.file("")),
               dir);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.err.find("Samples übersteuert"), std::string::npos) << result.err;
    const auto report = nlohmann::json::parse(readFile(dir.file("report.json")));
    const auto& heard = report["transmissions"];
    ASSERT_EQ(heard.size(), 2u) << report.dump(1);
    std::uint64_t sum = 0;
    for (const auto& transmission : heard) {
        EXPECT_GT(transmission["clippedSamples"].get<std::uint64_t>(), 1000u);
        sum += transmission["clippedSamples"].get<std::uint64_t>();
    }
    const auto& file = report["files"][0];
    EXPECT_EQ(file["channels"][0]["clippedSamples"].get<std::uint64_t>(), sum);
    EXPECT_EQ(file["channels"][1]["clippedSamples"].get<std::uint64_t>(), 0u);
    EXPECT_EQ(file["clippedSamples"].get<std::uint64_t>(), sum);
    EXPECT_GT(file["outputSamples"].get<std::uint64_t>(), sum);
}

// A start the recording's name gives in local time stays local: the channel file's name has
// no "Z", the report says startLocal, the SigMF description no core:datetime. --start-time with
// "Z" makes it UTC in all three.
TEST(ChannelsCli, WritesALocalStartAsLocalAndTakesTheStartTimeGiven) {
    const auto frames = static_cast<std::size_t>(0.3 * kRateHz);
    std::vector<double> iq(2 * frames);
    std::mt19937 random(5);
    std::normal_distribution<double> gauss(0.0, 0.01);
    for (double& value : iq) {
        value = gauss(random);
    }
    TempDir dir;
    const std::string input = dir.file("SDRconnect_IQ_20250520_113333_99900000HZ.wav");
    writeFile(input, wavOf(iq));
    struct Case {
        const char* options;
        const char* nameTime;
        const char* key;
        const char* start;
        bool hasDatetime;
    };
    const Case cases[] = {
        {"", "_20250520T113333.0_", "startLocal", "2025-05-20T11:33:33.000", false},
        {" --start-time 2025-05-20T09:33:33.5Z", "_20250520T093333.5Z_", "startUtc",
         "2025-05-20T09:33:33.500Z", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        const std::string out = dir.file(c.hasDatetime ? "utc" : "local");
        std::filesystem::create_directory(out);
        const CliResult result =
            runCli(quoted(input) + " --channel 99.95M:am:10k -q -O " + quoted(out) + " --report " +
                       quoted(out + "/report.json") + " --annotate " +
                       quoted(out + "/notes.sigmf-meta") + c.options,
                   dir);
        ASSERT_EQ(result.status, 0) << result.err;
        const auto report = nlohmann::json::parse(readFile(out + "/report.json"));
        ASSERT_EQ(report["transmissions"].size(), 1u);
        const auto& heard = report["transmissions"][0];
        EXPECT_NE(heard["file"].get<std::string>().find(c.nameTime), std::string::npos)
            << heard["file"];
        EXPECT_EQ(heard.value(c.key, ""), c.start) << heard.dump();
        EXPECT_FALSE(heard.contains(c.hasDatetime ? "startLocal" : "startUtc"));
        const auto notes = nlohmann::json::parse(readFile(out + "/notes.sigmf-meta"));
        EXPECT_EQ(notes["captures"][0].contains("core:datetime"), c.hasDatetime);
        ASSERT_EQ(notes["annotations"].size(), 1u);
        expectSigmfRules(notes);
    }
}

// The SigMF description of a WAV opens with it: --annotate without a value writes
// <stem>.sigmf-meta into -O, naming the recording as its dataset, the samples' type as stored,
// a 1.x version and the bytes before the samples (here a header with a LIST chunk ahead of
// "data"), so a SigMF reader finds the first frame where the WAV reader does.
TEST(ChannelsCli, DescribesAWavAsADatasetThatOpensWithIt) {
    const auto frames = static_cast<std::size_t>(0.2 * kRateHz);
    std::vector<std::int16_t> values(2 * frames);
    std::mt19937 random(9);
    std::uniform_int_distribution<int> noise(-300, 300);
    for (auto& value : values) {
        value = static_cast<std::int16_t>(noise(random));
    }
    using namespace test_support;
    const std::vector<std::uint8_t> list = {'I', 'N', 'F', 'O', 'I', 'C', 'M', 'T',
                                            3,   0,   0,   0,   'a', 'b', 0,   0};
    const auto wav =
        buildRiff({chunk("fmt ", fmtBody(1, 2, static_cast<std::uint32_t>(kRateHz), 16)),
                   chunk("LIST", list), chunk("data", bytesOf(values))});
    TempDir dir;
    const std::string input = dir.file("rec.wav");
    writeFile(input, wav);
    const std::string out = dir.file("out");
    std::filesystem::create_directory(out);
    const CliResult result =
        runCli(quoted(input) + " --channel +20k:am:10k --annotate -q -O " + quoted(out), dir);
    ASSERT_EQ(result.status, 0) << result.err;
    const auto meta = nlohmann::json::parse(readFile(out + "/rec.sigmf-meta"));
    expectSigmfRules(meta);
    const auto& global = meta["global"];
    EXPECT_EQ(global["core:dataset"], "rec.wav");
    EXPECT_EQ(global["core:datatype"], "ci16_le");
    EXPECT_EQ(global["core:version"].get<std::string>().substr(0, 2), "1.");
    ASSERT_EQ(meta["captures"].size(), 1u);
    const auto headerBytes = meta["captures"][0]["core:header_bytes"].get<std::size_t>();
    ASSERT_LT(headerBytes + 4, wav.size());
    std::int16_t first[2];
    std::memcpy(first, wav.data() + headerBytes, sizeof first);
    EXPECT_EQ(first[0], values[0]);
    EXPECT_EQ(first[1], values[1]);
    EXPECT_EQ(wav.size() - headerBytes, values.size() * 2);
}

// What a person reads: a frequency below 1 MHz in kHz (77.5 kHz, not 0.0775 MHz) in the name
// and the report, and the summary's counts with their German singular and plural.
TEST(ChannelsCli, NamesLowFrequenciesInKilohertzAndCountsInGerman) {
    const auto frames = static_cast<std::size_t>(0.2 * kRateHz);
    std::vector<double> iq(2 * frames);
    std::mt19937 random(17);
    std::normal_distribution<double> gauss(0.0, 0.01);
    for (double& value : iq) {
        value = gauss(random);
    }
    TempDir dir;
    const std::string input = dir.file("lf.wav");
    writeFile(input, wavOf(iq));
    struct Case {
        const char* channels;
        const char* summary;
    };
    const Case cases[] = {
        {" --channel 77.5k:am:5k", "Fertig, 1 Kanal, 1 Aufnahme, 1 Datei\n"},
        {" --channel 77.5k:am:5k --channel 150k:am:5k",
         "Fertig, 2 Kanäle, 2 Aufnahmen, 2 Dateien\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channels);
        const std::string out = dir.file(std::to_string(std::string(c.channels).size()));
        std::filesystem::create_directory(out);
        const CliResult result = runCli(quoted(input) + " --centre 100k" + c.channels + " -O " +
                                            quoted(out) + " --report " + quoted(out + "/r.json"),
                                        dir);
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_NE(result.out.find(c.summary), std::string::npos) << result.out;
        const auto report = nlohmann::json::parse(readFile(out + "/r.json"));
        const auto& first = report["transmissions"][0];
        EXPECT_EQ(first["frequency"], "77.500 kHz");
        EXPECT_NE(first["file"].get<std::string>().find("_77.500kHz_AM.wav"), std::string::npos)
            << first["file"];
    }
}

// Eight AM channels 25 kHz apart, a burst of a carrier on each at 10 dB SNR in the channel,
// and a ninth channel of noise alone.
struct BurstPlan {
    double startSeconds;
    double lengthSeconds;
};

TEST(ChannelsCli, FindsEveryBurstOnEightChannelsAndCutsItIntoItsOwnFile) {
    const double seconds = 9.0;
    const auto frames = static_cast<std::size_t>(seconds * kRateHz);
    std::vector<double> iq(2 * frames);
    std::mt19937 random(2024);
    const double noisePower = 1e-3; // over the whole 240 kHz
    std::normal_distribution<double> gauss(0.0, std::sqrt(noisePower / 2));
    for (double& value : iq) {
        value = gauss(random);
    }
    const double bandwidthHz = 10e3;
    // 10 dB above the noise in the channel's bandwidth.
    const double amplitude = std::sqrt(10.0 * noisePower * bandwidthHz / kRateHz);
    std::vector<BurstPlan> bursts;
    std::string arguments;
    for (int k = 0; k < 8; ++k) {
        const double offset = -100e3 + 25e3 * k;
        const BurstPlan burst{0.8 + 0.61 * k, 0.4 + 0.37 * k};
        bursts.push_back(burst);
        std::vector<double> tone = silentIq(frames);
        addAm(tone, kRateHz, offset, amplitude, 0.5, 800.0);
        const auto first = static_cast<std::size_t>(burst.startSeconds * kRateHz);
        const auto last =
            static_cast<std::size_t>((burst.startSeconds + burst.lengthSeconds) * kRateHz);
        for (std::size_t n = first; n < last && n < frames; ++n) {
            iq[2 * n] += tone[2 * n];
            iq[2 * n + 1] += tone[2 * n + 1];
        }
        arguments += " --channel " + quoted((offset >= 0 ? "+" : "") +
                                            std::to_string(static_cast<int>(offset)) + ":am");
    }
    arguments += " --channel +100k:am=Rauschen";
    TempDir dir;
    const std::string input = dir.file("rec.wav");
    writeFile(input, wavOf(iq));
    const CliResult result =
        runCli(quoted(input) + arguments + " --bandwidth 10k --squelch auto --split --report " +
                   quoted(dir.file("report.json")) + " --annotate " +
                   quoted(dir.file("heard.sigmf-meta")) + " -O " + quoted(dir.file("")),
               dir);
    ASSERT_EQ(result.status, 0) << result.err;
    const auto report = nlohmann::json::parse(readFile(dir.file("report.json")));
    const auto& heard = report["transmissions"];
    ASSERT_EQ(heard.size(), bursts.size()) << report.dump(1);
    const double hangSeconds = 0.5, preRollSeconds = 0.2;
    for (const auto& transmission : heard) {
        const int channel = transmission["channel"].get<int>();
        ASSERT_GE(channel, 1);
        ASSERT_LE(channel, 8);
        const BurstPlan& burst = bursts[static_cast<std::size_t>(channel - 1)];
        SCOPED_TRACE(channel);
        const double start = transmission["startSeconds"].get<double>();
        const double end = start + transmission["durationSeconds"].get<double>();
        EXPECT_NEAR(start, burst.startSeconds, 0.020);
        EXPECT_NEAR(end, burst.startSeconds + burst.lengthSeconds, 0.020);
        EXPECT_NEAR(transmission["snrDb"].get<double>(), 10.0, 2.0);
        // Its file: pre-roll, the burst, the hang; read by libsndfile.
        const std::string file = transmission["file"].get<std::string>();
        SF_INFO info{};
        SNDFILE* sound = sf_open(file.c_str(), SFM_READ, &info);
        ASSERT_NE(sound, nullptr) << file;
        EXPECT_EQ(info.channels, 1);
        EXPECT_EQ(info.samplerate, 48000);
        EXPECT_NEAR(static_cast<double>(info.frames) / 48000.0,
                    preRollSeconds + burst.lengthSeconds + hangSeconds, 0.04);
        const char* title = sf_get_string(sound, SF_STR_TITLE);
        ASSERT_NE(title, nullptr);
        EXPECT_NE(std::string(title).find("kHz AM"), std::string::npos);
        // Its comment gives the SNR the report gives, with a decimal comma as its other numbers.
        const char* comment = sf_get_string(sound, SF_STR_COMMENT);
        ASSERT_NE(comment, nullptr);
        std::string said = comment;
        const std::string numbers =
            said.substr(0, said.find("rec.wav")) + said.substr(said.find("rec.wav") + 7);
        EXPECT_EQ(numbers.find('.'), std::string::npos) << said;
        const std::size_t at = said.find("SNR ");
        ASSERT_NE(at, std::string::npos) << said;
        std::replace(said.begin(), said.end(), ',', '.');
        EXPECT_NEAR(std::stod(said.substr(at + 4)), transmission["snrDb"].get<double>(), 0.051)
            << said;
        sf_close(sound);
        // SoX reads it without complaint too.
        EXPECT_EQ(
            std::system(
                ("soxi " + quoted(file) + " >/dev/null 2>" + quoted(dir.file("soxi.txt"))).c_str()),
            0);
        EXPECT_TRUE(readFile(dir.file("soxi.txt")).empty());
    }
    // Nothing heard on the noise channel; no file left half-written.
    EXPECT_TRUE(wavsIn(dir, "+100.000kHz").empty());
    EXPECT_EQ(wavsIn(dir).size(), bursts.size());
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        EXPECT_FALSE(entry.path().string().ends_with(".partial.wav")) << entry.path();
    }
    const auto meta = nlohmann::json::parse(readFile(dir.file("heard.sigmf-meta")));
    ASSERT_EQ(meta["annotations"].size(), bursts.size());
    EXPECT_EQ(meta["global"]["core:sample_rate"].get<double>(), kRateHz);
    const auto& first = meta["annotations"][0];
    EXPECT_NEAR(first["core:sample_start"].get<double>() / kRateHz, bursts[0].startSeconds, 0.02);
    EXPECT_NEAR(first["core:freq_upper_edge"].get<double>() -
                    first["core:freq_lower_edge"].get<double>(),
                bandwidthHz, 1.0);
}

// A SigMF recording with its start time: the file is named and stamped with the UTC time of
// its first sample, the annotations go to a copy of the recording's own description (which
// stays as it was), and the activity map outlines the transmission.
TEST(ChannelsCli, NamesByUtcAndAnnotatesACopyOfTheSigmfDescription) {
    const double rateHz = 48000.0;
    const auto frames = static_cast<std::size_t>(4 * rateHz);
    std::vector<double> iq(2 * frames);
    std::mt19937 random(11);
    std::normal_distribution<double> gauss(0.0, 0.003);
    for (double& value : iq) {
        value = gauss(random);
    }
    std::vector<double> burst = silentIq(frames);
    addAm(burst, rateHz, 5000.0, 0.2, 0.5, 700.0);
    for (std::size_t n = 48000; n < 120000; ++n) {
        iq[2 * n] += burst[2 * n];
        iq[2 * n + 1] += burst[2 * n + 1];
    }
    std::vector<std::int16_t> values(iq.size());
    for (std::size_t k = 0; k < iq.size(); ++k) {
        values[k] = static_cast<std::int16_t>(std::lround(iq[k] * 32000));
    }
    TempDir dir;
    const std::string meta =
        R"({"global":{"core:datatype":"ci16_le","core:sample_rate":48000,"core:version":"1.0.0"},)"
        R"("captures":[{"core:sample_start":0,"core:frequency":145800000,)"
        R"("core:datetime":"2025-05-20T11:33:40.200Z"}]})";
    writeFile(dir.file("pass.sigmf-meta"), std::vector<std::uint8_t>(meta.begin(), meta.end()));
    writeFile(dir.file("pass.sigmf-data"), bytesOf(values));
    const std::string common = quoted(dir.file("pass.sigmf-meta")) +
                               " --channel 145.805M:am:5k=Relais --split -O " +
                               quoted(dir.file(""));
    ASSERT_EQ(
        runCli(common + " --squelch 0 --waterfall " + quoted(dir.file("quiet.png")), dir).status,
        0);
    const CliResult result =
        runCli(common + " --squelch auto --waterfall " + quoted(dir.file("map.png")) +
                   " --annotate " + quoted(dir.file("heard.sigmf-meta")),
               dir);
    ASSERT_EQ(result.status, 0) << result.err;
    // 11:33:40.2 + 1 s to the burst - 0.2 s of pre-roll.
    const std::string name = dir.file("pass_20250520T113341.0Z_145.805MHz_AM.wav");
    ASSERT_TRUE(std::filesystem::exists(name)) << result.out;
    SF_INFO info{};
    SNDFILE* sound = sf_open(name.c_str(), SFM_READ, &info);
    ASSERT_NE(sound, nullptr);
    const char* date = sf_get_string(sound, SF_STR_DATE);
    ASSERT_NE(date, nullptr);
    EXPECT_EQ(std::string(date), "2025-05-20 11:33:41");
    sf_close(sound);

    const auto written = readFile(dir.file("pass.sigmf-meta"));
    EXPECT_EQ(std::string(written.begin(), written.end()), meta);
    const auto heard = nlohmann::json::parse(readFile(dir.file("heard.sigmf-meta")));
    EXPECT_EQ(heard["global"]["core:datatype"], "ci16_le");
    EXPECT_EQ(heard["captures"][0]["core:frequency"].get<double>(), 145800000.0);
    ASSERT_EQ(heard["annotations"].size(), 1u);
    const auto& annotation = heard["annotations"][0];
    EXPECT_EQ(annotation["core:label"], "Relais");
    EXPECT_NEAR(annotation["core:sample_start"].get<double>(), 48000.0, 0.02 * rateHz);
    EXPECT_NEAR(annotation["core:sample_count"].get<double>(), 72000.0, 0.04 * rateHz);
    EXPECT_NEAR(annotation["core:freq_lower_edge"].get<double>(), 145802500.0, 1.0);
    EXPECT_NEAR(annotation["core:freq_upper_edge"].get<double>(), 145807500.0, 1.0);

    // The map differs from the one without a transmission by the white outline.
    const Png quiet = readPng(dir.file("quiet.png"));
    const Png map = readPng(dir.file("map.png"));
    ASSERT_EQ(quiet.pixels.size(), map.pixels.size());
    int outlined = 0;
    for (int y = 0; y < map.height; ++y) {
        for (int x = 0; x < map.width; ++x) {
            outlined += map.at(x, y) != quiet.at(x, y) && map.at(x, y) == 0xFFFFFF;
        }
    }
    EXPECT_GT(outlined, 200);
}

// A channel that heard nothing is still drawn on the activity map: dashed over the whole time
// (white where the plain waterfall is not, with gaps where the solid outline of a channel
// recorded without a squelch is white), so it is told from a channel placed where nothing is.
TEST(ChannelsCli, DrawsAQuietChannelDashedOnTheActivityMap) {
    const auto frames = static_cast<std::size_t>(1.0 * kRateHz);
    std::vector<double> iq(2 * frames);
    std::mt19937 random(23);
    std::normal_distribution<double> gauss(0.0, 0.003);
    for (double& value : iq) {
        value = gauss(random);
    }
    TempDir dir;
    const std::string input = dir.file("band.wav");
    writeFile(input, wavOf(iq));
    ASSERT_EQ(
        runCli(quoted(input) + " -q --waterfall " + quoted(dir.file("plain.png")), dir).status, 0);
    const std::string channel =
        quoted(input) + " -q --channel +40k:am:20k -O " + quoted(dir.file(""));
    ASSERT_EQ(
        runCli(channel + " --squelch 0 --waterfall " + quoted(dir.file("quiet.png")), dir).status,
        0);
    ASSERT_EQ(runCli(channel + " --waterfall " + quoted(dir.file("solid.png")), dir).status, 0);
    const Png plain = readPng(dir.file("plain.png"));
    const Png quiet = readPng(dir.file("quiet.png"));
    const Png solid = readPng(dir.file("solid.png"));
    ASSERT_EQ(plain.pixels.size(), quiet.pixels.size());
    ASSERT_EQ(solid.pixels.size(), quiet.pixels.size());
    int dashed = 0, gaps = 0;
    for (int y = 0; y < quiet.height; ++y) {
        for (int x = 0; x < quiet.width; ++x) {
            dashed += quiet.at(x, y) == 0xFFFFFF && plain.at(x, y) != 0xFFFFFF;
            gaps += solid.at(x, y) == 0xFFFFFF && quiet.at(x, y) != 0xFFFFFF &&
                    plain.at(x, y) != 0xFFFFFF;
        }
    }
    EXPECT_GT(dashed, 300);
    EXPECT_GT(gaps, 300);
}

// A refused input's record in the report carries the reason the terminal gave.
TEST(ChannelsCli, TheReportOfARefusedInputSaysWhy) {
    TempDir dir;
    const std::string input = dir.file("broken.wav");
    // A RIFF header that ends before its "fmt " chunk.
    writeFile(input, std::vector<std::uint8_t>{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'});
    const CliResult result = runCli(
        quoted(input) + " --channel +10k:am -q --report " + quoted(dir.file("report.json")), dir);
    ASSERT_EQ(result.status, 1) << result.err;
    const auto report = nlohmann::json::parse(readFile(dir.file("report.json")));
    const auto& record = report["files"][0];
    EXPECT_EQ(record["result"], "refused");
    ASSERT_TRUE(record["message"].is_string()) << record.dump();
    EXPECT_FALSE(record["message"].get<std::string>().empty());
    EXPECT_NE(result.err.find(record["message"].get<std::string>()), std::string::npos)
        << result.err;
}

// A run stopped by SIGINT finishes every file it began under its partial name (each header
// describing its samples, no final name that a later run would take for done) and its report
// lists exactly the files there are.
TEST(ChannelsCli, AStoppedRunLeavesEveryFileUnderItsPartialNameAndReportsThem) {
    TempDir dir;
    const std::string input = dir.file("rec.wav");
    const auto frames = static_cast<std::size_t>(60 * kRateHz);
    std::vector<double> iq(2 * frames);
    std::mt19937 random(5);
    std::normal_distribution<double> gauss(0.0, 0.02);
    for (double& value : iq) {
        value = gauss(random);
    }
    writeFile(input, wavOf(iq));
    iq.clear();
    const std::string command =
        quoted(QUARNEL_CLI_PATH) + " " + quoted(input) +
        " --channel-grid -100k:20k:10:am:10k --exact --squelch-mode mute --squelch -200 -q -O " +
        quoted(dir.file("")) + " --report " + quoted(dir.file("report.json"));
    const std::string script = "( " + command + " & pid=$!; sleep 1; kill -INT $pid; wait $pid; " +
                               "echo $? > " + quoted(dir.file("status.txt")) + " )";
    ASSERT_EQ(std::system(("bash -c " + quoted(script)).c_str()), 0);
    const auto statusText = readFile(dir.file("status.txt"));
    const int status = std::stoi(std::string(statusText.begin(), statusText.end()));
    EXPECT_TRUE(status == 130 || status == 0) << status;
    const auto report = nlohmann::json::parse(readFile(dir.file("report.json")));
    std::vector<std::string> listed = report["files"][0]["outputs"].get<std::vector<std::string>>();
    for (std::string& path : listed) {
        path = std::filesystem::path(path).lexically_normal().string();
    }
    std::sort(listed.begin(), listed.end());
    std::vector<std::string> present = wavsIn(dir);
    for (std::string& path : present) {
        path = std::filesystem::path(path).lexically_normal().string();
    }
    EXPECT_EQ(listed, present);
    EXPECT_EQ(present.size(), 10u);
    // (--exact keeps the run long enough to be stopped: 60 s of ten channels from the full rate;
    // a machine that still finishes first writes final names.)
    for (const std::string& path : present) {
        EXPECT_EQ(path.ends_with(".partial.wav"), status == 130) << path;
    }
    for (const std::string& path : present) {
        SF_INFO info{};
        SNDFILE* sound = sf_open(path.c_str(), SFM_READ, &info);
        ASSERT_NE(sound, nullptr) << path;
        sf_close(sound);
        EXPECT_EQ(static_cast<std::size_t>(info.frames) * 2, dataOf(path).size());
        EXPECT_EQ(dataOf(path).size() % 2, 0u);
        EXPECT_GT(info.frames, 0);
    }
}

// --squelch-mode mute on a channel that is quiet when the recording begins: its one file starts
// with the recording, silent until the burst, as long as the whole channel's audio; drop leaves
// the burst alone.
TEST(ChannelsCli, MuteKeepsTheQuietStartOfTheRecordingAsSilence) {
    const auto frames = static_cast<std::size_t>(2.0 * kRateHz);
    std::vector<double> iq = silentIq(frames);
    std::vector<double> tone = silentIq(frames);
    addTone(tone, kRateHz, 20e3, 0.3);
    for (std::size_t n = frames / 2; n < frames * 3 / 4; ++n) {
        iq[2 * n] = tone[2 * n];
        iq[2 * n + 1] = tone[2 * n + 1];
    }
    TempDir dir;
    const std::string input = dir.file("rec.wav");
    writeFile(input, wavOf(iq));
    std::vector<std::size_t> samples;
    for (const std::string mode : {"mute", "drop"}) {
        SCOPED_TRACE(mode);
        const TempDir out;
        const CliResult result =
            runCli(quoted(input) + " --channel +20k:am:10k --squelch -30 " + "--squelch-mode " +
                       mode + " -q -O " + quoted(out.file("")),
                   dir);
        ASSERT_EQ(result.status, 0) << result.err;
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(out.path())) {
            names.push_back(entry.path().filename().string());
        }
        ASSERT_EQ(names.size(), 1u);
        const auto data = dataOf(out.file(names.front()));
        samples.push_back(data.size() / 2);
        if (mode == "mute") {
            EXPECT_EQ(names.front(), "rec_+0.000s_+20.000kHz_AM.wav");
            // The first half second is silence: the squelch was closed.
            EXPECT_TRUE(
                std::all_of(data.begin(), data.begin() + 48000, [](auto b) { return b == 0; }));
        }
    }
    // 48 kHz audio: the whole 2 s muted; dropped, the burst's 0.5 s and the 0.5 s hang.
    EXPECT_NEAR(static_cast<double>(samples[0]), 2.0 * 48000, 0.05 * 48000);
    EXPECT_NEAR(static_cast<double>(samples[1]), 1.0 * 48000, 0.05 * 48000);
}

TEST(ChannelsCli, RefusesBadChannelsWithExitTwoBeforeAnyOutput) {
    TempDir dir;
    const std::string input = dir.file("rec.wav");
    std::vector<double> iq = silentIq(24000);
    addTone(iq, kRateHz, 1000.0, 0.1);
    writeFile(input, wavOf(iq));
    writeFile(dir.file("empty.txt"), {'#', '\n'});
    writeFile(dir.file("bad.txt"), {'1', '1', '8', 'M', '\n', 'x', 'y', '\n'});
    struct Case {
        std::string arguments;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"--channel +150k:am", "Kanal +150k:am: Der Kanal liegt nicht (ganz) in der Aufnahme."},
        {"--channel +10k:am --channel +10k:am", "Kanal +10k:am ist doppelt"},
        {"--channel +10k:am:10k --channel +15k:am:10k", "überschneiden sich"},
        {"--channel +0:fm:300k",
         "Kanal +0:fm:300k: Die Bandbreite 300000 Hz ist größer als die Abtastrate"},
        {"--channel 118.1M:am", "Für die Frequenz fehlt die Mittenfrequenz"},
        {"--channel-grid -100k:10k:300:am", "höchstens 256 Kanäle"},
        {"--channel-grid -100k:10k:30:am", "Der Kanal liegt nicht"},
        {"--channels " + quoted(dir.file("empty.txt")), "enthält keinen Kanal"},
        {"--channels " + quoted(dir.file("missing.txt")), "kann nicht gelesen werden"},
        {"--channels " + quoted(dir.file("bad.txt")), "Zeile 2: 'xy' ist kein Kanal"},
        {"--channel 118.1:xm", "'xm' ist kein Modus"},
        {"--channel +0:am --annotate " + quoted(input), "Sie wäre eine Eingabe dieses Aufrufs."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const CliResult result =
            runCli(quoted(input) + " " + c.arguments + " -O " + quoted(dir.file("")), dir);
        EXPECT_EQ(result.status, 2);
        EXPECT_NE(result.err.find(c.expected), std::string::npos) << result.err;
        EXPECT_TRUE(wavsIn(dir).empty());
    }
}

// Several inputs with a channel list: each input's many-channel run, two at a time, its files
// named after it, its record and transmissions in the report; a recording the channels do not
// fit is refused alone while the other converts.
TEST(ChannelsCli, ABatchRunsTheChannelsOfEachInputAndRefusesOnlyTheOneTheyDoNotFit) {
    TempDir dir;
    std::vector<double> wide = silentIq(48000);
    addTone(wide, kRateHz, 50000.0, 0.1);
    writeFile(dir.file("rec_wide.wav"), wavOf(wide));
    std::vector<double> narrow = silentIq(9600);
    addTone(narrow, 48000.0, 1000.0, 0.1);
    writeFile(dir.file("rec_narrow.wav"), wavOf(narrow, 48000.0));
    const std::string out = dir.file("out");
    const std::string arguments = quoted(dir.file("rec_wide.wav")) + " " +
                                  quoted(dir.file("rec_narrow.wav")) +
                                  " -j 2 --channel +50k:am --channel +60k:am=Zwei -O " +
                                  quoted(out) + " --report " + quoted(dir.file("report.json"));
    const CliResult result = runCli(arguments, dir);
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_NE(result.err.find("rec_narrow.wav: Kanal +50k:am: Der Kanal liegt nicht"),
              std::string::npos)
        << result.err;
    std::vector<std::string> written;
    for (const auto& entry : std::filesystem::directory_iterator(out)) {
        written.push_back(entry.path().lexically_normal().string());
    }
    std::sort(written.begin(), written.end());
    ASSERT_EQ(written.size(), 2u);
    for (const std::string& path : written) {
        EXPECT_TRUE(std::filesystem::path(path).filename().string().starts_with("rec_wide_"))
            << path;
        EXPECT_GT(dataOf(path).size(), 0u) << path;
    }
    const auto report = nlohmann::json::parse(readFile(dir.file("report.json")));
    EXPECT_EQ(report["exitStatus"], 1);
    ASSERT_EQ(report["files"].size(), 2u);
    for (const auto& record : report["files"]) {
        const bool isWide = record["input"].get<std::string>().ends_with("rec_wide.wav");
        SCOPED_TRACE(record.dump(1));
        EXPECT_EQ(record["result"], isWide ? "completed" : "refused");
        EXPECT_EQ(record["channels"].size(), isWide ? 2u : 0u);
        std::vector<std::string> outputs;
        for (const auto& transmission : record["transmissions"]) {
            outputs.push_back(std::filesystem::path(transmission["file"].get<std::string>())
                                  .lexically_normal()
                                  .string());
        }
        std::sort(outputs.begin(), outputs.end());
        EXPECT_EQ(outputs, isWide ? written : std::vector<std::string>{});
        EXPECT_EQ(record["outputs"].size(), outputs.size());
        if (!isWide) {
            EXPECT_NE(record["message"].get<std::string>().find("liegt nicht"), std::string::npos);
        }
    }
    // Called again, the input done before is skipped; with -y its files are replaced under
    // the same names, not written beside them.
    for (const bool overwrite : {false, true}) {
        SCOPED_TRACE(overwrite);
        const auto before = std::filesystem::last_write_time(written.front());
        EXPECT_EQ(runCli(arguments + (overwrite ? " -y" : ""), dir).status, 1);
        const auto again = nlohmann::json::parse(readFile(dir.file("report.json")));
        for (const auto& record : again["files"]) {
            if (record["input"].get<std::string>().ends_with("rec_wide.wav")) {
                EXPECT_EQ(record["result"], overwrite ? "completed" : "skipped");
            }
        }
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out),
                                std::filesystem::directory_iterator{}),
                  2);
        EXPECT_EQ(std::filesystem::last_write_time(written.front()) != before, overwrite);
    }
}

// --waterfall and --annotate in a channel batch: each input's activity map and SigMF description
// are named after it (two inputs of one stem keep both, "_2" for the second), listed in its
// record, never an input (a SigMF input's own description is passed over), found again by the
// next call (skipped; with -y replaced under the same names); a value with a / is refused.
TEST(ChannelsCli, ABatchDrawsAndDescribesEachInputUnderItsOwnName) {
    TempDir dir;
    std::vector<double> iq = silentIq(static_cast<std::size_t>(kRateHz));
    addTone(iq, kRateHz, 50000.0, 0.1);
    std::filesystem::create_directories(dir.file("a"));
    std::filesystem::create_directories(dir.file("b"));
    writeFile(dir.file("a/rec.wav"), wavOf(iq));
    writeFile(dir.file("b/rec.wav"), wavOf(iq));
    const std::string out = dir.file("out");
    const std::string arguments =
        quoted(dir.file("a/rec.wav")) + " " + quoted(dir.file("b/rec.wav")) +
        " -j 1 --channel +50k:am --squelch -40 --waterfall _karte.png " +
        "--annotate .sigmf-meta -O " + quoted(out) + " --report " + quoted(dir.file("report.json"));
    const CliResult result = runCli(arguments, dir);
    ASSERT_EQ(result.status, 0) << result.err;
    struct Named {
        std::string input;
        std::string map;
        std::string annotations;
    };
    const std::vector<Named> named = {
        {"a/rec.wav", out + "/rec_karte.png", out + "/rec.sigmf-meta"},
        {"b/rec.wav", out + "/rec_karte_2.png", out + "/rec_2.sigmf-meta"}};
    auto recordOf = [&](const nlohmann::json& report, const std::string& input) {
        for (const auto& record : report["files"]) {
            if (record["input"].get<std::string>().ends_with(input)) {
                return record;
            }
        }
        return nlohmann::json();
    };
    const auto report = nlohmann::json::parse(readFile(dir.file("report.json")));
    for (const Named& n : named) {
        SCOPED_TRACE(n.input);
        const auto record = recordOf(report, n.input);
        EXPECT_EQ(record["result"], "completed");
        EXPECT_EQ(record["waterfall"], n.map);
        EXPECT_EQ(record["annotations"], n.annotations);
        const Png map = readPng(n.map);
        EXPECT_EQ(map.width, 1200);
        const auto meta = nlohmann::json::parse(readFile(n.annotations));
        ASSERT_EQ(meta["annotations"].size(), 1u);
        EXPECT_EQ(meta["annotations"][0]["core:sample_start"], 0);
    }
    const CliResult slash =
        runCli(quoted(dir.file("a/rec.wav")) + " " + quoted(dir.file("b/rec.wav")) +
                   " --channel +50k:am --annotate x/.sigmf-meta -O " + quoted(out),
               dir);
    EXPECT_EQ(slash.status, 2);
    EXPECT_NE(slash.err.find("--annotate: mehrere Eingaben"), std::string::npos) << slash.err;

    // Called again, each input finds its own files: skipped, or replaced under the same names.
    for (const bool overwrite : {false, true}) {
        SCOPED_TRACE(overwrite);
        std::filesystem::remove(named[0].annotations); // a missing one alone does not start it
        const CliResult again = runCli(arguments + (overwrite ? " -y" : ""), dir);
        EXPECT_EQ(again.status, 0) << again.err;
        const auto second = nlohmann::json::parse(readFile(dir.file("report.json")));
        for (const Named& n : named) {
            const auto record = recordOf(second, n.input);
            EXPECT_EQ(record["result"], overwrite ? "completed" : "skipped") << n.input;
            if (overwrite) {
                EXPECT_EQ(record["waterfall"], n.map);
                EXPECT_EQ(record["annotations"], n.annotations);
            }
        }
    }
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(out)) {
        ++files;
    }
    EXPECT_EQ(files, 6u); // two channel files, two maps, two descriptions

    // A map name that something Quarnel did not write holds refuses its input before anything
    // is read, even with -y: nothing of it is written.
    std::filesystem::create_directories(dir.file("blocked/rec_karte.png"));
    const CliResult blocked =
        runCli(quoted(dir.file("a/rec.wav")) + " -y --channel +50k:am --waterfall _karte.png " +
                   "--annotate .sigmf-meta -O " + quoted(dir.file("blocked")) + " --report " +
                   quoted(dir.file("blocked.json")),
               dir);
    EXPECT_EQ(blocked.status, 1);
    EXPECT_NE(blocked.err.find("rec_karte.png"), std::string::npos) << blocked.err;
    const auto blockedRecord =
        nlohmann::json::parse(readFile(dir.file("blocked.json")))["files"][0];
    EXPECT_EQ(blockedRecord["result"], "refused");
    EXPECT_NE(blockedRecord["message"].get<std::string>().find(
                  "wurde nicht von Quarnel geschrieben; -y ersetzt sie nicht."),
              std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir.file("blocked/rec.sigmf-meta")));

    // A SigMF input's own description is an input of the call: its description is named past it.
    const std::vector<std::int16_t> values(2 * 48000, 0);
    const std::string meta =
        R"({"global":{"core:datatype":"ci16_le","core:sample_rate":48000,"core:version":"1.0.0"},)"
        R"("captures":[{"core:sample_start":0}]})";
    writeFile(dir.file("pass.sigmf-meta"), std::vector<std::uint8_t>(meta.begin(), meta.end()));
    writeFile(dir.file("pass.sigmf-data"), bytesOf(values));
    const CliResult sigmf = runCli(quoted(dir.file("pass.sigmf-meta")) +
                                       " -y --channel +5k:am:5k --annotate .sigmf-meta",
                                   dir);
    EXPECT_EQ(sigmf.status, 0) << sigmf.err;
    const auto own = readFile(dir.file("pass.sigmf-meta"));
    EXPECT_EQ(std::string(own.begin(), own.end()), meta);
    EXPECT_TRUE(std::filesystem::exists(dir.file("pass_2.sigmf-meta")));
}

} // namespace
} // namespace quarnel::test_support
