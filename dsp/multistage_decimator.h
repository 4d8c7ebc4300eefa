// Low-pass and integer decimation in a cascade of decimating FIR stages, so that the sharp
// filter runs at the lowest rate: the factor is split into its prime factors, largest first.
// Stage k (input rate r, output rate r / d) passes 0 ... passHz and stops, with the design
// attenuation, everything that would fold into 0 ... stopHz: its stop edge is r / d - stopHz,
// except for the last stage, whose stop edge is stopHz itself. The cascade as a whole is a
// low-pass with pass edge passHz and stop edge stopHz ahead of the total decimation.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "dsp/decimating_fir.h"

namespace quarnel::dsp {

struct MultistageDesign {
    double inputRateHz = 0.0;
    std::size_t factor = 1;      // total decimation, >= 1; its prime factors should be small
    double passHz = 0.0;         // 0 < passHz < stopHz
    double stopHz = 0.0;         // stopHz <= output rate / 2 (inputRateHz / factor / 2)
    double attenuationDb = 80.0; // of every stage
    std::size_t channels = 1;    // 1 (real) or 2 (interleaved I, Q)
};

template <class Sample> class BasicMultistageDecimator {
public:
    // Throws std::invalid_argument for a design outside the ranges above. Input of any length
    // is taken in passes of at most maxPassFrames frames.
    BasicMultistageDecimator(const MultistageDesign& design, std::size_t maxPassFrames);

    // As DecimatingFir::process: in.size() / channels frames in, the kept frames to out (room
    // for maxOutputFrames), returns the frames written; all stages' memories carry over.
    std::size_t process(std::span<const Sample> in, std::span<Sample> out);

    // The same without copying the input (see DecimatingFir::inputArea): at most maxPassFrames
    // frames written into inputArea(frames), then filtered by processInputArea. Each stage
    // writes its outputs straight into the next stage's input area.
    std::span<Sample> inputArea(std::size_t frames) { return stages_.front().inputArea(frames); }
    std::size_t processInputArea(std::size_t frames, std::span<Sample> out);

    // Splits the cascade after its first `count` stages (>= 1): this one keeps them, the one
    // returned holds the rest and takes this one's output frames (none: no stage is left). Run
    // one after the other, the two filter as the whole did; each may belong to its own thread.
    std::optional<BasicMultistageDecimator> splitAfter(std::size_t count);

    // A pass split from the sums of its last stage, for two threads that overlap passes:
    // runToLine runs the stages before the last and takes the last one's line of the pass
    // (DecimatingFir::passLine) into `line` (room for maxLineValues()); lineSums computes that
    // line's outputs (room for maxLineOutputValues()), reading no memory: any thread, any order
    // of passes. The two steps of a pass give processInputArea's output.
    using Line = typename BasicDecimatingFir<Sample>::Line;
    Line runToLine(std::size_t frames, std::span<Sample> line);
    std::size_t lineSums(std::span<const Sample> line, Line pass, std::span<Sample> out) const {
        return stages_.back().lineSums(line, pass, out);
    }
    std::size_t maxLineValues() const { return stages_.back().maxLineValues(); }
    std::size_t maxLineOutputValues() const {
        return stages_.back().maxOutputFrames(stages_.back().maxPassFrames()) * channels_;
    }
    // Every stage as constructed.
    void reset() {
        for (auto& stage : stages_) {
            stage.reset();
        }
    }

    // Lends the splitter to every stage (nullptr takes it back).
    void setWorkSplitter(WorkSplitter* splitter);

    std::size_t maxOutputFrames(std::size_t inputFrames) const { return inputFrames / factor_ + 1; }
    std::size_t factor() const { return factor_; }
    std::size_t maxPassFrames() const { return maxPassFrames_; }
    // The cascade's delay in input frames: output k (its newest input frame k x factor) stands
    // for input frame k x factor - delayInputFrames(). Each stage's designed taps are odd and
    // symmetric, a delay of (taps - 1) / 2 of its own input frames; the stage's zero padding
    // (DecimatingFir) lies before the oldest tap and adds none.
    std::size_t delayInputFrames() const { return delayInputFrames_; }
    // The stages' factors in order, and the multiplications per input frame (for the bench).
    std::vector<std::size_t> stageFactors() const;
    double multipliesPerInputFrame() const;

    // The prime factors of n (>= 1), largest first; {} for 1.
    static std::vector<std::size_t> primeFactors(std::size_t n);

private:
    // A cascade of the given stages (stageDelays: each one's delay in its own input frames).
    BasicMultistageDecimator(std::vector<BasicDecimatingFir<Sample>> stages,
                             std::vector<std::size_t> stageDelays, std::size_t channels);
    // factor_, maxPassFrames_ and delayInputFrames_ from the stages.
    void describeStages();
    // Stages first ... last on `frames` frames already in stage `first`'s input area.
    std::size_t runStagesFrom(std::size_t first, std::size_t frames, std::span<Sample> out);

    std::size_t factor_;
    std::size_t channels_;
    std::size_t maxPassFrames_;
    std::size_t delayInputFrames_ = 0;
    std::vector<BasicDecimatingFir<Sample>> stages_;
    std::vector<std::size_t> stageDelays_; // each stage's delay in its own input frames
};

using MultistageDecimator = BasicMultistageDecimator<double>;
using FloatMultistageDecimator = BasicMultistageDecimator<float>;

} // namespace quarnel::dsp
