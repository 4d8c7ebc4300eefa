// The shared first decimation of a many-channel run, lined up with each channel's single run.
//
// One low-pass centred on the recording (flat to the outermost channel's stop edge, 100 dB
// down from half the new rate) takes the input to rate / D once, D a power of two 4 ... 64;
// each channel then tunes from there with its single run's plan, only its channel decimation
// F made F / D, so its channel rate, audio chain and squelch are the single run's.
//
// Lining up: the single run's channel frame m stands for input frame m F - Gc (Gc: its channel
// filter's delay). From the shared stage (delay Gs) the channel's own filter (delay G'c of the
// shared rate) would put it at m F - Gc + A, A = Gs + D G'c - Gc input frames later. Each
// channel therefore drops its first q shared frames, and its stage is fed P zero frames ahead
// of the input, with q D - P = A: channels with the same P share one stage (a band of like
// channels has one). The channel's tuning oscillator then starts a constant phase off the single
// run's (it counts from the first frame it is given), which a constant turn of its frames
// undoes. Every channel is given just the frames its single run's channel frames call for (at
// the end, zeros fill the shared filter's tail), so each channel frame stands for the same
// input instant as the single run's: the audio is the single run's sample for sample, up to
// the two filter chains' difference (the shared stage's ripple and the stages' other rounding,
// all near the 80 dB design: a few 16-bit steps at most; tests/cli/cli_channels_test.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "conversion/channel_plan.h"
#include "conversion/channel_recorder.h"
#include "dsp/channel_selector.h"
#include "dsp/multistage_decimator.h"
#include "dsp/oscillator.h"

namespace quarnel::conversion {

class SharedDecimation {
public:
    // The sharing for the largest group of these channels (planned at inputRateHz) that lies
    // within a fifth of the rate, anywhere in the band (the stage centred on the recording, or
    // on the group's middle where that allows a larger D: the input turned ahead of it), or
    // nullptr where none pays: no two channels that close, or no D that divides every group
    // channel's decimation. members(): the group. Call again on the other channels for more
    // groups. maxBlockFrames: the most input frames of one call.
    static std::unique_ptr<SharedDecimation> plan(const std::vector<PlannedChannel>& channels,
                                                  double inputRateHz, std::size_t maxBlockFrames);

    std::size_t factor() const { return factor_; }
    // The channels it carries (indices into plan()'s channels, ascending); "channel k" below is
    // the k-th of them.
    const std::vector<std::size_t>& members() const { return members_; }
    // Channel k as its recorder tunes it: from the shared rate.
    const PlannedChannel& tuned(std::size_t channel) const { return channels_[channel].tuned; }
    // The most frames one call of feed gives a recorder.
    std::size_t maxFeedFrames() const { return feedFrames_; }

    // One block of input: every stage filters it once. Then feed each channel (any thread).
    void process(std::span<const double> iq);
    void process(std::span<const std::int16_t> iq, double inputScale);
    // Gives channel k's frames of the latest block, lined up and turned, to its recorder.
    void feed(std::size_t channel, ChannelRecorder& recorder, double gain);
    // At the end of the input: zeros through the stages until every recorder has the frames
    // its single run's channel frames call for.
    // recorders[k]: channel k's.
    void finish(const std::vector<ChannelRecorder*>& recorders, double gain);

    // For make_unique; use plan().
    SharedDecimation(std::size_t factor, std::size_t maxBlockFrames);

private:
    // One shared stage (centred on the recording: no shift, the low-pass and decimation alone,
    // in float as the channel filter) and the zero frames fed ahead of the input.
    struct Stage {
        Stage(const dsp::MultistageDesign& design, std::size_t zeros, std::size_t maxBlockFrames);
        // Frames in (unpacked values, or 16-bit values x scale), the kept frames after out.
        template <class In> void filter(std::span<const In> iq, double inputScale);
        dsp::FloatMultistageDecimator decimator;
        std::optional<dsp::Oscillator> shift; // the group's middle to 0 Hz, where not centred
        std::size_t maxPassFrames;
        std::size_t zeroFrames;  // fed ahead of the input (P)
        bool hasStarted = false; // the zeros are in
        std::vector<float> out;  // the latest block's frames
        std::size_t outFrames = 0;
    };
    struct Channel {
        PlannedChannel tuned;
        Stage* stage = nullptr;
        std::size_t singleFactor = 1;     // F: input frames per channel frame
        std::size_t framesPerChannel = 1; // F / D: shared frames per channel frame
        std::uint64_t toDrop = 0;         // shared frames still to drop (q)
        double turnRe = 1.0, turnIm = 0.0;
        std::uint64_t given = 0;  // shared frames given to the recorder
        std::vector<double> held; // turned frames not yet called for, then room
        std::size_t heldFrames = 0;
    };

    void addChannel(const PlannedChannel& channel, const dsp::MultistageDesign& stageDesign);
    Stage& stageFor(std::size_t zeroFrames, const dsp::MultistageDesign& design);
    template <class In> void processAny(std::span<const In> iq, double inputScale);
    // Frames channel k may be given in all, for the input so far.
    std::uint64_t allowedFrames(const Channel& channel) const;
    void giveFrames(Channel& channel, std::span<const double> iq, ChannelRecorder& recorder,
                    double gain);

    std::size_t factor_;
    double middleHz_ = 0.0; // the stage's middle, from the recording's centre
    std::vector<std::size_t> members_;
    std::size_t maxBlockFrames_;
    std::size_t feedFrames_;
    std::int64_t stageDelay_ = 0;   // Gs, in input frames
    std::uint64_t inputFrames_ = 0; // of the recording, so far
    std::vector<std::unique_ptr<Stage>> stages_;
    std::vector<Channel> channels_;
};

} // namespace quarnel::conversion
