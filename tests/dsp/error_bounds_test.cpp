// The error bound of each fast kernel, measured directly. On random and adversarial inputs the
// double-precision value never strays from the extended one by more than its bound (a bound
// set too small fails here), and on random inputs only a small share of values lands within
// its bound of a code edge and goes to the exact path (a bound set far too large fails here).
// Each case is named for its kernel. The share and the tightness are printed for the record.
#include "dsp/error_bounds.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <numbers>
#include <ostream>
#include <random>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dsp/demodulator.h"
#include "dsp/fast_demod_values.h"
#include "dsp/fast_sums.h"
#include "dsp/fir_lowpass_bank.h"
#include "dsp/hilbert_coefficients.h"
#include "dsp/iq_to_real.h"
#include "dsp/lowpass_coefficients.h"
#include "dsp/quantiser_interval.h"
#include "dsp/reference_demodulator.h"
#include "dsp/reference_fir_lowpass_bank.h"
#include "dsp/reference_iq_to_real.h"

namespace quarnel::dsp {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr std::size_t kRandomFrames = 20000;
// Random values at gain 1 lie within their bound of a code edge about once in 10^8; one in a
// thousand is the most any kernel may send to the exact path (FM's steps near a quarter turn
// take it by design: about 6 in 10^4 on noise).
constexpr double kShareLimit = 1e-3;
// The largest error seen on the adversarial inputs is at least this share of the bound
// (measured: 0.0036 for the sidebands ... 0.42 for AM); a bound ten thousand times looser
// than every error it covers is taken as wrong.
constexpr double kTightnessFloor = 1e-4;
// Enough values to speak for the kernel (the decimated FIR has one output in six).
constexpr std::size_t kFewestValues = kRandomFrames / 8;

// One kernel over a test signal: fast values with their bounds and the extended values, and
// apart, the fast values of the random segment, on which the exact-path share is measured.
struct KernelRun {
    std::vector<double> value;
    std::vector<double> bound;
    std::vector<long double> exact;
    std::vector<double> randomValue;
    std::vector<double> randomBound;

