// Tuning: the typed settings that choose a channel inside the recording and the audio made
// from it, and the planner that turns them, with the mode and the input rate, into the stages'
// designs (dsp::TunedReceiverConfig). Without any of these settings the conversion is the
// untuned one, unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "conversion/settings.h"
#include "dsp/tuned_receiver.h"

namespace quarnel::conversion {

inline constexpr double kDefaultAudioRateHz = 48000.0;
inline constexpr double kMinAudioRateHz = 1000.0;
inline constexpr double kMaxAudioRateHz = 384000.0;
// FM channels at least this wide are broadcast FM: 75 kHz deviation, 15 kHz audio, 50 us
// de-emphasis by default. Narrower ones are narrow-band FM.
inline constexpr double kBroadcastFmMinBandwidthHz = 100000.0;
inline constexpr double kBroadcastFmDeviationHz = 75000.0;
inline constexpr double kBroadcastFmAudioHz = 15000.0;
// The narrowest channel, the window's bandwidth step (0.1 kHz) and below any receiver's CW
// filter. Narrower channels give no audio worth having and cost without bound: the channel's
// decimation and the resampler's ratio to the audio rate grow as 1 / bandwidth (at 0.01 Hz the
// resampler's flush alone runs for hours).
inline constexpr double kMinBandwidthHz = 100.0;

// FM 200 kHz (broadcast), AM 10 kHz, USB and LSB 3 kHz; 0 for the other modes.
double defaultBandwidthHz(std::uint8_t mode);

// The shortest text recording_files::readHertz reads back as the same value, with k or M where
// exact.
std::string formatHertz(double hertz);

struct TuningPlan {
    dsp::TunedReceiverConfig receiver;
    double carrierOffsetHz = 0.0;             // from the recording's centre
    std::optional<double> carrierFrequencyHz; // absolute, when the centre is known
    double bandwidthHz = 0.0;
    std::size_t channelFactor = 1;
    double channelRateHz = 0.0;
    double audioRateHz = 0.0;
    bool isBroadcastFm = false;
};

// A tuning value that no recording can make work, and the message for the user.
struct TuningValueProblem {
    enum class Value { Bandwidth, AudioRate } value;
    std::string message;
};

// The checks that need no recording: a bandwidth below kMinBandwidthHz (or not finite), an
// audio rate that is no whole number within kMinAudioRateHz ... kMaxAudioRateHz. The front ends
// refuse these before any input is opened; planTuning refuses them too.
std::optional<TuningValueProblem> checkTuningValues(const TuningSettings& settings);

struct TuningPlanResult {
    std::optional<TuningPlan> plan;
    std::string refusal; // the message for the user when there is no plan
};

// Plans the tuned path for `mode` (2 FM ... 5 LSB) and a recording at inputRateHz.
// metadataCentreHz: the centre frequency the recording's metadata states, if any (used when
// the settings give none). Refuses, with a message for the user: a mode without demodulation,
// a frequency without a centre, what checkTuningValues refuses, a channel outside the
// recording (naming the offsets that fit), a rate too low for the channel (naming the rate it
// needs). A plan it returns is one every stage of dsp::TunedReceiver takes.
TuningPlanResult planTuning(const TuningSettings& settings, std::uint8_t mode, double inputRateHz,
                            std::optional<double> metadataCentreHz);

} // namespace quarnel::conversion
