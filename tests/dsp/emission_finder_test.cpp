// The channel finder on short recordings of known content: each kind of emission found alone at
// its place with its mode, neighbours 12.5 kHz apart kept apart, a 10 ms burst found with the
// time it was on, spurs left out, nothing found in noise, the same result however the frames are
// split into calls, and nothing from a recording shorter than one FFT.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "dsp/emission_finder.h"
#include "support/emission_scene.h"

namespace quarnel::dsp {
namespace {

using test_support::Scene;
using test_support::SceneEmission;
using test_support::SceneKind;

constexpr double kRateHz = 250000.0;

std::string listOf(const EmissionSurvey& survey) {
    std::string text;
    for (const Emission& e : survey.emissions) {
        text += std::string(shapeWord(e.shape)) + " at " + std::to_string(e.carrierHz) + " Hz, " +
                std::to_string(e.lowHz) + " ... " + std::to_string(e.highHz) + " Hz, channel " +
                std::to_string(e.bandwidthHz) + " Hz\n";
    }
    return text;
}

EmissionSurvey surveyOf(const Scene& scene, std::size_t blockValues = 2 * 65536,
                        std::uint32_t seed = 3) {
    const std::vector<float> iq = test_support::renderScene(scene, seed);
    EmissionFinder finder(scene.rateHz);
    for (std::size_t at = 0; at < iq.size(); at += blockValues) {
        finder.processComplex(
            std::span<const float>(iq.data() + at, std::min(blockValues, iq.size() - at)));
    }
    return finder.survey();
}

SceneEmission emissionOf(SceneKind kind, double offsetHz, double snrDb, double channelHz,
                         double start = 0.0, double seconds = 1e9) {
    SceneEmission e;
    e.kind = kind;
    e.offsetHz = offsetHz;
    e.snrDb = snrDb;
    e.channelHz = channelHz;
    e.startSeconds = start;
    e.seconds = seconds;
    return e;
}

struct AloneCase {
    const char* name;
    SceneEmission emission;
    EmissionShape shape;
    double centreToleranceHz; // the carrier (suppressed for a sideband) to within this
    double widestHz;          // the channel found is at most this wide
};

class FoundAlone : public ::testing::TestWithParam<AloneCase> {};

TEST_P(FoundAlone, OnceAtItsPlaceWithItsShape) {
    const AloneCase& c = GetParam();
    Scene scene;
    scene.rateHz = kRateHz;
    scene.seconds = 3.0;
    scene.emissions = {c.emission};
    const EmissionSurvey survey = surveyOf(scene);
    ASSERT_EQ(survey.emissions.size(), 1u) << listOf(survey);
    const Emission& found = survey.emissions.front();
    EXPECT_EQ(found.shape, c.shape) << listOf(survey);
    EXPECT_NEAR(found.carrierHz, c.emission.offsetHz, c.centreToleranceHz);
    EXPECT_LE(found.bandwidthHz, c.widestHz);
    // The channel holds the band found, and the band the sent emission.
    EXPECT_LE(found.lowHz, c.emission.offsetHz + 1000.0);
    EXPECT_GE(found.highHz, c.emission.offsetHz - 1000.0);
    EXPECT_NEAR(found.snrDb, c.emission.snrDb, 6.0) << "SNR in its band, near the channel's";
}

SceneEmission ookBursts() {
    SceneEmission e = emissionOf(SceneKind::OnOff, -60000.0, 25.0, 10000.0, 0.5);
    e.burstSeconds = 0.2;
    e.periodSeconds = 1.0;
    return e;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, FoundAlone,
    ::testing::Values(
        AloneCase{"am", emissionOf(SceneKind::Am, 30000.0, 25.0, 10000.0), EmissionShape::Am,
                  300.0, 12500.0},
        AloneCase{"nfm", emissionOf(SceneKind::NarrowFm, -20000.0, 20.0, 12500.0),
                  EmissionShape::NarrowFm, 1000.0, 25000.0},
        AloneCase{"usb", emissionOf(SceneKind::Usb, 50000.0, 20.0, 2700.0), EmissionShape::Usb,
                  700.0, 4000.0},
        AloneCase{"lsb", emissionOf(SceneKind::Lsb, -45000.0, 20.0, 2700.0), EmissionShape::Lsb,
                  700.0, 4000.0},
        // Hard keying spreads far: the channel holds the keying's sidelobes.
        AloneCase{"ook", ookBursts(), EmissionShape::OnOff, 300.0, 50000.0},
        AloneCase{"keyed carrier", emissionOf(SceneKind::Carrier, 80000.0, 20.0, 2700.0, 1.0, 1.0),
                  EmissionShape::Carrier, 100.0, 3000.0}),
    [](const auto& info) {
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST(EmissionFinder, ShortBurstInALongerRecordingIsFoundWithItsTime) {
    Scene scene;
    scene.rateHz = kRateHz;
    scene.seconds = 8.0;
    SceneEmission burst = emissionOf(SceneKind::OnOff, 40000.0, 12.0, 10000.0, 5.0);
    burst.burstSeconds = 0.010;
    burst.periodSeconds = 100.0; // one burst only
    scene.emissions = {burst};
    const EmissionSurvey survey = surveyOf(scene);
    ASSERT_EQ(survey.emissions.size(), 1u);
    const Emission& found = survey.emissions.front();
    EXPECT_NEAR(found.carrierHz, 40000.0, 500.0);
    // Rows are a few tens of ms here: the time is known to a row.
    EXPECT_NEAR(found.firstSeconds, 5.0, 0.1);
    EXPECT_NEAR(found.lastSeconds, 5.01, 0.1);
    EXPECT_LT(found.activeShare, 0.01);
}

TEST(EmissionFinder, NeighboursTwelveAndAHalfKilohertzApartStayApart) {
    Scene scene;
    scene.rateHz = kRateHz;
    scene.seconds = 3.0;
    scene.emissions = {emissionOf(SceneKind::NarrowFm, 12500.0, 25.0, 12500.0),
                       emissionOf(SceneKind::NarrowFm, 25000.0, 15.0, 12500.0)};
    const EmissionSurvey survey = surveyOf(scene);
    ASSERT_EQ(survey.emissions.size(), 2u) << listOf(survey);
    EXPECT_NEAR(survey.emissions[0].carrierHz, 12500.0, 1500.0);
    EXPECT_NEAR(survey.emissions[1].carrierHz, 25000.0, 1500.0);
    // Their channels do not overlap (a run refuses overlapping channels).
    EXPECT_LE(survey.emissions[0].carrierHz + survey.emissions[0].bandwidthHz / 2.0,
              survey.emissions[1].carrierHz - survey.emissions[1].bandwidthHz / 2.0 + 1e-6);
}

TEST(EmissionFinder, SpursAreListedApartAndNoiseHoldsNothing) {
    Scene scene;
    scene.rateHz = kRateHz;
    scene.seconds = 4.0;
    scene.emissions = {emissionOf(SceneKind::Spur, 0.0, 30.0, 2700.0),
                       emissionOf(SceneKind::Spur, 62500.0, 20.0, 2700.0)};
    const EmissionSurvey survey = surveyOf(scene);
    EXPECT_TRUE(survey.emissions.empty()) << survey.emissions.size() << " channels in noise";
    ASSERT_EQ(survey.spurs.size(), 2u);
    EXPECT_NEAR(survey.spurs[0].offsetHz, 0.0, 300.0);
    EXPECT_NEAR(survey.spurs[1].offsetHz, 62500.0, 300.0);

    // Noise alone, of several seeds: no channel at all (seed 7 once raised a 10 ms "burst" of
    // noise over five bins when the floor's own uncertainty was not allowed for).
    Scene noise;
    noise.rateHz = kRateHz;
    noise.seconds = 6.0;
    for (const std::uint32_t seed : {1U, 2U, 7U}) {
        SCOPED_TRACE(seed);
        const EmissionSurvey quiet = surveyOf(noise, 2 * 65536, seed);
        EXPECT_TRUE(quiet.emissions.empty());
        EXPECT_TRUE(quiet.spurs.empty());
    }
}

TEST(EmissionFinder, AnySplitIntoCallsFindsTheSame) {
    Scene scene;
    scene.rateHz = 48000.0; // small FFTs, few frames a row: many rows merge on the way
    scene.seconds = 30.0;
    SceneEmission bursts = emissionOf(SceneKind::OnOff, 9000.0, 20.0, 5000.0, 0.3);
    bursts.burstSeconds = 0.05;
    bursts.periodSeconds = 2.0;
    scene.emissions = {bursts, emissionOf(SceneKind::Am, -8000.0, 20.0, 6000.0, 10.0, 5.0)};
    const EmissionSurvey whole = surveyOf(scene, 2 * 1000000);
    const EmissionSurvey split = surveyOf(scene, 2 * 999); // blocks of no FFT's length
    ASSERT_EQ(whole.emissions.size(), 2u) << listOf(whole);
    ASSERT_EQ(split.emissions.size(), whole.emissions.size());
    for (std::size_t k = 0; k < whole.emissions.size(); ++k) {
        EXPECT_EQ(split.emissions[k].carrierHz, whole.emissions[k].carrierHz);
        EXPECT_EQ(split.emissions[k].bandwidthHz, whole.emissions[k].bandwidthHz);
        EXPECT_EQ(split.emissions[k].firstSeconds, whole.emissions[k].firstSeconds);
    }
}

TEST(EmissionFinder, ShorterThanOneFftFindsNothing) {
    EmissionFinder finder(kRateHz);
    const std::vector<float> iq(2 * (finder.shortestFrames() - 1), 0.5F);
    finder.processComplex(std::span<const float>(iq));
    const EmissionSurvey survey = finder.survey();
    EXPECT_EQ(survey.fftCount, 0u);
    EXPECT_EQ(survey.frames, finder.shortestFrames() - 1);
    EXPECT_TRUE(survey.emissions.empty());
    EXPECT_THROW(EmissionFinder(0.0), std::invalid_argument);
}

TEST(EmissionFinder, NoiseQuantilesMatchTheirDistributions) {
    // One FFT's noise power is exponential: P(X > x) = e^-x.
    EXPECT_NEAR(gammaUpperTail(1.0, 1e-6), -std::log(1e-6), 1e-6);
    // The mean of many is nearly normal with spread 1 / sqrt(shape): 1000 FFTs, 3 sigma.
    EXPECT_NEAR(gammaUpperTail(1000.0, 0.00135), 1.0 + 3.0 / std::sqrt(1000.0), 0.005);
    // The exact and the approximated sides meet without a jump.
    EXPECT_NEAR(gammaUpperTail(60.0, 1e-9), gammaUpperTail(61.0, 1e-9), 0.02);
    EXPECT_NEAR(gammaLowerQuantile(2.0, 0.2), 0.4122, 0.001); // 1 - e^-2x (1 + 2x) = 0.2
}

} // namespace
} // namespace quarnel::dsp
