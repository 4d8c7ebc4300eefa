// The demodulator IQ_DemodF in its four modes: FM discriminator, AM envelope with its DC
// high-pass, and the USB/LSB phasing demodulator with the 255-tap Hilbert transformer.
#include <bit>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdint>
#include <numbers>
#include <random>
#include <span>
#include <vector>

#include <gtest/gtest.h>

#include "dsp/demodulator.h"
#include "dsp/fast_demod_values.h"
#include "dsp/hilbert_coefficients.h"
#include "dsp/reference_demodulator.h"

namespace quarnel::dsp {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kFs = 48000.0;

struct Sample {
    double i;
    double q;
};

// Complex tone I = a cos, Q = a sin at offsetHz (positive: above the centre).
std::vector<double> tone(double offsetHz, double amplitude, std::size_t count) {
    std::vector<double> iq(2 * count);
    for (std::size_t n = 0; n < count; ++n) {
        const double phase = 2.0 * kPi * offsetHz * static_cast<double>(n) / kFs;
        iq[2 * n] = amplitude * std::cos(phase);
        iq[2 * n + 1] = amplitude * std::sin(phase);
    }
    return iq;
}

// One complex sample through the block path: one output.
std::int16_t demodulateOne(Demodulator& demod, double i, double q, std::uint8_t mode,
                           const DemodSettings& settings) {
    const double iq[2] = {i, q};
    std::int16_t out = 0;
    demod.process(iq, std::span<std::int16_t>(&out, 1), mode, settings);
    return out;
}

std::vector<std::int16_t> run(Demodulator& demod, const std::vector<Sample>& samples,
                              std::uint8_t mode, const DemodSettings& settings = {}) {
    std::vector<std::int16_t> out;
    for (const Sample& s : samples) {
        out.push_back(demodulateOne(demod, s.i, s.q, mode, settings));
    }
    return out;
}

TEST(FmDemodulation, SteadyToneGivesConstantOutput) {
    struct Case {
        double offsetHz;
        double amplitude;
        std::int16_t expected; // (pi/2) * f / fs * 32768 = 1072.33 at 1 kHz, truncated
    };
    for (const Case& c : {Case{1000.0, 1.0, 1072}, Case{1000.0, 0.3, 1072},
                          Case{-1000.0, 0.7, -1072}, Case{-1000.0, 0.05, -1072}}) {
        SCOPED_TRACE(c.offsetHz);
        SCOPED_TRACE(c.amplitude);
        Demodulator demod;
        const std::vector<double> iq = tone(c.offsetHz, c.amplitude, 500);
        std::vector<std::int16_t> out(500, 99);
        ASSERT_EQ(demod.process(iq, out, kModeFm, {}), 500u);
        EXPECT_EQ(out[0], 0); // first sample after construction: no previous phase
        for (std::size_t n = 1; n < out.size(); ++n) {
            ASSERT_EQ(out[n], c.expected) << "n = " << n;
        }
    }
}

TEST(FmDemodulation, SixteenBitToneAlternatesBetweenNeighbouringCodes) {
    // The same 1 kHz tone as a recording would hold it: 16-bit values of amplitude 16384, read
    // back divided by 32767. The quantised phase puts the result on both sides of 1072.
    Demodulator demod;
    int count1071 = 0;
    int count1072 = 0;
    for (int n = 0; n < 960; ++n) {
        const double phase = 2.0 * kPi * 1000.0 * n / kFs;
        const double i = std::nearbyint(16384.0 * std::cos(phase)) / 32767.0;
        const double q = std::nearbyint(16384.0 * std::sin(phase)) / 32767.0;
        const std::int16_t out = demodulateOne(demod, i, q, kModeFm, {});
        if (n == 0) {
            continue;
        }
        ASSERT_TRUE(out == 1071 || out == 1072) << "n = " << n << ": " << out;
        (out == 1071 ? count1071 : count1072)++;
    }
    EXPECT_GT(count1071, 100);
    EXPECT_GT(count1072, 100);
}

TEST(FmDemodulation, QuarterTurnRepeatsThePreviousValue) {
    // A step of exactly +-90 degrees makes 1 - u13^2 zero: the arcsine step is skipped and
    // the value before it comes out again. The lead-in sets a non-zero previous value.
    const double a = 0.1;
    struct Case {
        std::vector<Sample> samples;
        std::int16_t leadValue; // -0.1 / 4 and +0.1 / 4 of full scale, truncated
    };
    const Case cases[] = {
        {{{std::cos(a), std::sin(a)}, {1.0, 0.0}, {0.0, 1.0}}, -819},
        {{{std::cos(kPi / 2 - a), std::sin(kPi / 2 - a)}, {0.0, 1.0}, {1.0, 0.0}}, 819},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.leadValue);
        Demodulator demod;
        const std::vector<std::int16_t> out = run(demod, c.samples, kModeFm);
        EXPECT_EQ(out[1], c.leadValue);
        EXPECT_EQ(out[2], c.leadValue);
        // The memory moved on all the same: the next step is measured from the last sample.
        const Sample& last = c.samples[2];
        EXPECT_EQ(demodulateOne(demod, last.i, last.q, kModeFm, {}), 0);
    }
}

