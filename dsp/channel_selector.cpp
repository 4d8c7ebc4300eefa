#include "dsp/channel_selector.h"

#include <algorithm>
#include <type_traits>

namespace quarnel::dsp {

namespace {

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

} // namespace

ChannelSelector::ChannelSelector(const ChannelDesign& design, std::size_t maxPassFrames)
    : maxPassFrames_(maxPassFrames),
      channelRateHz_(design.inputRateHz / static_cast<double>(design.factor)),
      outputScale_(design.outputScale), tune_(-design.filterCentreHz / design.inputRateHz),
      carrier_(design.carrierShiftHz / channelRateHz_),
      decimator_(decimatorDesign(design), maxPassFrames),
      filtered_(2 * decimator_.maxOutputFrames(maxPassFrames), 0.0f) {}

std::size_t ChannelSelector::process(std::span<const double> in, std::span<double> out) {
    return processAny(in, 1.0, out);
}

std::size_t ChannelSelector::process(std::span<const std::int16_t> in, double inputScale,
                                     std::span<double> out) {
    return processAny(in, inputScale, out);
}

ChannelSelector::Line ChannelSelector::selectAhead(std::span<const double> in,
                                                   std::span<float> line) {
    shiftIn(in, 1.0);
    return decimator_.runAhead(in.size() / 2, line);
}

ChannelSelector::Line ChannelSelector::selectAhead(std::span<const std::int16_t> in,
                                                   double inputScale, std::span<float> line) {
    shiftIn(in, inputScale);
    return decimator_.runAhead(in.size() / 2, line);
}

std::size_t ChannelSelector::finishAhead(std::span<const float> splitOutputs,
                                         std::span<double> out) {
    const std::size_t produced = decimator_.runBehind(splitOutputs, filtered_);
    finishChannel(produced, out);
    return produced;
}

template <class In> void ChannelSelector::shiftIn(std::span<const In> pass, double inputScale) {
    // Shifted straight into the filter's input.
    const std::size_t frames = pass.size() / 2;
    if constexpr (std::is_same_v<In, double>) {
        tune_.mix(pass, decimator_.inputArea(frames));
    } else {
        tune_.mix(pass, inputScale, decimator_.inputArea(frames));
    }
}

void ChannelSelector::finishChannel(std::size_t produced, std::span<double> out) {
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
    const std::size_t frames = in.size() / 2;
    std::size_t written = 0;
    for (std::size_t done = 0; done < frames;) {
        const std::size_t pass = std::min(frames - done, maxPassFrames_);
        shiftIn(in.subspan(2 * done, 2 * pass), inputScale);
        const std::size_t produced = decimator_.processInputArea(pass, filtered_);
        finishChannel(produced, out.subspan(2 * written));
        written += produced;
        done += pass;
    }
    return written;
}

} // namespace quarnel::dsp
