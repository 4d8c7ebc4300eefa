#include "conversion/tuning.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace quarnel::conversion {

namespace {

// Channel filter: flat to 40 % of the bandwidth either side of the middle, 80 dB down from
// 60 %, so a neighbour one bandwidth away lies in the stop band from its own 40 % on.
constexpr double kPassShare = 0.4;
constexpr double kStopShare = 0.6;
// The audio low-pass stops at 1.2 x its pass edge (15 kHz -> 18 kHz: the 19 kHz pilot of
// stereo broadcasts lies in the stop band).
constexpr double kAudioStopRatio = 1.2;
// FM: the channel rate keeps the phase step of the highest instantaneous frequency below a
// quarter turn (rate > 4 f), with 10 % to spare for the filter's overshoot and noise.
constexpr double kQuarterTurnMargin = 1.1;
// The demodulator's FM value is the phase step / 4, at most a quarter turn / 4 = pi / 8;
// this gain puts that at 0.98 of its full scale.
constexpr double kFmDemodGain = 2.5;
// AM and the sidebands: the channel halved ahead of the demodulator, so a full-scale input
// (envelope up to 1, sideband sum up to 2) stays inside its full scale.
constexpr double kSidebandChannelScale = 0.5;
// The DC blocker's corner: AM loses its carrier's level, FM the offset of a carrier that is
// not quite where it was tuned (satellites' Doppler, a receiver's error).
constexpr double kDcCornerHz = 20.0;
// AM without the AGC: a carrier keyed on and off (OOK) steps by its whole envelope and the DC
// blocker passes the step, so it swings twice as far as a fully modulated carrier of the same
// peak. The strongest carrier a recording holds is one clipped in both I and Q, whose
// fundamental is 4 / pi of full scale; keyed, it swings by 2 x 4 / pi = 2.55 in the audio
// (where a fully modulated carrier swings by 1), with the channel and audio filters' and the
// resampler's overshoot up to 2.65 on recordings of keyed carriers and 2.92 for hard-edged
// keying in a 5 kHz channel. 0.3 (a third of the other modes' 0.9) puts that at 0.88 of full
// scale: a fully modulated full-scale tone peaks at 0.3 (-10.5 dBFS). With the AGC, which
// bounds the audio itself, the other modes' level stays.
constexpr double kAmOutputLevel = 0.3;

// The largest d <= limit (>= 1) whose prime factors are all at most 7, so the decimation
// cascade has only short stages. Found among the products 2^a 3^b 5^c 7^d, never by counting
// down (between large such numbers lie millions of others).
std::size_t smoothFactorAtMost(double limit) {
    // 2^40: far beyond any channel factor (4.3 GS/s / 100 Hz is below 2^26), exact in a double.
    const double cap = std::floor(std::clamp(limit, 1.0, 1099511627776.0));
    double best = 1.0;
    for (double a = 1.0; a <= cap; a *= 2.0) {
        for (double b = a; b <= cap; b *= 3.0) {
            for (double c = b; c <= cap; c *= 5.0) {
                for (double d = c; d <= cap; d *= 7.0) {
                    best = std::max(best, d);
                }
            }
        }
    }
    return static_cast<std::size_t>(best);
}

std::string wholeHertz(double hertz) {
    // Beyond what a 64-bit integer holds the value is shown as it is, not wrapped around.
    if (!(std::fabs(hertz) < 9.0e18)) {
        char text[40];
        std::snprintf(text, sizeof text, "%g Hz", hertz);
        return text;
    }
    return std::to_string(std::llround(hertz)) + " Hz";
}

TuningPlanResult refuse(std::string text) {
    return {std::nullopt, std::move(text)};
}

// Where the carrier lies: from the frequency and the centre (the settings', else the
// metadata's), or the offset. A refusal when a frequency comes without any centre.
std::optional<std::string> placeCarrier(const TuningSettings& settings,
                                        std::optional<double> metadataCentreHz, TuningPlan& plan) {
    const std::optional<double> centre =
        settings.centreFrequencyHz ? settings.centreFrequencyHz : metadataCentreHz;
    if (settings.frequencyHz) {
        if (!centre) {
            return "Für die Frequenz fehlt die Mittenfrequenz der Aufnahme; bitte angeben.";
        }
        plan.carrierOffsetHz = *settings.frequencyHz - *centre;
    } else {
        plan.carrierOffsetHz = settings.offsetHz.value_or(0.0);
    }
    if (centre) {
        plan.carrierFrequencyHz = *centre + plan.carrierOffsetHz;
    }
    return std::nullopt;
}

// The middle of the filtered band: a sideband channel is the band of width B next to the
// carrier, every other channel lies around its carrier.
double filterCentreOf(std::uint8_t mode, double carrierOffsetHz, double bandwidthHz) {
    if (mode == dsp::kModeUsb) {
        return carrierOffsetHz + bandwidthHz / 2.0;
    }
    if (mode == dsp::kModeLsb) {
        return carrierOffsetHz - bandwidthHz / 2.0;
    }
    return carrierOffsetHz;
}

// An absolute frequency as a person reads it: "433,800 MHz", below 1 MHz "77,500 kHz".
std::string frequencyForPeople(double hertz) {
    const bool isMega = std::fabs(hertz) >= 1e6;
    char text[48];
    std::snprintf(text, sizeof text, "%.3f", hertz / (isMega ? 1e6 : 1e3));
    std::string result = text;
    std::replace(result.begin(), result.end(), '.', ',');
    return result + (isMega ? " MHz" : " kHz");
}

// A refusal when the channel is wider than the recording or does not lie inside it. The range
// that fits is named as the user gave the channel: as frequencies when a frequency was given
// (centreHz then known), else as offsets from the middle.
std::optional<std::string> checkChannelInside(double filterCentre, double carrierOffsetHz,
                                              double bandwidth, double inputRateHz,
                                              std::optional<double> centreHz) {
    if (bandwidth > inputRateHz) {
        return "Die Bandbreite " + wholeHertz(bandwidth) +
               " ist größer als die Abtastrate der Aufnahme (" + wholeHertz(inputRateHz) + ").";
    }
    if (!std::isfinite(filterCentre) ||
        std::fabs(filterCentre) + bandwidth / 2.0 > inputRateHz / 2.0) {
        // The carrier offsets whose channel lies inside -rate / 2 ... rate / 2.
        const double shift = filterCentre - carrierOffsetHz;
        const double reach = (inputRateHz - bandwidth) / 2.0;
        if (centreHz) {
            return "Der Kanal liegt nicht (ganz) in der Aufnahme. Bei dieser Bandbreite muss "
                   "der Träger zwischen " +
                   frequencyForPeople(*centreHz - reach - shift) + " und " +
                   frequencyForPeople(*centreHz + reach - shift) + " liegen.";
        }
        return "Der Kanal liegt nicht (ganz) in der Aufnahme. Bei dieser Bandbreite muss "
               "der Träger zwischen " +
               wholeHertz(-reach - shift) + " und " + wholeHertz(reach - shift) +
               " von der Mitte liegen.";
    }
    return std::nullopt;
}

// What the mode carries as audio: AM both sidebands in B, a sideband all of B; narrow FM
// with deviation and top audio frequency alike, by Carson's rule B / 4.
double audioBandOf(std::uint8_t mode, bool isBroadcastFm, double bandwidth) {
    if (mode == dsp::kModeFm) {
        return isBroadcastFm ? kBroadcastFmAudioHz : std::min(kBroadcastFmAudioHz, bandwidth / 4.0);
    }
    if (mode == dsp::kModeUsb || mode == dsp::kModeLsb) {
        return bandwidth;
    }
    return bandwidth / 2.0;
}

// The channel rate holds the filtered band after the carrier shift, the audio filter's stop
// band, and for FM a quarter turn above the highest frequency.
double minimumChannelRate(std::uint8_t mode, bool isBroadcastFm, double bandwidth,
                          double carrierShift, double stopHz, double audioStop) {
    const double fmPeakHz = isBroadcastFm ? kBroadcastFmDeviationHz : bandwidth / 2.0;
    double minChannelRate = std::max(2.0 * (std::fabs(carrierShift) + stopHz), 2.0 * audioStop);
    if (mode == dsp::kModeFm) {
        minChannelRate = std::max(minChannelRate, 4.0 * kQuarterTurnMargin * fmPeakHz);
    }
    if (mode != dsp::kModeUsb && mode != dsp::kModeLsb) {
        // The DC blocker's corner below half the channel rate, as its design needs.
        minChannelRate = std::max(minChannelRate, 4.0 * kDcCornerHz);
    }
    return minChannelRate;
}

// The demodulated value's scale to audio, and the de-emphasis, of an FM channel.
void setFmLevel(const TuningSettings& settings, const TuningPlan& plan, double bandwidth,
                dsp::TunedReceiverConfig& r) {
    // value = u15 x gain, u15 = phase step / 4; audio = instantaneous frequency / deviation.
    // Narrow FM's full deviation is taken as 0.4 x the bandwidth (Carson's rule with the top
    // audio frequency at a quarter of it: 12.5 kHz -> 5 kHz); the channel rate above allows
    // for half the bandwidth.
    const double deviation = plan.isBroadcastFm ? kBroadcastFmDeviationHz : 0.4 * bandwidth;
    r.demodGain = kFmDemodGain;
    r.levelFactor = 4.0 * plan.channelRateHz / (kFmDemodGain * 2.0 * std::numbers::pi * deviation);
    switch (settings.deemphasis) {
    case Deemphasis::ModeDefault:
        r.deemphasisSeconds = plan.isBroadcastFm ? 50e-6 : 0.0;
        break;
    case Deemphasis::None:
        r.deemphasisSeconds = 0.0;
        break;
    case Deemphasis::Us50:
        r.deemphasisSeconds = 50e-6;
        break;
    case Deemphasis::Us75:
        r.deemphasisSeconds = 75e-6;
        break;
    }
}

// The receiver's stages for the planned channel (plan's rates and bandwidth set).
void configureReceiver(const TuningSettings& settings, std::uint8_t mode, double inputRateHz,
                       double filterCentre, double audioBand, TuningPlan& plan) {
    const bool isFm = mode == dsp::kModeFm;
    const bool isSideband = mode == dsp::kModeUsb || mode == dsp::kModeLsb;
    const double bandwidth = plan.bandwidthHz;
    const double audioStop = kAudioStopRatio * audioBand;
    dsp::TunedReceiverConfig& r = plan.receiver;
    r.mode = mode;
    r.channel.inputRateHz = inputRateHz;
    r.channel.filterCentreHz = filterCentre;
    r.channel.passHz = kPassShare * bandwidth;
    r.channel.stopHz = kStopShare * bandwidth;
    r.channel.factor = plan.channelFactor;
    r.channel.carrierShiftHz = filterCentre - plan.carrierOffsetHz;
    r.channel.outputScale = isFm ? 1.0 : kSidebandChannelScale;
    if (isFm) {
        setFmLevel(settings, plan, bandwidth, r);
    } else if (mode == dsp::kModeAm) {
        // |z| / 2 - ... : a full-scale carrier (0.5) fully modulated swings by +-0.5.
        r.levelFactor = 2.0;
    } else {
        // A full-scale tone in the sideband: sum 2 x 0.5.
        r.levelFactor = 1.0;
    }
    r.dcCornerHz = isSideband ? 0.0 : kDcCornerHz;
    r.hasAgc = settings.hasAgc && !isFm;
    if (mode == dsp::kModeAm && !r.hasAgc) {
        r.outputLevel = kAmOutputLevel;
    }
    r.audioPassHz = audioBand;
    r.audioStopHz = audioStop;
    r.audioFactor = smoothFactorAtMost(plan.channelRateHz / (2.0 * audioStop));
    r.audioRateHz = settings.audioRateHz.value_or(kDefaultAudioRateHz);
}

} // namespace

