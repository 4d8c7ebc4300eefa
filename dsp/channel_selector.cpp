/*
 * Selects one channel from interleaved complex samples. An oscillator shifts the channel's centre
 * straight into a multistage decimator's input area, and the decimated floats are widened to
 * doubles, shifted by a second oscillator and scaled. The decimator is split after its first two
 * stages into a front and an optional rest. process runs the whole chain, in passes of at most
 * maxPassFrames frames. The Front methods run only the first part, and processFromFront completes
 * the chain from the front's output.
 */
#include "dsp/channel_selector.h"

#include <algorithm>
#include <type_traits>

namespace quarnel::dsp {

namespace {

// The decimator filters two interleaved values per frame, the real and imaginary parts.
MultistageDesign decimatorDesign(const ChannelDesign& design) {
    MultistageDesign d;
    d.inputRateHz = design.inputRateHz;
    d.factor = design.factor;
    d.passHz = design.passHz;
    d.stopHz = design.stopHz;
    d.attenuationDb = design.attenuationDb;
    d.channels = 2;
    return d;
}

// Shifted straight into the filter's input.
template <class In>
void shiftIn(Oscillator& tune, FloatMultistageDecimator& filter, std::span<const In> pass,
             double inputScale) {
    // 2 * frames values go in. Doubles are mixed as they are, while int16 input is scaled by
    // inputScale during the mix.
    const std::size_t frames = pass.size() / 2;
    if constexpr (std::is_same_v<In, double>) {
        tune.mix(pass, filter.inputArea(frames));
    } else {
        tune.mix(pass, inputScale, filter.inputArea(frames));
    }
}

} // namespace

// The front keeps the filter's first two stages, whose sums are most of the filter's work:
// a chain split across two threads gives the thread that reads the work at the higher rates.
constexpr std::size_t kFrontStages = 2;

// rest_ takes the stages after the first two out of front_'s filter. The tuning oscillator gets
// minus the centre over the input rate: 100 kHz at 2 MHz gives -0.05. carrier_ gets its shift over
// the channel rate, for example input rate / factor = 2 MHz / 10 = 200 kHz. filtered_ holds two
// values per output frame of a full pass.
ChannelSelector::ChannelSelector(const ChannelDesign& design, std::size_t maxPassFrames)
    : maxPassFrames_(maxPassFrames), factor_(design.factor),
      channelRateHz_(design.inputRateHz / static_cast<double>(design.factor)),
      outputScale_(design.outputScale), front_{Oscillator(-design.filterCentreHz /
                                                          design.inputRateHz),
                                               FloatMultistageDecimator(decimatorDesign(design),
                                                                        maxPassFrames)},
      rest_(front_.filter.splitAfter(kFrontStages)),
      carrier_(design.carrierShiftHz / channelRateHz_),
      filtered_(2 * maxOutputFrames(maxPassFrames), 0.0f) {}

// The rest's delay is counted in its own input frames, which are the front's output frames, so it
// is scaled by the front's factor. A front delay of 30, a rest delay of 12 and a front factor of 4
// give 30 + 48 = 78 input frames.
std::size_t ChannelSelector::delayInputFrames() const {
    const std::size_t restDelay = rest_ ? rest_->delayInputFrames() : 0;
    return front_.filter.delayInputFrames() + restDelay * front_.filter.factor();
}

double ChannelSelector::multipliesPerInputFrame() const {
    // The rest runs once per front-factor input frames, so its multiplies per frame are divided by
    // that factor.
    const double restShare =
        rest_ ? rest_->multipliesPerInputFrame() / static_cast<double>(front_.filter.factor())
              : 0.0;
    return front_.filter.multipliesPerInputFrame() + restShare;
}

// Without a rest, the front writes straight to filtered_. With one, the front fills the rest's
// input area, offered at its full pass size, and the rest writes filtered_. Either way the result
// is the channel's output frame count.
std::size_t ChannelSelector::filterPass(std::size_t frames) {
    if (!rest_) {
        return front_.filter.processInputArea(frames, filtered_);
    }
    const std::size_t between =
        front_.filter.processInputArea(frames, rest_->inputArea(rest_->maxPassFrames()));
    return rest_->processInputArea(between, filtered_);
}

std::size_t ChannelSelector::process(std::span<const double> in, std::span<double> out) {
    return processAny(in, 1.0, out);
}

std::size_t ChannelSelector::process(std::span<const std::int16_t> in, double inputScale,
                                     std::span<double> out) {
    return processAny(in, inputScale, out);
}

std::size_t ChannelSelector::Front::process(std::span<const double> in, std::span<float> out) {
    // One call takes at most the filter's maxPassFrames frames of `in`.
    const std::size_t frames = std::min(in.size() / 2, filter.maxPassFrames());
    shiftIn(tune, filter, in.first(2 * frames), 1.0);
    return filter.processInputArea(frames, out);
}

std::size_t ChannelSelector::Front::process(std::span<const std::int16_t> in, double inputScale,
                                            std::span<float> out) {
    const std::size_t frames = std::min(in.size() / 2, filter.maxPassFrames());
    shiftIn(tune, filter, in.first(2 * frames), inputScale);
    return filter.processInputArea(frames, out);
}

ChannelSelector::Front::Line ChannelSelector::Front::processToLine(std::span<const double> in,
                                                                   std::span<float> line) {
    const std::size_t frames = std::min(in.size() / 2, filter.maxPassFrames());
    shiftIn(tune, filter, in.first(2 * frames), 1.0);
    return filter.runToLine(frames, line);
}

ChannelSelector::Front::Line ChannelSelector::Front::processToLine(std::span<const std::int16_t> in,
                                                                   double inputScale,
                                                                   std::span<float> line) {
    const std::size_t frames = std::min(in.size() / 2, filter.maxPassFrames());
    shiftIn(tune, filter, in.first(2 * frames), inputScale);
    return filter.runToLine(frames, line);
}

// frontFrames holds two floats per frame. With no rest, each front frame is already an output
// frame, so it is copied to filtered_ as it is.
std::size_t ChannelSelector::processFromFront(std::span<const float> frontFrames,
                                              std::span<double> out) {
    const std::size_t frames = frontFrames.size() / 2;
    std::size_t produced = frames;
    if (rest_) {
        std::copy(frontFrames.begin(), frontFrames.end(), rest_->inputArea(frames).begin());
        produced = rest_->processInputArea(frames, filtered_);
    } else {
        std::copy(frontFrames.begin(), frontFrames.end(), filtered_.begin());
    }
    finishChannel(produced, out);
    return produced;
}

void ChannelSelector::finishChannel(std::size_t produced, std::span<double> out) {
    // filtered_ holds floats, which are widened here into out; out needs room for 2 * produced
    // values.
    const std::span<double> fresh = out.first(2 * produced);
    for (std::size_t k = 0; k < 2 * produced; ++k) {
        fresh[k] = filtered_[k];
    }
    carrier_.mix(fresh);
    if (outputScale_ != 1.0) {
        for (double& v : fresh) {
            v *= outputScale_;
        }
    }
}

template <class In>
std::size_t ChannelSelector::processAny(std::span<const In> in, double inputScale,
                                        std::span<double> out) {
    // The input goes in passes of at most maxPassFrames_ frames: 25,000 frames with passes of
    // 8,192 go as 8192, 8192, 8192 and 424. Each pass's output is appended at 2 * written, and an
    // odd trailing value of `in` is not used.
    const std::size_t frames = in.size() / 2;
    std::size_t written = 0;
    for (std::size_t done = 0; done < frames;) {
        const std::size_t pass = std::min(frames - done, maxPassFrames_);
        shiftIn(front_.tune, front_.filter, in.subspan(2 * done, 2 * pass), inputScale);
        const std::size_t produced = filterPass(pass);
        finishChannel(produced, out.subspan(2 * written));
        written += produced;
        done += pass;
    }
    return written;
}

} // namespace quarnel::dsp
