// The Hilbert and low-pass tables against their reference values and their documented
// responses. The reference values carry 16 digits; the design rule reproduces them to within
// 2e-10 (differences of that size come from the precision the references were made with).
#include <array>
#include <cmath>
#include <cstring>
#include <cstddef>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "dsp/filter_design.h"
#include "dsp/hilbert_coefficients.h"
#include "dsp/interpolator_coefficients.h"
#include "dsp/lowpass_coefficients.h"

namespace quarnel::dsp {
namespace {

constexpr double kReferenceTolerance = 2e-10;
constexpr long double kFs = 48000.0L; // the rate the bandwidths are named for

std::vector<long double> widened(std::span<const double> taps) {
    return {taps.begin(), taps.end()};
}

// Frequency (as a fraction of fs) in [low, high] where a falling magnitude response crosses
// `level`, by bisection.
long double crossing(std::span<const long double> taps, long double level, long double low,
                     long double high) {
    for (int i = 0; i < 100; ++i) {
        const long double mid = 0.5L * (low + high);
        const bool above = magnitudeResponse(taps, mid) > level;
        (above == (magnitudeResponse(taps, low) > level) ? low : high) = mid;
    }
    return 0.5L * (low + high);
}

long double fromDb(long double db) {
    return std::pow(10.0L, db / 20.0L);
}

TEST(BesselI0, MatchesKnownValues) {
    EXPECT_EQ(besselI0(0.0L), 1.0L);
    // Abramowitz & Stegun table 9.8: I0(1) = 1.266065878, I0(5) = 27.23987182.
    EXPECT_NEAR(static_cast<double>(besselI0(1.0L)), 1.2660658777520082, 1e-15);
    EXPECT_NEAR(static_cast<double>(besselI0(5.0L)), 27.239871823604442, 1e-12);
}

TEST(HilbertTable, MatchesReferenceValues) {
    struct Row {
        std::size_t n;
        double value;
    };
    const Row rows[] = {
        {0, 0.0001084898632939257},
        {2, 0.0001383787390523139},
        {64, 0.005191991132960539},
        {126, 0.6353326514363289},
        {127, 0.0},
        {128, -0.6353326514363289},
        {130, -0.2115106035489589},
        {132, -0.1265865262248553},
        {254, -0.0001084898632939257},
    };
    const auto& h = IQ2RHilb1Coeff();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.n);
        EXPECT_NEAR(static_cast<double>(h[row.n]), row.value, kReferenceTolerance);
    }
}

TEST(HilbertTable, EvenOffsetsAreZeroAndTheTableIsAntisymmetric) {
    const auto& h = IQ2RHilb1Coeff();
    for (int m = 0; m <= 127; ++m) {
        SCOPED_TRACE(m);
        const long double right = h[127 + m];
        const long double left = h[127 - m];
        EXPECT_EQ(right, -left);
        if (m % 2 == 0) {
            EXPECT_EQ(right, 0.0L);
        } else {
            EXPECT_LT(right, 0.0L); // opposite sign to the textbook 2 / (pi m)
        }
    }
}

TEST(DesignedTables, ConstantsAreTheRulesBitForBit) {
    // The program holds generated constants; designing anew must give exactly them.
    const HilbertDesign hilbert = designHilbertTransformer();
    EXPECT_EQ(hilbert.scale, hilbertScale());
    for (std::size_t n = 0; n < kHilbertTaps; ++n) {
        EXPECT_EQ(hilbert.taps[n], IQ2RHilb1Coeff()[n]) << "Hilbert tap " << n;
    }
    EXPECT_EQ(designLowpassTable<121>(kCutoff800), LP48coeff_800());
    EXPECT_EQ(designLowpassTable<61>(kCutoff1600), LP48coeff_1600());
    EXPECT_EQ(designLowpassTable<61>(kCutoff3200), LP48coeff_3200());
    EXPECT_EQ(designLowpassTable<21>(kCutoff7200), LP48coeff_7200());
    EXPECT_EQ(designLowpassTable<11>(kCutoff14400), LP48coeff_14400());
}

