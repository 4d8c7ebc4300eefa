#include "dsp/iq_to_real.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "dsp/code_vectors.h"
#include "dsp/double_vectors.h"
#include "dsp/error_bounds.h"
#include "dsp/quantiser.h"
#include "dsp/quantiser_interval.h"

namespace quarnel::dsp {

namespace {

using Long4 = std::int64_t __attribute__((vector_size(32)));

// Vectors of two complex samples summed per pass: enough independent accumulators to keep the
// multiply-add units busy, few enough to stay in registers.
constexpr std::size_t kPassVectors = 12;

// (32-byte vectors go in and out of helpers by reference: by value they would change the ABI
// between the clones.)
[[gnu::always_inline]] inline void load4(Vector4& to, const double* from) {
    std::memcpy(&to, from, sizeof to); // unaligned load
}

// The straightforward sum of one output: the phase's taps c[2u + firstTap] with the samples of
// its component, newest at `newest`, the earlier ones every second double before it.
[[gnu::noinline]] double phaseExact(const double* newest, std::size_t firstTap) {
    double sum = 0.0;
    for (std::size_t u = 0; 2 * u + firstTap < kInterpolatorTaps; ++u) {
        sum = static_cast<double>(sum + IQ2Rcoeff[2 * u + firstTap] * *(newest - 2 * u));
    }
    return sum;
}

// ConvertSamples_32BitFTo16 at both ends of the bound of the eight values in two vectors of
// sums (output order), each negated or not: with sign s of a lane, bound[lane] = s E and
// scale[lane] = s times the gain factor times 32768, (sum -/+ s E) (s scale) is (s sum -/+ E)
// scaled, exactly (negation is exact, and the scaling by a power of two commutes with the
// rounding): the quantiser's own steps at v - E and v + E of the signed value v. The scaled
// ends are truncated to 32 bits and saturated to 16 by the packing. `isClamped`: the ends are
// first held within +-40000 (the conversion is defined only within the 32-bit range), a NaN
// lower end at -40000 and a NaN upper end at +40000, so that they differ; without it the
// caller has made sure that every end is finite and within +-2^30. `low` receives the lower
// end's codes; returns -1 where both ends agree.
template <bool isClamped>
[[gnu::always_inline]] inline Short8 quantisePair(const Vector4& first, const Vector4& second,
                                                  const Vector4& bound, const Vector4& scale,
                                                  Short8& low) {
    Vector4 ends[4] = {(first - bound) * scale, (second - bound) * scale, (first + bound) * scale,
                       (second + bound) * scale};
    if (isClamped) {
        const Vector4 ceiling = {40000.0, 40000.0, 40000.0, 40000.0};
        const Vector4 floor = -ceiling;
        for (std::size_t k = 0; k < 2; ++k) {
            ends[k] = ends[k] > floor ? ends[k] : floor; // NaN: the floor
            ends[k] = ends[k] < ceiling ? ends[k] : ceiling;
            ends[k + 2] = ends[k + 2] < ceiling ? ends[k + 2] : ceiling; // NaN: the ceiling
            ends[k + 2] = ends[k + 2] > floor ? ends[k + 2] : floor;
        }
    }
    low = saturatingPack(__builtin_convertvector(ends[0], Int4), // truncates toward zero
                         __builtin_convertvector(ends[1], Int4));
    const Short8 high = saturatingPack(__builtin_convertvector(ends[2], Int4),
                                       __builtin_convertvector(ends[3], Int4));
    return low == high;
}

// Both phases of two consecutive complex samples per vector, `count` vectors, the first
// sample at `newest`: vector j holds the sums of the samples at newest + 4 j (its I and Q
// lanes) and of the one after it; with `exchange` the lanes of each sample are exchanged.
template <std::size_t count, bool exchange>
[[gnu::always_inline]] inline void pairSums(const double* taps, const double* newest,
                                            Vector4 (&sums)[count]) {
    for (std::size_t j = 0; j < count; ++j) {
        sums[j] = Vector4{0.0, 0.0, 0.0, 0.0};
    }
#pragma GCC unroll 33
    for (std::size_t t = 0; t < IqToReal::kPairTaps; ++t) {
        Vector4 c;
        load4(c, taps + 4 * t);
        const double* x = newest - 2 * t;
        // The same samples come back at other (t, j); left visible, the compiler would keep
        // them in registers across taps and spill the sums instead.
        asm("" : "+r"(x));
        for (std::size_t j = 0; j < count; ++j) {
            Vector4 samples;
            load4(samples, x + 4 * j);
            sums[j] += c * samples;
        }
    }
    if (exchange) {
        for (std::size_t j = 0; j < count; ++j) {
            sums[j] = __builtin_shufflevector(sums[j], sums[j], 1, 0, 3, 2);
        }
    }
}

// fastCodes for one lane order and one kind of block.
template <bool exchange, bool isClamped>
[[gnu::always_inline]] inline std::size_t fastCodesIn(const double* taps, const double* frame,
                                                      std::size_t begin, std::size_t end,
                                                      bool isOddFirst, double bound, double gain,
                                                      std::int16_t* out, std::uint32_t* undecided) {
    // Every vector starts at a sample of the same parity as `begin`.
    const double first = ((begin & 1) != 0) != isOddFirst ? -1.0 : 1.0;
    const double scale = (gain > 1.0 ? gain : 1.0) * 32768.0;
    const Vector4 signedBound = {first * bound, first * bound, -first * bound, -first * bound};
    const Vector4 signedScale = {first * scale, first * scale, -first * scale, -first * scale};
    std::size_t found = 0;
    auto listUndecided = [&](const Short8& isDecided, std::size_t n, std::size_t places) {
        for (std::size_t k = 0; k < places; ++k) {
            if (isDecided[k] == 0) {
                undecided[found++] = static_cast<std::uint32_t>(2 * n + k);
            }
        }
    };
    std::size_t n = begin;
    for (; n + 2 * kPassVectors <= end; n += 2 * kPassVectors) {
        Vector4 sums[kPassVectors];
        pairSums<kPassVectors, exchange>(taps, frame + 2 * n, sums);
        Short8 isDecided[kPassVectors / 2];
        Short8 allDecided = ~Short8{};
        for (std::size_t j = 0; j < kPassVectors; j += 2) {
            Short8 codes;
            isDecided[j / 2] =
                quantisePair<isClamped>(sums[j], sums[j + 1], signedBound, signedScale, codes);
            std::memcpy(out + 2 * n + 4 * j, &codes, sizeof codes);
            allDecided &= isDecided[j / 2];
        }
        std::uint64_t halves[2];
        std::memcpy(halves, &allDecided, sizeof halves);
        if ((halves[0] & halves[1]) != ~std::uint64_t{0}) {
            for (std::size_t j = 0; j < kPassVectors; j += 2) {
                listUndecided(isDecided[j / 2], n + 2 * j, 8);
            }
        }
    }
    for (; n + 2 <= end; n += 2) {
        Vector4 sums[1];
        pairSums<1, exchange>(taps, frame + 2 * n, sums);
        Short8 codes;
        const Short8 isDecided =
            quantisePair<isClamped>(sums[0], Vector4{}, signedBound, signedScale, codes);
        std::memcpy(out + 2 * n, &codes, 4 * sizeof(std::int16_t));
        listUndecided(isDecided, n, 4);
    }
    if (n < end) {
        // A lone sample: the following one may not be readable, so only its own two lanes.
        Vector2 sum = {0.0, 0.0};
        for (std::size_t t = 0; t < IqToReal::kPairTaps; ++t) {
            sum += load2(taps + 4 * t) * load2(frame + 2 * n - 2 * t);
        }
        Vector4 wide =
            exchange ? Vector4{sum[1], sum[0], 0.0, 0.0} : Vector4{sum[0], sum[1], 0.0, 0.0};
        Short8 codes;
        const Short8 isDecided =
            quantisePair<isClamped>(wide, Vector4{}, signedBound, signedScale, codes);
        std::memcpy(out + 2 * n, &codes, 2 * sizeof(std::int16_t));
        listUndecided(isDecided, n, 2);
    }
    return found;
}

// The fast path of complex samples [begin, end), sample n at frame[2n] (I) and frame[2n + 1]
// (Q), 32 samples before it readable: codes to out[2n] and out[2n + 1]; the output places
// whose value lies within `bound` of an edge are listed in `undecided` (out left for the
// exact path), their number returned. `exchange`: the sums come out as (odd phase, even
// phase) and are exchanged into output order. Samples n with odd n != isOddFirst are negated.
// `isTame`: every value and its ends, scaled, are finite and within +-2^30 (quantisePair).
QUARNEL_CLONES
std::size_t fastCodes(const double* taps, bool exchange, bool isTame, const double* frame,
                      std::size_t begin, std::size_t end, bool isOddFirst, double bound,
                      double gain, std::int16_t* out, std::uint32_t* undecided) {
    if (exchange) {
        return isTame ? fastCodesIn<true, false>(taps, frame, begin, end, isOddFirst, bound, gain,
                                                 out, undecided)
                      : fastCodesIn<true, true>(taps, frame, begin, end, isOddFirst, bound, gain,
                                                out, undecided);
    }
    return isTame ? fastCodesIn<false, false>(taps, frame, begin, end, isOddFirst, bound, gain, out,
                                              undecided)
                  : fastCodesIn<false, true>(taps, frame, begin, end, isOddFirst, bound, gain, out,
                                             undecided);
}

// The largest |x[j]| for j < count, NaN passed over, and the sum of all |x[j]|, which is NaN
// or infinite where some x[j] is (or where the values are beyond any recording's).
struct Magnitudes {
    double largest = 0.0;
    double total = 0.0;
};

QUARNEL_CLONES
Magnitudes magnitudes(const double* x, std::size_t count) {
    Vector4 largest[2] = {};
    Vector4 total[2] = {};
    std::size_t j = 0;
    for (; j + 8 <= count; j += 8) {
        for (std::size_t part = 0; part < 2; ++part) {
            Vector4 size;
            load4(size, x + j + 4 * part);
            size = reinterpret_cast<Vector4>(reinterpret_cast<Long4>(size) & 0x7fffffffffffffff);
            largest[part] = size > largest[part] ? size : largest[part];
            total[part] += size;
        }
    }
    Magnitudes result;
    for (std::size_t part = 0; part < 2; ++part) {
        for (std::size_t lane = 0; lane < 4; ++lane) {
            result.largest =
                largest[part][lane] > result.largest ? largest[part][lane] : result.largest;
            result.total += total[part][lane];
        }
    }
    for (; j < count; ++j) {
        const double size = std::fabs(x[j]);
        result.largest = size > result.largest ? size : result.largest;
        result.total += size;
    }
    return result;
}

} // namespace

IqToReal::IqToReal() : undecided_(2 * kMaxFrames, 0) {
    for (std::size_t t = 0; t < kPairTaps; ++t) {
        const double even = static_cast<double>(IQ2Rcoeff[2 * t]);
        const double odd =
            2 * t + 1 < kInterpolatorTaps ? static_cast<double>(IQ2Rcoeff[2 * t + 1]) : 0.0;
        const double real[4] = {odd, even, odd, even};     // I: odd phase, Q: even phase
        const double inverted[4] = {even, odd, even, odd}; // exchanged
        std::copy(real, real + 4, realTaps_.begin() + 4 * t);
        std::copy(inverted, inverted + 4, invertedTaps_.begin() + 4 * t);
    }
    for (const long double c : IQ2Rcoeff) {
        coefficientMagnitudeSum_ += std::fabs(static_cast<double>(c));
    }
    reset();
}

void IqToReal::reset() {
    std::fill(border_.begin(), border_.begin() + 2 * kHistory, 0.0);
    isOddSample_ = false;
}

// The fast path sums in double precision, both phases of two complex samples in one vector,
// and quantises both ends of each value's error bound; an output whose ends differ is
// recomputed by the straightforward sum (extended products, each partial sum rounded to
// double, in tap order), so the output is byte-identical to ReferenceIqToReal.
//
// The bound is iqToRealSumBound (no pairing of mirrored taps, so no asymmetry term) plus the
// value margin of the largest value a sum can take, |v| <= 1.01 (sum |c|) max |x|, so one
// bound serves the whole block. Beyond 1e290 the sums could overflow, where the bound no
// longer holds: such blocks take the exact path throughout (an infinite bound).
std::size_t IqToReal::process(std::span<const double> iq, std::span<std::int16_t> out,
                              bool inverted, double gain) {
    const std::size_t frames = std::min({iq.size() / 2, out.size() / 2, kMaxFrames});
    if (frames == 0) {
        return 0; // nothing to convert; the history and the sign phase stay as they are
    }
    const std::size_t joined = std::min(frames, kHistory);
    std::copy(iq.begin(), iq.begin() + 2 * joined, border_.begin() + 2 * kHistory);
    const Magnitudes history = magnitudes(border_.data(), 2 * kHistory);
    const Magnitudes block = magnitudes(iq.data(), 2 * frames);
    const double largest = std::max(history.largest, block.largest);
    const double bound = largest <= 1e290
                             ? iqToRealSumBound(coefficientMagnitudeSum_, 0.0, largest) +
                                   valueMargin(1.01 * coefficientMagnitudeSum_ * largest)
                             : std::numeric_limits<double>::infinity();
    // Every value's ends, scaled, stay within +-2^30 (all a recording gives): no clamping.
    const double scale = (gain > 1.0 ? gain : 1.0) * 32768.0;
    const bool isTame = history.total + block.total <= 1e300 &&
                        (1.01 * coefficientMagnitudeSum_ * largest + bound) * scale <= 0x1p30;
    const double* const taps = inverted ? invertedTaps_.data() : realTaps_.data();
    const double* const borderFrames = border_.data() + 2 * kHistory;
    // "Real" feeds Q to the even output phase and I to the odd one; "Real inv." swaps them.
    const std::size_t evenOffset = inverted ? 0 : 1;
    const std::size_t oddOffset = inverted ? 1 : 0;

    auto part = [&](std::size_t begin, std::size_t end) {
        std::uint32_t* const list = undecided_.data() + 2 * begin;
        std::size_t count = 0;
        const std::size_t borderEnd = std::min(end, kHistory);
        if (begin < borderEnd) {
            count += fastCodes(taps, !inverted, isTame, borderFrames, begin, borderEnd,
                               isOddSample_, bound, gain, out.data(), list + count);
        }
        const std::size_t blockBegin = std::max(begin, kHistory);
        if (blockBegin < end) {
            count += fastCodes(taps, !inverted, isTame, iq.data(), blockBegin, end, isOddSample_,
                               bound, gain, out.data(), list + count);
        }
        for (std::size_t k = 0; k < count; ++k) {
            const std::size_t place = list[k];
            const std::size_t n = place / 2;
            const bool isOdd = (place & 1) != 0;
            const double* const frame = (n < kHistory ? borderFrames : iq.data()) + 2 * n;
            const double exact = phaseExact(frame + (isOdd ? oddOffset : evenOffset), isOdd);
            const bool isNegated = isOddSample_ != ((n & 1) != 0);
            out[place] = ConvertSamples_32BitFTo16(isNegated ? -exact : exact, gain);
        }
        return count;
    };
    exactOutputs_ += splitWork(workSplitter_, frames, part);
    if ((frames & 1) != 0) {
        isOddSample_ = !isOddSample_;
    }
    // Keep the latest kHistory samples for the next call.
    if (frames >= kHistory) {
        std::copy(iq.begin() + 2 * (frames - kHistory), iq.begin() + 2 * frames, border_.begin());
    } else {
        std::copy(border_.begin() + 2 * frames, border_.begin() + 2 * (frames + kHistory),
                  border_.begin());
    }
    return 2 * frames;
}

} // namespace quarnel::dsp