TEST(FmDemodulation, FailedStepRepeatsTheValueOfAnotherMode) {
    // The value before quantisation is shared by all modes.
    Demodulator demod;
    EXPECT_EQ(demodulateOne(demod, 1.0, 0.0, kModeFm, {}), 0);
    EXPECT_EQ(demodulateOne(demod, 0.75, 0.0, kModeAm, {}), 16384); // 2 * 0.75 - 1
    EXPECT_EQ(demodulateOne(demod, 0.0, 1.0, kModeFm, {}), 16384);  // quarter turn after (1, 0)
}

TEST(FmDemodulation, ZeroSampleGivesZeroForItselfAndTheNext) {
    // (0, 0) normalises to (0, 0): no division by zero, and the next step has no reference.
    const std::vector<double> iq = tone(1000.0, 0.5, 13);
    std::vector<Sample> samples;
    for (std::size_t n = 0; n < 13; ++n) {
        samples.push_back(n == 10 ? Sample{0.0, 0.0} : Sample{iq[2 * n], iq[2 * n + 1]});
    }
    Demodulator demod;
    const std::vector<std::int16_t> out = run(demod, samples, kModeFm);
    EXPECT_EQ(out[9], 1072);
    EXPECT_EQ(out[10], 0);
    EXPECT_EQ(out[11], 0);
    EXPECT_EQ(out[12], 1072);
}

TEST(AmDemodulation, EnvelopeMapping) {
    struct Case {
        Sample sample;
        std::int16_t expected;
    };
    const Case cases[] = {
        {{0.0, 0.0}, -32768}, {{0.5, 0.0}, 0},       {{1.0, 0.0}, 32767}, {{0.6, 0.8}, 32767},
        {{1.0, 1.0}, 32767},  {{0.0, -0.75}, 16384}, {{0.3, 0.4}, 0},     {{0.25, 0.0}, -16384},
    };
    Demodulator demod;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sample.i);
        SCOPED_TRACE(c.sample.q);
        EXPECT_EQ(demodulateOne(demod, c.sample.i, c.sample.q, kModeAm, {}), c.expected);
    }
}

TEST(AmDemodulation, HighPassDecaysAConstantEnvelope) {
    // From zero memory, a constant envelope value c gives c, c a, c a^2, ...
    struct Case {
        double alpha;
        double magnitude; // c = 2 * magnitude - 1
    };
    for (const Case& k : {Case{0.999, 0.75}, Case{0.9, 0.2}, Case{1.0, 0.6}}) {
        SCOPED_TRACE(k.alpha);
        const DemodSettings settings{1.0, true, k.alpha};
        const double c = 2.0 * k.magnitude - 1.0;
        Demodulator demod;
        for (int n = 0; n < 200; ++n) {
            const std::int16_t out = demodulateOne(demod, k.magnitude, 0.0, kModeAm, settings);
            const double expected = c * std::pow(k.alpha, n);
            ASSERT_NEAR(static_cast<double>(demod.lastValue()), expected, 1e-12) << n;
            ASSERT_NEAR(out, expected * 32768.0, 1.0) << n;
        }
    }
}

