// The settings of a conversion, typed. The enums' values are the selectors' indices and the
// decimation factors, so a front end maps its controls onto them one to one. The window edits
// one Settings object while a run reads it once per block; the command line fills one in.
#pragma once

#include <cmath>
#include <cstdint>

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
    Ohne = 0,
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
inline constexpr ValueRange kAMDCAlphaRange{0.9, 1.0};

struct Settings {
    OutputMode IQConversionAusgabemode = OutputMode::Real;
    LowpassFilter IQConversionFirFilter = LowpassFilter::Ohne;
    Decimation dezRX1 = Decimation::By1;
    double outputGain = 1.0;     // within kGainRange; acts twice with a filter
    bool AMHPFAktive = false;    // AM DC high-pass
    double IQ2RDC_Alpha = 0.999; // its coefficient, within kAMDCAlphaRange
};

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