TEST(HilbertTable, ScaleAndResponse) {
    const auto& h = IQ2RHilb1Coeff();
    EXPECT_NEAR(static_cast<double>(hilbertScale()), 0.998135532, 5e-10);
    EXPECT_NEAR(static_cast<double>(gridPeakMagnitude(h)), 1.0, 1e-15);
    EXPECT_NEAR(static_cast<double>(magnitudeResponse(h, 5.0L / 600.0L)), 1.0, 1e-15);
    // Flat: at most 1.0002 anywhere, at least 0.9975 from 0.019 fs (912 Hz at 48 kHz) to
    // 0.481 fs; the first ripple below that, around 0.01 fs, dips to 0.9951.
    for (int i = 7; i <= 493; ++i) {
        SCOPED_TRACE(i);
        const long double gain = magnitudeResponse(h, i / 1000.0L);
        EXPECT_GE(gain, i >= 19 && i <= 481 ? 0.9975L : 0.995L);
        EXPECT_LE(gain, 1.0002L);
    }
    // The low edge: -1 dB at 0.0046 fs, -3 dB at 0.0031 fs (221 Hz and 150 Hz at 48 kHz).
    EXPECT_NEAR(static_cast<double>(crossing(h, fromDb(-1.0L), 0.0L, 5.0L / 600.0L) * kFs), 221.0,
                1.0);
    EXPECT_NEAR(static_cast<double>(crossing(h, fromDb(-3.0L), 0.0L, 5.0L / 600.0L) * kFs), 150.0,
                1.0);
}

struct LowpassCase {
    const char* label;
    std::span<const double> table;
    int index;
    std::size_t taps;
    std::vector<std::pair<int, double>> references; // (m, value), m >= 0
    std::vector<int> zeroOffsets;                   // m > 0 where the ideal response is zero
    double gainAtZero;                              // to 5 digits
    double minus3DbHz;
    double minus6DbHz;
    int gridPeakK;
};

std::vector<LowpassCase> lowpassCases() {
    return {
        {"800 Hz",
         LP48coeff_800(),
         1,
         121,
         {{0, 0.04154940598527901},
          {1, 0.04141127866751049},
          {2, 0.0409988389001228},
          {10, 0.0292447778119822},
          {59, 0.001029637717692822},
          {60, 0.0009653746410549501}},
         {24, 48},
         0.99140,
         864,
         1001,
         4},
        {"1600 Hz",
         LP48coeff_1600(),
         2,
         61,
         {{0, 0.08314830341259948},
          {1, 0.08204651341657154},
          {2, 0.07880273880437016},
          {10, 0.01314523058317718},
          {29, 0.002158154664357426},
          {30, 0.001931899184910435}},
         {12, 24},
         0.99293,
         1730,
         2003,
         9},
        {"3200 Hz",
         LP48coeff_3200(),
         3,
         61,
         {{0, 0.1496527726994827},
          {1, 0.1439028963795863},
          {2, 0.1274934350512922},
          {10, -0.02628797146462602},
          {29, 0.001990574983210536},
          {30, 0.001931716234594205}},
         {20},
         0.99717,
         3330,
         3601,
         14},
        {"7200 Hz",
         LP48coeff_7200(),
         4,
         21,
         {{0, 0.3493138730991632},
          {1, 0.2782857771962881},
          {2, 0.1200533833762165},
          {3, -0.01421408764872467},
          {4, -0.057535991712939},
          {5, -0.02936419856268912},
          {6, 0.008868875782354735},
          {7, 0.01947682081663515},
          {8, 0.007857927586883307},
          {9, -0.004040090938360664},
          {10, -0.005797207770228852}},
         {},
         0.99650,
         7601,
         8402,
         22},
        {"14400 Hz",
         LP48coeff_14400(),
         5,
         11,
         {{0, 0.6959829069674015},
          {1, 0.2391977793886326},
          {2, -0.114636348123895},
          {3, 0.01767060063866666},
          {4, 0.01565635866427328},
          {5, -0.01155052182730287}},
         {},
         0.98866,
         15184,
         16756,
         51},
    };
}

class LowpassTable : public ::testing::TestWithParam<LowpassCase> {};

