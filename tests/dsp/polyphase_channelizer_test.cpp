// The polyphase filter bank: a tone in bin k comes out of bin k only (the others at least the
// prototype's attenuation below), whether the decimation divides the bins or not and for bins
// below the centre; and every output is the shift-filter-decimate sum it stands for, computed
// directly in double, for input given in uneven pieces and an output that starts before the
// input (negative first frame), and shared out between threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

#include "dsp/channelizer_prototype.h"
#include "dsp/polyphase_channelizer.h"
#include "support/uneven_splitter.h"

namespace quarnel::dsp {
namespace {

constexpr double kRateHz = 160000.0;
constexpr std::size_t kBins = 16; // 10 kHz apart

ChannelizerDesign designOf(std::size_t factor, std::int64_t firstOutputFrame) {
    ChannelizerPrototypeDesign prototype;
    prototype.inputRateHz = kRateHz;
    prototype.passHz = 3000.0;
    prototype.stopHz = 5000.0;
    prototype.attenuationDb = 80.0;
    prototype.bins = kBins;
    prototype.minLength = factor;
    ChannelizerDesign design;
    design.bins = kBins;
    design.factor = factor;
    design.prototype = designChannelizerPrototype(prototype).taps;
    design.firstOutputFrame = firstOutputFrame;
    for (std::size_t k = 0; k < kBins; ++k) {
        design.wantedBins.push_back(k);
    }
    return design;
}

// Runs the input through in pieces of the given sizes (repeated); every wanted bin's outputs.
std::vector<std::vector<std::complex<double>>> run(const ChannelizerDesign& design,
                                                   const std::vector<double>& iq,
                                                   const std::vector<std::size_t>& pieces,
                                                   WorkSplitter* splitter = nullptr) {
    const std::size_t most = *std::max_element(pieces.begin(), pieces.end());
    PolyphaseChannelizer bank(design, most);
    bank.setWorkSplitter(splitter);
    std::vector<std::vector<std::complex<double>>> outputs(design.wantedBins.size());
    const std::size_t frames = iq.size() / 2;
    for (std::size_t done = 0, piece = 0; done < frames; ++piece) {
        const std::size_t count = std::min(pieces[piece % pieces.size()], frames - done);
        const std::span<float> area = bank.inputArea(count);
        for (std::size_t k = 0; k < 2 * count; ++k) {
            area[k] = static_cast<float>(iq[2 * done + k]);
        }
        const std::size_t made = bank.processInputArea(count);
        for (std::size_t w = 0; w < outputs.size(); ++w) {
            const std::span<const float> out = bank.output(w);
            EXPECT_EQ(out.size(), 2 * made);
            for (std::size_t m = 0; m < made; ++m) {
                outputs[w].emplace_back(out[2 * m], out[2 * m + 1]);
            }
        }
        done += count;
    }
    return outputs;
}

double meanPower(const std::vector<std::complex<double>>& values, std::size_t skip) {
    double sum = 0.0;
    for (std::size_t m = skip; m < values.size(); ++m) {
        sum += std::norm(values[m]);
    }
    return sum / static_cast<double>(values.size() - skip);
}

TEST(PolyphaseChannelizer, AToneInBinKComesOutOfBinKOnly) {
    struct Case {
        std::size_t bin;
        double withinHz; // from the bin's centre, inside the pass band
        std::size_t factor;
    };
    // Factor 8: twice the spacing, 16: the spacing; 12 does not divide the 16 bins.
    for (const Case c : {Case{0, 0.0, 8}, Case{3, 1500.0, 12}, Case{13, -2500.0, 8},
                         Case{3, 1500.0, 16}, Case{8, 2900.0, 8}}) {
        SCOPED_TRACE(testing::Message() << "bin " << c.bin << ", factor " << c.factor);
        const double above =
            static_cast<double>(c.bin) - (c.bin < kBins / 2 ? 0.0 : static_cast<double>(kBins));
        const double centre = above * kRateHz / static_cast<double>(kBins);
        std::vector<double> iq(2 * 48000);
        for (std::size_t n = 0; n < iq.size() / 2; ++n) {
            const double phase =
                2.0 * std::numbers::pi * (centre + c.withinHz) * static_cast<double>(n) / kRateHz;
            iq[2 * n] = 0.5 * std::cos(phase);
            iq[2 * n + 1] = 0.5 * std::sin(phase);
        }
        const auto outputs = run(designOf(c.factor, 0), iq, {4000});
        const std::size_t settle = 200; // past the prototype's length
        const double own = meanPower(outputs[c.bin], settle);
        EXPECT_NEAR(own, 0.25, 0.25 * 1e-3); // the pass band's ripple: 80 dB design
        // In its own bin at its own frequency: the output turns by withinHz.
        const std::complex<double> turn = outputs[c.bin][settle + 1] / outputs[c.bin][settle];
        const double outputRate = kRateHz / static_cast<double>(c.factor);
        EXPECT_NEAR(std::arg(turn), 2.0 * std::numbers::pi * c.withinHz / outputRate, 1e-3);
        for (std::size_t k = 0; k < kBins; ++k) {
            if (k != c.bin) {
                EXPECT_LT(10.0 * std::log10(meanPower(outputs[k], settle) / own + 1e-30), -80.0)
                    << "bin " << k;
            }
        }
    }
}

TEST(PolyphaseChannelizer, EachOutputIsTheShiftedFilteredSumItStandsFor) {
    std::mt19937 random(11);
    std::normal_distribution<double> gauss(0.0, 0.3);
    std::vector<double> iq(2 * 6000);
    for (double& v : iq) {
        v = static_cast<float>(gauss(random));
    }
    for (const std::int64_t first : {std::int64_t{-500}, std::int64_t{0}, std::int64_t{37}}) {
        SCOPED_TRACE(first);
        const ChannelizerDesign design = designOf(12, first);
        const auto outputs = run(design, iq, {1, 700, 13, 2048, 5});
        const auto frames = static_cast<std::int64_t>(iq.size() / 2);
        const std::size_t expectedCount = static_cast<std::size_t>((frames - 1 - first) / 12 + 1);
        const std::vector<double>& h = design.prototype;
        for (const std::size_t k : {std::size_t{0}, std::size_t{5}, std::size_t{15}}) {
            ASSERT_EQ(outputs[k].size(), expectedCount);
            double worst = 0.0;
            for (std::size_t m = 0; m < expectedCount; m += 7) {
                const std::int64_t t = first + static_cast<std::int64_t>(12 * m);
                std::complex<double> sum = 0.0;
                for (std::size_t n = 0; n < h.size(); ++n) {
                    const std::int64_t at = t - static_cast<std::int64_t>(n);
                    if (at < 0 || at >= frames) {
                        continue;
                    }
                    const auto a = static_cast<std::size_t>(at);
                    const double phase = -2.0 * std::numbers::pi * static_cast<double>(k) *
                                         static_cast<double>(at % 16) / 16.0;
                    sum += h[n] * std::complex<double>(iq[2 * a], iq[2 * a + 1]) *
                           std::polar(1.0, phase);
                }
                worst = std::max(worst, std::abs(outputs[k][m] - sum));
            }
            EXPECT_LT(worst, 1e-5) << "bin " << k; // float sums of values about 0.3
        }
        // The outputs shared out between threads (here: uneven pieces) are the same values.
        test_support::UnevenSplitter splitter;
        EXPECT_EQ(run(design, iq, {1, 700, 13, 2048, 5}, &splitter), outputs);
    }
}

} // namespace
} // namespace quarnel::dsp
