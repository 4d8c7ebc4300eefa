// The tuned path's stages one by one: filter design, decimating cascade, oscillator, the
// first-order audio stages and the soxr wrapper.
#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "dsp/audio_filters.h"
#include "dsp/audio_resampler.h"
#include "dsp/decimating_fir.h"
#include "dsp/kaiser_lowpass.h"
#include "dsp/multistage_decimator.h"
#include "dsp/oscillator.h"
#include "support/iq_signals.h"
#include "support/tone_measure.h"

namespace quarnel::dsp {
namespace {

// Pi as a double, used for every phase and angular frequency below.
constexpr double kPi = std::numbers::pi;

// Evaluates the FIR's frequency response directly as the sum of tap[n]·e^(−j2πfn), with f a
// fraction of the sample rate, and returns its magnitude in dB; at fraction 0 this is just the sum
// of the taps.
double responseDb(const std::vector<double>& taps, double fraction) {
    std::complex<double> sum = 0.0;
    for (std::size_t n = 0; n < taps.size(); ++n) {
        sum += taps[n] * std::polar(1.0, -2.0 * kPi * fraction * static_cast<double>(n));
    }
    return 20.0 * std::log10(std::abs(sum));
}

// Edges are fractions of the sample rate, so both lie in 0..0.5 and the stop edge lies above the
// pass edge.
struct DesignCase {
    double pass;
    double stop;
    double attenuationDb;
};

class KaiserLowpassTest : public ::testing::TestWithParam<DesignCase> {};

TEST_P(KaiserLowpassTest, MeetsItsEdges) {
    const DesignCase c = GetParam();
    const auto taps = designKaiserLowpass(c.pass, c.stop, c.attenuationDb);
    EXPECT_EQ(taps.size() % 2, 1u);
    // A DC gain of exactly 0 dB means the taps sum to 1, within 1e-12.
    EXPECT_NEAR(responseDb(taps, 0.0), 0.0, 1e-12);
    // The same deviation δ = 10^(−A/20) that bounds the stop band bounds the pass band: for 80 dB,
    // δ = 1e-4, so the pass band may stray by 20·log10(1.0001) ≈ 0.00087 dB.
    const double ripple = 20.0 * std::log10(1.0 + std::pow(10.0, -c.attenuationDb / 20.0));
    for (double f = 0.0; f <= c.pass; f += c.pass / 50.0) {
        EXPECT_LE(std::fabs(responseDb(taps, f)), ripple) << f;
    }
    // The added 1e-9 keeps the step above zero, so the loop ends even when the stop edge sits at
    // 0.5.
    for (double f = c.stop; f <= 0.5; f += (0.5 - c.stop) / 200.0 + 1e-9) {
        EXPECT_LE(responseDb(taps, f), -c.attenuationDb) << f;
    }
}

// The cases cover a narrow transition (0.1 to 0.15), a very wide one (0.01 to 0.3) at only 40 dB,
// and one that stops close to Nyquist (0.45).
INSTANTIATE_TEST_SUITE_P(Designs, KaiserLowpassTest,
                         ::testing::Values(DesignCase{0.1, 0.15, 80.0},
                                           DesignCase{0.04, 0.06, 60.0},
                                           DesignCase{0.2, 0.45, 80.0},
                                           DesignCase{0.01, 0.3, 40.0}));

// Each call is expected to throw: edges in reverse order, a stop edge beyond 0.5, and a 10 dB
// attenuation.
TEST(KaiserLowpassTest, RefusesEdgesOutOfOrder) {
    EXPECT_THROW(designKaiserLowpass(0.2, 0.1, 60.0), std::invalid_argument);
    EXPECT_THROW(designKaiserLowpass(0.1, 0.6, 60.0), std::invalid_argument);
    EXPECT_THROW(designKaiserLowpass(0.1, 0.2, 10.0), std::invalid_argument);
}

// The fixed seed makes every call return the same sequence, so separately built inputs match bit
// for bit.
std::vector<double> noise(std::size_t count) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::vector<double> values(count);
    for (double& v : values) {
        v = uniform(random);
    }
    return values;
}

// Feeds interleaved input in pieces of chunk frames (chunk·channels values), the last piece
// possibly shorter, and appends the got frames of each call; the output buffer is sized from
// maxOutputFrames(chunk), so any one call fits.
template <typename Stage>
std::vector<double> runSplit(Stage& stage, const std::vector<double>& in, std::size_t chunk,
                             std::size_t channels) {
    std::vector<double> result;
    std::vector<double> out(channels * stage.maxOutputFrames(chunk));
    for (std::size_t done = 0; done < in.size(); done += chunk * channels) {
        const std::size_t n = std::min(chunk * channels, in.size() - done);
        const std::size_t got = stage.process(std::span<const double>(in).subspan(done, n), out);
        result.insert(result.end(), out.begin(),
                      out.begin() + static_cast<std::ptrdiff_t>(got * channels));
    }
    return result;
}

TEST(MultistageDecimatorTest, SplitIntoPassesOrCallsChangesNothing) {
    // Both mono and interleaved stereo must come out the same however the input is split.
    for (std::size_t channels : {1u, 2u}) {
        SCOPED_TRACE(channels);
        const MultistageDesign design{1e6, 12, 20e3, 30e3, 80.0, channels};
        const auto in = noise(channels * 50000);
        // The second constructor argument is 60000 for two instances and 1000 for this one; all
        // three must give the same output for the same 50000-frame calls.
        MultistageDecimator whole(design, 60000);
        MultistageDecimator passes(design, 1000);
        MultistageDecimator calls(design, 60000);
        const auto reference = runSplit(whole, in, 50000, channels);
        // One output per 12 input frames, the first on frame 0: outputs fall on frames 0, 12, …,
        // 49992, which gives 4166 + 1 = 4167.
        EXPECT_EQ(reference.size(), channels * (50000 / 12 + 1));
        EXPECT_EQ(runSplit(passes, in, 50000, channels), reference);
        // Calls of 331 frames end at varying positions within the 12-frame decimation cycle.
        EXPECT_EQ(runSplit(calls, in, 331, channels), reference);
    }
}

// A cascade split in two filters as the whole did, run one after the other, with the factor
// and delay of the whole; and a copy of the first part, taken mid-stream and copy-assigned back
// after more input went through, makes it go on as if that input had never come.
TEST(MultistageDecimatorTest, SplitInTwoOrUndoneByACopyChangesNothing) {
    struct Case {
        std::size_t factor;
        std::size_t keep;
    };
    // Each case says how many stages the front part keeps; the rest form the second cascade.
    for (const Case c : {Case{12, 1}, Case{12, 2}, Case{60, 3}}) {
        for (std::size_t channels : {1u, 2u}) {
            SCOPED_TRACE(testing::Message() << c.factor << " kept " << c.keep << ", " << channels);
            const MultistageDesign design{1e6, c.factor, 4e3, 6e3, 80.0, channels};
            const auto in = noise(channels * 30000);
            MultistageDecimator whole(design, 1000);
            const auto reference = runSplit(whole, in, 1000, channels);
            MultistageDecimator front(design, 1000);
            auto rest = front.splitAfter(c.keep);
            ASSERT_TRUE(rest.has_value());
            EXPECT_EQ(front.factor() * rest->factor(), c.factor);
            // The rest's delay is counted in its own input frames, and each of those stands for
            // front.factor() frames of the original input.
            EXPECT_EQ(front.delayInputFrames() + rest->delayInputFrames() * front.factor(),
                      whole.delayInputFrames());
            // Asking to keep 9 stages gives no split for this design.
            EXPECT_FALSE(MultistageDecimator(design, 1000).splitAfter(9).has_value());

            std::vector<double> out;
            // Sized for 7001 frames, the largest single feed below.
            std::vector<double> between(channels * front.maxOutputFrames(7001));
            std::vector<double> tail(channels * whole.maxOutputFrames(7001));
            // Runs a slice of input frames through the front part; when keeps is false, the
            // front's output is thrown away and the rest never sees it.
            const auto feed = [&](std::size_t first, std::size_t frames, bool keeps) {
                const auto chunk =
                    std::span<const double>(in).subspan(channels * first, channels * frames);
                const std::size_t mid = front.process(chunk, between);
                if (!keeps) {
                    return;
                }
                const std::size_t got =
                    rest->process(std::span<const double>(between).first(channels * mid), tail);
                out.insert(out.end(), tail.begin(),
                           tail.begin() + static_cast<std::ptrdiff_t>(channels * got));
            };
            // 7001 frames is a multiple of neither 2, 3 nor 5, so the snapshot is taken partway
            // through a decimation cycle.
            feed(0, 7001, true);
            const MultistageDecimator before = front;
            feed(7001, 4000, false); // dropped: the copy undoes it
            // Copy-assigning the snapshot back restores the front's state, so frames 7001..11000
            // count as never fed and feeding restarts at 7001.
            front = before;
            // The last slice starts at 29001 and holds 999 frames.
            for (std::size_t first = 7001; first < 30000; first += 1000) {
                feed(first, std::min<std::size_t>(1000, 30000 - first), true);
            }
            // The comparison is exact: the two parts, with the undone input, must match the
            // uninterrupted whole bit for bit.
            EXPECT_EQ(out, reference);
        }
    }
}

// The float kernels sum several outputs side by side: each output must come out with the bits
// it has when summed alone, whatever its place in a group and whatever the tap count.
TEST(FloatDecimatingSumsTest, AnOutputIsTheSameAloneOrAmongOthers) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    for (std::size_t tapCount : {8u, 13u, 24u, 88u}) {
        for (std::size_t factor : {1u, 3u}) {
            SCOPED_TRACE(testing::Message() << tapCount << " taps, factor " << factor);
            std::vector<float> taps(tapCount);
            std::vector<float> doubled;
            for (float& tap : taps) {
                tap = value(random);
                // The pair kernel takes each tap twice in a row, once for each value of an
                // interleaved pair.
                doubled.insert(doubled.end(), {tap, tap});
            }
            const std::size_t first = 2;
            // Outputs fall on first, first + factor, …: for factor 3, pass = 35 and the outputs
            // sit at 2, 5, …, 32.
            const std::size_t pass = first + 11 * factor; // 11 outputs: groups and a rest
            // The buffer runs tapCount frames past pass, so every sum's taps stay inside it.
            std::vector<float> buffer(2 * (pass + tapCount));
            for (float& v : buffer) {
                v = value(random);
            }
            std::vector<float> together(22);
            std::vector<float> single(11);
            ASSERT_EQ(decimatedPairSums(buffer.data(), first, pass, factor, doubled.data(),
                                        tapCount, together.data()),
                      11u);
            ASSERT_EQ(decimatedSums(buffer.data(), first, pass, factor, taps.data(), tapCount,
                                    single.data()),
                      11u);
            for (std::size_t n = 0; n < 11; ++n) {
                // Calling with pass = i + 1 yields exactly one output, at i.
                const std::size_t i = first + n * factor;
                float alone[2];
                decimatedPairSums(buffer.data(), i, i + 1, factor, doubled.data(), tapCount, alone);
                // The check is exact float equality, not a tolerance.
                EXPECT_EQ(together[2 * n], alone[0]) << n;
                EXPECT_EQ(together[2 * n + 1], alone[1]) << n;
                decimatedSums(buffer.data(), i, i + 1, factor, taps.data(), tapCount, alone);
                EXPECT_EQ(single[n], alone[0]) << n;
            }
        }
    }
}

