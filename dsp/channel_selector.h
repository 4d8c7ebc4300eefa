// The channel stage of the tuned path: shifts the wanted channel to 0 Hz, low-passes and
// decimates it (MultistageDecimator on I, Q), then shifts the result by carrierShiftHz at the
// channel rate. A sideband channel is filtered around its own middle (the filter is then an
// ordinary low-pass) and moved back so that its carrier sits at 0 Hz, where the sideband
// demodulators expect it. Output I, Q are scaled by outputScale. The filter runs on floats,
// whose rounding lies far below its stop band; the channel's frames come out as doubles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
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

    // The channel's work at the recording's rate: the shift of the filter's middle to 0 Hz and
    // the filter's first two stages. A stage of its own, so that a chain split across threads
    // may give it to the thread that reads (process() is the front, then processFromFront); a
    // copy taken before a pass and copy-assigned back undoes the pass (nothing is allocated).
    struct Front {
        Oscillator tune;
        FloatMultistageDecimator filter; // in float: see DecimatingFir

        // One pass of at most maxPassFrames frames shifted and filtered; the kept frames
        // (I, Q floats) to out, room for maxOutputFrames(); returns the frames written.
        std::size_t process(std::span<const double> in, std::span<float> out);
        std::size_t process(std::span<const std::int16_t> in, double inputScale,
                            std::span<float> out);
        // The same pass split from the sums of the filter's last stage, for two threads
        // (MultistageDecimator::runToLine): processToLine moves the front on and writes the
        // pass's line (room for maxLineValues()); lineSums gives the pass's frames from the
        // line, reading no memory (any thread, any order of passes).
        using Line = FloatMultistageDecimator::Line;
        Line processToLine(std::span<const double> in, std::span<float> line);
        Line processToLine(std::span<const std::int16_t> in, double inputScale,
                           std::span<float> line);
        std::size_t lineSums(std::span<const float> line, Line pass, std::span<float> out) const {
            return filter.lineSums(line, pass, out);
        }
        std::size_t maxLineValues() const { return filter.maxLineValues(); }
        std::size_t maxOutputFrames() const { return filter.maxLineOutputValues() / 2; }
    };
    Front& front() { return front_; }
    const Front& front() const { return front_; }
    // The rest of the channel on the frames of one of the front's passes (at most
    // front().maxOutputFrames()); out as process(). Returns the frames written.
    std::size_t processFromFront(std::span<const float> frontFrames, std::span<double> out);

    std::size_t maxOutputFrames(std::size_t inputFrames) const { return inputFrames / factor_ + 1; }
    double channelRateHz() const { return channelRateHz_; }
    // The filter's delay in input frames, and its multiplications per input frame (bench).
    std::size_t delayInputFrames() const;
    double multipliesPerInputFrame() const;
    void setWorkSplitter(WorkSplitter* splitter) {
        front_.tune.setWorkSplitter(splitter);
        front_.filter.setWorkSplitter(splitter);
        if (rest_) {
            rest_->setWorkSplitter(splitter);
        }
    }

private:
    template <class In>
    std::size_t processAny(std::span<const In> in, double inputScale, std::span<double> out);
    // The front's `frames` frames in its input area through the whole filter to filtered_.
    std::size_t filterPass(std::size_t frames);
    // The filter's `produced` frames in filtered_ to out: doubles, carrier shift, scale.
    void finishChannel(std::size_t produced, std::span<double> out);

    std::size_t maxPassFrames_;
    std::size_t factor_;
    double channelRateHz_;
    double outputScale_;
    Front front_;
    std::optional<FloatMultistageDecimator> rest_; // the filter's later stages, if any
    Oscillator carrier_;                           // at the channel rate: the carrier to 0 Hz
    std::vector<float> filtered_;                  // one pass's channel frames
};

} // namespace quarnel::dsp
