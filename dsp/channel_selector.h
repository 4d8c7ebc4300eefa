// The channel stage of the tuned path: shifts the wanted channel to 0 Hz, low-passes and
// decimates it (MultistageDecimator on I, Q), then shifts the result by carrierShiftHz at the
// channel rate. A sideband channel is filtered around its own middle (the filter is then an
// ordinary low-pass) and moved back so that its carrier sits at 0 Hz, where the sideband
// demodulators expect it. Output I, Q are scaled by outputScale. The filter runs on floats,
// whose rounding lies far below its stop band; the channel's frames come out as doubles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "dsp/multistage_decimator.h"
#include "dsp/oscillator.h"

namespace quarnel::dsp {

struct ChannelDesign {
    double inputRateHz = 0.0;
    double filterCentreHz = 0.0; // offset of the filter's middle from the recording's centre
    double passHz = 0.0;         // half-widths of the pass and stop band around that middle
    double stopHz = 0.0;
    std::size_t factor = 1;      // decimation to the channel rate
    double carrierShiftHz = 0.0; // shift at the channel rate after the filter
    double outputScale = 1.0;
    double attenuationDb = 80.0;
};

class ChannelSelector {
public:
    ChannelSelector(const ChannelDesign& design, std::size_t maxPassFrames);

    // in: interleaved I, Q at the input rate; out: the channel's I, Q at inputRate / factor,
    // room for maxOutputFrames(in.size() / 2) frames. Returns the frames written. Oscillator
    // phases and filter memories carry over between calls.
    std::size_t process(std::span<const double> in, std::span<double> out);
    // The same from 16-bit I, Q values taken times inputScale (no unpacked copy of the block).
    std::size_t process(std::span<const std::int16_t> in, double inputScale, std::span<double> out);

    // One pass (at most maxPassFrames frames) in three steps, for two threads that overlap
    // passes (the filter's, MultistageDecimator::runAhead): selectAhead shifts the pass and
    // runs the filter up to the line of its split stage; splitSums sums that line, on any
    // thread; finishAhead does the rest, pass after pass. The steps give process()'s output.
    using Line = FloatMultistageDecimator::Line;
    Line selectAhead(std::span<const double> in, std::span<float> line);
    Line selectAhead(std::span<const std::int16_t> in, double inputScale, std::span<float> line);
    std::size_t splitSums(std::span<const float> line, Line pass, std::span<float> out) const {
        return decimator_.splitSums(line, pass, out);
    }
    std::size_t finishAhead(std::span<const float> splitOutputs, std::span<double> out);
    std::size_t maxLineValues() const { return decimator_.maxLineValues(); }
    std::size_t maxSplitOutputValues() const { return decimator_.maxSplitOutputValues(); }
    // The memories selectAhead moves on (the shift's phase, the filter's stages up to the
    // split one), saved before a pass to undo it: restoring them makes the next selectAhead
    // start where that pass did.
    struct AheadMemories {
        Oscillator tune{0.0};
        FloatMultistageDecimator::Memories stages;
    };
    void saveAhead(AheadMemories& memories) const {
        memories.tune = tune_;
        decimator_.saveAhead(memories.stages);
    }
    void restoreAhead(const AheadMemories& memories) {
        tune_ = memories.tune;
        decimator_.restoreAhead(memories.stages);
    }

    std::size_t maxOutputFrames(std::size_t inputFrames) const {
        return decimator_.maxOutputFrames(inputFrames);
    }
    double channelRateHz() const { return channelRateHz_; }
    const FloatMultistageDecimator& decimator() const { return decimator_; }
    void setWorkSplitter(WorkSplitter* splitter) {
        tune_.setWorkSplitter(splitter);
        decimator_.setWorkSplitter(splitter);
    }

private:
    template <class In>
    std::size_t processAny(std::span<const In> in, double inputScale, std::span<double> out);
    // Shifts one pass into the filter's input area.
    template <class In> void shiftIn(std::span<const In> pass, double inputScale);
    // The filter's `produced` frames in filtered_ to out: doubles, carrier shift, scale.
    void finishChannel(std::size_t produced, std::span<double> out);

    std::size_t maxPassFrames_;
    double channelRateHz_;
    double outputScale_;
    Oscillator tune_;                    // at the input rate: the filter's middle to 0 Hz
    Oscillator carrier_;                 // at the channel rate: the carrier to 0 Hz
    FloatMultistageDecimator decimator_; // in float: see DecimatingFir
    std::vector<float> filtered_;        // one pass's channel frames
};

} // namespace quarnel::dsp
