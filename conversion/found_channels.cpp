/*
 * Finds the channels of a recording and writes them out. findChannels runs the waterfall pass with
 * emission finding switched on and turns the survey's emissions into ChannelSpecs through
 * channelSpecsOf. channelListText then writes each spec as channelLine renders it, each followed
 * by a comment built from the emission with the same index, and lists the spurs as comments.
 * Channels and survey emissions are matched by position, so there must be exactly one spec per
 * emission, in the survey's order.
 */
#include "conversion/found_channels.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "conversion/tuning.h"

namespace quarnel::conversion {

namespace {

// Found frequencies are known to a fraction of a 500 Hz bin: written to 100 Hz.
constexpr double kWrittenStepHz = 100.0;

// Rounds to the nearest 100 Hz, half away from zero: 433920449 becomes 433920400 and 433920450
// becomes 433920500.
double rounded(double hertz) {
    return std::round(hertz / kWrittenStepHz) * kWrittenStepHz;
}

// Shapes that do not name a mode, Unclear among them, give an empty mode, and the line then leaves
// its MODE field empty.
std::optional<OutputMode> modeOf(dsp::EmissionShape shape) {
    switch (shape) {
    case dsp::EmissionShape::Carrier:
    case dsp::EmissionShape::OnOff:
    case dsp::EmissionShape::Am:
        return OutputMode::AM;
    case dsp::EmissionShape::NarrowFm:
    case dsp::EmissionShape::BroadcastFm:
        return OutputMode::FM;
    case dsp::EmissionShape::Usb:
        return OutputMode::USB;
    case dsp::EmissionShape::Lsb:
        return OutputMode::LSB;
    case dsp::EmissionShape::Unclear:
        break;
    }
    return std::nullopt;
}

// printf fixed-point at `decimals` places; fixed(7.06, 1) gives "7.1".
std::string fixed(double value, int decimals) {
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// "00:01:02.3": a time from the recording's start.
std::string offsetText(double seconds) {
    // Works in whole tenths, and hours do not wrap at 24. For 3723.4 s the tenths are 37234: hours
    // 37234 / 36000 = 1, minutes 37234 / 600 % 60 = 2, seconds 3723 % 60 = 3, tenth 4, giving
    // "01:02:03.4".
    const auto tenths = static_cast<long long>(std::llround(seconds * 10.0));
    char text[48];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%lld", tenths / 36000,
                  tenths / 600 % 60, tenths / 10 % 60, tenths % 10);
    return text;
}

// "2025-05-20 16:40:32.4": a UTC time, to a tenth of a second.
std::string utcText(double unixSeconds) {
    // Floors rather than rounds, so x.96 s shows as x.9 and never carries into the next second.
    // The whole seconds passed to gmtime_r come from the same tenths, so the seconds and the
    // appended tenth always agree.
    const auto tenths = static_cast<long long>(std::floor(unixSeconds * 10.0));
    const auto whole = static_cast<std::time_t>(tenths / 10);
    std::tm parts{};
    gmtime_r(&whole, &parts);
    char text[48];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    // Appends the tenth right after the text strftime wrote, using the length it returned.
    std::snprintf(text + length, sizeof text - length, ".%lld", tenths % 10);
    return text;
}

std::string frequencyText(double hertz, bool isOffset) {
    std::string text = formatHertz(hertz);
    // Only offsets get a '+', and only when they are not negative, so a zero offset reads "+0...".
    if (isOffset && hertz >= 0.0) {
        text.insert(text.begin(), '+');
    }
    return text;
}

// The band an emission occupies: in MHz where the centre is known, else in kHz from it.
std::string bandText(const dsp::Emission& emission, std::optional<double> centreHz) {
    // The emission's low and high edges are relative to the centre. With a centre of 433.92 MHz
    // and a low edge of -12500 Hz, the band starts at 433.90750 MHz.
    if (centreHz) {
        return fixed((*centreHz + emission.lowHz) / 1e6, 5) + " ... " +
               fixed((*centreHz + emission.highHz) / 1e6, 5) + " MHz";
    }
    return fixed(emission.lowHz / 1000.0, 2) + " ... " + fixed(emission.highHz / 1000.0, 2) +
           " kHz";
}

// The comment after a channel: shape, level, SNR, band and when it was on.
std::string commentOf(const dsp::Emission& emission, std::optional<double> centreHz,
                      std::optional<double> startUnixSeconds) {
    std::string text = "# " + std::string(dsp::shapeWord(emission.shape)) + ", " +
                       fixed(emission.levelDb, 1) + " dBFS, SNR " + fixed(emission.snrDb, 1) +
                       " dB, belegt " + bandText(emission, centreHz) + ", aktiv " +
                       fixed(100.0 * emission.activeShare, 1) + " % der Zeit, ";
    // With a known start the times are UTC clock times; otherwise they are offsets from the
    // recording's beginning.
    if (startUnixSeconds) {
        text += utcText(*startUnixSeconds + emission.firstSeconds) + " bis " +
                utcText(*startUnixSeconds + emission.lastSeconds) + " UTC";
    } else {
        text += offsetText(emission.firstSeconds) + " bis " + offsetText(emission.lastSeconds) +
                " nach Beginn";
    }
    return text;
}

} // namespace

// Numbers the channels from 1 across all emissions, whatever their shape, so the labels stay
// unique.
std::vector<ChannelSpec> channelSpecsOf(const dsp::EmissionSurvey& survey,
                                        std::optional<double> centreHz) {
    std::vector<ChannelSpec> specs;
    std::size_t number = 0;
    for (const dsp::Emission& emission : survey.emissions) {
        ChannelSpec spec;
        if (centreHz) {
            spec.frequencyHz = rounded(*centreHz + emission.carrierHz);
        } else {
            spec.offsetHz = rounded(emission.carrierHz);
        }
        spec.mode = modeOf(emission.shape);
        spec.bandwidthHz = std::round(emission.bandwidthHz);
        spec.label = std::string(dsp::shapeWord(emission.shape)) + " " + std::to_string(++number);
        // The origin is "Kanal " plus the line up to its '=', that is FREQ:MODE:BANDWIDTH without
        // the name. The label has to be set first, because channelLine only writes '=' when a
        // label is present.
        spec.origin = "Kanal " + channelLine(spec).substr(0, channelLine(spec).find('='));
        specs.push_back(std::move(spec));
    }
    return specs;
}

std::string channelLine(const ChannelSpec& spec) {
    // A spec with neither frequency falls back to an offset of 0, shown as signed. An empty mode
    // still keeps its ':' separator, so the bandwidth stays in the third field.
    std::string line = spec.frequencyHz ? frequencyText(*spec.frequencyHz, false)
                                        : frequencyText(spec.offsetHz.value_or(0.0), true);
    line += ':';
    if (spec.mode) {
        line += modeName(*spec.mode);
    }
    if (spec.bandwidthHz) {
        line += ':';
        line += formatHertz(*spec.bandwidthHz);
    }
    if (!spec.label.empty()) {
        line += '=';
        line += spec.label;
    }
    return line;
}

ChannelSearch findChannels(WaterfallRequest request,
                           const std::function<bool()>& isStopRequested) {
    // `request` is taken by value, so switching emission finding on leaves the caller's request
    // unchanged.
    request.isFindingEmissions = true;
    ChannelSearch search;
    WaterfallResult result = computeWaterfall(request, isStopRequested);
    // The picture is handed on even when the search then fails.
    search.picture = std::move(result.picture);
    if (!result.survey) {
        search.message = result.message;
        return search;
    }
    if (result.survey->fftCount == 0) {
        // Built only to report the finder's minimum length at this rate.
        dsp::EmissionFinder sizes(result.sampleRateHz);
        search.message = "Die Aufnahme " + request.inputPath + " ist zu kurz, um Kanäle zu "
                         "finden: " + std::to_string(result.frames) + " Samples, mindestens " +
                         std::to_string(sizes.shortestFrames()) + " nötig.";
        return search;
    }
    FoundChannels found;
    found.sampleRateHz = result.sampleRateHz;
    found.centreHz = result.centreHz;
    found.startTime = result.startTime;
    // The specs are built from the survey before it is moved into `found`, because channelSpecsOf
    // reads the survey.
    found.channels = channelSpecsOf(*result.survey, found.centreHz);
    found.survey = std::move(*result.survey);
    search.found = std::move(found);
    return search;
}

std::string channelListText(const FoundChannels& found, const std::string& inputName) {
    const dsp::EmissionSurvey& survey = found.survey;
    std::optional<double> start;
    // A start time turns the comments' times into UTC, via its Unix seconds.
    if (found.startTime) {
        start = pictures::unixSecondsOf(*found.startTime);
    }
    std::string text = "# Kanäle in " + inputName + ": " + channelCountText(found) + "\n";
    text += "# " + std::to_string(std::llround(found.sampleRateHz)) + " Hz Samplerate, " +
            (found.centreHz ? "Mitte " + formatHertz(*found.centreHz) + "Hz"
                            : std::string("Mitte unbekannt (Frequenzen als Abstand davon)")) +
            ", " + fixed(survey.seconds, 1) + " s" +
            (found.startTime ? ", Beginn " + *found.startTime : std::string()) +
            ", Auflösung " + fixed(survey.binHz, 0) + " Hz\n";
    text += "# FREQUENZ:MODUS:BANDBREITE=NAME (für --channels; Modus geschätzt, leer: --mode)\n";
    for (std::size_t k = 0; k < found.channels.size(); ++k) {
        text += channelLine(found.channels[k]) + "\n";
        // Indexes survey.emissions by the channel's position, which relies on channelSpecsOf's
        // one-to-one order.
        text += "    " + commentOf(survey.emissions[k], found.centreHz, start) + "\n";
    }
    for (const dsp::Spur& spur : survey.spurs) {
        // Without a centre, the spur's offset is written as a signed offset, just as the channels
        // are.
        const double hertz = rounded(found.centreHz.value_or(0.0) + spur.offsetHz);
        text += "# Störlinie ausgelassen: " + frequencyText(hertz, !found.centreHz) + ", " +
                fixed(spur.levelDb, 1) + " dBFS, die ganze Zeit\n";
    }
    return text;
}

std::string channelCountText(const FoundChannels& found) {
    const std::size_t count = found.channels.size();
    const std::size_t spurs = found.survey.spurs.size();
    // German singular and plural: "1 Kanal", "2 Kanäle".
    std::string text = std::to_string(count) + (count == 1 ? " Kanal" : " Kanäle");
    if (spurs > 0) {
        text += " (" + std::to_string(spurs) + (spurs == 1 ? " Störlinie" : " Störlinien") +
                " ausgelassen)";
    }
    return text;
}

} // namespace quarnel::conversion
