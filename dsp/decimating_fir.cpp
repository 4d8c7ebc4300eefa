#include "dsp/decimating_fir.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "dsp/double_vectors.h"
#include "dsp/error_bounds.h"

namespace quarnel::dsp {

// The kept outputs of one pass, four products at a time in two independent accumulators
// (the multiply-add units stay busy); the sums' order is fixed, so any split of the input
// gives the same outputs. I/Q frames: `doubled` holds every tap twice (h0 h0 h1 h1 ...), so
// one 4-wide product covers two taps of I and Q.
QUARNEL_CLONES
std::size_t decimatedPairSums(const double* buffer, std::size_t first, std::size_t pass,
                              std::size_t factor, const double* doubled, std::size_t tapCount,
                              double* out) {
    std::size_t written = 0;
    for (std::size_t i = first; i < pass; i += factor) {
        const double* x = buffer + 2 * i;
        Vector4 acc0 = {};
        Vector4 acc1 = {};
        std::size_t k = 0;
        for (; k + 4 <= tapCount; k += 4) {
            Vector4 x0;
            Vector4 x1;
            Vector4 h0;
            Vector4 h1;
            std::memcpy(&x0, x + 2 * k, sizeof x0);
            std::memcpy(&x1, x + 2 * k + 4, sizeof x1);
            std::memcpy(&h0, doubled + 2 * k, sizeof h0);
            std::memcpy(&h1, doubled + 2 * k + 4, sizeof h1);
            acc0 += h0 * x0;
            acc1 += h1 * x1;
        }
        acc0 += acc1;
        double sumI = acc0[0] + acc0[2];
        double sumQ = acc0[1] + acc0[3];
        for (; k < tapCount; ++k) {
            sumI += doubled[2 * k] * x[2 * k];
            sumQ += doubled[2 * k] * x[2 * k + 1];
        }
        out[2 * written] = sumI;
        out[2 * written + 1] = sumQ;
        ++written;
    }
    return written;
}

// The same for single values: eight products at a time.
QUARNEL_CLONES
std::size_t decimatedSums(const double* buffer, std::size_t first, std::size_t pass,
                          std::size_t factor, const double* h, std::size_t tapCount, double* out) {
    std::size_t written = 0;
    for (std::size_t i = first; i < pass; i += factor) {
        const double* x = buffer + i;
        Vector4 acc0 = {};
        Vector4 acc1 = {};
        std::size_t k = 0;
        for (; k + 8 <= tapCount; k += 8) {
            Vector4 x0;
            Vector4 x1;
            Vector4 h0;
            Vector4 h1;
            std::memcpy(&x0, x + k, sizeof x0);
            std::memcpy(&x1, x + k + 4, sizeof x1);
            std::memcpy(&h0, h + k, sizeof h0);
            std::memcpy(&h1, h + k + 4, sizeof h1);
            acc0 += h0 * x0;
            acc1 += h1 * x1;
        }
        acc0 += acc1;
        double sum = (acc0[0] + acc0[1]) + (acc0[2] + acc0[3]);
        for (; k < tapCount; ++k) {
            sum += h[k] * x[k];
        }
        out[written++] = sum;
    }
    return written;
}

using FloatVector8 = float __attribute__((vector_size(32)));
using IntVector8 = int __attribute__((vector_size(32)));

// The lanes of `v` in the order I0 ... I7 (a fixed permutation: exact). GCC and clang name the
// builtin differently; the sanitizer and fuzz builds use clang.
#if defined(__clang__)
#define QUARNEL_SHUFFLE8(v, I0, I1, I2, I3, I4, I5, I6, I7)                                        \
    __builtin_shufflevector(v, v, I0, I1, I2, I3, I4, I5, I6, I7)
#else
#define QUARNEL_SHUFFLE8(v, I0, I1, I2, I3, I4, I5, I6, I7)                                        \
    __builtin_shuffle(v, IntVector8{I0, I1, I2, I3, I4, I5, I6, I7})
#endif

constexpr std::size_t kTapsPerRound = 8;

// The float kernels: eight values per vector, so one product covers four taps of I and Q.
// Each output's sums are one chain of multiply-adds whose latency, not the units, would set
// the pace; so several outputs are summed side by side, each in exactly the order of a lone
// output (the same products and additions: the same bits), sharing the loads of the taps.
constexpr std::size_t kPairOutputsAtOnce = 4;
constexpr std::size_t kOutputsAtOnce = 8;

// Count I/Q outputs whose newest frames lie `stride` values apart from x on: taps k = 0 ... 3
// (mod 8) in one accumulator, 4 ... 7 in a second; after merging them, (I0 + I2) + (I4 + I6)
// and likewise Q; then the taps past the last multiple of eight one by one.
template <std::size_t Count>
[[gnu::always_inline]] inline void pairSumsSideBySide(const float* x, std::size_t stride,
                                                      const float* doubled, std::size_t tapCount,
                                                      float* out) {
    FloatVector8 acc0[Count];
    FloatVector8 acc1[Count];
#pragma GCC unroll 8
    for (std::size_t j = 0; j < Count; ++j) {
        acc0[j] = FloatVector8{};
        acc1[j] = FloatVector8{};
    }
    std::size_t k = 0;
    for (; k + 8 <= tapCount; k += 8) {
        FloatVector8 h0;
        FloatVector8 h1;
        std::memcpy(&h0, doubled + 2 * k, sizeof h0);
        std::memcpy(&h1, doubled + 2 * k + 8, sizeof h1);
#pragma GCC unroll 8
        for (std::size_t j = 0; j < Count; ++j) {
            FloatVector8 x0;
            FloatVector8 x1;
            std::memcpy(&x0, x + j * stride + 2 * k, sizeof x0);
            std::memcpy(&x1, x + j * stride + 2 * k + 8, sizeof x1);
            acc0[j] += h0 * x0;
            acc1[j] += h1 * x1;
        }
    }
#pragma GCC unroll 8
    for (std::size_t j = 0; j < Count; ++j) {
        const float* xj = x + j * stride;
        // (I0 + I2) + (I4 + I6) in lane 0 and the same of Q in lane 1, by whole vectors (the
        // additions are the same, only commuted).
        const FloatVector8 acc = acc0[j] + acc1[j];
        const FloatVector8 pairs = acc + QUARNEL_SHUFFLE8(acc, 2, 3, 0, 1, 6, 7, 4, 5);
        const FloatVector8 sums = pairs + QUARNEL_SHUFFLE8(pairs, 4, 5, 6, 7, 0, 1, 2, 3);
        float sumI = sums[0];
        float sumQ = sums[1];
        for (std::size_t t = k; t < tapCount; ++t) {
            sumI += doubled[2 * t] * xj[2 * t];
            sumQ += doubled[2 * t] * xj[2 * t + 1];
        }
        out[2 * j] = sumI;
        out[2 * j + 1] = sumQ;
    }
}

QUARNEL_CLONES
std::size_t decimatedPairSums(const float* buffer, std::size_t first, std::size_t pass,
                              std::size_t factor, const float* doubled, std::size_t tapCount,
                              float* out) {
    const std::size_t count = first < pass ? (pass - first + factor - 1) / factor : 0;
    const std::size_t stride = 2 * factor;
    std::size_t n = 0;
    for (; n + kPairOutputsAtOnce <= count; n += kPairOutputsAtOnce) {
        pairSumsSideBySide<kPairOutputsAtOnce>(buffer + 2 * (first + n * factor), stride, doubled,
                                               tapCount, out + 2 * n);
    }
    for (; n < count; ++n) {
        pairSumsSideBySide<1>(buffer + 2 * (first + n * factor), stride, doubled, tapCount,
                              out + 2 * n);
    }
    return count;
}

// The same for single values: one accumulator per output, its lanes added pairwise, then the
// taps past the last multiple of eight one by one.
template <std::size_t Count>
[[gnu::always_inline]] inline void sumsSideBySide(const float* x, std::size_t stride,
                                                  const float* h, std::size_t tapCount,
                                                  float* out) {
    FloatVector8 acc[Count];
#pragma GCC unroll 8
    for (std::size_t j = 0; j < Count; ++j) {
        acc[j] = FloatVector8{};
    }
    std::size_t k = 0;
    for (; k + 8 <= tapCount; k += 8) {
        FloatVector8 h0;
        std::memcpy(&h0, h + k, sizeof h0);
#pragma GCC unroll 8
        for (std::size_t j = 0; j < Count; ++j) {
            FloatVector8 x0;
            std::memcpy(&x0, x + j * stride + k, sizeof x0);
            acc[j] += h0 * x0;
        }
    }
#pragma GCC unroll 8
    for (std::size_t j = 0; j < Count; ++j) {
        const float* xj = x + j * stride;
        // ((a0 + a1) + (a2 + a3)) + ((a4 + a5) + (a6 + a7)) by whole vectors, as above.
        const FloatVector8 pairs = acc[j] + QUARNEL_SHUFFLE8(acc[j], 1, 0, 3, 2, 5, 4, 7, 6);
        const FloatVector8 quads = pairs + QUARNEL_SHUFFLE8(pairs, 2, 3, 0, 1, 6, 7, 4, 5);
        float sum = quads[0] + quads[4];
        for (std::size_t t = k; t < tapCount; ++t) {
            sum += h[t] * xj[t];
        }
        out[j] = sum;
    }
}

QUARNEL_CLONES
std::size_t decimatedSums(const float* buffer, std::size_t first, std::size_t pass,
                          std::size_t factor, const float* h, std::size_t tapCount, float* out) {
    const std::size_t count = first < pass ? (pass - first + factor - 1) / factor : 0;
    std::size_t n = 0;
    for (; n + kOutputsAtOnce <= count; n += kOutputsAtOnce) {
        sumsSideBySide<kOutputsAtOnce>(buffer + first + n * factor, factor, h, tapCount, out + n);
    }
    for (; n < count; ++n) {
        sumsSideBySide<1>(buffer + first + n * factor, factor, h, tapCount, out + n);
    }
    return count;
}

template <class Sample>
BasicDecimatingFir<Sample>::BasicDecimatingFir(const std::vector<double>& taps, std::size_t factor,
                                               std::size_t channels, std::size_t maxPassFrames)
    : taps_(taps.begin(), taps.end()), factor_(factor), channels_(channels),
      maxPassFrames_(maxPassFrames) {
    if (taps_.empty() || factor_ < 1 || (channels_ != 1 && channels_ != 2) || maxPassFrames_ < 1) {
        throw std::invalid_argument("DecimatingFir: bad taps, factor, channels or pass size");
    }
    // Zero taps in front (on the oldest samples) up to a multiple of the kernels' eight taps
    // per round: the sums stay the same filter, and no output takes the one-by-one tail.
    taps_.insert(taps_.begin(), (kTapsPerRound - taps_.size() % kTapsPerRound) % kTapsPerRound,
                 Sample{0});
    // Only the history starts cleared: the input area is written before each pass reads it.
    buffer_ = ScratchBuffer<Sample>((taps_.size() - 1 + maxPassFrames_) * channels_);
    std::fill_n(buffer_.data(), (taps_.size() - 1) * channels_, Sample{0});
    for (const Sample tap : taps_) {
        doubledTaps_.push_back(tap);
        doubledTaps_.push_back(tap);
    }
}

template <class Sample>
std::span<Sample> BasicDecimatingFir<Sample>::inputArea(std::size_t frames) {
    const std::size_t history = taps_.size() - 1;
    return buffer_.span().subspan(history * channels_,
                                  std::min(frames, maxPassFrames_) * channels_);
}

template <class Sample>
std::size_t BasicDecimatingFir<Sample>::keptCount(std::size_t pass, std::size_t skip) const {
    return skip >= pass ? 0 : (pass - skip + factor_ - 1) / factor_;
}

template <class Sample>
std::size_t BasicDecimatingFir<Sample>::sumsOf(const Sample* line, std::size_t pass,
                                               std::size_t skip, Sample* out) const {
    const std::size_t tapCount = taps_.size();
    // The output whose newest input is pass frame i reads line frames i ... i + history; the
    // kept ones are i = skip, skip + factor, ... below pass.
    const std::size_t kept = keptCount(pass, skip);
    auto sums = [&](std::size_t begin, std::size_t end) {
        const std::size_t first = skip + begin * factor_;
        const std::size_t last = std::min(pass, skip + end * factor_);
        Sample* const keptOut = out + begin * channels_;
        if (channels_ == 2) {
            decimatedPairSums(line, first, last, factor_, doubledTaps_.data(), tapCount, keptOut);
        } else {
            decimatedSums(line, first, last, factor_, taps_.data(), tapCount, keptOut);
        }
    };
    splitWork(workSplitter_, kept, sums, tapCount * channels_);
    return kept;
}

template <class Sample> void BasicDecimatingFir<Sample>::moveOn(std::size_t pass) {
    const std::size_t history = taps_.size() - 1;
    // The first frame past this pass that would have been kept.
    skip_ = skip_ + keptCount(pass, skip_) * factor_ - pass;
    std::copy(buffer_.data() + pass * channels_, buffer_.data() + (pass + history) * channels_,
              buffer_.data());
}

template <class Sample>
std::size_t BasicDecimatingFir<Sample>::processInputArea(std::size_t frames,
                                                         std::span<Sample> out) {
    const std::size_t pass = std::min(frames, maxPassFrames_);
    const std::size_t kept = sumsOf(buffer_.data(), pass, skip_, out.data());
    moveOn(pass);
    return kept;
}

template <class Sample>
typename BasicDecimatingFir<Sample>::Line
BasicDecimatingFir<Sample>::passLine(std::size_t frames, std::span<Sample> line) {
    const Line pass{std::min(frames, maxPassFrames_), skip_};
    const std::size_t values = (taps_.size() - 1 + pass.frames) * channels_;
    std::copy_n(buffer_.data(), values, line.begin());
    moveOn(pass.frames);
    return pass;
}

template <class Sample>
std::size_t BasicDecimatingFir<Sample>::lineSums(std::span<const Sample> line, Line pass,
                                                 std::span<Sample> out) const {
    return sumsOf(line.data(), pass.frames, pass.skip, out.data());
}

template <class Sample>
BasicDecimatingFir<Sample>& BasicDecimatingFir<Sample>::operator=(const BasicDecimatingFir& other) {
    if (this == &other) {
        return *this;
    }
    taps_ = other.taps_;
    doubledTaps_ = other.doubledTaps_;
    factor_ = other.factor_;
    channels_ = other.channels_;
    maxPassFrames_ = other.maxPassFrames_;
    workSplitter_ = other.workSplitter_;
    skip_ = other.skip_;
    buffer_ = other.buffer_; // fresh room only where the size differs
    std::copy_n(other.buffer_.data(), (taps_.size() - 1) * channels_, buffer_.data());
    return *this;
}

template <class Sample>
std::size_t BasicDecimatingFir<Sample>::process(std::span<const Sample> in, std::span<Sample> out) {
    const std::size_t frames = in.size() / channels_;
    std::size_t written = 0;
    for (std::size_t done = 0; done < frames;) {
        const std::size_t pass = std::min(frames - done, maxPassFrames_);
        const std::span<Sample> area = inputArea(pass);
        std::copy_n(in.data() + done * channels_, pass * channels_, area.data());
        written += processInputArea(pass, out.subspan(written * channels_));
        done += pass;
    }
    return written;
}

template <class Sample> void BasicDecimatingFir<Sample>::reset() {
    // The history (the area's first taps - 1 frames); the rest is a pass's scratch.
    std::fill_n(buffer_.data(), (taps_.size() - 1) * channels_, Sample{0});
    skip_ = 0;
}

template class BasicDecimatingFir<double>;
template class BasicDecimatingFir<float>;

} // namespace quarnel::dsp