TEST(AmDemodulation, HighPassMemoryIsFrozenWhileSwitchedOff) {
    const DemodSettings on{1.0, true, 0.999};
    const DemodSettings off{1.0, false, 0.999};
    Demodulator interrupted;
    Demodulator continuous;
    for (double m : {0.9, 0.8, 0.95}) {
        demodulateOne(interrupted, m, 0.0, kModeAm, on);
        demodulateOne(continuous, m, 0.0, kModeAm, on);
    }
    EXPECT_EQ(demodulateOne(interrupted, 0.1, 0.0, kModeAm, off), -26214); // plain 2 * 0.1 - 1
    demodulateOne(interrupted, 0.3, 0.2, kModeAm, off);
    demodulateOne(interrupted, 0.3, 0.2, kModeFm, on);
    demodulateOne(interrupted, 0.3, 0.2, kModeFm, on);
    demodulateOne(interrupted, 0.7, 0.0, kModeAm, on);
    demodulateOne(continuous, 0.7, 0.0, kModeAm, on);
    EXPECT_EQ(interrupted.lastValue(), continuous.lastValue());
}

// One step of the high-pass memory as the extended path takes it.
double extendedStep(double memory, double alpha, long double envelope) {
    return static_cast<double>(static_cast<long double>(memory) * alpha + envelope);
}

