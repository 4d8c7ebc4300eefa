// Polyphase filter bank (an FFT channelizer): splits the band into `bins` channels at once,
// bin k centred on k x rate / bins (bins above half: below the centre), each low-passed by one
// shared prototype h and decimated by `factor`. Output m of bin k is
//   y_k[m] = sum_n h[n] x[t - n] exp(-j 2 pi k (t - n) / bins),   t = firstOutputFrame + m factor,
// the same as shifting bin k's centre to 0 Hz (the phase counted from input frame 0), filtering
// and keeping every factor-th frame: the single tuned run's channel path, with h in place of its
// cascade. Computed per output as the prototype's polyphase branches (bins of them, the line's
// frames times h, summed branch by branch), one inverse FFT of `bins` points (FFTW), and each
// wanted bin's turn by exp(-j 2 pi k t / bins). The cost per input frame is the prototype's length
// over the factor plus the FFT's, whatever the number of wanted bins; the factor need not divide
// the bins (the turn keeps every output in phase).
//
// Frames before the first (and a negative t) read zeros. Values are floats (as the channel
// filter's), the turn's table in double.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "dsp/work_splitter.h"

namespace quarnel::dsp {

struct ChannelizerDesign {
    std::size_t bins = 0;          // 2 ... 2^26 - 1
    std::size_t factor = 1;        // >= 1, at most the prototype's length
    std::vector<double> prototype; // a whole number of `bins` long
    std::vector<std::size_t> wantedBins;
    std::int64_t firstOutputFrame = 0; // t of output 0 (may be negative)
};

class PolyphaseChannelizer {
public:
    // Throws std::invalid_argument for a design outside the ranges above, std::runtime_error
    // when no FFT plan can be made.
    PolyphaseChannelizer(const ChannelizerDesign& design, std::size_t maxInputFrames);
    ~PolyphaseChannelizer();
    PolyphaseChannelizer(const PolyphaseChannelizer&) = delete;
    PolyphaseChannelizer& operator=(const PolyphaseChannelizer&) = delete;

    // Room for the next input (interleaved I, Q, at most maxInputFrames frames): write the
    // frames there, then processInputArea(frames) makes every output they complete.
    std::span<float> inputArea(std::size_t frames);
    std::size_t processInputArea(std::size_t frames);
    // Outputs are made only up to this count (the input waits in the line for more):
    // a caller that must give no more frames than another chain would, so far.
    void setOutputLimit(std::uint64_t outputs) { outputLimit_ = outputs; }
    // Wanted bin w's outputs of the latest call (interleaved I, Q).
    std::span<const float> output(std::size_t wanted) const {
        return {outputs_.data() + wanted * outputStride_, 2 * produced_};
    }
    std::size_t maxOutputFrames() const { return outputStride_ / 2; }
    std::uint64_t outputsSoFar() const { return outputIndex_; }
    std::size_t wantedCount() const { return wanted_.size(); }
    // The outputs of a call are independent (each its own sums and FFT): the splitter may
    // share them out. The values do not depend on it.
    void setWorkSplitter(WorkSplitter* splitter) { workSplitter_ = splitter; }

private:
    // Output `slot` of the call, the sum ending at input frame t, in the slot's own scratch.
    void makeOutput(std::int64_t t, std::size_t slot);

    std::size_t bins_;
    std::size_t factor_;
    std::size_t branches_; // prototype length / bins
    std::size_t maxInputFrames_;
    std::vector<std::size_t> wanted_;
    std::vector<float> branchTaps_;       // branch p: h[p M + M - 1 - j], each twice (I and Q)
    std::vector<double> turnRe_, turnIm_; // exp(-j 2 pi i / bins)
    // The line: input frames from lineStart_ on, lineFrames_ of them (zeros before frame 0).
    std::vector<float> line_;
    std::int64_t lineStart_ = 0;
    std::size_t lineFrames_ = 0;
    std::int64_t firstOutputFrame_;
    std::uint64_t outputIndex_ = 0; // outputs made so far: the next one's m
    std::uint64_t outputLimit_ = UINT64_MAX;
    // Per output of a call (scratchStride_ values each): its branch sums and FFT.
    std::size_t scratchStride_ = 0;
    std::vector<float> sums_;
    float* fftIn_ = nullptr;
    float* fftOut_ = nullptr;
    WorkSplitter* workSplitter_ = nullptr;
    void* plan_ = nullptr;       // fftwf_plan
    std::vector<float> outputs_; // per wanted bin, outputStride_ values
    std::size_t outputStride_ = 0;
    std::size_t produced_ = 0; // of the latest call
};

} // namespace quarnel::dsp