TEST(MultistageDecimatorTest, SplitsTheFactorLargestPrimeFirst) {
    // 60 = 5·3·2·2 in descending order; 1 has no prime factors, so its list is empty.
    EXPECT_EQ(MultistageDecimator::primeFactors(60), (std::vector<std::size_t>{5, 3, 2, 2}));
    EXPECT_EQ(MultistageDecimator::primeFactors(1), std::vector<std::size_t>{});
    // A factor of 6 runs as a stage of 3, then a stage of 2.
    const MultistageDecimator d({2e6, 6, 80e3, 120e3, 80.0, 2}, 1000);
    EXPECT_EQ(d.stageFactors(), (std::vector<std::size_t>{3, 2}));
}

// The cascade as a low-pass: a tone in the pass band comes through at unit gain, a tone that
// any stage would fold into the kept band is 80 dB down.
TEST(MultistageDecimatorTest, PassesThePassBandAndStopsWhatWouldFold) {
    constexpr double kRate = 2e6;
    // The output rate is 2e6 / 60 ≈ 33333 Hz; the pass edge is 4 kHz and the stop edge 6 kHz.
    const MultistageDesign design{kRate, 60, 4e3, 6e3, 80.0, 2};
    struct Probe {
        double hz;
        double maxDb;
        double minDb;
    };
    // 6500 Hz lies just past the stop edge. 34337 Hz would alias to about 1004 Hz at the final
    // rate, and −401000 Hz would alias to −1000 Hz at the 400 kHz rate after the first stage of 5.
    for (const Probe probe :
         {Probe{1000.0, 0.01, -0.01}, Probe{-3900.0, 0.01, -0.01}, Probe{6500.0, -79.0, -400.0},
          Probe{33337.0 + 1000.0, -79.0, -400.0}, Probe{-401000.0, -79.0, -400.0}}) {
        SCOPED_TRACE(probe.hz);
        MultistageDecimator decimator(design, 40000);
        auto iq = test_support::silentIq(300000);
        test_support::addTone(iq, kRate, probe.hz, 1.0);
        const auto out = runSplit(decimator, iq, 40000, 2);
        // Skip the filters' start; measure the magnitude of the complex output.
        double power = 0.0;
        const std::size_t from = 1000;
        const std::size_t frames = out.size() / 2;
        for (std::size_t n = from; n < frames; ++n) {
            power += out[2 * n] * out[2 * n] + out[2 * n + 1] * out[2 * n + 1];
        }
        // The mean power of the output frames; a unit-amplitude tone passed at unit gain gives 0
        // dB.
        const double gainDb = 10.0 * std::log10(power / static_cast<double>(frames - from));
        EXPECT_LE(gainDb, probe.maxDb);
        EXPECT_GE(gainDb, probe.minDb);
    }
}

