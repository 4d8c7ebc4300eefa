#include "dsp/demodulator.h"

#include <algorithm>
#include <cmath>

#include "dsp/error_bounds.h"
#include "dsp/fast_demod_values.h"
#include "dsp/fast_sums.h"
#include "dsp/hilbert_coefficients.h"
#include "dsp/quantiser.h"
#include "dsp/quantiser_interval.h"

namespace quarnel::dsp {

// How the fast paths stay exact
// -----------------------------
// The output is ConvertSamples_32BitFTo16 of the extended value u15 rounded to double. Each
// fast path computes u15 in double precision as v with a bound E (error_bounds.h, where the
// shared contract and notation stand) and quantises through quantiseValues; a sample it cannot
// decide is recomputed by the extended-precision steps below, which are the reference's steps
// operation for operation.

namespace {

// FM exact steps 2 to 4: the sample normalised to unit length.
[[gnu::noinline]] void fmNormalise(double I_Data, double Q_Data, long double& u7, long double& u8) {
    const long double u4 = I_Data;
    const long double u5 = Q_Data;
    long double unenner = std::sqrt(u4 * u4 + u5 * u5);
    if (std::fabs(unenner) < kFmMagnitudeFloor) {
        unenner = kFmMagnitudeFloor;
    }
    const long double u6 = 1.0L / unenner;
    u7 = u4 * u6;
    u8 = u5 * u6;
}

// FM exact steps 5 and 6: arcsine(u13) / 4 by way of the arctangent, into u15. At a quarter
// turn (or when rounding pushes |u13| to 1) the root has no positive argument: the step is
// skipped (false) and u15 keeps the previous value, whichever mode produced it.
[[gnu::noinline]] bool fmArcsine(long double u9, long double u10, long double u7, long double u8,
                                 long double& u15) {
    const long double u11 = u9 * u8;
    const long double u12 = u10 * u7;
    const long double u13 = u11 - u12;
    const long double cosineSquare = 1.0L - u13 * u13;
    if (cosineSquare > 0.0L) {
        u15 = std::atan(u13 / std::sqrt(cosineSquare)) / 4.0L;
        return true;
    }
    return false;
}

// AM exact envelope, mapped so that half scale is 0: silence -1, full scale +1.
inline long double amExact(double I_Data, double Q_Data) {
    return 2.0L * std::sqrt(static_cast<long double>(I_Data) * I_Data +
                            static_cast<long double>(Q_Data) * Q_Data) -
           1.0L;
}

// Sideband exact sum: the non-zero taps in the order n = 0, 2, ..., 254, which fixes the
// rounding of the extended accumulator, then the delayed I plus or minus the sum.
[[gnu::noinline]] long double sidebandExact(const long double* taps, std::size_t tapCount,
                                            const double* newestQ, double delayedI, bool isUpper) {
    long double usumme = 0.0L;
    for (std::size_t j = 0; j < tapCount; ++j) {
        usumme = usumme + taps[j] * static_cast<long double>(*(newestQ - 2 * j));
    }
    const long double delayed = delayedI;
    return isUpper ? delayed + usumme : delayed - usumme;
}

} // namespace

Demodulator::Demodulator()
    : IQ2Rhilb1x(kQHistory + kChunk), IQ2Rhilb1y(kIHistory + kChunk),
      valueScratch(kChunk), boundScratch(kChunk), hilbertSums(kChunk), envelopeHigh(kChunk),
      envelopeLow(kChunk), envelopeSize(kChunk), highPassMemories(kChunk + 1),
      undecidedScratch(kChunk) {
    std::fill(IQ2Rhilb1x.begin(), IQ2Rhilb1x.begin() + kQHistory, 0.0);
    std::fill(IQ2Rhilb1y.begin(), IQ2Rhilb1y.begin() + kIHistory, 0.0);
    const auto& coeff = IQ2RHilb1Coeff();
    for (std::size_t j = 0; j < hilbertTaps.size(); ++j) {
        hilbertTaps[j] = coeff[2 * j];
        hilbertTapsDouble[j] = static_cast<double>(coeff[2 * j]);
        hilbertMagnitudeSum += std::fabs(hilbertTapsDouble[j]);
    }
    long double asymmetry = 0.0L;
    for (std::size_t j = 0; j < kHilbertNonZero / 2; ++j) {
        asymmetry += std::fabs(hilbertTaps[j] + hilbertTaps[kHilbertNonZero - 1 - j]);
    }
    hilbertAsymmetry = static_cast<double>(asymmetry) * (1.0 + 0x1p-50);
}

std::size_t Demodulator::process(std::span<const double> iq, std::span<std::int16_t> out,
                                 std::uint8_t Modus, const DemodSettings& settings) {
    if (Modus < kModeFm || Modus > kModeLsb) {
        return 0;
    }
    const std::size_t count = std::min({iq.size() / 2, kMaxFrames, out.size()});
    for (std::size_t done = 0; done < count;) {
        const std::size_t chunk = std::min(count - done, kChunk);
        const double* in = iq.data() + 2 * done;
        std::int16_t* to = out.data() + done;
        switch (Modus) {
        case kModeFm:
            fmChunk(in, to, chunk, settings.gain);
            break;
        case kModeAm:
            amChunk(in, to, chunk, settings);
            break;
        default:
            sidebandChunk(in, to, chunk, settings.gain, Modus == kModeUsb);
            break;
        }
        done += chunk;
    }
    return count;
}

// FM. Only the normalised previous sample (u9, u10) and, for a failed arcsine, u15 carry
// from one sample to the next. u7, u8 of a sample depend on that sample alone, so the exact
// memory of any sample can be recomputed from the input; the fast path (fmValues) takes the
// phase step from the input samples themselves and the exact memory is rebuilt where a sample
// needs the exact path, and at the end of the pass.
//
// The bound of a fast value is kFmValueBound (error_bounds.h, with its derivation). The fast
// path does not take a sample whose own or previous magnitude squared lies outside [1e-10,
// 1e300] (the magnitude floor of the exact path, (0, 0), over- and underflow) nor a step within
// 0.001 rad of a quarter turn (where the exact arcsine step can fail); a fast sample thus never
// has a failed arcsine on the exact side either.
void Demodulator::fmChunk(const double* iq, std::int16_t* out, std::size_t count, double gain) {
    const long double u9Start = u9;
    const long double u10Start = u10;
    // The exact normalised sample k of this pass; k = -1 is the memory from before the pass.
    const auto exactNormalised = [&](std::ptrdiff_t k, long double& a, long double& b) {
        if (k < 0) {
            a = u9Start;
            b = u10Start;
        } else {
            fmNormalise(iq[2 * k], iq[2 * k + 1], a, b);
        }
    };
    bool isU15Exact = true; // u15 holds the exact value after the previous sample
    double* const value = valueScratch.data();
    double* const bound = boundScratch.data();
    std::uint8_t* const undecided = undecidedScratch.data();
    auto fastPart = [&](std::size_t begin, std::size_t end) {
        const double previousI = begin > 0 ? iq[2 * begin - 2] : fmPreviousI;
        const double previousQ = begin > 0 ? iq[2 * begin - 1] : fmPreviousQ;
        fmValues(iq + 2 * begin, end - begin, previousI, previousQ, value + begin, bound + begin);
        quantiseValues(value + begin, bound + begin, end - begin, gain, out + begin, 1,
                       undecided + begin);
    };
    splitWork(workSplitter, count, fastPart);
    std::size_t nextFast = 0; // samples from here up to the next undecided one went fast
    forEachUndecided(undecided, count, [&](std::size_t j) {
        if (j > nextFast) {
            isU15Exact = false;
        }
        nextFast = j + 1;
        // The exact path for this sample, from the exact memory of the previous one.
        const auto k = static_cast<std::ptrdiff_t>(j);
        long double e9 = 0.0L;
        long double e10 = 0.0L;
        exactNormalised(k - 1, e9, e10);
        if (!isU15Exact) {
            // The previous sample went the fast way, so its arcsine step succeeded.
            long double f9 = 0.0L;
            long double f10 = 0.0L;
            exactNormalised(k - 2, f9, f10);
            fmArcsine(f9, f10, e9, e10, u15);
        }
        long double e7 = 0.0L;
        long double e8 = 0.0L;
        fmNormalise(iq[2 * j], iq[2 * j + 1], e7, e8);
        fmArcsine(e9, e10, e7, e8, u15);
        isU15Exact = true;
        ++exactOutputs;
        out[j] = ConvertSamples_32BitFTo16(static_cast<double>(u15), gain);
    });
    if (count > nextFast) {
        isU15Exact = false;
    }
    if (count > 0) {
        const auto last = static_cast<std::ptrdiff_t>(count) - 1;
        long double e7 = 0.0L;
        long double e8 = 0.0L;
        exactNormalised(last, e7, e8);
        if (!isU15Exact) {
            long double e9 = 0.0L;
            long double e10 = 0.0L;
            exactNormalised(last - 1, e9, e10);
            fmArcsine(e9, e10, e7, e8, u15);
        }
        u9 = e7;
        u10 = e8;
        fmPreviousI = iq[2 * last];
        fmPreviousQ = iq[2 * last + 1];
    }
}

// AM without the high-pass: 2 |z| - 1 in double (amValues, whose bound is derived in
// fast_sums.cpp), the exact path where the bound reaches an edge.
//
// With the high-pass the memory am_z1 is a double rounded from an extended sum at every sample
// and feeds all later samples, so it must be the extended path's exactly: each step is guessed
// in double and proven from the double-double envelope (fast_demod_values.h, the bound in
// error_bounds.h), the few it cannot prove take the extended step. The envelopes do not depend
// on the memory and are computed first (split); only the guesses are one after the other. With
// the memories known, each output u15 = z - zPrevious is a double difference with the bound
// amHighPassBound, quantised like the other modes (split).
void Demodulator::amChunk(const double* iq, std::int16_t* out, std::size_t count,
                          const DemodSettings& settings) {
    double* const value = valueScratch.data();
    double* const bound = boundScratch.data();
    std::uint8_t* const undecided = undecidedScratch.data();
    if (!settings.hasAmHighPass) {
        auto fastPart = [&](std::size_t begin, std::size_t end) {
            amValues(iq + 2 * begin, end - begin, value + begin, bound + begin);
            quantiseValues(value + begin, bound + begin, end - begin, settings.gain, out + begin, 1,
                           undecided + begin);
        };
        splitWork(workSplitter, count, fastPart);
        forEachUndecided(undecided, count, [&](std::size_t j) {
            ++exactOutputs;
            out[j] = ConvertSamples_32BitFTo16(
                static_cast<double>(amExact(iq[2 * j], iq[2 * j + 1])), settings.gain);
        });
        if (count > 0) {
            u15 = amExact(iq[2 * count - 2], iq[2 * count - 1]); // shared with FM: kept exact
        }
        return;
    }
    double* const high = envelopeHigh.data();
    double* const low = envelopeLow.data();
    double* const size = envelopeSize.data();
    auto envelopePart = [&](std::size_t begin, std::size_t end) {
        amEnvelopes(iq + 2 * begin, end - begin, high + begin, low + begin, size + begin);
    };
    splitWork(workSplitter, count, envelopePart);
    // z[j] is the memory after sample j, z[-1] the one from before the pass.
    const double alpha = settings.amHighPassAlpha;
    double* const zPrevious = highPassMemories.data(); // zPrevious[j] = z[j - 1]
    double* const z = zPrevious + 1;
    zPrevious[0] = am_z1;
    std::size_t run = 0;
    for (std::size_t begin = 0; begin < count;) {
        const std::size_t j = begin + amHighPassMemories(high + begin, low + begin, size + begin,
                                                         count - begin, alpha, z + begin, run);
        if (j == count) {
            break;
        }
        ++exactOutputs;
        const long double envelope = amExact(iq[2 * j], iq[2 * j + 1]);
        z[j] = static_cast<double>(static_cast<long double>(zPrevious[j]) * alpha + envelope);
        begin = j + 1;
    }
    if (count > 0) {
        am_z1 = z[count - 1];
    }
    auto fastPart = [&](std::size_t begin, std::size_t end) {
        for (std::size_t j = begin; j < end; ++j) {
            const double v = z[j] - zPrevious[j];
            value[j] = v;
            bound[j] = amHighPassBound(std::fabs(v));
        }
        quantiseValues(value + begin, bound + begin, end - begin, settings.gain, out + begin, 1,
                       undecided + begin);
    };
    splitWork(workSplitter, count, fastPart);
    const auto exactValue = [&](std::size_t j) {
        return static_cast<long double>(z[j]) - zPrevious[j];
    };
    forEachUndecided(undecided, count, [&](std::size_t j) {
        ++exactOutputs;
        out[j] = ConvertSamples_32BitFTo16(static_cast<double>(exactValue(j)), settings.gain);
    });
    if (count > 0) {
        u15 = exactValue(count - 1); // shared with FM: kept exact
    }
}

// USB / LSB. Phasing method: I delayed by 127 samples plus (USB) or minus (LSB) Q through the
// Hilbert transformer, whose delay is also 127 samples. The fast sums are double-precision
// multiply-adds over many outputs at once, the antisymmetric taps pairing the samples
// (pairedSums).
//
// The bound of a fast value is sidebandSumBound (error_bounds.h).
void Demodulator::sidebandChunk(const double* iq, std::int16_t* out, std::size_t count, double gain,
                                bool isUpper) {
    double* const qLine = IQ2Rhilb1x.data();
    double* const iLine = IQ2Rhilb1y.data();
    double largestQ = 0.0;
    for (std::size_t k = 0; k < kQHistory; ++k) {
        largestQ = std::max(largestQ, std::fabs(qLine[k]));
    }
    for (std::size_t n = 0; n < count; ++n) {
        iLine[kIHistory + n] = iq[2 * n];
        qLine[kQHistory + n] = iq[2 * n + 1];
        largestQ = std::max(largestQ, std::fabs(iq[2 * n + 1]));
    }
    const double sumBound = sidebandSumBound(hilbertMagnitudeSum, hilbertAsymmetry, largestQ);

    double* const sums = hilbertSums.data();
    double* const value = valueScratch.data();
    double* const bound = boundScratch.data();
    const double sign = isUpper ? 1.0 : -1.0;
    std::uint8_t* const undecided = undecidedScratch.data();
    auto fastPart = [&](std::size_t begin, std::size_t end) {
        pairedSums(hilbertTapsDouble.data(), kHilbertNonZero, -1.0, 2, qLine + kQHistory + begin,
                   end - begin, sums + begin);
        for (std::size_t n = begin; n < end; ++n) {
            const double v = iLine[n] + sign * sums[n]; // -sum is exact: the same as subtracting
            value[n] = v;
            bound[n] = sumBound + valueMargin(v);
        }
        quantiseValues(value + begin, bound + begin, end - begin, gain, out + begin, 1,
                       undecided + begin);
    };
    splitWork(workSplitter, count, fastPart);
    forEachUndecided(undecided, count, [&](std::size_t n) {
        ++exactOutputs;
        const long double exact = sidebandExact(hilbertTaps.data(), kHilbertNonZero,
                                                qLine + kQHistory + n, iLine[n], isUpper);
        out[n] = ConvertSamples_32BitFTo16(static_cast<double>(exact), gain);
    });

    if (count > 0) {
        // u15 is shared with FM (a failed arcsine repeats it): keep it exact.
        u15 = sidebandExact(hilbertTaps.data(), kHilbertNonZero, qLine + kQHistory + count - 1,
                            iLine[count - 1], isUpper);
        // Keep the latest samples as the history of the next pass (forward copy: the ranges
        // overlap when the pass is shorter than the history).
        std::copy(qLine + count, qLine + count + kQHistory, qLine);
        std::copy(iLine + count, iLine + count + kIHistory, iLine);
    }
}

} // namespace quarnel::dsp
