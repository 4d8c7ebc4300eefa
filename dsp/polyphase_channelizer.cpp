/*
 * Turns interleaved I/Q input into decimated outputs of chosen bins. It keeps a sliding line of
 * input frames and weights it by branch-ordered prototype taps. The branch sums are folded into
 * one inverse FFT, and each wanted bin is turned by a phase from a table. The constructor sizes
 * the line, the per-output scratch and the output buffers from maxInputFrames, and it builds the
 * FFTW plan under the shared planner lock. A caller writes frames into inputArea and then passes
 * the same count to processInputArea. That call counts the outputs the new frames complete, has
 * makeOutput fill each one in its own slot, and trims the line to what the next output still
 * reads.
 */
#include "dsp/polyphase_channelizer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <numbers>
#include <stdexcept>

#include <fftw3.h>

#include "dsp/error_bounds.h"
#include "dsp/fft_planner_lock.h"

namespace quarnel::dsp {

namespace {

// The branches' sums of one output: sums[i] = sum_p taps[p values + i] x[i - p values], the
// line read backwards a branch (values) at a time. Most of the bank's time: built for AVX2 too.
QUARNEL_CLONES
void branchSums(const float* __restrict newest, const float* __restrict taps,
                float* __restrict sums, std::size_t values, std::size_t branches) {
    // Zeroed first because every branch adds into the same sums.
    for (std::size_t i = 0; i < values; ++i) {
        sums[i] = 0.0f;
    }
    for (std::size_t p = 0; p < branches; ++p) {
        // Branch p reads the block p values (p·bins frames) before newest, so the line must hold
        // (branches−1)·bins frames ahead of newest.
        const float* x = newest - p * values;
        const float* h = taps + p * values;
        for (std::size_t i = 0; i < values; ++i) {
            sums[i] += h[i] * x[i];
        }
    }
}

} // namespace

PolyphaseChannelizer::PolyphaseChannelizer(const ChannelizerDesign& design,
                                           std::size_t maxInputFrames)
    : bins_(design.bins), factor_(design.factor), maxInputFrames_(maxInputFrames),
      wanted_(design.wantedBins), firstOutputFrame_(design.firstOutputFrame) {
    const std::size_t length = design.prototype.size();
    // The 2^26 ceiling keeps bins² below 2^52, which makeOutput's turn index relies on to be exact
    // in a double.
    if (bins_ < 2 || bins_ >= (std::size_t{1} << 26) || factor_ < 1 || length == 0 || length % bins_ != 0 || factor_ > length ||
        maxInputFrames == 0) {
        throw std::invalid_argument("channelizer: bins, factor or prototype out of range");
    }
    for (const std::size_t bin : wanted_) {
        if (bin >= bins_) {
            throw std::invalid_argument("channelizer: a wanted bin beyond the bins");
        }
    }
    branches_ = length / bins_;
    branchTaps_.resize(2 * length);
    for (std::size_t p = 0; p < branches_; ++p) {
        for (std::size_t j = 0; j < bins_; ++j) {
            // Reversed within each branch so that, with the line read forward from frame t−M+1,
            // tap index n is t minus the frame. For example, with M=4, p=1 and j=0 the tap is
            // h[7], which meets frame t−7.
            const auto tap = static_cast<float>(design.prototype[p * bins_ + bins_ - 1 - j]);
            branchTaps_[2 * (p * bins_ + j)] = tap;
            branchTaps_[2 * (p * bins_ + j) + 1] = tap;
        }
    }
    turnRe_.resize(bins_);
    turnIm_.resize(bins_);
    for (std::size_t i = 0; i < bins_; ++i) {
        const double phase =
            -2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(bins_);
        turnRe_[i] = std::cos(phase);
        turnIm_[i] = std::sin(phase);
    }
    // Example: length 8 and firstOutputFrame 2 give history 7 and lineStart_ −5, so five zero
    // frames (−5…−1) already sit in the line and output 0 reads frames −5…2. With firstOutputFrame
    // 20, lineStart_ is 0 and no zeros are held.
    const auto history = static_cast<std::int64_t>(length) - 1;
    const std::int64_t before = std::max<std::int64_t>(0, -firstOutputFrame_);
    lineStart_ = std::min<std::int64_t>(0, firstOutputFrame_ - history);
    lineFrames_ = static_cast<std::size_t>(-lineStart_);
    line_.assign(2 * (static_cast<std::size_t>(history + before) + maxInputFrames + 3 * factor_),
                 0.0f);
    // Floats per wanted bin for one call. For example, maxInputFrames 1000, factor 3 and before 0
    // give 2·(333+2) = 670 floats, or 335 outputs.
    outputStride_ = 2 * (maxInputFrames / factor_ + 2 + static_cast<std::size_t>(before) / factor_);
    outputs_.assign(wanted_.size() * outputStride_, 0.0f);
    // Each output's scratch 64-byte aligned like the first, as FFTW's new-array execute wants.
    scratchStride_ = (2 * bins_ + 15) / 16 * 16;
    // One scratch slot per output a call can make, so outputs made in parallel never share sums or
    // FFT buffers.
    const std::size_t slots = outputStride_ / 2;
    sums_.assign(slots * scratchStride_, 0.0f);

    // FFTW's planner is not thread-safe, so plan creation and destruction go through one shared
    // mutex.
    const std::lock_guard lock(fftPlannerMutex());
    fftIn_ = fftwf_alloc_real(slots * scratchStride_);
    fftOut_ = fftwf_alloc_real(slots * scratchStride_);
    // FFTW_ESTIMATE: the same plan, and so the same values, on every run.
    plan_ = fftIn_ && fftOut_ ? fftwf_plan_dft_1d(static_cast<int>(bins_),
                                                  reinterpret_cast<fftwf_complex*>(fftIn_),
                                                  reinterpret_cast<fftwf_complex*>(fftOut_),
                                                  FFTW_BACKWARD, FFTW_ESTIMATE)
                              : nullptr;
    // Freed here because a constructor that throws never reaches the destructor.
    if (plan_ == nullptr) {
        fftwf_free(fftIn_);
        fftwf_free(fftOut_);
        throw std::runtime_error("FFT plan could not be made");
    }
}

PolyphaseChannelizer::~PolyphaseChannelizer() {
    const std::lock_guard lock(fftPlannerMutex());
    fftwf_destroy_plan(static_cast<fftwf_plan>(plan_));
    fftwf_free(fftIn_);
    fftwf_free(fftOut_);
}

std::span<float> PolyphaseChannelizer::inputArea(std::size_t frames) {
    // Starts just past the frames already held; capped at maxInputFrames, the same cap
    // processInputArea applies, so the two agree on the count.
    return {line_.data() + 2 * lineFrames_, 2 * std::min(frames, maxInputFrames_)};
}

std::size_t PolyphaseChannelizer::processInputArea(std::size_t frames) {
    lineFrames_ += std::min(frames, maxInputFrames_);
    const std::int64_t end = lineStart_ + static_cast<std::int64_t>(lineFrames_);
    const auto factor = static_cast<std::int64_t>(factor_);
    const std::uint64_t firstIndex = outputIndex_;
    for (;;) {
        // Output m is ready once its frame t is in the line. For example, with firstOutputFrame 0,
        // factor 4 and end 10, outputs at t=0, 4 and 8 are made and t=12 waits.
        const std::int64_t t = firstOutputFrame_ + static_cast<std::int64_t>(outputIndex_) * factor;
        if (t >= end || outputIndex_ >= outputLimit_) {
            break;
        }
        ++outputIndex_;
    }
    produced_ = static_cast<std::size_t>(outputIndex_ - firstIndex);
    // Slots count from firstIndex, so slot s is output firstIndex+s and fills column s of every
    // wanted bin's outputs.
    auto make = [&](std::size_t begin, std::size_t finish) {
        for (std::size_t slot = begin; slot < finish; ++slot) {
            makeOutput(firstOutputFrame_ + static_cast<std::int64_t>(firstIndex + slot) * factor,
                       slot);
        }
    };
    // An output costs the prototype's length in multiply-adds and an FFT.
    splitWork(workSplitter_, produced_, make, 2 * branches_ * bins_);
    // Keep what the next output reads: the prototype's length before it.
    const std::int64_t next = firstOutputFrame_ + static_cast<std::int64_t>(outputIndex_) * factor;
    // Example: bins 4 and branches 2 (length 8) with next t=20 give keepFrom 13, so frames 13…20
    // stay; min keeps it within what is stored.
    const std::int64_t keepFrom =
        std::min(end, next - static_cast<std::int64_t>(branches_ * bins_) + 1);
    // Nothing is dropped while the next output still needs frames before lineStart_, such as the
    // leading zero frames.
    if (keepFrom > lineStart_) {
        const auto dropped = static_cast<std::size_t>(keepFrom - lineStart_);
        lineFrames_ -= dropped;
        std::memmove(line_.data(), line_.data() + 2 * dropped, 2 * lineFrames_ * sizeof(float));
        lineStart_ = keepFrom;
    }
    return produced_;
}

void PolyphaseChannelizer::makeOutput(std::int64_t t, std::size_t slot) {
    const std::size_t values = 2 * bins_;
    float* sums = sums_.data() + slot * scratchStride_;
    float* fftIn = fftIn_ + slot * scratchStride_;
    float* fftOut = fftOut_ + slot * scratchStride_;
    // Branch 0 reads the frames t - M + 1 ... t; branch p those M p frames earlier.
    const std::int64_t first = t - static_cast<std::int64_t>(bins_) + 1 - lineStart_;
    branchSums(line_.data() + 2 * static_cast<std::size_t>(first), branchTaps_.data(), sums, values,
               branches_);
    // Branch r's sum sits at j = M - 1 - r.
    for (std::size_t r = 0; r < bins_; ++r) {
        // Position j gathered the taps n ≡ M−1−j (mod M), so fftIn[r] holds those with n ≡ r. The
        // backward FFT then weights them by exp(+j2πkr/M) = exp(+j2πkn/M).
        fftIn[2 * r] = sums[2 * (bins_ - 1 - r)];
        fftIn[2 * r + 1] = sums[2 * (bins_ - 1 - r) + 1];
    }
    // The new-array execute lets slots on different threads share one plan.
    fftwf_execute_dft(static_cast<fftwf_plan>(plan_), reinterpret_cast<fftwf_complex*>(fftIn),
                      reinterpret_cast<fftwf_complex*>(fftOut));
    const auto bins = static_cast<std::int64_t>(bins_);
    // Kept non-negative for negative t: t=−3 with bins 8 gives 5.
    const auto tModBins = static_cast<std::uint64_t>((t % bins + bins) % bins);
    const double inverseBins = 1.0 / static_cast<double>(bins_);
    for (std::size_t w = 0; w < wanted_.size(); ++w) {
        const std::size_t k = wanted_[w];
        // (k t) mod bins without a division per bin: the product is below bins^2 < 2^52, exact
        // in a double, whose quotient is off by at most one.
        const auto product = static_cast<std::int64_t>(k * tModBins);
        std::int64_t turnIndex =
            product - bins * static_cast<std::int64_t>(static_cast<double>(product) * inverseBins);
        // Corrects the quotient being off by one. For example, product 63 with bins 8 gives
        // 63·0.125 = 7.875, quotient 7, turnIndex 7.
        turnIndex += turnIndex < 0 ? bins : (turnIndex >= bins ? -bins : 0);
        const auto turn = static_cast<std::size_t>(turnIndex);
        const double re = fftOut[2 * k], im = fftOut[2 * k + 1];
        float* out = outputs_.data() + w * outputStride_ + 2 * slot;
        // Multiplies by exp(−j2πkt/M) so the FFT's exp(+j2πkn/M) becomes exp(−j2πk(t−n)/M), with
        // phase counted from frame 0.
        out[0] = static_cast<float>(re * turnRe_[turn] - im * turnIm_[turn]);
        out[1] = static_cast<float>(re * turnIm_[turn] + im * turnRe_[turn]);
    }
}

} // namespace quarnel::dsp