    void add(double v, double e, long double x, bool isRandom) {
        value.push_back(v);
        bound.push_back(e);
        exact.push_back(x);
        if (isRandom) {
            randomValue.push_back(v);
            randomBound.push_back(e);
        }
    }
};

struct KernelCase {
    std::string name;
    std::function<KernelRun()> run;
};

double any16(std::mt19937& random) {
    return std::uniform_int_distribution<int>(-32768, 32767)(random) / 32767.0;
}

double signOf(double x) {
    return x < 0.0 ? -1.0 : 1.0;
}

// The interpolator, both phases: pairedSums over the symmetric half-band taps against the
// straightforward sum (extended products, partial sums rounded to double, tap order).
KernelRun interpolatorRun() {
    std::mt19937 random(101);
    std::vector<double> samples;
    for (std::size_t n = 0; n < kRandomFrames; ++n) {
        samples.push_back(any16(random));
    }
    const std::size_t randomEnd = samples.size();
    // Adversarial: the signs of the even taps (largest sum of magnitudes), then the same with
    // every other tap negated (a small sum of large terms), then a full-scale alternation.
    for (int pattern = 0; pattern < 3; ++pattern) {
        for (std::size_t u = 0; u < 33; ++u) {
            const double c = static_cast<double>(IQ2Rcoeff[2 * (32 - u)]);
            const double flip = pattern == 1 && u % 2 == 0 ? -1.0 : 1.0;
            samples.push_back(pattern == 2 ? (u % 2 == 0 ? 1.0 : -1.0) : flip * signOf(c));
        }
    }
    KernelRun run;
    for (std::size_t phase = 0; phase < 2; ++phase) {
        const std::size_t taps = phase == 0 ? 33 : 32;
        std::vector<double> h(taps);
        double magnitudeSum = 0.0;
        for (std::size_t u = 0; u < 33; ++u) {
            magnitudeSum += std::fabs(static_cast<double>(IQ2Rcoeff[2 * u]));
            if (u < 32) {
                magnitudeSum += std::fabs(static_cast<double>(IQ2Rcoeff[2 * u + 1]));
            }
        }
        for (std::size_t u = 0; u < taps; ++u) {
            h[u] = static_cast<double>(IQ2Rcoeff[2 * u + phase]);
        }
        std::vector<double> line(32, 0.0);
        line.insert(line.end(), samples.begin(), samples.end());
        std::vector<double> sums(samples.size());
        pairedSums(h.data(), taps, 1.0, 1, line.data() + 32, samples.size(), sums.data());
        double largest = 0.0;
        for (double x : samples) {
            largest = std::max(largest, std::fabs(x));
        }
        const double sumBound = iqToRealSumBound(magnitudeSum, 0.0, largest);
        for (std::size_t n = 0; n < samples.size(); ++n) {
            double straightforward = 0.0;
            for (std::size_t u = 0; u < taps; ++u) {
                straightforward = static_cast<double>(straightforward +
                                                      IQ2Rcoeff[2 * u + phase] * line[32 + n - u]);
            }
            run.add(sums[n], sumBound + valueMargin(sums[n]), straightforward, n < randomEnd);
        }
    }
    return run;
}

// USB or LSB: delayed I -/+ the Hilbert sum (pairedSums, antisymmetric) against the
// reference demodulator's extended value.
KernelRun sidebandRun(bool isUpper) {
    const auto& coeff = IQ2RHilb1Coeff();
    constexpr std::size_t kTaps = 128;
    std::vector<double> h(kTaps);
    double magnitudeSum = 0.0;
    long double asymmetry = 0.0L;
    for (std::size_t j = 0; j < kTaps; ++j) {
        h[j] = static_cast<double>(coeff[2 * j]);
        magnitudeSum += std::fabs(h[j]);
    }
    for (std::size_t j = 0; j < kTaps / 2; ++j) {
        asymmetry += std::fabs(coeff[2 * j] + coeff[2 * (kTaps - 1 - j)]);
    }
    std::mt19937 random(isUpper ? 202 : 203);
    std::vector<double> I;
    std::vector<double> Q;
    for (std::size_t n = 0; n < kRandomFrames; ++n) {
        I.push_back(any16(random));
        Q.push_back(any16(random));
    }
    const std::size_t randomEnd = I.size();
    // Adversarial: Q with the signs of the taps (the largest sum), then random Q with I set to
    // cancel the sum 127 samples later, so that v is tiny beside the terms that made it.
    for (std::size_t j = 0; j < 255; ++j) {
        I.push_back(0.0);
        Q.push_back(j % 2 == 0 ? signOf(h[(254 - j) / 2]) : 0.0);
    }
    const std::size_t cancelStart = I.size();
    for (std::size_t n = 0; n < 3000; ++n) {
        I.push_back(0.0);
        Q.push_back(any16(random));
    }
    const auto fastSums = [&](std::vector<double>& sums) {
        std::vector<double> qLine(254, 0.0);
        qLine.insert(qLine.end(), Q.begin(), Q.end());
        sums.resize(Q.size());
        pairedSums(h.data(), kTaps, -1.0, 2, qLine.data() + 254, Q.size(), sums.data());
    };
    std::vector<double> sums;
    fastSums(sums);
    const double sign = isUpper ? 1.0 : -1.0;
    for (std::size_t n = cancelStart + 127; n < I.size(); ++n) {
        I[n - 127] = -sign * sums[n] * (1.0 + 1e-12 * static_cast<double>(n % 7));
    }
    double largestQ = 0.0;
    for (double q : Q) {
        largestQ = std::max(largestQ, std::fabs(q));
    }
    const double sumBound =
        sidebandSumBound(magnitudeSum, static_cast<double>(asymmetry) * (1.0 + 0x1p-50), largestQ);
    ReferenceDemodulator reference;
    KernelRun run;
    for (std::size_t n = 0; n < I.size(); ++n) {
        reference.IQ_DemodF(I[n], Q[n], isUpper ? kModeUsb : kModeLsb, {});
        const double delayedI = n >= 127 ? I[n - 127] : 0.0;
        const double v = delayedI + sign * sums[n];
        run.add(v, sumBound + valueMargin(v), reference.lastValue(), n < randomEnd);
    }
    return run;
}

// FM: fmValues against the reference's extended arcsine step. Values the kernel marks as
// undecidable (NaN bound) carry no promise and are left out of the comparison.
KernelRun fmRun() {
    std::mt19937 random(303);
    std::uniform_real_distribution<double> anyStep(-kPi, kPi);
    std::uniform_real_distribution<double> anyMagnitude(0.001, 1.0);
    std::vector<double> iq;
    double phase = 0.0;
    const auto push = [&](double magnitude, double step) {
        phase += step;
        iq.push_back(magnitude * std::cos(phase));
        iq.push_back(magnitude * std::sin(phase));
    };
    for (std::size_t n = 0; n < kRandomFrames; ++n) {
        push(anyMagnitude(random), anyStep(random));
    }
    const std::size_t randomEnd = kRandomFrames;
    // Adversarial: steps just clear of a quarter turn (c2 a little above the clearance), steps
    // on truncation edges, magnitudes at the ends of the range the fast path takes.
    for (int k = 0; k < 400; ++k) {
        const double miss = 0.00101 + 1e-6 * k;
        push(0.7, (k % 2 == 0 ? 1.0 : -1.0) * (kPi / 2.0 - miss));
    }
    for (int k = -12000; k <= 12000; k += 97) {
        push(0.8, 4.0 * k / 32768.0);
    }
    for (int k = 0; k < 200; ++k) {
        push(k % 2 == 0 ? 1.0001e-5 : 1e140, anyStep(random));
    }
    // Steps at the edges of the arctangent's sectors, the odd multiples of pi/16 (where |t| is
    // largest and the truncation error too), from either side, both signs, on both sides of a
    // quarter turn.
    for (int edge = 1; edge <= 15; edge += 2) {
        for (double miss : {-1e-9, 0.0, 1e-9}) {
            for (double sign : {1.0, -1.0}) {
                push(0.9, sign * (edge * kPi / 16.0 + miss));
            }
        }
    }
    const std::size_t count = iq.size() / 2;
    std::vector<double> value(count);
    std::vector<double> bound(count);
    fmValues(iq.data(), count, 0.0, 0.0, value.data(), bound.data());
    ReferenceDemodulator reference;
    KernelRun run;
    for (std::size_t n = 0; n < count; ++n) {
        reference.IQ_DemodF(iq[2 * n], iq[2 * n + 1], kModeFm, {});
        if (!std::isnan(bound[n])) {
            run.add(value[n], bound[n], reference.lastValue(), n < randomEnd);
        }
    }
    return run;
}

// AM: amValues (2 |z| - 1) against the reference's extended envelope.
KernelRun amRun() {
    std::mt19937 random(404);
    std::vector<double> iq;
    for (std::size_t n = 0; n < kRandomFrames; ++n) {
        iq.push_back(any16(random));
        iq.push_back(any16(random));
    }
    const std::size_t randomEnd = kRandomFrames;
    // Adversarial: |z| next to 0.5 (v near 0, all of it cancellation), near 0, huge.
    std::uniform_real_distribution<double> angle(0.0, 2.0 * kPi);
    for (int k = 0; k < 2000; ++k) {
        const double magnitude = k < 1500 ? 0.5 + (k - 750) * 1e-13 : (k % 2 ? 1e-300 : 1e150);
        const double a = angle(random);
        iq.push_back(magnitude * std::cos(a));
        iq.push_back(magnitude * std::sin(a));
    }
    const std::size_t count = iq.size() / 2;
    std::vector<double> value(count);
    std::vector<double> bound(count);
    amValues(iq.data(), count, value.data(), bound.data());
    ReferenceDemodulator reference;
    KernelRun run;
    for (std::size_t n = 0; n < count; ++n) {
        reference.IQ_DemodF(iq[2 * n], iq[2 * n + 1], kModeAm, {});
        run.add(value[n], bound[n], reference.lastValue(), n < randomEnd);
    }
    return run;
}

// The FIR bank with table `index`: pairedSums (every position) or forwardDots (decimated,
// taps taken in mirrored order) against the extended sum in tap order.
KernelRun firRun(int index, std::size_t step) {
    const std::span<const double> h = lowpassTable(index);
    const std::size_t taps = h.size();
    std::mt19937 random(500 + static_cast<unsigned>(index));
    std::vector<double> line(taps - 1, 0.0);
    for (std::size_t n = 0; n < kRandomFrames; ++n) {
        line.push_back(std::uniform_int_distribution<int>(-32768, 32767)(random) / 32768.0);
    }
    const std::size_t randomEnd = line.size();
    // Adversarial: windows with the taps' signs (largest sum), and with the signs of one half
    // flipped (the halves cancel), each repeated at every phase of the decimation grid.
    for (int pattern = 0; pattern < 2; ++pattern) {
        for (std::size_t shift = 0; shift < step; ++shift) {
            for (std::size_t k = 0; k < taps; ++k) {
                const double flip = pattern == 1 && k < taps / 2 ? -1.0 : 1.0;
                line.push_back(flip * signOf(h[taps - 1 - k]) * (32767.0 / 32768.0));
            }
            line.insert(line.end(), 7 + shift, 0.0);
        }
    }
    const std::size_t outputs = (line.size() - (taps - 1)) / step;
    std::vector<double> sums(outputs);
    if (step == 1) {
        pairedSums(h.data(), taps, 1.0, 1, line.data() + taps - 1, outputs, sums.data());
    } else {
        forwardDots(h.data(), taps, line.data(), step, outputs, sums.data());
    }
    const double sumBound = firSumBound(h);
    KernelRun run;
    for (std::size_t j = 0; j < outputs; ++j) {
        const double* newest = line.data() + taps - 1 + j * step;
        long double YnQ = 0.0L;
        for (std::size_t k = 0; k < taps; ++k) {
            YnQ = YnQ + static_cast<long double>(h[k]) * *(newest - k);
        }
        run.add(sums[j], sumBound + valueMargin(sums[j]), YnQ, newest < line.data() + randomEnd);
    }
    return run;
}

void PrintTo(const KernelCase& c, std::ostream* os) {
    *os << c.name;
}

class KernelBound : public testing::TestWithParam<KernelCase> {};

TEST_P(KernelBound, FastValueStaysWithinItsBound) {
    const KernelRun run = GetParam().run();
    ASSERT_GT(run.value.size(), kFewestValues);
    double tightest = 0.0; // largest |error| / bound seen
    for (std::size_t n = 0; n < run.value.size(); ++n) {
        const long double error = std::fabs(static_cast<long double>(run.value[n]) - run.exact[n]);
        ASSERT_LE(error, run.bound[n]) << GetParam().name << " value " << n << " = " << run.value[n]
                                       << ", extended " << run.exact[n];
        tightest = std::max(tightest, static_cast<double>(error / run.bound[n]));
    }
    std::printf("%s: largest error / bound %.3g over %zu values\n", GetParam().name.c_str(),
                tightest, run.value.size());
    EXPECT_GE(tightest, kTightnessFloor) << GetParam().name << ": bound far looser than any error";
}

TEST_P(KernelBound, FewRandomValuesGoToTheExactPath) {
    const KernelRun run = GetParam().run();
    const std::size_t count = run.randomValue.size();
    ASSERT_GT(count, kFewestValues);
    std::vector<std::int16_t> codes(count);
    std::vector<std::uint8_t> undecided(count);
    const std::size_t exact = quantiseValues(run.randomValue.data(), run.randomBound.data(), count,
                                             1.0, codes.data(), 1, undecided.data());
    const double share = static_cast<double>(exact) / static_cast<double>(count);
    std::printf("%s: %zu of %zu random values to the exact path\n", GetParam().name.c_str(), exact,
                count);
    EXPECT_LE(share, kShareLimit) << GetParam().name << ": bound too loose";
}

std::vector<KernelCase> kernelCases() {
    std::vector<KernelCase> cases = {
        {"Interpolator", interpolatorRun},
        {"Usb", [] { return sidebandRun(true); }},
        {"Lsb", [] { return sidebandRun(false); }},
        {"Fm", fmRun},
        {"Am", amRun},
    };
    const char* names[] = {"800", "1600", "3200", "7200", "14400"};
    for (int index = 1; index <= 5; ++index) {
        cases.push_back(
            {std::string("Fir") + names[index - 1], [index] { return firRun(index, 1); }});
        cases.push_back({std::string("Fir") + names[index - 1] + "Decimated",
                         [index] { return firRun(index, 6); }});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Kernels, KernelBound, testing::ValuesIn(kernelCases()),
                         [](const auto& info) { return info.param.name; });

// The same share through the stages themselves, counted where they take the exact path, on
// noise at full scale: the stage's own bound, not a copy of it, decides.
struct StageCase {
    std::string name;
    std::uint8_t mode;
    int filter;
    int decimation;
};

void PrintTo(const StageCase& c, std::ostream* os) {
    *os << c.name;
}

class StageExactPath : public testing::TestWithParam<StageCase> {};

TEST_P(StageExactPath, IsRareOnNoiseAndTheOutputIsTheReferences) {
    const StageCase& c = GetParam();
    std::mt19937 random(606);
    std::vector<double> iq;
    for (std::size_t n = 0; n < 2 * kRandomFrames; ++n) {
        iq.push_back(any16(random));
    }
    std::vector<std::int16_t> fastOut(iq.size());
    std::vector<std::int16_t> referenceOut(iq.size());
    std::size_t outputs = 0;
    std::size_t exact = 0;
    if (c.mode == kModeReal || c.mode == kModeRealInv) {
        IqToReal fast;
        ReferenceIqToReal reference;
        outputs = fast.process(iq, fastOut, c.mode == kModeRealInv, 1.0);
        ASSERT_EQ(reference.process(iq, referenceOut, c.mode == kModeRealInv, 1.0), outputs);
        exact = fast.exactPathOutputs();
    } else if (c.filter == 0) {
        Demodulator fast;
        ReferenceDemodulator reference;
        outputs = fast.process(iq, fastOut, c.mode, {});
        ASSERT_EQ(reference.process(iq, referenceOut, c.mode, {}), outputs);
        exact = fast.exactPathOutputs();
    } else {
        std::vector<std::int16_t> in(kRandomFrames);
        for (auto& v : in) {
            v = static_cast<std::int16_t>(
                std::uniform_int_distribution<int>(-32768, 32767)(random));
        }
        FirLowpassBank fast;
        ReferenceFirLowpassBank reference;
        outputs = fast.process(in, fastOut, c.filter, c.decimation, 1.0);
        ASSERT_EQ(reference.process(in, referenceOut, c.filter, c.decimation, 1.0), outputs);
        exact = fast.exactPathOutputs();
    }
    ASSERT_GT(outputs, 0u);
    EXPECT_EQ(fastOut, referenceOut) << c.name;
    std::printf("%s: %zu of %zu outputs on the exact path\n", c.name.c_str(), exact, outputs);
    EXPECT_LE(static_cast<double>(exact), kShareLimit * static_cast<double>(outputs))
        << c.name << ": bound too loose";
}

INSTANTIATE_TEST_SUITE_P(
    Stages, StageExactPath,
    testing::Values(StageCase{"Real", kModeReal, 0, 1}, StageCase{"RealInv", kModeRealInv, 0, 1},
                    StageCase{"Fm", kModeFm, 0, 1}, StageCase{"Am", kModeAm, 0, 1},
                    StageCase{"Usb", kModeUsb, 0, 1}, StageCase{"Lsb", kModeLsb, 0, 1},
                    StageCase{"Fir800", kModeFm, 1, 1}, StageCase{"Fir800Decimated", kModeFm, 1, 4},
                    StageCase{"Fir14400", kModeFm, 5, 1},
                    StageCase{"Fir14400Decimated", kModeFm, 5, 6}),
    [](const auto& info) { return info.param.name; });

} // namespace
} // namespace quarnel::dsp
