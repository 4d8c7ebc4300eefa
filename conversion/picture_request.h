// Which pictures a conversion makes beside its output, and how they look.
#pragma once

#include <optional>
#include <string>

#include "pictures/spectrum_picture.h"

namespace quarnel::conversion {

struct PictureRequest {
    std::optional<std::string> waterfallPath;   // PNG of the input
    std::optional<std::string> spectrogramPath; // PNG of the output
    pictures::PictureSize size;
    std::optional<pictures::ChannelMark> channel; // drawn on the waterfall
    // What the input side knows beyond the header (file name or metadata), for the axes.
    std::optional<double> centreFrequencyHz;
    std::optional<double> startUnixSeconds;
    bool isLocalTime = false; // the start is a local clock's reading, not UTC

    bool isEmpty() const { return !waterfallPath && !spectrogramPath; }
};

} // namespace quarnel::conversion
