// The waterfall of a recording without a conversion: the input is read once, in large blocks,
// into the accumulator, and the picture drawn. Used by the command line (picture only) and by
// the window after an input is chosen. The same pass finds the recording's emissions when asked
// (conversion/found_channels.h), with or without the picture.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "conversion/conversion_request.h"
#include "conversion/input_inspection.h"
#include "conversion/picture_request.h"
#include "conversion/run_host.h"
#include "dsp/emission_finder.h"
#include "pictures/spectrum_picture.h"

namespace quarnel::conversion {

struct WaterfallRequest {
    std::string inputPath;
    InputKind kind = InputKind::Wav;
    std::string rateText = "48000"; // sample rate of header-less input, in Hz
    // Where the rate text serves: the picture takes it for a recording that names no rate; the
    // channel finder, whose frequencies would be wrong with a guessed rate, as a conversion does.
    RateTextUse rateTextUse = RateTextUse::Fallback;
    std::string rateHint = kRateOptionHint; // where a missing rate is given (RecordingChoices)
    // Size, channel and what is known of the recording; the paths are not used here.
    PictureRequest look;
    bool isDrawing = true;         // the picture is drawn
    bool isFindingEmissions = false; // the emissions are found (WaterfallResult::survey)
    RunHost* host = nullptr;         // when given, the remaining time is shown through it
};

struct WaterfallResult {
    std::optional<pictures::SpectrumPicture> picture; // empty when the input was refused
    std::string message;                              // why, in German
    double sampleRateHz = 0.0;
    std::uint64_t frames = 0; // frames read
    std::optional<dsp::EmissionSurvey> survey; // when asked for and the input was read
    std::optional<double> centreHz;            // the recording's, as the look has it
    std::optional<std::string> startTime;      // the recording's start, "YYYY-MM-DD hh:mm:ss"
};

// Reads the input and draws its waterfall (and finds its emissions). `isStopRequested`, when
// given, is asked between blocks; a stopped run draws (and finds) what was read so far.
WaterfallResult computeWaterfall(const WaterfallRequest& request,
                                 const std::function<bool()>& isStopRequested = {});

} // namespace quarnel::conversion
