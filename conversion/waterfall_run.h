// The waterfall of a recording without a conversion: the input is read once, in large blocks,
// into the accumulator, and the picture drawn. Used by the command line (picture only) and by
// the window after an input is chosen.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "conversion/conversion_request.h"
#include "conversion/picture_request.h"
#include "pictures/spectrum_picture.h"

namespace quarnel::conversion {

struct WaterfallRequest {
    std::string inputPath;
    InputKind kind = InputKind::Wav;
    std::string rateText = "48000"; // sample rate of header-less input, in Hz
    // Size, channel and what is known of the recording; the paths are not used here.
    PictureRequest look;
};

struct WaterfallResult {
    std::optional<pictures::SpectrumPicture> picture; // empty when the input was refused
    std::string message;                              // why, in German
    double sampleRateHz = 0.0;
    std::uint64_t frames = 0; // frames read
};

// Reads the input and draws its waterfall. `isStopRequested`, when given, is asked between
// blocks; a stopped run draws what was read so far.
WaterfallResult computeWaterfall(const WaterfallRequest& request,
                                 const std::function<bool()>& isStopRequested = {});

} // namespace quarnel::conversion
