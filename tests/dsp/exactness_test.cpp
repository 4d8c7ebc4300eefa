// The fast kernels (Demodulator, FirLowpassBank, IqToReal) against the straightforward
// extended-precision path (Reference*): every output sample must be the same, over long
// signals, in every mode, filter, decimation and gain, and for any split into blocks.
// Signals include values placed exactly on truncation boundaries and saturation limits, where
// a double-precision result alone would round the wrong way and the exact path has to decide.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <ostream>
#include <random>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "conversion/conversion_engine.h"
#include "conversion/helper_thread_splitter.h"

#include "dsp/demodulator.h"
#include "dsp/fir_lowpass_bank.h"
#include "dsp/iq_to_real.h"
#include "dsp/lowpass_coefficients.h"
#include "dsp/quantiser_interval.h"
#include "dsp/reference_demodulator.h"
#include "dsp/reference_fir_lowpass_bank.h"
#include "dsp/reference_iq_to_real.h"
#include "support/uneven_splitter.h"

namespace quarnel::dsp {
namespace {

constexpr double kPi = std::numbers::pi;

void push(std::vector<double>& iq, double i, double q) {
    iq.push_back(i);
    iq.push_back(q);
}

double from16(long v) {
    return static_cast<double>(std::clamp(v, -32768L, 32767L)) / 32767.0;
}

// Where a named part of a test signal starts (in complex samples).
struct Segment {
    std::size_t firstFrame;
    const char* name;
};

struct TestSignal {
    std::vector<double> iq;
    std::vector<Segment> segments;

    void mark(const char* name) { segments.push_back({iq.size() / 2, name}); }