TEST_P(LowpassTable, ShapeAndReferenceValues) {
    const LowpassCase& c = GetParam();
    ASSERT_EQ(c.table.size(), c.taps);
    EXPECT_EQ(lowpassTable(c.index).data(), c.table.data());
    const std::size_t centre = (c.taps - 1) / 2;
    for (std::size_t m = 1; m <= centre; ++m) {
        EXPECT_EQ(c.table[centre + m], c.table[centre - m]) << "m = " << m;
    }
    for (const auto& [m, value] : c.references) {
        EXPECT_NEAR(c.table[centre + m], value, kReferenceTolerance) << "m = " << m;
    }
    for (int m : c.zeroOffsets) {
        EXPECT_LT(std::fabs(c.table[centre + m]), 1e-17) << "m = " << m;
    }
}

TEST_P(LowpassTable, Response) {
    const LowpassCase& c = GetParam();
    const std::vector<long double> taps = widened(c.table);
    EXPECT_NEAR(static_cast<double>(magnitudeResponse(taps, 0.0L)), c.gainAtZero, 5e-6);
    // The peak of the grid response is 1, at the documented grid point.
    EXPECT_NEAR(static_cast<double>(gridPeakMagnitude(taps)), 1.0, 1e-15);
    EXPECT_NEAR(static_cast<double>(magnitudeResponse(taps, c.gridPeakK / 600.0L)), 1.0, 1e-15);
    // Band edges (levels relative to the normalised peak 1), searched between the grid peak
    // and fs/2. The documented figures are read off a sampled response and hold to about
    // 0.1 % (the largest difference is 9 Hz at 16756 Hz), which still tells every cut-off
    // and window apart.
    const long double from = c.gridPeakK / 600.0L;
    EXPECT_NEAR(static_cast<double>(crossing(taps, fromDb(-3.0L), from, 0.5L) * kFs), c.minus3DbHz,
                0.001 * c.minus3DbHz);
    EXPECT_NEAR(static_cast<double>(crossing(taps, fromDb(-6.0L), from, 0.5L) * kFs), c.minus6DbHz,
                0.001 * c.minus6DbHz);
}

INSTANTIATE_TEST_SUITE_P(Bank, LowpassTable, ::testing::ValuesIn(lowpassCases()),
                         [](const auto& info) {
                             return "Index" + std::to_string(info.param.index);
                         });

TEST(DesignedTables, InterpolatorConstantsAreTheProgramsDigitsBitForBit) {
    const std::array<long double, kInterpolatorTaps> design = designInterpolatorTable();
    for (std::size_t n = 0; n < kInterpolatorTaps; ++n) {
        EXPECT_EQ(std::memcmp(&design[n], &IQ2Rcoeff[n], 10), 0) << "interpolator tap " << n;
        EXPECT_EQ(design[n], IQ2Rcoeff[n]) << "interpolator tap " << n;
    }
}

TEST(LowpassTable, IndexOutsideTheBankHasNoTable) {
    for (int index : {-1, 0, 6, 255}) {
        EXPECT_TRUE(lowpassTable(index).empty()) << index;
    }
}

TEST(LowpassDesign, RuleGivesTheHeldTables) {
    // The held doubles are the long double design rounded once.
    const std::vector<long double> design = designGaussianLowpass(21, 7.0L / 40.0L);
    ASSERT_EQ(design.size(), 21u);
    for (std::size_t n = 0; n < design.size(); ++n) {
        EXPECT_EQ(static_cast<double>(design[n]), LP48coeff_7200()[n]) << n;
    }
    // Window value at the outer taps: exp(-0.5 * 1.8445062379^2) = 0.18248.
    const long double ideal =
        std::sin(2.0L * std::acos(-1.0L) * 7.0L / 40.0L * 10.0L) / (std::acos(-1.0L) * 10.0L);
    const long double scale = design[10] / (2.0L * 7.0L / 40.0L);
    EXPECT_NEAR(static_cast<double>(design[20] / (ideal * scale)), 0.18248, 5e-6);
}

} // namespace
} // namespace quarnel::dsp
