#include "dsp/quantiser_interval.h"

#include <cstring>

#include "dsp/code_vectors.h"
#include "dsp/double_vectors.h"
#include "dsp/error_bounds.h"

namespace quarnel::dsp {

namespace {

using Int2 = std::int32_t __attribute__((vector_size(8)));
using Int4 = std::int32_t __attribute__((vector_size(16)));
using Mask4 = std::int64_t __attribute__((vector_size(32)));

// Eight at a time into consecutive places (see quantiseValues); returns the undecided count.
[[gnu::always_inline]] inline std::size_t quantiseEights(const double* value, const double* bound,
                                                         std::size_t count, double factor,
                                                         std::int16_t* out, std::uint8_t* undecided,
                                                         std::size_t& j) {
    std::size_t undecidedCount = 0;
    using Long4 = std::int64_t __attribute__((vector_size(32)));
    using Byte8 = std::uint8_t __attribute__((vector_size(8)));
    const double scale = factor * 32768.0;
    const Vector4 ceiling = {40000.0, 40000.0, 40000.0, 40000.0};
    const Vector4 floor = -ceiling;
    const Long4 sizeBits = {0x7fffffffffffffff, 0x7fffffffffffffff, 0x7fffffffffffffff,
                            0x7fffffffffffffff};
    for (; j + 8 <= count; j += 8) {
        Int4 lowCode[2];
        Int4 highCode[2];
        for (std::size_t half = 0; half < 2; ++half) {
            Vector4 v;
            Vector4 e;
            std::memcpy(&v, value + j + 4 * half, sizeof v);
            std::memcpy(&e, bound + j + 4 * half, sizeof e);
            const Vector4 size = reinterpret_cast<Vector4>(reinterpret_cast<Long4>(v) & sizeBits);
            const Long4 isUsable = (size <= 1e300) & (e <= 1e300);
            e = reinterpret_cast<Vector4>(reinterpret_cast<Long4>(e) | ~isUsable);
            Vector4 low = (v - e) * scale;
            Vector4 high = (v + e) * scale;
            low = low > floor ? low : floor; // NaN: the floor
            low = low < ceiling ? low : ceiling;
            high = high < ceiling ? high : ceiling; // NaN: the ceiling
            high = high > floor ? high : floor;
            lowCode[half] = __builtin_convertvector(low, Int4); // truncates toward zero
            highCode[half] = __builtin_convertvector(high, Int4);
        }
        const Short8 low = saturatingPack(lowCode[0], lowCode[1]);
        const Short8 isUndecided = low != saturatingPack(highCode[0], highCode[1]);
        std::memcpy(out + j, &low, sizeof low);
        const Byte8 flags = __builtin_convertvector(isUndecided, Byte8) & 1;
        std::memcpy(undecided + j, &flags, sizeof flags);
        std::uint64_t halves[2];
        std::memcpy(halves, &isUndecided, sizeof halves);
        if ((halves[0] | halves[1]) != 0) {
            // 16 set bits for each undecided lane
            undecidedCount += static_cast<std::size_t>(__builtin_popcountll(halves[0]) +
                                                       __builtin_popcountll(halves[1])) /
                              16;
        }
    }
    return undecidedCount;
}

// Four at a time, any stride.
[[gnu::always_inline]] inline std::size_t quantiseFours(const double* value, const double* bound,
                                                        std::size_t count, double factor,
                                                        std::int16_t* out, std::size_t outStride,
                                                        std::uint8_t* undecided, std::size_t& j) {
    std::size_t undecidedCount = 0;
    const Vector4 lowest = {-32768.0, -32768.0, -32768.0, -32768.0};
    const Vector4 highest = {32767.0, 32767.0, 32767.0, 32767.0};
    const Vector4 zero = {0.0, 0.0, 0.0, 0.0};
    for (; j + 4 <= count; j += 4) {
        Vector4 rawValue;
        Vector4 rawBound;
        std::memcpy(&rawValue, value + j, sizeof rawValue);
        std::memcpy(&rawBound, bound + j, sizeof rawBound);
        const Mask4 isFinite = (rawValue <= 1e300) & (rawValue >= -1e300) & (rawBound <= 1e300);
        const Vector4 v = isFinite ? rawValue : zero;
        const Vector4 e = isFinite ? rawBound : zero;
        Vector4 low = ((v - e) * factor) * 32768.0;
        Vector4 high = ((v + e) * factor) * 32768.0;
        low = low < lowest ? lowest : low;
        low = low > highest ? highest : low;
        high = high < lowest ? lowest : high;
        high = high > highest ? highest : high;
        const Int4 lowCode = __builtin_convertvector(low, Int4); // truncates toward zero
        const Int4 highCode = __builtin_convertvector(high, Int4);
        const Int4 isDecided = (lowCode == highCode) & __builtin_convertvector(isFinite, Int4);
        for (std::size_t lane = 0; lane < 4; ++lane) {
            out[(j + lane) * outStride] = static_cast<std::int16_t>(lowCode[lane]);
            const std::uint8_t flag = isDecided[lane] == 0 ? 1 : 0;
            undecided[j + lane] = flag;
            undecidedCount += flag;
        }
    }
    return undecidedCount;
}

// Two at a time, then one at a time: the rest.
[[gnu::always_inline]] inline std::size_t quantiseRest(const double* value, const double* bound,
                                                       std::size_t count, double factor,
                                                       std::int16_t* out, std::size_t outStride,
                                                       std::uint8_t* undecided, std::size_t& j) {
    std::size_t undecidedCount = 0;
    for (; j + 2 <= count; j += 2) {
        const Vector2 rawValue = load2(value + j);
        const Vector2 rawBound = load2(bound + j);
        const auto isFinite = (rawValue <= 1e300 && rawValue >= -1e300) && rawBound <= 1e300;
        const Vector2 v = isFinite ? rawValue : Vector2{0.0, 0.0};
        const Vector2 e = isFinite ? rawBound : Vector2{0.0, 0.0};
        Vector2 low = ((v - e) * factor) * 32768.0;
        Vector2 high = ((v + e) * factor) * 32768.0;
        low = low < -32768.0 ? Vector2{-32768.0, -32768.0} : low;
        low = low > 32767.0 ? Vector2{32767.0, 32767.0} : low;
        high = high < -32768.0 ? Vector2{-32768.0, -32768.0} : high;
        high = high > 32767.0 ? Vector2{32767.0, 32767.0} : high;
        const Int2 lowCode = __builtin_convertvector(low, Int2); // truncates toward zero
        const Int2 highCode = __builtin_convertvector(high, Int2);
        for (std::size_t lane = 0; lane < 2; ++lane) {
            const bool isDecided = isFinite[lane] != 0 && lowCode[lane] == highCode[lane];
            out[(j + lane) * outStride] = static_cast<std::int16_t>(lowCode[lane]);
            undecided[j + lane] = isDecided ? 0 : 1;
            undecidedCount += isDecided ? 0 : 1;
        }
    }
    for (; j < count; ++j) {
        const bool isFinite = std::fabs(value[j]) <= 1e300 && bound[j] <= 1e300;
        const double v = isFinite ? value[j] : 0.0;
        const double e = isFinite ? bound[j] : 0.0;
        const double low = ((v - e) * factor) * 32768.0;
        const double high = ((v + e) * factor) * 32768.0;
        const auto lowCode =
            static_cast<std::int32_t>(low < -32768.0 ? -32768.0 : (low > 32767.0 ? 32767.0 : low));
        const auto highCode = static_cast<std::int32_t>(
            high < -32768.0 ? -32768.0 : (high > 32767.0 ? 32767.0 : high));
        const bool isDecided = isFinite && lowCode == highCode;
        out[j * outStride] = static_cast<std::int16_t>(lowCode);
        undecided[j] = isDecided ? 0 : 1;
        undecidedCount += isDecided ? 0 : 1;
    }
    return undecidedCount;
}

} // namespace

// The quantiser without branches: for a finite v, "v >= 32767 gives 32767, v <= -32768 gives
// -32768, else truncation" is the truncation of v clamped to [-32768, 32767]. The gain is
// applied exactly as the quantiser applies it (multiplied only when above 1).
//
// Eight at a time into consecutive places (the callers' usual case): the ends scaled by the
// gain factor times 32768 at once (the same values: scaling by a power of two commutes with
// the rounding, and where the product leaves the normal range both give the same code), held
// within +-40000 (the conversion to 32 bits is defined only within its range), truncated to 32
// bits and saturated to 16 by the packing (saturatingPack). A value or bound that is not
// finite or above 1e300 has its bound made NaN; the clamps take a NaN lower end to -40000 and
// a NaN upper end to +40000, so its ends differ. An infinite gain leaves this to the loops
// below.
QUARNEL_CLONES
std::size_t quantiseValues(const double* value, const double* bound, std::size_t count, double gain,
                           std::int16_t* out, std::size_t outStride, std::uint8_t* undecided) {
    const double factor = gain > 1.0 ? gain : 1.0;
    std::size_t undecidedCount = 0;
    std::size_t j = 0;
    if (outStride == 1 && factor <= 1e300) {
        undecidedCount += quantiseEights(value, bound, count, factor, out, undecided, j);
    }
    undecidedCount += quantiseFours(value, bound, count, factor, out, outStride, undecided, j);
    undecidedCount += quantiseRest(value, bound, count, factor, out, outStride, undecided, j);
    return undecidedCount;
}

} // namespace quarnel::dsp
