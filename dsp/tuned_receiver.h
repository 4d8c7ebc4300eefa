// The tuned path as one stage: complex I, Q at the recording's rate in, 16-bit audio at the
// chosen audio rate out.
//   channel selector (shift, low-pass, decimate to the channel rate)
//   -> the mode's Demodulator (IQ_DemodF's block form, unchanged) -> 16-bit values
//   -> back to floating audio, scaled so a fully modulated signal reaches +-1
//   -> FM de-emphasis or AM DC blocker -> audio low-pass (with decimation) -> optional AGC
//   -> soxr to the audio rate -> x outputLevel -> quantiser with the output gain.
// The demodulator's 16-bit step costs nothing audible: the scaling ahead of it (demodGain,
// the channel's outputScale) puts a fully modulated signal near its full scale, so its
// rounding noise lies about 90 dB below the audio.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "dsp/audio_filters.h"
#include "dsp/audio_resampler.h"
#include "dsp/channel_selector.h"
#include "dsp/demodulator.h"
#include "dsp/multistage_decimator.h"

namespace quarnel::dsp {

struct TunedReceiverConfig {
    std::uint8_t mode = kModeFm; // kModeFm ... kModeLsb
    ChannelDesign channel;
    double demodGain = 1.0;         // the demodulator's gain (its quantiser applies only > 1)
    double levelFactor = 1.0;       // demodulated value (16-bit / 32768) -> audio, full = 1
    double deemphasisSeconds = 0.0; // FM de-emphasis time constant; 0: none
    double dcCornerHz = 0.0;        // DC blocker corner at the channel rate; 0: none
    double audioPassHz = 0.0;       // audio low-pass edges, at the channel rate
    double audioStopHz = 0.0;
    std::size_t audioFactor = 1; // decimation of the audio ahead of soxr
    bool hasAgc = false;
    double audioRateHz = 48000.0;
    double outputLevel = 0.9; // the output's peak for a fully modulated signal, gain 1
};

class TunedReceiver {
public:
    // Input of any length is taken in passes of at most maxPassFrames frames. Throws
    // std::invalid_argument / std::runtime_error for a configuration the stages refuse.
    TunedReceiver(const TunedReceiverConfig& config, std::size_t maxPassFrames);

    // iq: interleaved I, Q (full scale about +-1) at the input rate. Writes the audio to out
    // (room for maxOutputFrames(iq.size() / 2)) and returns the count. gain: the output gain,
    // applied by the quantiser. All memories carry over between calls.
    std::size_t process(std::span<const double> iq, std::span<std::int16_t> out, double gain);
    // The same from 16-bit I, Q values, taken times inputScale.
    std::size_t process(std::span<const std::int16_t> iq, double inputScale,
                        std::span<std::int16_t> out, double gain);

    // The same in two steps, for a caller that looks at the channel before its audio (a
    // squelch): selectChannel takes one pass (at most maxPassFrames input frames) to the
    // channel's I, Q (held until the next pass: lastChannelIq); channelAudio makes the audio
    // of channel frames (at most a pass's, any frames the caller held), and the steps give
    // process()'s audio.
    std::span<const double> selectChannel(std::span<const double> iq);
    std::span<const double> selectChannel(std::span<const std::int16_t> iq, double inputScale);
    std::size_t channelAudio(std::span<const double> channelIq, std::span<std::int16_t> out,
                             double gain);
    // The audio stages after a gap in their input (channel frames left out): the decimating
    // audio filter and the resampler start afresh, so the next channel frame's audio sample
    // lies where it would have without the gap as long as the gap is a whole number of
    // audioPeriodFrames(). The demodulator, de-emphasis and DC blocker go on from their
    // memories, which fade (the DC blocker's by e in 1 / (2 pi 20 Hz) = 8 ms); so does an
    // AGC's peak, slowly (0.5 s): the audio after a restart is the gap-free audio only once
    // these have faded.
    void restartAudio();
    // Channel frames that hold a whole number of audio filter frames and of output samples;
    // 0 where the rates have no such period (below 1 s).
    std::size_t audioPeriodFrames() const;
    std::size_t maxChannelFrames() const { return demodulated_.size(); }

    // The chain as two stages, so that two threads may each own one: the front (the work at
    // the recording's rate, ChannelSelector::Front) and the rest, processFromFront, which takes
    // the frames of one of the front's passes (at most maxFrontValues() values) and writes
    // their audio as process() does. The front's passes, each followed by the rest on its
    // frames, give process()'s audio. A copy of the front taken before a pass and
    // copy-assigned back undoes that pass.
    using Front = ChannelSelector::Front;
    Front& front() { return channel_.front(); }
    const Front& front() const { return channel_.front(); }
    std::size_t processFromFront(std::span<const float> frontFrames, std::span<std::int16_t> out,
                                 double gain);
    std::size_t maxFrontValues() const { return 2 * channel_.front().maxOutputFrames(); }

    // At the end of the input: the audio still inside the resampler, at most out.size();
    // call until it returns 0.
    std::size_t flush(std::span<std::int16_t> out, double gain);

    std::size_t maxOutputFrames(std::size_t inputFrames) const;
    double channelRateHz() const { return channel_.channelRateHz(); }
    double audioFilterRateHz() const { return audioFilterRateHz_; }
    const ChannelSelector& channel() const { return channel_; }

    // Lends a splitter to the stages whose work is independent sums and values (the filters'
    // outputs, the demodulator's values); the results do not depend on it.
    void setWorkSplitter(WorkSplitter* splitter);

    // The demodulated, scaled audio before the resampler (for measuring the chain): the
    // values of the latest pass at audioFilterRateHz().
    std::span<const double> lastFilteredAudio() const { return lastFiltered_; }
    // The channel's I, Q of the latest pass at channelRateHz() (for a squelch's measurement);
    // a call of at most maxPassFrames frames is one pass.
    std::span<const double> lastChannelIq() const { return lastChannelIq_; }

private:
    template <class In>
    std::size_t processAny(std::span<const In> iq, double inputScale, std::span<std::int16_t> out,
                           double gain);
    // A pass's channel frames in channelIq_ to audio in out.
    std::size_t channelToAudio(std::size_t channelFrames, std::span<std::int16_t> out, double gain);
    // Any channel frames (at most a pass's) to audio.
    std::size_t audioOf(std::span<const double> channelIq, std::span<std::int16_t> out,
                        double gain);
    std::size_t quantise(std::size_t count, std::span<std::int16_t> out, double gain);
    void toAudio(std::size_t channelFrames);

    TunedReceiverConfig config_;
    std::size_t maxPassFrames_;
    ChannelSelector channel_;
    Demodulator demodulator_;
    std::optional<Deemphasis> deemphasis_;
    std::optional<DcBlocker> dcBlocker_;
    FloatMultistageDecimator audioFilter_; // in float, as the channel filter
    double audioFilterRateHz_;
    std::optional<Agc> agc_;
    AudioResampler resampler_;
    // Scratch of one pass.
    std::vector<double> channelIq_;
    std::vector<std::int16_t> demodulated_;
    std::vector<float> filteredFloat_;
    std::vector<double> filtered_;
    std::vector<double> resampled_;
    std::span<const double> lastFiltered_;
    std::span<const double> lastChannelIq_;
};

} // namespace quarnel::dsp