    const char* segmentOf(std::size_t frame) const {
        const char* name = "";
        for (const Segment& s : segments) {
            name = s.firstFrame <= frame ? s.name : name;
        }
        return name;
    }
};

// A long signal of segments that each stress one part of the arithmetic.
TestSignal testSignal(unsigned seed) {
    TestSignal signal;
    std::vector<double>& iq = signal.iq;
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> any16(-32768, 32767);
    signal.mark("noise, full range");
    // Noise as the block loop unpacks it, full range (saturates the sideband sums at gain 1).
    for (int n = 0; n < 12000; ++n) {
        push(iq, any16(random) / 32767.0, any16(random) / 32767.0);
    }
    signal.mark("tones near full scale");
    // Tones near full scale, 16-bit and exact floating values.
    for (int n = 0; n < 6000; ++n) {
        const double phase = 2.0 * kPi * 0.0213 * n;
        push(iq, from16(std::lround(32767.0 * std::cos(phase))),
             from16(std::lround(32767.0 * std::sin(phase))));
    }
    for (int n = 0; n < 4000; ++n) {
        const double phase = -2.0 * kPi * 0.31 * n;
        push(iq, 0.99999 * std::cos(phase), 0.99999 * std::sin(phase));
    }
    signal.mark("FM sweep");
    // FM sweep through every phase step from -pi to +pi per sample (quarter turns included).
    double phase = 0.0;
    for (int n = 0; n < 8000; ++n) {
        phase += kPi * (2.0 * n / 8000.0 - 1.0);
        push(iq, 0.5 * std::cos(phase), 0.5 * std::sin(phase));
    }
    signal.mark("impulses");
    // Impulses: lone I, lone Q, both, the extreme codes, separated by zeros.
    const double impulses[][2] = {
        {1.0, 0.0},  {0.0, 1.0}, {-32768 / 32767.0, 0.0}, {0.0, -32768 / 32767.0},
        {0.7, -0.7}, {1.0, 1.0}};
    for (const auto& impulse : impulses) {
        push(iq, impulse[0], impulse[1]);
        for (int n = 0; n < 300; ++n) {
            push(iq, 0.0, 0.0);
        }
    }
    signal.mark("quarter turns and tiny magnitudes");
    // Exact quarter turns (the arcsine fails), (0, 0) and magnitudes near the FM floor.
    const double turns[][2] = {{1, 0}, {0, 1}, {-1, 0},   {0, -1},   {1, 0},       {0, -1},
                               {0, 0}, {0, 0}, {1e-7, 0}, {0, 1e-7}, {3e-6, 1e-6}, {0.5, 0.5}};
    for (int repeat = 0; repeat < 20; ++repeat) {
        for (const auto& t : turns) {
            push(iq, t[0], t[1]);
        }
    }
    signal.mark("FM steps on edges");
    // FM steps placed on truncation boundaries: a steady step of 4 k / 32768 radians gives
    // asin(sin(step)) / 4 * 32768 = k, up to the last bits.
    for (int k = -12000; k <= 12000; k += 397) {
        const double step = 4.0 * k / 32768.0;
        for (int n = 0; n < 4; ++n) {
            phase += step;
            push(iq, 0.8 * std::cos(phase), 0.8 * std::sin(phase));
        }
    }
    signal.mark("I and |z| on edges");
    // I exactly on boundaries with Q = 0: the sideband output is that I 127 samples later, and
    // AM's 2 |z| - 1 is exactly k / 32768 for |z| = (1 + k / 32768) / 2.
    for (int k = -32768; k <= 32768; k += 1023) {
        push(iq, k / 32768.0, 0.0);
        push(iq, (1.0 + k / 32768.0) / 2.0, 0.0);
        push(iq, -(1.0 + k / 32768.0) / 2.0, 0.0);
    }
    return signal;
}

struct Settings {
    std::uint8_t mode = kModeFm;
    int filter = 0;
    int decimation = 1;
    double gain = 1.0;
    bool highPass = false;
};

void PrintTo(const Settings& s, std::ostream* os) {
    *os << "mode " << int(s.mode) << " filter " << s.filter << " dez " << s.decimation << " gain "
        << s.gain << (s.highPass ? " high-pass" : "");
}

// The reference kernels in the block loop's order.
struct ReferenceChain {
    ReferenceDemodulator demod;
    ReferenceFirLowpassBank bank;
    ReferenceIqToReal iqToReal;
    std::vector<std::int16_t> demodulated = std::vector<std::int16_t>(65536);
    std::vector<std::int16_t> out = std::vector<std::int16_t>(2 * 65536);

    void block(std::span<const double> iq, const Settings& s, std::vector<std::int16_t>& sink) {
        std::size_t count = 0;
        if (s.mode == kModeReal || s.mode == kModeRealInv) {
            count = iqToReal.process(iq, out, s.mode == kModeRealInv, s.gain);
        } else {
            const DemodSettings demodSettings{s.gain, s.highPass, 0.999};
            const std::size_t frames = demod.process(iq, demodulated, s.mode, demodSettings);
            if (s.filter == 0) {
                std::copy_n(demodulated.begin(), frames, out.begin());
                count = frames;
            } else {
                count = bank.process(std::span<const std::int16_t>(demodulated.data(), frames), out,
                                     s.filter, s.decimation, s.gain);
            }
        }
        sink.insert(sink.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(count));
    }
};

// The product's own block chain: the engine the conversion run uses.
struct FastChain {
    conversion::ConversionEngine engine;