bool isSameDouble(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// Guesses one step from memory and tries to prove it, then the second guess: 1 or 2 for the
// guess the test proves, with it in `after`, 0 if neither is proven (`after` the first).
int provenStep(double memory, double alpha, double high, double low, double size,
               double& after) {
    double z[2] = {memory, 0.0};
    amHighPassGuesses(&high, 1, alpha, z + 1);
    after = z[1];
    if (amHighPassFirstUnproven(z + 1, &high, &low, &size, 1, alpha) == 1) {
        return 1;
    }
    return amHighPassSecondGuess(memory, high, low, size, alpha, after) ? 2 : 0;
}

TEST(AmHighPassMemories, StepsNearARoundingBoundaryAreNotProven) {
    struct Case {
        double memory;
        double alpha;
        double high; // the envelope high + low (exact in extended precision)
        double low;
        double size;
        bool isTrap;     // the double guess rounds to another double than the extended step
        bool mustProve;  // far from any boundary
    };
    const double half = 0x1p-53; // half a double's last place at 1
    const Case cases[] = {
        // The extended sum rounds to a tie of the double grid, which goes to the even
        // neighbour, while the sum itself lies beyond it.
        {1.0, 1.0, half + 0x1p-66, 0.0, 1.0, true, false},
        {-1.0, 1.0, -(half + 0x1p-66), 0.0, 1.0, true, false},
        {1.0 + 0x1p-52, 1.0, half - 0x1p-66, 0.0, 1.0, true, false},
        // The product's rounding to extended makes the tie: z alpha = 1 + 2^-53 - 2^-105.
        {1.0 + 0x1p-52, 1.0 - 0x1p-53, 0x1p-100, 0.0, 1.0, true, false},
        // Only the envelope's low part takes the sum beyond the tie.
        {1.0, 1.0, half, 0x1p-60, 1.0, true, false},
        // Exact ties, the same both ways.
        {1.0, 1.0, half, 0.0, 1.0, false, false},
        {1.0 + 0x1p-52, 1.0, half, 0.0, 1.0, false, false},
        // Below the normal range, zeros of either sign, overflow, NaN.
        {0x1.8p-1060, 0.9, 0.0, 0.0, 1.0, false, false},
        {0.0, 0.999, 0.0, 0.0, 1.0, false, false},
        {-0.0, 0.999, -0.0, -0.0, 1.0, false, false},
        {1e308, 1.0, 1e308, 0.0, 1e308, false, false},
        {1.0, 0.999, std::nan(""), 0.0, 1.0, false, false},
        // A tie that looks ordinary: -0.25 alpha is exact, so the sum has one bit too many.
        {-0.25, 0.999, 0.5, 0.0, 1.5, false, false},
        // Ordinary steps: a start and a memory in its steady state.
        {-0.3, 0.999, 0.5, 0.0, 1.5, false, true},
        {-812.5, 0.999, 0.8125, 1e-17, 1.8, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.memory);
        SCOPED_TRACE(c.high);
        const double exact =
            extendedStep(c.memory, c.alpha, static_cast<long double>(c.high) + c.low);
        double z[2] = {c.memory, 0.0};
        amHighPassGuesses(&c.high, 1, c.alpha, z + 1);
        EXPECT_EQ(!isSameDouble(z[1], exact), c.isTrap);
        double proven = 0.0;
        const int guess = provenStep(c.memory, c.alpha, c.high, c.low, c.size, proven);
        if (c.isTrap) {
            EXPECT_NE(guess, 1);
        }
        if (guess != 0) {
            EXPECT_TRUE(isSameDouble(proven, exact)) << proven << " " << exact;
        }
        if (c.mustProve) {
            EXPECT_EQ(guess, 1);
        }
    }
}

// Step by step along the extended path's own memory, over noise and steady signals and the
// coefficient's range: every step the test proves (first or second guess) is the extended
// one, wrong first guesses occur (the test has something to catch), and few steps are left
// to the extended path.
TEST(AmHighPassMemories, ProvenStepsAreTheExtendedOnesOverLongRuns) {
    std::mt19937 random(72);
    std::uniform_int_distribution<int> any16(-32768, 32767);
    constexpr std::size_t kFrames = 60000;
    std::vector<double> iq;
    for (std::size_t n = 0; n < kFrames; ++n) {
        const bool isNoise = n < kFrames / 2;
        const double a = 0.7 + 0.2 * std::sin(static_cast<double>(n) * 1e-3);
        iq.push_back(isNoise ? any16(random) / 32767.0 : a * std::cos(0.3 * n));
        iq.push_back(isNoise ? any16(random) / 32767.0 : a * std::sin(0.3 * n));
    }
    std::vector<double> high(kFrames);
    std::vector<double> low(kFrames);
    std::vector<double> size(kFrames);
    amEnvelopes(iq.data(), kFrames, high.data(), low.data(), size.data());
    std::size_t wrongGuesses = 0;
    for (double alpha : {0.9, 0.95 + 0x1p-40, 0.999, 0.99999, 1.0}) {
        SCOPED_TRACE(alpha);
        double memory = 0.0;
        std::size_t secondGuesses = 0;
        std::size_t unproven = 0;
        for (std::size_t n = 0; n < kFrames; ++n) {
            const long double envelope =
                2.0L * std::sqrt(static_cast<long double>(iq[2 * n]) * iq[2 * n] +
                                 static_cast<long double>(iq[2 * n + 1]) * iq[2 * n + 1]) -
                1.0L;
            const double exact = extendedStep(memory, alpha, envelope);
            double z[2] = {memory, 0.0};
            amHighPassGuesses(&high[n], 1, alpha, z + 1);
            wrongGuesses += isSameDouble(z[1], exact) ? 0 : 1;
            double proven = 0.0;
            const int guess = provenStep(memory, alpha, high[n], low[n], size[n], proven);
            if (guess != 0) {
                ASSERT_TRUE(isSameDouble(proven, exact)) << n << " guess " << guess;
            }
            secondGuesses += guess == 2 ? 1 : 0;
            unproven += guess == 0 ? 1 : 0;
            memory = exact;
        }
        std::printf("alpha %.17g: %zu second guesses, %zu steps unproven of %zu\n", alpha,
                    secondGuesses, unproven, kFrames);
        // With alpha near 0.9 a memory fed a slowly changing envelope creeps toward its fixed
        // point and stops at the first double the rounding keeps, next to a rounding boundary:
        // there about three steps in a hundred need the extended path.
        EXPECT_LT(unproven, alpha < 0.99 ? kFrames / 20 : kFrames / 200);
    }
    EXPECT_GT(wrongGuesses, 0u);
}

// The whole stage against the straightforward one over long runs: every output byte and the
// value behind the last one, block after block, for coefficients over the allowed range; the
// exact path stays rare (memory steps not proven, outputs near a code edge).
TEST(AmDemodulation, HighPassMatchesTheReferenceOverLongRuns) {
    std::mt19937 random(71);
    std::uniform_int_distribution<int> any16(-32768, 32767);
    constexpr std::size_t kFrames = 150000;
    std::vector<double> noise;
    std::vector<double> steady;   // a slow envelope around 0.8: memory about 1000 times larger
    std::vector<double> decaying; // |z| = 0.5 after a start: the memory decays through zero
    for (std::size_t n = 0; n < kFrames; ++n) {
        noise.push_back(any16(random) / 32767.0);
        noise.push_back(any16(random) / 32767.0);
        const double a = 0.8 + 0.1 * std::sin(static_cast<double>(n) * 1e-3);
        steady.push_back(a * std::cos(static_cast<double>(n) * 0.3));
        steady.push_back(a * std::sin(static_cast<double>(n) * 0.3));
        decaying.push_back(n < 100 ? 0.9 : 0.5);
        decaying.push_back(0.0);
    }
    const std::size_t blockSizes[] = {65536, 1, 31700, 4099};
    for (double alpha : {0.9, 0.9 + 0x1p-40, 0.999, 0.99999, 1.0}) {
        for (const std::vector<double>* iq : {&noise, &steady, &decaying}) {
            SCOPED_TRACE(alpha);
            SCOPED_TRACE(iq == &noise ? "noise" : iq == &steady ? "steady" : "decaying");
            const DemodSettings settings{iq == &noise ? 1.0 : 37.5, true, alpha};
            Demodulator fast;
            ReferenceDemodulator reference;
            std::vector<std::int16_t> fastOut(kFrames);
            std::vector<std::int16_t> referenceOut(kFrames);
            std::size_t done = 0;
            for (std::size_t b = 0; done < kFrames; ++b) {
                const std::size_t size = std::min(blockSizes[b % 4], kFrames - done);
                const std::span<const double> in(iq->data() + 2 * done, 2 * size);
                ASSERT_EQ(fast.process(in, std::span(fastOut).subspan(done, size), kModeAm,
                                       settings),
                          size);
                reference.process(in, std::span(referenceOut).subspan(done, size), kModeAm,
                                  settings);
                ASSERT_EQ(fast.lastValue(), reference.lastValue()) << "block " << b;
                done += size;
            }
            EXPECT_EQ(fastOut, referenceOut);
            if (iq != &decaying) { // a memory that stays below the normal range goes exact
                EXPECT_LT(fast.exactPathOutputs(), kFrames / 100);
            }
        }
    }
}

TEST(SidebandDemodulation, LoneQValueGivesTheTransformerTaps) {
    const auto& h = IQ2RHilb1Coeff();
    const double q = 0.5;
    for (std::uint8_t mode : {kModeUsb, kModeLsb}) {
        SCOPED_TRACE(static_cast<int>(mode));
        const long double sign = mode == kModeUsb ? 1.0L : -1.0L;
        Demodulator demod;
        for (int n = 0; n < 300; ++n) {
            const std::int16_t out = demodulateOne(demod, 0.0, n == 0 ? q : 0.0, mode, {});
            const long double expected = n < 255 ? sign * h[n] * q : 0.0L;
            ASSERT_EQ(demod.lastValue(), expected) << n;
            ASSERT_EQ(out, static_cast<std::int16_t>(static_cast<double>(expected) * 32768.0)) << n;
        }
    }
}

TEST(SidebandDemodulation, LoneIValueComesOutAfter127Samples) {
    const double i = -0.375;
    for (std::uint8_t mode : {kModeUsb, kModeLsb}) {
        SCOPED_TRACE(static_cast<int>(mode));
        Demodulator demod;
        for (int n = 0; n < 400; ++n) {
            const std::int16_t out = demodulateOne(demod, n == 0 ? i : 0.0, 0.0, mode, {});
            ASSERT_EQ(demod.lastValue(), n == 127 ? i : 0.0L) << n;
            ASSERT_EQ(out, n == 127 ? -12288 : 0) << n;
        }
    }
}

TEST(SidebandDemodulation, DelayLinesSurviveASwitchOfSideband) {
    Demodulator demod;
    demodulateOne(demod, 0.25, 0.0, kModeUsb, {});
    for (int n = 1; n < 127; ++n) {
        demodulateOne(demod, 0.0, 0.0, n < 60 ? kModeUsb : kModeLsb, {});
    }
    EXPECT_EQ(demodulateOne(demod, 0.0, 0.0, kModeLsb, {}), 8192);
}

TEST(SidebandDemodulation, OppositeSidebandIsSuppressed) {
    // Settled amplitude of the real output for a complex tone of amplitude 0.5, measured on
    // the floating value by projection onto the tone over whole periods: USB gives
    // 0.5 (1 + G), LSB 0.5 (1 - G), with G the transformer gain at the tone's frequency.
    struct Case {
        double offsetHz;
        std::uint8_t mode;
        double amplitude;
        double tolerance; // the documented figures have 5 digits; at fs/120 G is exactly 1
    };
    const Case cases[] = {
        {1000.0, kModeUsb, 0.99943, 5e-6},  {1000.0, kModeLsb, 0.00057, 5e-6},
        {-1000.0, kModeUsb, 0.00057, 5e-6}, {-1000.0, kModeLsb, 0.99943, 5e-6},
        {400.0, kModeUsb, 1.0, 1e-12},      {400.0, kModeLsb, 0.0, 1e-12},
    };
    const std::size_t settle = 300;    // past the 255-tap transformer
    const std::size_t measured = 4800; // whole periods of 1 kHz and of 400 Hz
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offsetHz);
        SCOPED_TRACE(static_cast<int>(c.mode));
        Demodulator demod;
        const std::vector<double> iq = tone(c.offsetHz, 0.5, settle + measured);
        std::complex<double> projection = 0.0;
        for (std::size_t n = 0; n < settle + measured; ++n) {
            demodulateOne(demod, iq[2 * n], iq[2 * n + 1], c.mode, {});
            if (n >= settle) {
                const double phase = 2.0 * kPi * c.offsetHz * static_cast<double>(n) / kFs;
                projection += static_cast<double>(demod.lastValue()) * std::polar(1.0, -phase);
            }
        }
        EXPECT_NEAR(2.0 * std::abs(projection) / measured, c.amplitude, c.tolerance);
    }
}

