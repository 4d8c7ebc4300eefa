#include "dsp/iq_to_real.h"

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "support/tone_measure.h"
#include "support/wav_builder.h"

namespace quarnel::dsp {
namespace {

std::vector<double> toFloat(const std::vector<std::int16_t>& iq) {
    std::vector<double> out(iq.size());
    for (std::size_t k = 0; k < iq.size(); ++k) {
        out[k] = iq[k] / 32767.0;
    }
    return out;
}

std::vector<std::int16_t> convertAll(IqToReal& stage, const std::vector<double>& iq,
                                     bool inverted, std::size_t blockFrames = 31700) {
    std::vector<std::int16_t> out(iq.size());
    std::size_t done = 0;
    while (done < iq.size()) {
        const std::size_t values = std::min(2 * blockFrames, iq.size() - done);
        stage.process(std::span(iq).subspan(done, values), std::span(out).subspan(done, values),
                      inverted, 1.0);
        done += values;
    }
    return out;
}

TEST(IqToRealCoefficients, FollowTheHannWindowedSincRule) {
    const long double F = 23.0L / 96.0L;
    long double evenSum = 0.0L;
    long double oddSum = 0.0L;
    for (int n = 0; n <= 64; ++n) {
        const int m = n - 32;
        const long double window = 0.5L - 0.5L * std::cos(2.0L * std::numbers::pi_v<long double> * n / 64.0L);
        const long double ideal =
            m == 0 ? 2.0L * F
                   : std::sin(2.0L * std::numbers::pi_v<long double> * F * m) /
                         (std::numbers::pi_v<long double> * m);
        EXPECT_NEAR(static_cast<double>(IQ2Rcoeff[n]), static_cast<double>(window * ideal), 4e-11)
            << "tap " << n;
        EXPECT_EQ(IQ2Rcoeff[n], IQ2Rcoeff[64 - n]);
        (n % 2 == 0 ? evenSum : oddSum) += IQ2Rcoeff[n];
    }
    EXPECT_NEAR(static_cast<double>(evenSum), 0.4999971, 1e-7);
    EXPECT_NEAR(static_cast<double>(oddSum), 0.4999877, 1e-7);
}

TEST(IqToReal, ConstantInputSettlesToTheQuarterRateTone) {
    struct Case {
        bool inverted;
        std::array<int, 4> steady;
    };
    for (const Case c : {Case{false, {0, 16383, 0, -16383}}, Case{true, {16383, 0, -16383, 0}}}) {
        SCOPED_TRACE(c.inverted ? "Real inv." : "Real");
        auto stage = std::make_unique<IqToReal>();
        std::vector<double> iq;
        for (int n = 0; n < 200; ++n) {
            iq.push_back(1.0); // I = 32767 / 32767
            iq.push_back(0.0);
        }
        const auto out = convertAll(*stage, iq, c.inverted);
        EXPECT_EQ(out[0], 0) << "the first output of a run is 0";
        // From the 33rd complex sample on the four-value pattern repeats.
        for (std::size_t m = 64; m < out.size(); ++m) {
            ASSERT_EQ(out[m], c.steady[m % 4]) << "output " << m;
        }
        // Before that the filter runs in: the odd phase has not reached its full sum yet.
        EXPECT_NE(out[1], 16383);
    }
}

TEST(IqToReal, AnySplitIntoBlocksGivesTheSameOutput) {
    const auto iq = toFloat(test_support::noise(5000));
    auto whole = std::make_unique<IqToReal>();
    const auto expected = convertAll(*whole, iq, false, 5000);
    for (std::size_t block : {1u, 2u, 7u, 33u, 1000u, 4999u}) {
        SCOPED_TRACE(block);
        auto split = std::make_unique<IqToReal>();
        EXPECT_EQ(convertAll(*split, iq, false, block), expected);
    }
    // reset() starts over from a zero history and the even sign phase.
    whole->reset();
    EXPECT_EQ(convertAll(*whole, iq, false, 5000), expected);
}

TEST(IqToReal, PlacesTheBandAroundAQuarterOfTheOutputRate) {
    // Complex tone at fs * ratio; the wanted line lands at fs/2 + f ("Real") or fs/2 - f
    // ("Real inv."), the mirror at the other place. Levels relative to half the magnitude.
    struct Case {
        double ratio;
        double wantedDb;
        double wantedTolerance;
        double mirrorAtMostDb;
    };
    const double fs = 48000.0;
    const double amplitude = 0.9;
    for (const Case c : {Case{3000.0 / 48000, 0.0, 0.02, -60.0}, Case{-3000.0 / 48000, 0.0, 0.02, -60.0},
                         Case{0.45, -1.0, 0.1, -45.0}, Case{0.48, -6.3, 0.1, -29.0}}) {
        for (bool inverted : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.ratio << (inverted ? " inv" : ""));
            const double f = c.ratio * fs;
            std::vector<double> iq;
            for (int n = 0; n < 9600; ++n) {
                const double phase = 2.0 * std::numbers::pi * f * n / fs;
                iq.push_back(amplitude * std::cos(phase));
                iq.push_back(amplitude * std::sin(phase));
            }
            auto stage = std::make_unique<IqToReal>();
            const auto out = convertAll(*stage, iq, inverted);
            const double wantedAt = inverted ? fs / 2 - f : fs / 2 + f;
            const double mirrorAt = inverted ? fs / 2 + f : fs / 2 - f;
            const double reference = amplitude / 2 * 32768.0;
            const std::span<const std::int16_t> view(out);
            const double wanted = test_support::toneAmplitude(view, wantedAt, 2 * fs, 200, out.size());
            const double mirror = test_support::toneAmplitude(view, mirrorAt, 2 * fs, 200, out.size());
            EXPECT_NEAR(20 * std::log10(wanted / reference), c.wantedDb, c.wantedTolerance);
            EXPECT_LT(20 * std::log10(mirror / reference), c.mirrorAtMostDb);
        }
    }
}

TEST(IqToReal, OddSampleCountConvertsTheLoneLastSample) {
    const auto iq = toFloat(test_support::noise(101));
    auto whole = std::make_unique<IqToReal>();
    const auto expected = convertAll(*whole, iq, true, 101);
    auto split = std::make_unique<IqToReal>();
    std::vector<std::int16_t> out(iq.size());
    EXPECT_EQ(split->process(std::span(iq).first(200), std::span(out).first(200), true, 1.0), 200u);
    EXPECT_EQ(split->process(std::span(iq).subspan(200), std::span(out).subspan(200), true, 1.0), 2u);
    EXPECT_EQ(out, expected);
}

} // namespace
} // namespace quarnel::dsp
