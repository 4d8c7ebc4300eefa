/*
 * Runs the tuned path in passes. The channel selector writes each pass's channel I, Q into
 * channelIq_. audioOf then demodulates it, toAudio scales and conditions it into the audio
 * filter's input, and the filter decimates it. After the optional AGC, the resampler and the
 * quantiser fill the caller's output. The constructor sizes every scratch vector for one pass of
 * maxPassFrames input frames, so each entry point keeps a pass within that. selectChannel with
 * channelAudio, and processFromFront, enter the same path in parts and share every stage's memory,
 * so mixing them continues one stream.
 */
#include "dsp/tuned_receiver.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <type_traits>

#include "dsp/quantiser.h"

namespace quarnel::dsp {

namespace {

// The audio filter decimates the mono demodulated audio by audioFactor from the channel rate, with
// the configured edges and 80 dB of stopband attenuation.
MultistageDesign audioDesign(const TunedReceiverConfig& config, double channelRateHz) {
    MultistageDesign d;
    d.inputRateHz = channelRateHz;
    d.factor = config.audioFactor;
    d.passHz = config.audioPassHz;
    d.stopHz = config.audioStopHz;
    d.attenuationDb = 80.0;
    d.channels = 1;
    return d;
}

// The AGC's level: the audio's full scale. Its peak follower lets go by e in half a second,
// slow enough not to follow a syllable, and lifts by at most 60 dB.
constexpr double kAgcTarget = 1.0;
constexpr double kAgcReleaseSeconds = 0.5;
constexpr double kAgcMaxGain = 1000.0;

} // namespace

// Members are built in declaration order: channel_ comes before audioFilter_, and
// audioFilterRateHz_ before resampler_. The filter is therefore sized from the channel's output
// and the resampler built from the decimated rate, for example 48000 / 2 = 24000 Hz; reordering
// the declarations breaks this.
TunedReceiver::TunedReceiver(const TunedReceiverConfig& config, std::size_t maxPassFrames)
    : config_(config), maxPassFrames_(maxPassFrames), channel_(config.channel, maxPassFrames),
      audioFilter_(audioDesign(config, channel_.channelRateHz()),
                   channel_.maxOutputFrames(maxPassFrames)),
      audioFilterRateHz_(channel_.channelRateHz() / static_cast<double>(config.audioFactor)),
      resampler_(audioFilterRateHz_, config.audioRateHz) {
    // The stages are already built here, so a configuration they refuse throws before the mode is
    // checked.
    if (config.mode < kModeFm || config.mode > kModeLsb) {
        throw std::invalid_argument("TunedReceiver: not a demodulating mode");
    }
    const double channelRate = channel_.channelRateHz();
    // De-emphasis and the DC blocker run at the channel rate, ahead of the decimating audio
    // filter; the AGC runs after it, at audioFilterRateHz_.
    if (config.deemphasisSeconds > 0.0) {
        deemphasis_.emplace(config.deemphasisSeconds, channelRate);
    }
    if (config.dcCornerHz > 0.0) {
        dcBlocker_.emplace(config.dcCornerHz, channelRate);
    }
    if (config.hasAgc) {
        agc_.emplace(kAgcTarget, kAgcReleaseSeconds, kAgcMaxGain, audioFilterRateHz_);
    }
    // Each buffer is sized from the previous stage's largest output for one pass, so a pass's data
    // fits the whole chain; channelIq_ holds interleaved I, Q, twice the frames.
    const std::size_t channelFrames = channel_.maxOutputFrames(maxPassFrames);
    channelIq_.assign(2 * channelFrames, 0.0);
    demodulated_.assign(channelFrames, 0);
    const std::size_t filteredFrames = audioFilter_.maxOutputFrames(channelFrames);
    filteredFloat_.assign(filteredFrames, 0.0f);
    filtered_.assign(filteredFrames, 0.0);
    resampled_.assign(resampler_.maxOutputFrames(filteredFrames), 0.0);
}

void TunedReceiver::setWorkSplitter(WorkSplitter* splitter) {
    channel_.setWorkSplitter(splitter);
    demodulator_.setWorkSplitter(splitter);
    audioFilter_.setWorkSplitter(splitter);
}

std::size_t TunedReceiver::maxOutputFrames(std::size_t inputFrames) const {
    // Passes are counted rounding up, for example 10000 frames with maxPassFrames 4096 give 3, and
    // each pass yields at most resampled_.size() samples.
    const std::size_t passes = (inputFrames + maxPassFrames_ - 1) / maxPassFrames_;
    return passes * resampled_.size();
}

std::size_t TunedReceiver::quantise(std::size_t count, std::span<std::int16_t> out, double gain) {
    const double level = config_.outputLevel;
    for (std::size_t k = 0; k < count; ++k) {
        // The output level is applied before the quantiser, which applies the caller's gain; out
        // needs room for count values.
        out[k] = ConvertSamples_32BitFTo16(resampled_[k] * level, gain);
    }
    return count;
}

// The demodulated values of a pass scaled to audio, de-emphasised, DC-blocked and rounded to
// the audio filter's floats in one loop: the stages' chains of one value each overlap.
void TunedReceiver::toAudio(std::size_t channelFrames) {
    // A 16-bit demodulated value over 32768 is about +-1 at full scale, for example 16384 gives
    // 0.5 with levelFactor 1.
    const double scale = config_.levelFactor / 32768.0;
    const std::span<float> filterInput = audioFilter_.inputArea(channelFrames);
    // The generic lambda gives each combination of present stages a loop of its own, with no
    // per-sample test of which stages exist; the pass-through lambda stands for an absent stage.
    auto run = [&](auto deemphasise, auto blockDc) {
        for (std::size_t k = 0; k < channelFrames; ++k) {
            filterInput[k] = static_cast<float>(blockDc(deemphasise(demodulated_[k] * scale)));
        }
    };
    const auto unchanged = [](double v) { return v; };
    const auto deemphasise = [this](double v) { return deemphasis_->step(v); };
    const auto blockDc = [this](double v) { return dcBlocker_->step(v); };
    if (deemphasis_ && dcBlocker_) {
        run(deemphasise, blockDc);
    } else if (deemphasis_) {
        run(deemphasise, unchanged);
    } else if (dcBlocker_) {
        run(unchanged, blockDc);
    } else {
        run(unchanged, unchanged);
    }
}

std::size_t TunedReceiver::process(std::span<const double> iq, std::span<std::int16_t> out,
                                   double gain) {
    return processAny(iq, 1.0, out, gain);
}

std::size_t TunedReceiver::process(std::span<const std::int16_t> iq, double inputScale,
                                   std::span<std::int16_t> out, double gain) {
    return processAny(iq, inputScale, out, gain);
}

template <class In>
std::size_t TunedReceiver::processAny(std::span<const In> iq, double inputScale,
                                      std::span<std::int16_t> out, double gain) {
    // An odd trailing value in iq is ignored.
    const std::size_t frames = iq.size() / 2;
    std::size_t written = 0;
    for (std::size_t done = 0; done < frames;) {
        // Passes are capped at maxPassFrames_ so the scratch buffers fit, and out advances by what
        // each pass wrote.
        const std::size_t pass = std::min(frames - done, maxPassFrames_);
        std::size_t channelFrames = 0;
        if constexpr (std::is_same_v<In, double>) {
            channelFrames = channel_.process(iq.subspan(2 * done, 2 * pass), channelIq_);
        } else {
            channelFrames =
                channel_.process(iq.subspan(2 * done, 2 * pass), inputScale, channelIq_);
        }
        written += channelToAudio(channelFrames, out.subspan(written), gain);
        done += pass;
    }
    return written;
}

std::span<const double> TunedReceiver::selectChannel(std::span<const double> iq) {
    // Only the first pass of iq is taken; the caller must hand the remaining frames to later
    // calls. The returned span points into channelIq_ and is overwritten by the next pass.
    const std::size_t pass = std::min(iq.size() / 2, maxPassFrames_);
    const std::size_t frames = channel_.process(iq.first(2 * pass), channelIq_);
    lastChannelIq_ = std::span<const double>(channelIq_.data(), 2 * frames);
    return lastChannelIq_;
}

std::span<const double> TunedReceiver::selectChannel(std::span<const std::int16_t> iq,
                                                     double inputScale) {
    const std::size_t pass = std::min(iq.size() / 2, maxPassFrames_);
    const std::size_t frames = channel_.process(iq.first(2 * pass), inputScale, channelIq_);
    lastChannelIq_ = std::span<const double>(channelIq_.data(), 2 * frames);
    return lastChannelIq_;
}

std::size_t TunedReceiver::channelAudio(std::span<const double> channelIq,
                                        std::span<std::int16_t> out, double gain) {
    // Frames beyond one pass's channel output are dropped, since the demodulator's buffer holds no
    // more.
    const std::size_t frames = std::min(channelIq.size() / 2, demodulated_.size());
    if (frames == 0) {
        return 0; // as process() with no input: the resampler is not asked
    }
    return audioOf(channelIq.first(2 * frames), out, gain);
}

void TunedReceiver::restartAudio() {
    audioFilter_.reset();
    resampler_.restart();
}

std::size_t TunedReceiver::audioPeriodFrames() const {
    const double channelRate = channel_.channelRateHz();
    const double audioRate = config_.audioRateHz;
    const auto factor = static_cast<double>(config_.audioFactor);
    // The smallest multiple of the audio factor whose audio samples are whole.
    for (double frames = factor; frames <= channelRate; frames += factor) {
        const double samples = frames * audioRate / channelRate;
        // The tolerance is relative to the sample count, so it absorbs the rounding of the
        // floating division.
        if (std::fabs(samples - std::round(samples)) < 1e-9 * samples) {
            return static_cast<std::size_t>(frames);
        }
    }
    return 0;
}

std::size_t TunedReceiver::processFromFront(std::span<const float> frontFrames,
                                            std::span<std::int16_t> out, double gain) {
    return channelToAudio(channel_.processFromFront(frontFrames, channelIq_), out, gain);
}

std::size_t TunedReceiver::channelToAudio(std::size_t channelFrames, std::span<std::int16_t> out,
                                          double gain) {
    // The pass's channel I, Q is recorded for lastChannelIq() before its audio is made.
    lastChannelIq_ = std::span<const double>(channelIq_.data(), 2 * channelFrames);
    return audioOf(lastChannelIq_, out, gain);
}

std::size_t TunedReceiver::audioOf(std::span<const double> channelIq, std::span<std::int16_t> out,
                                   double gain) {
    const std::size_t channelFrames = channelIq.size() / 2;
    const DemodSettings demodSettings{config_.demodGain, false, 0.999};
    demodulator_.process(channelIq, demodulated_, config_.mode, demodSettings);
    toAudio(channelFrames);
    // The filter reads the input area that toAudio filled; its float output is widened to doubles
    // for the AGC and the resampler.
    const std::size_t filteredFrames = audioFilter_.processInputArea(channelFrames, filteredFloat_);
    for (std::size_t k = 0; k < filteredFrames; ++k) {
        filtered_[k] = filteredFloat_[k];
    }
    const std::span<double> filtered(filtered_.data(), filteredFrames);
    // The AGC works in place before lastFiltered_ is recorded, so lastFilteredAudio() includes its
    // gain.
    if (agc_) {
        agc_->process(filtered);
    }
    lastFiltered_ = filtered;
    const std::size_t resampled = resampler_.process(filtered, resampled_);
    return quantise(resampled, out, gain);
}

std::size_t TunedReceiver::flush(std::span<std::int16_t> out, double gain) {
    // The drained samples are capped by both out and the scratch, so callers repeat until 0 comes
    // back.
    const std::size_t count = std::min(out.size(), resampled_.size());
    const std::size_t resampled = resampler_.flush(std::span<double>(resampled_.data(), count));
    return quantise(resampled, out, gain);
}

} // namespace quarnel::dsp
