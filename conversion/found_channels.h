// The channels of a recording, found without a band plan: the emissions of one pass over the
// recording (the pass that draws its waterfall, conversion/waterfall_run.h) as channel specs in
// the --channels syntax, and the list the command line writes and the window shows.
//
// A found channel is FREQ:MODE:BANDWIDTH=NAME: FREQ absolute where the recording's centre is
// known, else a signed offset from it; MODE the guess from the emission's shape (am for a
// carrier, on/off bursts and AM; fm for narrow and broadcast FM; usb, lsb) or empty (the run's
// --mode) where the shape does not tell; NAME the shape's word and a number. Each line of the
// list is followed by a comment with its level, signal-to-noise ratio and when it was on; the
// receiver's spurs are named in comments, not listed as channels.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "conversion/channel_plan.h"
#include "conversion/waterfall_run.h"
#include "dsp/emission_finder.h"

namespace quarnel::conversion {

struct FoundChannels {
    dsp::EmissionSurvey survey;
    std::vector<ChannelSpec> channels; // one per emission, in the survey's order
    std::optional<double> centreHz;    // the recording's
    std::optional<std::string> startTime;
    double sampleRateHz = 0.0;
};

struct ChannelSearch {
    std::optional<FoundChannels> found; // empty when the recording could not be searched
    std::string message;                // why, in German
    std::optional<pictures::SpectrumPicture> picture; // when the request also draws
};

// Reads the recording once (as computeWaterfall does, `request.isFindingEmissions` set) and
// lists what it holds. Refuses a recording it cannot read, one of unknown rate and one shorter
// than one FFT of the finder; a stopped search lists what was read. For the command line and
// the window.
ChannelSearch findChannels(WaterfallRequest request,
                           const std::function<bool()>& isStopRequested = {});

// The channel specs of a survey's emissions; `centreHz` makes their frequencies absolute.
std::vector<ChannelSpec> channelSpecsOf(const dsp::EmissionSurvey& survey,
                                        std::optional<double> centreHz);

// A spec as a --channels line reads it back: "433.9204M:am:25k=OOK 1".
std::string channelLine(const ChannelSpec& spec);

// The list as --find-channels writes it: a heading comment naming the recording, one channel a
// line each followed by its comment, the spurs in comments at the end.
std::string channelListText(const FoundChannels& found, const std::string& inputName);

// "3 Kanäle (2 Störlinien ausgelassen)": the information line of --info --find-channels.
std::string channelCountText(const FoundChannels& found);

} // namespace quarnel::conversion