double defaultBandwidthHz(std::uint8_t mode) {
    switch (mode) {
    case dsp::kModeFm:
        return 200000.0;
    case dsp::kModeAm:
        return 10000.0;
    case dsp::kModeUsb:
    case dsp::kModeLsb:
        return 3000.0;
    default:
        return 0.0;
    }
}

std::string formatHertz(double hertz) {
    const auto shortest = [](double v) {
        char buffer[32];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
        return std::string(buffer, result.ptr);
    };
    for (const auto& [scale, suffix] : {std::pair{1e6, "M"}, std::pair{1e3, "k"}}) {
        const double scaled = hertz / scale;
        if (std::fabs(hertz) >= scale && scaled * scale == hertz &&
            shortest(scaled).size() < shortest(hertz).size()) {
            return shortest(scaled) + suffix;
        }
    }
    return shortest(hertz);
}

std::optional<TuningValueProblem> checkTuningValues(const TuningSettings& settings) {
    using Value = TuningValueProblem::Value;
    if (settings.bandwidthHz &&
        !(*settings.bandwidthHz >= kMinBandwidthHz && std::isfinite(*settings.bandwidthHz))) {
        return TuningValueProblem{Value::Bandwidth,
                                  "Die Bandbreite muss mindestens 100 Hz betragen (höchstens "
                                  "die Abtastrate der Aufnahme)."};
    }
    if (settings.audioRateHz) {
        const double audioRate = *settings.audioRateHz;
        if (!(audioRate >= kMinAudioRateHz && audioRate <= kMaxAudioRateHz) ||
            audioRate != std::floor(audioRate)) {
            return TuningValueProblem{
                Value::AudioRate,
                "Die Audiorate muss eine ganze Zahl zwischen 1000 und 384000 Hz sein."};
        }
    }
    return std::nullopt;
}

