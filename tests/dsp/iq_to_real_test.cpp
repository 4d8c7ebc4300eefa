#include "dsp/iq_to_real.h"

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "dsp/reference_iq_to_real.h"
#include "support/tone_measure.h"
#include "support/uneven_splitter.h"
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

// The fast and the straightforward conversion of `iq` in blocks of the given sizes (cycled),
// the fast one's work divided by `splitter` (or not).
struct BothConversions {
    std::vector<std::int16_t> fast;
    std::vector<std::int16_t> reference;
    std::size_t exactPathOutputs = 0;
};

BothConversions convertBoth(const std::vector<double>& iq, std::span<const std::size_t> blocks,
                            bool inverted, double gain, WorkSplitter* splitter) {
    auto fast = std::make_unique<IqToReal>();
    auto reference = std::make_unique<ReferenceIqToReal>();
    fast->setWorkSplitter(splitter);
    BothConversions result{std::vector<std::int16_t>(iq.size()),
                           std::vector<std::int16_t>(iq.size())};
    std::size_t done = 0;
    for (std::size_t b = 0; done < iq.size(); ++b) {
        const std::size_t values = std::min(2 * blocks[b % blocks.size()], iq.size() - done);
        const auto in = std::span(iq).subspan(done, values);
        EXPECT_EQ(fast->process(in, std::span(result.fast).subspan(done, values), inverted, gain),
                  values);
        reference->process(in, std::span(result.reference).subspan(done, values), inverted, gain);
        done += values;
    }
    result.exactPathOutputs = fast->exactPathOutputs();
    return result;
}

// Block sizes around the 32 samples of history and the fast path's passes of 24 samples.
constexpr std::size_t kAwkwardBlocks[] = {1, 2, 31, 32, 33, 50, 7, 64, 100, 3, 24, 25, 49};

// Lone values whose centre-tap product c[32] x lies on a truncation edge, in I and Q, one
// every 37 samples (so they fall at every place of the blocks and of the helper's parts): the
// fast value is within a few ulps of the edge, so each takes the exact path, whichever part
// of the block holds it, and gives the reference's code.
TEST(IqToReal, EdgeValuesInEveryPlaceOfABlockTakeTheExactPath) {
    std::vector<double> iq(2 * 1500, 0.0);
    std::size_t placed = 0;
    for (std::size_t n = 5, k = 1; n + 32 < iq.size() / 2; n += 37, k += 611) {
        const double x =
            static_cast<double>(k % 30000) / (32768.0 * static_cast<double>(IQ2Rcoeff[32]));
        iq[2 * n] = (n & 2) != 0 ? x : -x;
        iq[2 * n + 1] = iq[2 * n];
        ++placed;
    }
    test_support::UnevenSplitter uneven;
    for (bool inverted : {false, true}) {
        SCOPED_TRACE(inverted ? "Real inv." : "Real");
        const auto whole = convertBoth(iq, kAwkwardBlocks, inverted, 1.0, nullptr);
        EXPECT_EQ(whole.fast, whole.reference);
        EXPECT_GE(whole.exactPathOutputs, placed);
        const auto split = convertBoth(iq, kAwkwardBlocks, inverted, 1.0, &uneven);
        EXPECT_EQ(split.fast, split.reference);
        // Each part finishes its own undecided outputs: none lost, none done twice.
        EXPECT_EQ(split.exactPathOutputs, whole.exactPathOutputs);
    }
}

// Values no receiver delivers but a floating-point recording may hold: NaN, infinities, the
// largest float, and magnitudes whose scaled ends leave the 32-bit range. Every output must
// still be the reference's code (NaN: 0, beyond full scale: the limits), also where a NaN
// meets only a zero tap (c[0], c[64]: zero times NaN is NaN).
TEST(IqToReal, NonFiniteAndHugeValuesGiveTheReferenceCodes) {
    const double specials[] = {std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity(),
                               3.4028234663852886e38,
                               -1e300,
                               3e5,
                               -3e5,
                               65536.0,
                               1e9,
                               4.9e-324};
    std::vector<double> iq;
    const auto noise = toFloat(test_support::noise(3000));
    for (std::size_t n = 0; n < noise.size() / 2; ++n) {
        const bool isSpecial = n % 97 == 13;
        const double special = specials[(n / 97) % std::size(specials)];
        iq.push_back(isSpecial && (n & 1) == 0 ? special : noise[2 * n]);
        iq.push_back(isSpecial && (n & 2) == 0 ? special : noise[2 * n + 1]);
    }
    test_support::UnevenSplitter uneven;
    for (double gain : {1.0, 2.5, 1000.0}) {
        for (bool inverted : {false, true}) {
            for (WorkSplitter* splitter :
                 {static_cast<WorkSplitter*>(nullptr), static_cast<WorkSplitter*>(&uneven)}) {
                SCOPED_TRACE(testing::Message() << "gain " << gain << (inverted ? " inv" : "")
                                                << (splitter != nullptr ? " split" : ""));
                const auto both = convertBoth(iq, kAwkwardBlocks, inverted, gain, splitter);
                EXPECT_EQ(both.fast, both.reference);
            }
        }
    }
}

// A run's state is copied whole (the fuzzer restores a pristine one): a copy taken between
// blocks continues exactly as the original, history, sign phase and count included.
TEST(IqToReal, ACopyContinuesAsTheOriginal) {
    const auto iq = toFloat(test_support::noise(301));
    auto original = std::make_unique<IqToReal>();
    std::vector<std::int16_t> first(iq.size());
    original->process(std::span(iq).first(2 * 101), first, false, 1.0);
    auto copy = std::make_unique<IqToReal>();
    *copy = *original;
    std::vector<std::int16_t> fromOriginal(iq.size());
    std::vector<std::int16_t> fromCopy(iq.size());
    original->process(std::span(iq).subspan(2 * 101), fromOriginal, false, 2.5);
    copy->process(std::span(iq).subspan(2 * 101), fromCopy, false, 2.5);
    EXPECT_EQ(fromCopy, fromOriginal);
    EXPECT_EQ(copy->exactPathOutputs(), original->exactPathOutputs());
}

} // namespace
} // namespace quarnel::dsp