    void block(std::span<const double> iq, const Settings& s, std::vector<std::int16_t>& sink) {
        std::copy(iq.begin(), iq.end(), engine.unitIq.begin());
        conversion::Settings settings;
        settings.outputMode = static_cast<conversion::OutputMode>(s.mode);
        settings.lowpassFilter = static_cast<conversion::LowpassFilter>(s.filter);
        settings.decimation = static_cast<conversion::Decimation>(s.decimation);
        settings.outputGain = s.gain;
        settings.hasAmHighPass = s.highPass;
        settings.amHighPassAlpha = 0.999;
        const auto samples = engine.convertBlock(iq.size() / 2, settings);
        sink.insert(sink.end(), samples.begin(), samples.end());
    }
};

// Runs the signal through both chains in blocks of the given sizes (cycled), settings per
// block from `settingsOf`, and compares every output sample; a difference is reported with
// the input sample it came from and the signal segment that holds it.
template <class SettingsOf>
void expectIdentical(const TestSignal& signal, std::span<const std::size_t> blockSizes,
                     SettingsOf settingsOf, WorkSplitter* splitter = nullptr) {
    const std::vector<double>& iq = signal.iq;
    auto fast = std::make_unique<FastChain>();
    fast->engine.lendWorkSplitter(splitter);
    auto reference = std::make_unique<ReferenceChain>();
    std::vector<std::int16_t> fastOut;
    std::vector<std::int16_t> referenceOut;
    struct BlockStart {
        std::size_t frame;
        std::size_t output;
        Settings settings;
    };
    std::vector<BlockStart> starts;
    std::size_t done = 0;
    for (std::size_t b = 0; done < iq.size() / 2; ++b) {
        const std::size_t frames =
            std::min(blockSizes[b % blockSizes.size()], iq.size() / 2 - done);
        const std::span<const double> block(iq.data() + 2 * done, 2 * frames);
        const Settings s = settingsOf(b);
        starts.push_back({done, referenceOut.size(), s});
        fast->block(block, s, fastOut);
        reference->block(block, s, referenceOut);
        done += frames;
    }
    ASSERT_EQ(fastOut.size(), referenceOut.size());
    ASSERT_FALSE(referenceOut.empty());
    for (std::size_t n = 0; n < fastOut.size(); ++n) {
        if (fastOut[n] == referenceOut[n]) {
            continue;
        }
        std::size_t b = 0;
        while (b + 1 < starts.size() && starts[b + 1].output <= n) {
            ++b;
        }
        const Settings& s = starts[b].settings;
        const std::size_t offset = n - starts[b].output;
        const bool isReal = s.mode == kModeReal || s.mode == kModeRealInv;
        const std::size_t frame =
            starts[b].frame +
            (isReal ? offset / 2
                    : offset * static_cast<std::size_t>(s.filter == 0 ? 1 : s.decimation));
        FAIL() << "output sample " << n << " (input sample " << frame << ", segment \""
               << signal.segmentOf(frame) << "\"): fast " << fastOut[n] << ", reference "
               << referenceOut[n];
    }
}

// One combination of the chain's settings per case, over the whole test signal.
class ExactnessCombination : public testing::TestWithParam<Settings> {
protected:
    static const TestSignal& signal() {
        static const TestSignal shared = testSignal(7);
        return shared;
    }
};

TEST_P(ExactnessCombination, FastChainGivesTheReferenceOutput) {
    const std::size_t blockSizes[] = {31700, 4099, 1, 17, 12345};
    expectIdentical(signal(), blockSizes, [&](std::size_t) { return GetParam(); });
}

std::vector<Settings> everyCombination() {
    std::vector<Settings> all;
    for (double gain : {1.0, 2.5, 1000.0}) {
        for (std::uint8_t mode : {kModeReal, kModeRealInv}) {
            all.push_back({mode, 0, 1, gain});
        }
        for (std::uint8_t mode : {kModeFm, kModeAm, kModeUsb, kModeLsb}) {
            for (int filter = 0; filter <= 5; ++filter) {
                for (int decimation : {1, 2, 4, 6}) {
                    if (filter == 0 && decimation > 1) {
                        continue;
                    }
                    for (bool highPass : {false, true}) {
                        if (highPass && mode != kModeAm) {
                            continue;
                        }
                        all.push_back({mode, filter, decimation, gain, highPass});
                    }
                }
            }
        }
    }
    return all;
}

// "Usb_Filter3_Dez2_Gain2p5", "AmHp_Filter0_Dez1_Gain1000".
std::string combinationName(const testing::TestParamInfo<Settings>& info) {
    const Settings& s = info.param;
    static const char* const modes[] = {"Real", "RealInv", "Fm", "Am", "Usb", "Lsb"};
    std::string gain = std::to_string(static_cast<int>(s.gain));
    if (s.gain != std::floor(s.gain)) {
        gain += "p" + std::to_string(static_cast<int>((s.gain - std::floor(s.gain)) * 10.0));
    }
    return std::string(modes[s.mode]) + (s.highPass ? "Hp" : "") + "_Filter" +
           std::to_string(s.filter) + "_Dez" + std::to_string(s.decimation) + "_Gain" + gain;
}

INSTANTIATE_TEST_SUITE_P(EveryModeFilterDecimationAndGain, ExactnessCombination,
                         testing::ValuesIn(everyCombination()), combinationName);

// Modes, filters and gains changing from block to block: the shared u15 (a failed arcsine
// repeats whatever mode ran last), the FM memory, the AM memory and the histories of the
// Hilbert lines and the filter line must all carry over exactly.
TEST(Exactness, SettingsChangingBetweenBlocks) {
    const TestSignal signal = testSignal(11);
    const std::size_t blockSizes[] = {997, 31700, 3, 250, 5000};
    const Settings cycle[] = {
        {kModeFm, 0, 1, 1.0},       {kModeUsb, 3, 2, 2.5}, {kModeFm, 1, 4, 1.0},
        {kModeAm, 0, 1, 1.0, true}, {kModeLsb, 0, 1, 1.0}, {kModeReal, 0, 1, 1.0},
        {kModeAm, 5, 6, 1000.0},    {kModeFm, 2, 1, 2.5},  {kModeAm, 4, 1, 1.0, true},
        {kModeRealInv, 0, 1, 2.5},  {kModeUsb, 1, 1, 1.0}, {kModeFm, 0, 1, 1000.0},
    };
    const auto settingsOf = [&](std::size_t b) { return cycle[b % std::size(cycle)]; };
    expectIdentical(signal, blockSizes, settingsOf);
    test_support::UnevenSplitter splitter;
    expectIdentical(signal, blockSizes, settingsOf, &splitter);
    conversion::HelperThreadSplitter
        helper; // the block loop's: a second thread takes part of each range
    expectIdentical(signal, blockSizes, settingsOf, &helper);
}

// The FM boundary segment really puts values on truncation boundaries: the exact value is
// within 1e-9 of an output code's edge for most of its samples, far inside any tolerance of
// a double-precision evaluation, and the fast path still gives the reference's codes.
TEST(Exactness, FmStepsOnTruncationBoundaries) {
    std::vector<double> iq;
    double phase = 0.3;
    for (int k = -12867; k <= 12867; k += 7) {
        const double step = 4.0 * k / 32768.0;
        for (int n = 0; n < 3; ++n) {
            phase += step;
            push(iq, 0.6 * std::cos(phase), 0.6 * std::sin(phase));
        }
    }
    ReferenceDemodulator probe;
    std::size_t onBoundary = 0;
    for (std::size_t n = 0; n < iq.size() / 2; ++n) {
        probe.IQ_DemodF(iq[2 * n], iq[2 * n + 1], kModeFm, {});
        const long double scaled = probe.lastValue() * 32768.0L;
        onBoundary += std::fabs(scaled - std::round(scaled)) < 1e-9L ? 1 : 0;
    }
    EXPECT_GT(onBoundary, iq.size() / 4);
    const std::size_t blockSizes[] = {31700};
    const TestSignal signal{iq, {{0, "FM steps on edges"}}};
    expectIdentical(signal, blockSizes, [](std::size_t) { return Settings{kModeFm, 0, 1, 1.0}; });
    expectIdentical(signal, blockSizes, [](std::size_t) { return Settings{kModeFm, 3, 1, 1.0}; });
}

// FIR and interpolator outputs on boundaries: a gain chosen so that one tap's impulse
// response, times the gain, is exactly an output code's edge (or within one rounding of it).
TEST(Exactness, FilterAndInterpolatorOutputsOnTruncationBoundaries) {
    for (int filter = 1; filter <= 5; ++filter) {
        const std::span<const double> h = lowpassTable(filter);
        for (std::size_t k = 0; k < h.size(); k += 3) {
            if (std::fabs(h[k]) < 1e-6) {
                continue;
            }
            // Input 16384 (0.5 after the bank's scaling): the response at tap k is h[k] / 2.
            const double value = std::fabs(h[k]) / 2.0;
            const double gain = std::floor(500.0 * value * 32768.0) / (value * 32768.0);
            std::vector<std::int16_t> in(400, 0);
            in[150] = 16384;
            FirLowpassBank fast;
            ReferenceFirLowpassBank reference;
            std::vector<std::int16_t> fastOut(400);
            std::vector<std::int16_t> referenceOut(400);
            ASSERT_EQ(fast.process(in, fastOut, filter, 1, gain),
                      reference.process(in, referenceOut, filter, 1, gain));
            ASSERT_EQ(fastOut, referenceOut) << "filter " << filter << " tap " << k;
        }
    }
    // Interpolator: a lone value x at the centre tap gives c[32] x; x is placed so that this
    // lands on k / 32768 up to the last bit.
    for (int k = 1; k < 15000; k += 611) {
        const double x = k / (32768.0 * static_cast<double>(IQ2Rcoeff[32]));
        for (bool inverted : {false, true}) {
            std::vector<double> iq(2 * 200, 0.0);
            iq[2 * 40] = x;
            iq[2 * 41 + 1] = -x;
            IqToReal fast;
            ReferenceIqToReal reference;
            std::vector<std::int16_t> fastOut(400);
            std::vector<std::int16_t> referenceOut(400);
            fast.process(iq, fastOut, inverted, 1.0);
            reference.process(iq, referenceOut, inverted, 1.0);
            ASSERT_EQ(fastOut, referenceOut) << k;
        }
    }
}

// The gain (> 1) that puts a value on an output code's edge: y g 32768 = K up to the rounding
// of g and of the product, so that a double evaluation of y that is off by a few ulps would
// truncate to the neighbouring code. 0 for values too small to place.
double edgeGain(double y, int offset) {
    const double scaled = std::fabs(y) * 32768.0;
    if (scaled < 30.0) {
        return 0.0;
    }
    return (std::ceil(scaled) + offset) / scaled;
}

// Sums of many terms (sideband, FIR, interpolator) placed on edges by the gain: random
// signals, and for each probed output the gain chosen from its exact value. Every probe is a
// fresh run, compared with the reference over all its outputs.
TEST(Exactness, SumsPlacedOnTruncationEdgesByTheGain) {
    std::mt19937 random(3);
    std::uniform_int_distribution<int> any16(-32768, 32767);
    std::vector<double> iq;
    for (int n = 0; n < 400; ++n) {
        push(iq, any16(random) / 32767.0 * 0.4, any16(random) / 32767.0 * 0.4);
    }
    for (std::uint8_t mode : {kModeUsb, kModeLsb, kModeFm, kModeAm}) {
        for (std::size_t p = 130; p < 400; p += 3) {
            const std::span<const double> prefix(iq.data(), 2 * (p + 1));
            ReferenceDemodulator probe;
            std::vector<std::int16_t> scratch(p + 1);
            probe.process(prefix, scratch, mode, {});
            const double gain = edgeGain(static_cast<double>(probe.lastValue()), int(p % 7));
            if (gain == 0.0) {
                continue;
            }
            Demodulator fast;
            ReferenceDemodulator reference;
            std::vector<std::int16_t> fastOut(p + 1);
            std::vector<std::int16_t> referenceOut(p + 1);
            fast.process(prefix, fastOut, mode, {gain});
            reference.process(prefix, referenceOut, mode, {gain});
            ASSERT_EQ(fastOut, referenceOut) << "mode " << int(mode) << " sample " << p;
        }
    }
    // FIR: the exact value of one output, in tap order in extended precision.
    std::vector<std::int16_t> in(300);
    for (auto& v : in) {
        v = static_cast<std::int16_t>(any16(random));
    }
    for (int filter = 1; filter <= 5; ++filter) {
        const std::span<const double> h = lowpassTable(filter);
        for (std::size_t p = 0; p < in.size(); p += 2) {
            long double sum = 0.0L;
            for (std::size_t k = 0; k < h.size() && k <= p; ++k) {
                sum = sum + static_cast<long double>(h[k]) * (in[p - k] / 32768.0);
            }
            const double gain = edgeGain(static_cast<double>(sum), int(p % 5));
            if (gain == 0.0) {
                continue;
            }
            FirLowpassBank fast;
            ReferenceFirLowpassBank reference;
            std::vector<std::int16_t> fastOut(in.size());
            std::vector<std::int16_t> referenceOut(in.size());
            fast.process(in, fastOut, filter, 1, gain);
            reference.process(in, referenceOut, filter, 1, gain);
            ASSERT_EQ(fastOut, referenceOut) << "filter " << filter << " output " << p;
        }
    }
    // Interpolator: the exact even-phase value of complex sample n (Q with c[2u], "Real").
    for (std::size_t n = 33; n < 200; ++n) {
        double sum = 0.0;
        for (std::size_t u = 0; u <= 32; ++u) {
            sum = static_cast<double>(sum + IQ2Rcoeff[2 * u] * iq[2 * (n - u) + 1]);
        }
        const double gain = edgeGain(sum, int(n % 3));
        if (gain == 0.0) {
            continue;
        }
        const std::span<const double> prefix(iq.data(), 2 * (n + 1));
        IqToReal fast;
        ReferenceIqToReal reference;
        std::vector<std::int16_t> fastOut(2 * (n + 1));
        std::vector<std::int16_t> referenceOut(2 * (n + 1));
        fast.process(prefix, fastOut, false, gain);
        reference.process(prefix, referenceOut, false, gain);
        ASSERT_EQ(fastOut, referenceOut) << "sample " << n;
    }
}

// The interval test behind every fast kernel: values within the bound of an edge or a limit
// are sent to the exact path, values clear of them are quantised as the quantiser would.
TEST(Exactness, QuantiseWithinSendsBoundaryValuesToTheExactPath) {
    std::int16_t code = 0;
    EXPECT_FALSE(quantiseWithin(100.0 / 32768.0, 1e-12, 1.0, code));
    EXPECT_FALSE(quantiseWithin(-100.0 / 32768.0, 1e-12, 1.0, code));
    EXPECT_FALSE(quantiseWithin(32767.0 / 32768.0, 1e-12, 1.0, code));    // saturation starts
    EXPECT_FALSE(quantiseWithin(40.0 / 32768.0 / 2.5, 1e-12, 2.5, code)); // edge after the gain
    EXPECT_FALSE(quantiseWithin(0.5, std::nan(""), 1.0, code));
    EXPECT_FALSE(quantiseWithin(std::nan(""), 0.0, 1.0, code));
    ASSERT_TRUE(quantiseWithin(100.5 / 32768.0, 1e-12, 1.0, code));
    EXPECT_EQ(code, 100);
    ASSERT_TRUE(quantiseWithin(-100.5 / 32768.0, 1e-12, 1.0, code));
    EXPECT_EQ(code, -100);
    ASSERT_TRUE(quantiseWithin(3.0, 1e-12, 1.0, code));
    EXPECT_EQ(code, 32767);
    ASSERT_TRUE(quantiseWithin(-0.5, 1e-12, 1000.0, code));
    EXPECT_EQ(code, -32768);
}

} // namespace
} // namespace quarnel::dsp