TEST(Demodulator, ModeOutsideTheDemodulatorsComputesNothing) {
    Demodulator demod;
    Demodulator reference;
    const std::vector<double> iq = tone(3000.0, 0.8, 64);
    std::vector<std::int16_t> out(64, 77);
    for (std::uint8_t mode : {kModeReal, kModeRealInv, std::uint8_t{6}, std::uint8_t{255}}) {
        SCOPED_TRACE(static_cast<int>(mode));
        EXPECT_EQ(demodulateOne(demod, 0.3, 0.9, mode, {}), 0);
        EXPECT_EQ(demod.process(iq, out, mode, {}), 0u);
        EXPECT_EQ(out[0], 77);
    }
    // No state moved: FM, AM and the sideband lines continue as if those calls never happened.
    for (std::uint8_t mode : {kModeFm, kModeUsb, kModeAm}) {
        for (std::size_t n = 0; n < 64; ++n) {
            ASSERT_EQ(demodulateOne(demod, iq[2 * n], iq[2 * n + 1], mode, {}),
                      demodulateOne(reference, iq[2 * n], iq[2 * n + 1], mode, {}));
        }
    }
}

TEST(Demodulator, StateCarriesAcrossBlocks) {
    // One block or three: the same output, in every mode.
    const std::vector<double> iq = tone(-2500.0, 0.6, 1000);
    for (std::uint8_t mode : {kModeFm, kModeAm, kModeUsb, kModeLsb}) {
        SCOPED_TRACE(static_cast<int>(mode));
        const DemodSettings settings{3.0, true, 0.99};
        Demodulator whole;
        Demodulator split;
        std::vector<std::int16_t> a(1000);
        std::vector<std::int16_t> b(1000);
        ASSERT_EQ(whole.process(iq, a, mode, settings), 1000u);
        const std::span<const double> all(iq);
        ASSERT_EQ(split.process(all.subspan(0, 2 * 317), std::span(b).subspan(0), mode, settings),
                  317u);
        ASSERT_EQ(
            split.process(all.subspan(2 * 317, 2 * 500), std::span(b).subspan(317), mode, settings),
            500u);
        ASSERT_EQ(split.process(all.subspan(2 * 817), std::span(b).subspan(817), mode, settings),
                  183u);
        EXPECT_EQ(a, b);
    }
}

} // namespace
} // namespace quarnel::dsp