TuningPlanResult planTuning(const TuningSettings& settings, std::uint8_t mode, double inputRateHz,
                            std::optional<double> metadataCentreHz) {
    if (mode < dsp::kModeFm || mode > dsp::kModeLsb) {
        return refuse("Empfang gibt es nur in den Modi FM, AM, USB und LSB.");
    }
    if (!(inputRateHz > 0.0)) {
        return refuse("Die Abtastrate der Aufnahme ist unbekannt.");
    }
    TuningPlan plan;
    if (auto refusal = placeCarrier(settings, metadataCentreHz, plan)) {
        return refuse(std::move(*refusal));
    }
    if (auto problem = checkTuningValues(settings)) {
        return refuse(std::move(problem->message));
    }
    const double bandwidth = settings.bandwidthHz.value_or(defaultBandwidthHz(mode));
    plan.bandwidthHz = bandwidth;
    plan.audioRateHz = settings.audioRateHz.value_or(kDefaultAudioRateHz);
    plan.isBroadcastFm = mode == dsp::kModeFm && bandwidth >= kBroadcastFmMinBandwidthHz;

    const double filterCentre = filterCentreOf(mode, plan.carrierOffsetHz, bandwidth);
    const std::optional<double> givenCentre =
        settings.frequencyHz ? std::optional<double>(*settings.frequencyHz - plan.carrierOffsetHz)
                             : std::nullopt;
    if (auto refusal = checkChannelInside(filterCentre, plan.carrierOffsetHz, bandwidth,
                                          inputRateHz, givenCentre)) {
        return refuse(std::move(*refusal));
    }
    const double audioBand = audioBandOf(mode, plan.isBroadcastFm, bandwidth);
    const double minChannelRate =
        minimumChannelRate(mode, plan.isBroadcastFm, bandwidth, filterCentre - plan.carrierOffsetHz,
                           kStopShare * bandwidth, kAudioStopRatio * audioBand);
    if (inputRateHz < minChannelRate) {
        return refuse("Die Abtastrate der Aufnahme ist für diese Bandbreite zu klein: nötig sind "
                      "mindestens " +
                      wholeHertz(std::ceil(minChannelRate)) + ", die Aufnahme hat " +
                      wholeHertz(inputRateHz) + ".");
    }
    plan.channelFactor = smoothFactorAtMost(inputRateHz / minChannelRate);
    plan.channelRateHz = inputRateHz / static_cast<double>(plan.channelFactor);
    configureReceiver(settings, mode, inputRateHz, filterCentre, audioBand, plan);
    return {plan, {}};
}

} // namespace quarnel::conversion
