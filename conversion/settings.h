// The settings of a conversion, typed. The enums' values are the selectors' indices and the
// decimation factors, so a front end maps its controls onto them one to one. The window edits
// one Settings object while a run reads it once per block; the command line fills one in.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>

namespace quarnel::conversion {

enum class OutputMode : std::uint8_t {
    Real = 0,
    RealInv = 1,
    FM = 2,
    AM = 3,
    USB = 4,
    LSB = 5,
    NoSelection = 255, // the mode box holds a text that is none of its entries
};

enum class LowpassFilter : std::int32_t {
    NoSelection = -1,
    None = 0,
    Hz800 = 1,
    Hz1600 = 2,
    Hz3200 = 3,
    Hz7200 = 4,
    Hz14400 = 5,
};

enum class Decimation : std::uint8_t { By1 = 1, By2 = 2, By4 = 4, By6 = 6 };

// A closed range a numeric setting is kept within.
struct ValueRange {
    double lowest;
    double highest;

    // Written so that a NaN ends up at the lower limit, as an unreadable field would.
    constexpr double clamp(double value) const {
        return value >= lowest ? (value < highest ? value : highest) : lowest;
    }
};

inline constexpr ValueRange kGainRange{1.0, 1000.0};
inline constexpr ValueRange kAmHighPassAlphaRange{0.9, 1.0};

enum class Deemphasis { ModeDefault, None, Us50, Us75 };

// Tuning: a channel inside the recording, demodulated to audio at its own rate (planned by
// planTuning, conversion/tuning.h). Without any of these the conversion is the untuned one.
struct TuningSettings {
    // The channel: its carrier's offset from the recording's centre, or its absolute frequency
    // (which needs the centre frequency: centreFrequencyHz, else the recording's metadata).
    // Neither: the recording's centre.
    std::optional<double> offsetHz;
    std::optional<double> frequencyHz;
    std::optional<double> centreFrequencyHz;
    std::optional<double> bandwidthHz; // default by mode, see defaultBandwidthHz
    Deemphasis deemphasis = Deemphasis::ModeDefault;
    bool hasAgc = false;               // AM, USB, LSB; FM ignores it
    std::optional<double> audioRateHz; // default kDefaultAudioRateHz

    bool operator==(const TuningSettings&) const = default;

    // Any of the settings given (the centre alone serves only a frequency): the conversion
    // runs through the tuned path.
    bool isActive() const {
        return offsetHz || frequencyHz || bandwidthHz || audioRateHz || hasAgc ||
               deemphasis != Deemphasis::ModeDefault;
    }
};

struct Settings {
    OutputMode outputMode = OutputMode::Real;
    LowpassFilter lowpassFilter = LowpassFilter::None;
    Decimation decimation = Decimation::By1;
    double outputGain = 1.0;        // within kGainRange; acts twice with a filter
    bool hasAmHighPass = false;     // AM DC high-pass
    double amHighPassAlpha = 0.999; // its coefficient, within kAmHighPassAlphaRange
    TuningSettings tuning;          // inactive by default

    bool operator==(const Settings&) const = default;
};

// The settings that decide what the output is: its sample rate and what its samples mean. A
// run takes them once at its start and keeps them for every block and for the header, so one
// file never mixes two modes or two rates; gain and the AM high-pass stay live.
struct OutputFormatSettings {
    OutputMode mode = OutputMode::Real;
    LowpassFilter filter = LowpassFilter::None;
    Decimation decimation = Decimation::By1;
};

constexpr OutputFormatSettings formatOf(const Settings& settings) {
    return {settings.outputMode, settings.lowpassFilter, settings.decimation};
}

// The live settings with the run's format in place of the live one.
constexpr Settings withFormat(Settings live, const OutputFormatSettings& format) {
    live.outputMode = format.mode;
    live.lowpassFilter = format.filter;
    live.decimation = format.decimation;
    return live;
}

constexpr bool isRealMode(OutputMode mode) {
    return mode == OutputMode::Real || mode == OutputMode::RealInv;
}
constexpr bool isDemodulatingMode(OutputMode mode) {
    return mode >= OutputMode::FM && mode <= OutputMode::LSB;
}
constexpr std::uint8_t modeIndex(OutputMode mode) {
    return static_cast<std::uint8_t>(mode);
}
constexpr std::int32_t filterIndex(LowpassFilter filter) {
    return static_cast<std::int32_t>(filter);
}
constexpr int decimationFactor(Decimation decimation) {
    return static_cast<int>(decimation);
}

} // namespace quarnel::conversion