TEST(OscillatorTest, ShiftsByItsFrequencyAndKeepsUnitMagnitude) {
    constexpr double kRate = 1e6;
    // The frequency is given in cycles per sample and is negative, so the 124456 Hz tone moves
    // down to 1000 Hz.
    Oscillator shift(-123456.0 / kRate);
    auto iq = test_support::silentIq(2000000);
    test_support::addTone(iq, kRate, 123456.0 + 1000.0, 1.0);
    // Chunks of 4099 frames check that the oscillator's phase carries on across calls.
    for (std::size_t done = 0; done < iq.size(); done += 2 * 4099) {
        shift.mix(
            std::span<double>(iq).subspan(done, std::min<std::size_t>(2 * 4099, iq.size() - done)));
    }
    // Every sample a 1 kHz tone of magnitude 1 (the input's own rounding allowed for).
    double worstMagnitude = 0.0;
    double worstPhase = 0.0;
    for (std::size_t n = 0; n < iq.size() / 2; n += 997) {
        const std::complex<double> z(iq[2 * n], iq[2 * n + 1]);
        worstMagnitude = std::max(worstMagnitude, std::fabs(std::abs(z) - 1.0));
        const double expected = 2.0 * kPi * 1000.0 * static_cast<double>(n) / kRate;
        // Rotating back by the expected 1 kHz phase leaves only the phase error as the angle.
        worstPhase = std::max(worstPhase, std::abs(std::arg(z * std::polar(1.0, -expected))));
    }
    EXPECT_LT(worstMagnitude, 1e-9);
    EXPECT_LT(worstPhase, 1e-6);
}

