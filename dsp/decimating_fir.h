// A decimating FIR filter that computes only the outputs it keeps: one output for every
// `factor` input frames. A frame is one value (channels = 1) or an interleaved I, Q pair
// (channels = 2, the same real taps applied to both). Samples are doubles, or floats where
// twice the products per instruction matter more than the precision (the tuned path's
// channel filter: the float's 24 bits put its rounding far below the filter's stop band).
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "dsp/scratch_buffer.h"
#include "dsp/work_splitter.h"

namespace quarnel::dsp {

template <class Sample> class BasicDecimatingFir {
public:
    // taps: at least one, symmetric or not (applied newest-last); factor >= 1; channels 1 or 2.
    // Input of any length is taken in passes of at most maxPassFrames frames (>= 1).
    BasicDecimatingFir(const std::vector<double>& taps, std::size_t factor, std::size_t channels,
                       std::size_t maxPassFrames);

    // Filters in.size() / channels frames and writes the kept outputs (interleaved like the
    // input) to out, which must hold maxOutputFrames(frames) frames; returns the frames
    // written. The filter history and the decimation phase carry over, so any split of the
    // input into calls gives the same output.
    std::size_t process(std::span<const Sample> in, std::span<Sample> out);

    // The same without copying the input: whoever produces it writes `frames` frames (at most
    // maxPassFrames) into inputArea(frames), then processInputArea(frames, out) filters them.
    std::span<Sample> inputArea(std::size_t frames);
    std::size_t processInputArea(std::size_t frames, std::span<Sample> out);

    // A pass split from its sums, for two threads: passLine moves the memories on as
    // processInputArea(frames) would and copies the pass's line (the history, then the frames
    // in inputArea) to `line` (room for maxLineValues()); lineSums computes the kept outputs of
    // such a line. It reads no memory, so any thread may sum any pass's line, in any order.
    struct Line {
        std::size_t frames = 0; // the pass's frames after the history
        std::size_t skip = 0;   // the decimation phase the pass starts from
    };
    Line passLine(std::size_t frames, std::span<Sample> line);
    std::size_t lineSums(std::span<const Sample> line, Line pass, std::span<Sample> out) const;
    std::size_t maxLineValues() const { return buffer_.size(); }

    // A copy carries the taps and the memories (the last inputs, the decimation phase); the
    // input area is scratch of one pass (fresh room in a copy, untouched until used), so
    // copy-assigning a filter of the same shape (to undo passes, say) copies only the
    // memories and allocates nothing.
    BasicDecimatingFir(const BasicDecimatingFir& other) { *this = other; }
    BasicDecimatingFir(BasicDecimatingFir&&) noexcept = default;
    BasicDecimatingFir& operator=(const BasicDecimatingFir& other);
    BasicDecimatingFir& operator=(BasicDecimatingFir&&) noexcept = default;
    // As constructed: a silent history, the decimation phase at its start.
    void reset();

    // The kept outputs of a pass are independent sums: the splitter may share them out.
    void setWorkSplitter(WorkSplitter* splitter) { workSplitter_ = splitter; }

    // Most output frames a call with `inputFrames` frames can write.
    std::size_t maxOutputFrames(std::size_t inputFrames) const { return inputFrames / factor_ + 1; }
    std::size_t factor() const { return factor_; }
    std::size_t tapCount() const { return taps_.size(); }
    std::size_t maxPassFrames() const { return maxPassFrames_; }

private:
    std::size_t keptCount(std::size_t pass, std::size_t skip) const;
    // The kept outputs of a pass of `pass` frames on `line` (history, then the pass).
    std::size_t sumsOf(const Sample* line, std::size_t pass, std::size_t skip, Sample* out) const;
    // The memories after a pass of `pass` frames in the buffer.
    void moveOn(std::size_t pass);

    std::vector<Sample> taps_;
    std::vector<Sample> doubledTaps_; // every tap twice, for I and Q side by side
    std::size_t factor_ = 1;
    std::size_t channels_ = 1;
    std::size_t maxPassFrames_ = 1;
    WorkSplitter* workSplitter_ = nullptr;
    // The last tapCount - 1 input frames of the previous pass, then room for one pass.
    ScratchBuffer<Sample> buffer_;
    // Input frames to skip before the next kept output (0 ... factor - 1).
    std::size_t skip_ = 0;
};

using DecimatingFir = BasicDecimatingFir<double>;
using FloatDecimatingFir = BasicDecimatingFir<float>;

// The kept outputs of one pass (see process); each returns the outputs written.
std::size_t decimatedPairSums(const double* buffer, std::size_t first, std::size_t pass,
                              std::size_t factor, const double* doubled, std::size_t tapCount,
                              double* out);
std::size_t decimatedSums(const double* buffer, std::size_t first, std::size_t pass,
                          std::size_t factor, const double* h, std::size_t tapCount, double* out);
std::size_t decimatedPairSums(const float* buffer, std::size_t first, std::size_t pass,
                              std::size_t factor, const float* doubled, std::size_t tapCount,
                              float* out);
std::size_t decimatedSums(const float* buffer, std::size_t first, std::size_t pass,
                          std::size_t factor, const float* h, std::size_t tapCount, float* out);

} // namespace quarnel::dsp
