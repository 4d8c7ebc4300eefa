/*
 * Builds and runs a cascade of decimating FIR stages. The design constructor splits the total
 * factor into primes, designs one Kaiser low-pass per stage at that stage's input rate, and sizes
 * each stage's pass from the outputs of the one before. describeStages derives the total factor,
 * the delay and the pass limit from the stages, and it runs again whenever splitAfter moves a tail
 * of stages into a second cascade. A pass enters through the first stage's input area, and each
 * stage writes straight into the next one's area. The last stage writes to out, or runToLine
 * leaves its pass as a line for lineSums.
 */
#include "dsp/multistage_decimator.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <utility>

#include "dsp/kaiser_lowpass.h"

namespace quarnel::dsp {

template <class Sample>
std::vector<std::size_t> BasicMultistageDecimator<Sample>::primeFactors(std::size_t n) {
    std::vector<std::size_t> factors;
    // Trial division: n shrinks as factors are removed, so 12 gives 2, 2 and leaves 3, which the
    // check below adds. For n = 1 (or 0) nothing is found and {} is returned.
    for (std::size_t p = 2; p * p <= n; ++p) {
        while (n % p == 0) {
            factors.push_back(p);
            n /= p;
        }
    }
    if (n > 1) {
        factors.push_back(n);
    }
    // Reverse iterators sort descending: {2, 2, 3} becomes {3, 2, 2}, so the largest decimation
    // comes first.
    std::sort(factors.rbegin(), factors.rend());
    return factors;
}

template <class Sample>
BasicMultistageDecimator<Sample>::BasicMultistageDecimator(const MultistageDesign& design,
                                                           std::size_t maxPassFrames)
    : factor_(design.factor), channels_(design.channels), maxPassFrames_(maxPassFrames) {
    const double outputRate = design.inputRateHz / static_cast<double>(design.factor);
    // The negated comparisons also reject NaN rates and edges. stopHz must fit below the output
    // Nyquist rate.
    if (design.factor < 1 || !(design.inputRateHz > 0.0) || !(design.passHz > 0.0) ||
        !(design.passHz < design.stopHz) || design.stopHz > outputRate / 2.0 || maxPassFrames < 1) {
        throw std::invalid_argument("MultistageDecimator: design out of range");
    }
    std::vector<std::size_t> factors = primeFactors(design.factor);
    if (factors.empty()) {
        // Factor 1 has no prime factors; one stage with d = 1 still applies the designed low-pass.
        factors.push_back(1); // no decimation: the low-pass alone
    }
    double rate = design.inputRateHz;
    std::size_t passFrames = maxPassFrames;
    std::size_t spanned = 1; // input frames per frame into stage k
    for (std::size_t k = 0; k < factors.size(); ++k) {
        const std::size_t d = factors[k];
        const bool isLast = k + 1 == factors.size();
        // Example: 48000 Hz, factor 6 gives {3, 2} and stopHz 3500. Stage 0 stops at min(16000 -
        // 3500, 24000) = 12500 Hz, and stage 1 (last, at 16000 Hz) stops at 3500 Hz. The min keeps
        // the stop fraction within the 0.5 that designKaiserLowpass accepts.
        const double stop = isLast ? design.stopHz : std::min(rate / d - design.stopHz, rate / 2);
        const std::vector<double> taps =
            designKaiserLowpass(design.passHz / rate, stop / rate, design.attenuationDb);
        // The Kaiser taps are odd and symmetric, so (taps - 1) / 2 is a whole number of this
        // stage's input frames.
        stageDelays_.push_back((taps.size() - 1) / 2);
        stages_.emplace_back(taps, d, channels_, passFrames);
        // The most outputs that one pass can give, whatever the decimation phase: 1000 frames at d
        // = 3 give at most 334.
        passFrames = passFrames / d + 1;
        rate /= static_cast<double>(d);
    }
    // This replaces factor_ (still design.factor) and maxPassFrames_ with values taken from the
    // stages.
    describeStages();
}

template <class Sample>
BasicMultistageDecimator<Sample>::BasicMultistageDecimator(
    std::vector<BasicDecimatingFir<Sample>> stages, std::vector<std::size_t> stageDelays,
    std::size_t channels)
    : factor_(1), channels_(channels), maxPassFrames_(1), stages_(std::move(stages)),
      stageDelays_(std::move(stageDelays)) {
    describeStages();
}

template <class Sample> void BasicMultistageDecimator<Sample>::describeStages() {
    factor_ = 1;
    delayInputFrames_ = 0;
    for (std::size_t k = 0; k < stages_.size(); ++k) {
        // Each stage's delay is scaled to cascade input frames by the product of the earlier
        // factors. Delays 30 and 20 with factors 3, 2 give 30 x 1 + 20 x 3 = 90 and a factor of 6.
        delayInputFrames_ += stageDelays_[k] * factor_; // factor_: the stages' before k
        factor_ *= stages_[k].factor();
    }
    // front() needs at least one stage; splitAfter keeps count >= 1 on this side and a non-empty
    // rest on the other.
    maxPassFrames_ = stages_.front().maxPassFrames();
}

template <class Sample>
std::optional<BasicMultistageDecimator<Sample>>
BasicMultistageDecimator<Sample>::splitAfter(std::size_t count) {
    if (count < 1) {
        throw std::invalid_argument("MultistageDecimator: a split keeps at least one stage");
    }
    if (count >= stages_.size()) {
        // Nothing is left to hand over, so this cascade stays whole.
        return std::nullopt;
    }
    const auto at = static_cast<std::ptrdiff_t>(count);
    // The tail's stages are moved out and the moved-from entries erased below; the delays are
    // copied and erased the same way so both vectors stay index-aligned.
    std::vector<BasicDecimatingFir<Sample>> restStages(
        std::make_move_iterator(stages_.begin() + at), std::make_move_iterator(stages_.end()));
    std::vector<std::size_t> restDelays(stageDelays_.begin() + at, stageDelays_.end());
    stages_.erase(stages_.begin() + at, stages_.end());
    stageDelays_.erase(stageDelays_.begin() + at, stageDelays_.end());
    describeStages();
    // The rest's maxPassFrames comes from its first stage, which was sized to take this side's
    // last stage's outputs.
    return BasicMultistageDecimator(std::move(restStages), std::move(restDelays), channels_);
}

template <class Sample>
std::size_t BasicMultistageDecimator<Sample>::runStagesFrom(std::size_t first, std::size_t frames,
                                                            std::span<Sample> out) {
    std::size_t produced = frames;
    for (std::size_t k = first; k < stages_.size(); ++k) {
        const bool isLast = k + 1 == stages_.size();
        // Stage k's outputs of one pass fit the next stage's pass (sized so above).
        const std::span<Sample> to =
            isLast ? out : stages_[k + 1].inputArea(stages_[k].maxOutputFrames(produced));
        // Each stage's output count becomes the next stage's input count; the last stage's count
        // is the cascade's result.
        produced = stages_[k].processInputArea(produced, to);
    }
    return produced;
}

template <class Sample>
std::size_t BasicMultistageDecimator<Sample>::processInputArea(std::size_t frames,
                                                               std::span<Sample> out) {
    // Frames beyond maxPassFrames_ are not filtered in this call.
    return runStagesFrom(0, std::min(frames, maxPassFrames_), out);
}

template <class Sample>
typename BasicMultistageDecimator<Sample>::Line
BasicMultistageDecimator<Sample>::runToLine(std::size_t frames, std::span<Sample> line) {
    std::size_t produced = std::min(frames, maxPassFrames_);
    for (std::size_t k = 0; k + 1 < stages_.size(); ++k) {
        // The same chain as runStagesFrom, ending before the last stage, whose pass is taken as a
        // line instead of summed.
        produced = stages_[k].processInputArea(
            produced, stages_[k + 1].inputArea(stages_[k].maxOutputFrames(produced)));
    }
    return stages_.back().passLine(produced, line);
}

template <class Sample>
std::size_t BasicMultistageDecimator<Sample>::process(std::span<const Sample> in,
                                                      std::span<Sample> out) {
    // A trailing partial frame (odd in.size() with two channels) is dropped.
    const std::size_t frames = in.size() / channels_;
    std::size_t written = 0;
    for (std::size_t done = 0; done < frames;) {
        // Input is cut into passes of at most maxPassFrames_: 2500 frames with a limit of 1000 go
        // as 1000, 1000, 500. Each pass's output is appended after the frames already written.
        const std::size_t pass = std::min(frames - done, maxPassFrames_);
        std::copy_n(in.data() + done * channels_, pass * channels_, inputArea(pass).data());
        written += processInputArea(pass, out.subspan(written * channels_));
        done += pass;
    }
    return written;
}

template <class Sample>
void BasicMultistageDecimator<Sample>::setWorkSplitter(WorkSplitter* splitter) {
    for (auto& stage : stages_) {
        stage.setWorkSplitter(splitter);
    }
}

template <class Sample>
std::vector<std::size_t> BasicMultistageDecimator<Sample>::stageFactors() const {
    std::vector<std::size_t> factors;
    for (const auto& stage : stages_) {
        factors.push_back(stage.factor());
    }
    return factors;
}

template <class Sample> double BasicMultistageDecimator<Sample>::multipliesPerInputFrame() const {
    double perFrame = 0.0;
    double rateShare = 1.0; // stage input rate / cascade input rate
    for (const auto& stage : stages_) {
        // A stage spends taps x channels multiplies per output, and it gives rateShare / factor
        // outputs per cascade input frame. Taps 61 and 41, factors 3 and 2, 2 channels: 61 x 2 / 3
        // + (1/3) x 41 x 2 / 2 = 54.33.
        perFrame += rateShare * static_cast<double>(stage.tapCount() * channels_) /
                    static_cast<double>(stage.factor());
        rateShare /= static_cast<double>(stage.factor());
    }
    return perFrame;
}

// The member definitions live in this file, so only these two sample types are instantiated.
template class BasicMultistageDecimator<double>;
template class BasicMultistageDecimator<float>;

} // namespace quarnel::dsp