TEST(DeemphasisTest, MatchesTheFirstOrderCurveAtChannelRates) {
    constexpr double kRate = 333333.0;
    for (double hz : {1000.0, 3000.0, 10000.0, 15000.0}) {
        SCOPED_TRACE(hz);
        // With a 50 µs time constant at 3 kHz, ωτ = 0.9425, so the expected gain is
        // −10·log10(1.888) ≈ −2.76 dB.
        Deemphasis deemphasis(50e-6, kRate);
        std::vector<double> x(66667);
        for (std::size_t n = 0; n < x.size(); ++n) {
            x[n] = std::cos(2.0 * kPi * hz * static_cast<double>(n) / kRate);
        }
        deemphasis.process(x);
        // Measured over the second half of the samples, after the filter has settled.
        const double a = test_support::toneAmplitude<double>(x, hz, kRate, 33333, 66666);
        const double w = 2.0 * kPi * hz * 50e-6;
        EXPECT_NEAR(20.0 * std::log10(a), -10.0 * std::log10(1.0 + w * w), 0.1);
    }
}

TEST(DcBlockerTest, RemovesALevelAndPassesTheTone) {
    constexpr double kRate = 24000.0;
    DcBlocker blocker(20.0, kRate);
    std::vector<double> x(48000);
    for (std::size_t n = 0; n < x.size(); ++n) {
        x[n] = 0.7 + 0.2 * std::cos(2.0 * kPi * 1000.0 * static_cast<double>(n) / kRate);
    }
    blocker.process(x);
    double mean = 0.0;
    // That range holds exactly 1000 cycles of the 1 kHz tone, so the tone adds nothing to the
    // mean; only a residual DC level would show.
    for (std::size_t n = 24000; n < 48000; ++n) {
        mean += x[n] / 24000.0;
    }
    EXPECT_LT(std::fabs(mean), 1e-6);
    EXPECT_NEAR(test_support::toneAmplitude<double>(x, 1000.0, kRate, 24000, 48000), 0.2, 0.001);
}

