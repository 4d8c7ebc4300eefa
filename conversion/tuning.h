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

struct TuningPlanResult {
    std::optional<TuningPlan> plan;
    std::string refusal; // the message for the user when there is no plan
};

// Plans the tuned path for `mode` (2 FM ... 5 LSB) and a recording at inputRateHz.
// metadataCentreHz: the centre frequency the recording's metadata states, if any (used when
// the settings give none). Refuses, with a message for the user: a mode without demodulation,
// a frequency without a centre, a channel outside the recording, a rate too low for the
// channel, an audio rate that is no whole number within 1000 ... 384000 Hz, a bandwidth that is not
// positive.
TuningPlanResult planTuning(const TuningSettings& settings, std::uint8_t mode, double inputRateHz,
                            std::optional<double> metadataCentreHz);

} // namespace quarnel::conversion
