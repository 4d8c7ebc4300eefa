// The filter bank of a many-channel run: channels of one kind (the same mode, bandwidth and
// audio) whose carriers lie on a regular raster are split out of the recording by one polyphase
// channelizer (dsp::PolyphaseChannelizer) instead of each tuning on its own.
//
// The raster: the largest step of which every distance between the channels is a whole multiple
// (a band plan on 25 kHz: 25 kHz, wherever its channels lie), where the rate holds at most 8192
// of them; else the smallest distance, and the channels a whole number of it apart.
// The bins: spacing = rate / round(rate / raster step) (the raster's step itself where the rate
// holds a whole number of steps), centred on the recording's centre or, where the raster is
// offset from it, on the first channel's remainder (the input turned by it ahead of the bank).
// Each channel takes its nearest bin (a channel within 1 Hz of its bin's centre counts as on it).
// The bank does the single run's first filter stages, each channel its last: the bank decimates
// by F / f (F the single run's channel factor, f the product of its cascade's last, smallest
// prime factors: as few as leave room between the channel's band and what folds onto it), flat
// across the channel's band (moved by up to the largest distance d of a channel from its bin)
// and stopping, with the single run's attenuation, everything that would fold onto it (one
// Kaiser design at the input rate); each channel's receiver then filters with the single run's
// last stages (the same designs at the same rates, so the same transition band), shifted by its
// distance from the bin, down to its single run's channel rate, and goes on through its
// demodulator and audio chain.
// Lining up: output m of the bank stands for input frame t0 + m D - G (G the prototype's delay);
// t0 is chosen so that each channel frame stands for the single run's input instant
// (m F - Gc, Gc its channel filter's delay), and each channel is given exactly the frames its
// single run's channel frames call for (zeros through the bank at the end). The audio then
// differs from the single run by the first stages' difference only (their ripple and stop
// bands; tests/conversion/channel_bank_test.cpp states the bound).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "conversion/channel_plan.h"
#include "conversion/channel_recorder.h"
#include "dsp/oscillator.h"
#include "dsp/polyphase_channelizer.h"

namespace quarnel::conversion {

// Fewer channels on one raster are cheaper tuned one by one (or by the shared decimation).
inline constexpr std::size_t kMinBankChannels = 4;

class ChannelBank {
public:
    // The bank for the largest group of like channels on one raster, or nullptr where there is
    // none of at least kMinBankChannels channels (or the rate cannot carry it).
    // maxBlockFrames: the most input frames of one call.
    static std::unique_ptr<ChannelBank> plan(const std::vector<PlannedChannel>& channels,
                                             double inputRateHz, std::size_t maxBlockFrames);

    // Whether channel k (of the run's plan) is split out by the bank, and its plan as its
    // recorder tunes it: from the bank's rate.
    bool carries(std::size_t channel) const { return slotOf_[channel].has_value(); }
    const PlannedChannel& tuned(std::size_t channel) const {
        return slots_[*slotOf_[channel]].tuned;
    }
    std::size_t factor() const { return factor_; } // input frames per bank frame
    std::size_t bins() const { return bins_; }
    std::size_t maxFeedFrames() const { return channelizer_->maxOutputFrames(); }

    // The bank's outputs of a block may be shared out (their values do not depend on it).
    void setWorkSplitter(dsp::WorkSplitter* splitter) { channelizer_->setWorkSplitter(splitter); }
    // One block of input into the bank; then feed each carried channel (any thread).
    void process(std::span<const double> iq);
    void process(std::span<const std::int16_t> iq, double inputScale);
    void feed(std::size_t channel, ChannelRecorder& recorder, double gain);
    // At the end of the input: zeros through the bank until each carried channel has the
    // frames its single run's channel frames call for.
    void finish(std::vector<std::unique_ptr<ChannelRecorder>>& recorders, double gain);

    struct Slot {
        PlannedChannel tuned;
        std::size_t channel = 0;           // in the run's plan
        double turnRe = 1.0, turnIm = 0.0; // the fine tuning's phase lined up
        std::vector<double> frames;        // room for one call's frames as doubles
    };
    // For make_unique; use plan().
    ChannelBank(std::size_t bins, std::size_t factor, std::size_t singleFactor,
                std::size_t fineFactor, double originHz, double inputRateHz);

private:
    template <class In> void processAny(std::span<const In> iq, double inputScale);
    std::uint64_t framesCalledFor(std::uint64_t inputFrames) const;

    std::size_t bins_;
    std::size_t factor_;       // D
    std::size_t singleFactor_; // F
    std::size_t fineFactor_;   // f = F / D
    std::optional<dsp::Oscillator> origin_; // the raster's offset from the centre
    std::unique_ptr<dsp::PolyphaseChannelizer> channelizer_;
    std::size_t maxBlockFrames_ = 0;
    std::uint64_t inputFrames_ = 0;
    std::vector<Slot> slots_;
    std::vector<std::optional<std::size_t>> slotOf_;
};

} // namespace quarnel::conversion