TEST(AgcTest, NeverExceedsTheTargetAndLiftsBoundedly) {
    constexpr double kRate = 8000.0;
    // Both halves must settle at amplitude 1: the 0.01 tone needs a gain of 100 (40 dB), and the
    // 0.5 tone needs a gain of 2.
    Agc agc(1.0, 0.5, 1000.0, kRate);
    std::vector<double> x(16000);
    for (std::size_t n = 0; n < x.size(); ++n) {
        const double level = n < 8000 ? 0.01 : 0.5; // a jump up by 34 dB
        x[n] = level * std::sin(2.0 * kPi * 440.0 * static_cast<double>(n) / kRate);
    }
    agc.process(x);
    for (double v : x) {
        // No sample may exceed the target, not even right after the jump up.
        ASSERT_LE(std::fabs(v), 1.0 + 1e-12);
    }
    EXPECT_NEAR(test_support::toneAmplitude<double>(x, 440.0, kRate, 4000, 8000), 1.0, 0.01);
    EXPECT_NEAR(test_support::toneAmplitude<double>(x, 440.0, kRate, 12000, 16000), 1.0, 0.01);
    Agc silence(1.0, 0.5, 1000.0, kRate);
    // A constant 1e-6 can be lifted only by a factor of 1000, ending at 1e-3.
    std::vector<double> hiss(8000, 1e-6);
    silence.process(hiss);
    EXPECT_NEAR(hiss.back(), 1e-3, 1e-9); // at most 60 dB
}

TEST(AudioResamplerTest, KeepsToneAndLengthAcrossRates) {
    constexpr double kIn = 41666.666666666664;
    constexpr double kOut = 48000.0;
    AudioResampler resampler(kIn, kOut);
    std::vector<double> x(41667);
    for (std::size_t n = 0; n < x.size(); ++n) {
        x[n] = 0.5 * std::cos(2.0 * kPi * 1000.0 * static_cast<double>(n) / kIn);
    }
    // Sized for a full 4000-frame chunk, so each process and flush call fits.
    std::vector<double> out(resampler.maxOutputFrames(4000));
    std::vector<double> all;
    for (std::size_t done = 0; done < x.size(); done += 4000) {
        const std::size_t n = std::min<std::size_t>(4000, x.size() - done);
        const std::size_t got = resampler.process(std::span<const double>(x).subspan(done, n), out);
        all.insert(all.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(got));
    }
    // Flushing repeats until a call returns zero frames, draining what the resampler holds back.
    for (std::size_t got = 1; got > 0;) {
        got = resampler.flush(out);
        all.insert(all.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(got));
    }
    // 41667 frames at about 41666.67 Hz last just over 1 s, so the output should hold about 48000
    // frames, within 2.
    EXPECT_NEAR(static_cast<double>(all.size()), 48000.0, 2.0);
    // The amplitude is measured from 0.1 s to 0.9 s of the output, away from both ends.
    EXPECT_NEAR(test_support::toneAmplitude<double>(all, 1000.0, kOut, 4800, 43200), 0.5, 0.001);
}

} // namespace
} // namespace quarnel::dsp
