// The filter bank (and the shared first decimation) of a many-channel run against each channel
// tuned alone (--exact: each channel its single run's bytes): the same files, each as long as its
// single run and, from 10 ms on, within kBankBoundLsb 16-bit steps (RMS within kBankRmsBoundLsb),
// for channels on the bins, a raster that does not fit the rate (each channel between two bins,
// tuned the rest of the way by its own filter; USB, whose audio turns with the carrier's phase) and
// a raster offset from the recording's centre (the input turned ahead of the bank), and a list of
// channels far apart whose distances are all multiples of 25 kHz; and, off any raster, two pairs of
// channels far from the centre, each pair sharing a first decimation centred on it. A wrong delay
// (one input frame moves a 1 kHz tone by about 50 steps), frequency or phase breaks the bound. An
// FM channel holding only noise is the exception: its discriminator turns the two filters' slightly
// different noise into different clicks (hundreds to thousands of steps apart), so there only
// the level is held (the RMS within 5 % of the single run's).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "conversion/channel_plan.h"
#include "conversion/multi_channel_run.h"
#include "conversion/scripted_host.h"
#include "support/iq_signals.h"
#include "support/wav_builder.h"

namespace quarnel::conversion {
namespace {

using test_support::TempDir;

constexpr double kRateHz = 400000.0;
constexpr int kBankBoundLsb = 8;
constexpr double kBankRmsBoundLsb = 1.5;
constexpr std::size_t kStartSamples = 480; // 10 ms at 48 kHz

std::vector<std::int16_t> dataOf(const std::string& path) {
    const std::vector<std::uint8_t> bytes = test_support::readFile(path);
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::uint32_t size = test_support::getLe(bytes, at + 4, 4);
        if (std::string(bytes.begin() + at, bytes.begin() + at + 4) == "data") {
            std::vector<std::uint8_t> data(bytes.begin() + at + 8, bytes.begin() + at + 8 + size);
            return test_support::samplesOf(data, 0);
        }
        at += 8 + size + (size & 1);
    }
    return {};
}

MultiChannelResult runGrid(const std::string& input, const std::string& grid,
                           const std::string& folder, bool isShared) {
    std::filesystem::create_directory(folder);
    MultiChannelRequest request;
    request.input.inputPath = input;
    request.input.inputKind = InputKind::Auto;
    request.input.usesHelperThread = true;
    if (grid.find(',') == std::string::npos) {
        request.channels = std::get<std::vector<ChannelSpec>>(parseChannelGrid(grid));
    } else { // a list of channels, comma-separated
        for (std::size_t at = 0; at < grid.size();) {
            const std::size_t comma = std::min(grid.find(',', at), grid.size());
            request.channels.push_back(
                std::get<ChannelSpec>(parseChannelSpec(grid.substr(at, comma - at))));
            at = comma + 1;
        }
    }
    request.outputDirectory = folder;
    request.isShared = isShared;
    ScriptedHost host;
    Settings settings;
    bool stopRequested = false;
    return runChannels(request, settings, host, stopRequested);
}

TEST(ChannelBank, EachChannelAgreesWithItsSingleRunWithinTheBound) {
    struct Case {
        const char* what;
        std::string grid;
        std::size_t bins;
        void (*signals)(std::vector<double>&);
        std::vector<std::size_t> noiseOnlyFm; // channels held to their level only
        bool isShared = false; // by the shared first decimation (groups), not the bank
    };
    const std::vector<Case> cases = {
        {"AM on the bins",
         "-75k:25k:8:am:10k",
         16,
         [](std::vector<double>& iq) {
             test_support::addAm(iq, kRateHz, -50e3, 0.2, 0.8, 1000.0);
             test_support::addAm(iq, kRateHz, 100e3, 0.2, 0.5, 700.0);
         },
         {}},
        {"USB between the bins",
         "-84k:24k:8:usb:3k",
         17,
         [](std::vector<double>& iq) {
             test_support::addTone(iq, kRateHz, -36e3 + 1000.0, 0.2);
             test_support::addTone(iq, kRateHz, 84e3 + 700.0, 0.2);
         },
         {}},
        {"FM, the raster off the centre",
         "-80k:25k:8:fm:12.5k",
         16,
         [](std::vector<double>& iq) {
             test_support::addFm(iq, kRateHz, -30e3, 0.2, 2500.0, 700.0);
             test_support::addFm(iq, kRateHz, 95e3, 0.2, 2000.0, 1000.0);
         },
         {0, 1, 3, 4, 5, 6}},
        {"a list far apart on a 25 kHz raster",
         "-175k:am:8.33k,-100k:am:8.33k,+25k:am:8.33k,"
         "+50k:am:8.33k,+175k:am:8.33k",
         16,
         [](std::vector<double>& iq) {
             test_support::addAm(iq, kRateHz, -100e3, 0.2, 0.8, 1000.0);
             test_support::addAm(iq, kRateHz, 175e3, 0.2, 0.5, 700.0);
         },
         {}},
        {"two groups far from the centre, each its own shared stage",
         "-150k:am:10k,-130k:am:10k,+140k:am:8.33k,+165k:am:8.33k",
         0,
         [](std::vector<double>& iq) {
             test_support::addAm(iq, kRateHz, -150e3, 0.2, 0.8, 1000.0);
             test_support::addAm(iq, kRateHz, 165e3, 0.2, 0.5, 700.0);
         },
         {},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<double> iq = test_support::silentIq(static_cast<std::size_t>(kRateHz));
        c.signals(iq);
        std::mt19937 random(7);
        std::normal_distribution<double> gauss(0.0, 0.01);
        std::vector<std::int16_t> values(iq.size());
        for (std::size_t k = 0; k < iq.size(); ++k) {
            values[k] = static_cast<std::int16_t>(std::lround((iq[k] + gauss(random)) * 32000));
        }
        TempDir dir;
        const std::string input = dir.file("rec.wav");
        using namespace test_support;
        writeFile(input, buildRiff({chunk("fmt ", fmtBody(1, 2, 400000, 16)),
                                    chunk("data", bytesOf(values))}));
        const MultiChannelResult bank = runGrid(input, c.grid, dir.file("bank"), true);
        const MultiChannelResult alone = runGrid(input, c.grid, dir.file("alone"), false);
        ASSERT_EQ(bank.outcome, RunOutcome::Completed);
        ASSERT_EQ(alone.outcome, RunOutcome::Completed);
        EXPECT_EQ(bank.bankBins, c.bins);
        EXPECT_EQ(bank.sharedFactor > 1, c.isShared);
        EXPECT_EQ(alone.bankBins, 0u);
        ASSERT_EQ(bank.files.size(), bank.channels.size());
        ASSERT_EQ(alone.files.size(), bank.channels.size());
        double loudest = 0.0;
        for (std::size_t k = 0; k < bank.files.size(); ++k) {
            SCOPED_TRACE(alone.files[k]);
            ASSERT_EQ(std::filesystem::path(bank.files[k]).filename(),
                      std::filesystem::path(alone.files[k]).filename());
            const std::vector<std::int16_t> ours = dataOf(bank.files[k]);
            const std::vector<std::int16_t> single = dataOf(alone.files[k]);
            ASSERT_EQ(ours.size(), single.size());
            ASSERT_GT(ours.size(), 40000u);
            double peak = 0.0, sum = 0.0, power = 0.0, ourPower = 0.0;
            for (std::size_t n = kStartSamples; n < ours.size(); ++n) {
                const double d = static_cast<double>(ours[n]) - single[n];
                peak = std::max(peak, std::fabs(d));
                sum += d * d;
                power += static_cast<double>(single[n]) * single[n];
                ourPower += static_cast<double>(ours[n]) * ours[n];
            }
            const double count = static_cast<double>(ours.size() - kStartSamples);
            if (std::find(c.noiseOnlyFm.begin(), c.noiseOnlyFm.end(), k) != c.noiseOnlyFm.end()) {
                EXPECT_NEAR(std::sqrt(ourPower / power), 1.0, 0.05);
                continue;
            }
            EXPECT_LE(peak, kBankBoundLsb);
            EXPECT_LE(std::sqrt(sum / count), kBankRmsBoundLsb);
            loudest = std::max(loudest, std::sqrt(power / count));
        }
        EXPECT_GT(loudest, 1000.0); // the stations are heard, not only noise compared
    }
}

} // namespace
} // namespace quarnel::conversion
