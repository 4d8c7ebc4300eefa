// Channels of a many-channel run: how the command line and a channel file name them, and the
// planner that turns them, with the recording's rate and centre, into one tuned path each
// (planTuning) and refuses what cannot be received together.
//
// A channel is written FREQ[:MODE[:BANDWIDTH]][=NAME]:
//   FREQ       an absolute frequency ("118.1M", "446006.25k"), or with a sign an offset from
//              the recording's centre ("+250k", "-1.2M"); the units reader of the tuning
//   MODE       fm, am, usb or lsb; empty or missing: the run's mode
//   BANDWIDTH  as FREQ, above 0; empty or missing: the run's bandwidth, else the mode's default
//   NAME       free text up to the line's end, for names, the report and the annotations
// A grid START:STEP:COUNT[:MODE[:BANDWIDTH]] gives COUNT channels START + k x STEP, named by
// their number 1 ... COUNT. A channel file holds one channel a line; '#' starts a comment.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "conversion/settings.h"
#include "conversion/tuning.h"

namespace quarnel::conversion {

// The most channels one run takes (each owns its filters and its files).
inline constexpr std::size_t kMaxChannels = 256;

struct ChannelSpec {
    std::optional<double> frequencyHz; // absolute, or
    std::optional<double> offsetHz;    // from the recording's centre
    std::optional<OutputMode> mode;
    std::optional<double> bandwidthHz;
    std::string label;
    // Where the channel was named, for messages: "Kanal 118.1M:am" or "Kanaldatei x, Zeile 3".
    std::string origin;

    bool operator==(const ChannelSpec&) const = default;
};

// A refusal with the text the user reads.
struct ChannelProblem {
    std::string message;
};

// One channel as written above. The problem names the text.
std::variant<ChannelSpec, ChannelProblem> parseChannelSpec(const std::string& text);
// The channel as written above, the shortest text for each value (formatHertz): what
// parseChannelSpec reads back as the same channel (its origin aside). Fields the channel leaves
// to the run are left out; a name holding '#' would be cut as a comment in a file.
std::string channelSpecText(const ChannelSpec& spec);
// A grid as written above; COUNT 1 ... kMaxChannels, STEP not 0.
std::variant<std::vector<ChannelSpec>, ChannelProblem> parseChannelGrid(const std::string& text);
// The channels of a file's text; `path` is for the messages (which name the line).
std::variant<std::vector<ChannelSpec>, ChannelProblem> parseChannelFile(const std::string& text,
                                                                        const std::string& path);
// Reads the file and parses it; a problem when it cannot be read, holds no channel or a
// line that is none.
std::variant<std::vector<ChannelSpec>, ChannelProblem> readChannelFile(const std::string& path);

struct PlannedChannel {
    ChannelSpec spec;
    OutputMode mode = OutputMode::AM;
    TuningPlan plan;
    // The band the channel filter keeps, from the recording's centre (a sideband lies beside
    // its carrier).
    double lowerEdgeHz = 0.0;
    double upperEdgeHz = 0.0;
};

// Plans every channel with the run's settings (mode, bandwidth, de-emphasis, AGC, audio rate)
// where the channel names none. Refuses, naming the channel: what planTuning refuses for it
// (outside the recording, a bandwidth the rate cannot hold, no demodulating mode, ...), two
// channels whose bands overlap or that are the same, more than kMaxChannels channels.
std::variant<std::vector<PlannedChannel>, ChannelProblem>
planChannels(const std::vector<ChannelSpec>& specs, const Settings& settings, double inputRateHz,
             std::optional<double> metadataCentreHz);

// "fm", "am", "usb", "lsb" as the names and the report write them, in capitals for names.
std::string modeName(OutputMode mode);

} // namespace quarnel::conversion
