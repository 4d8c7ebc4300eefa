// The command line's many-channel options: the channels (--channel, --channels, --channel-grid),
// the squelch and what becomes of the transmissions (--squelch, --hang, --min-length, --split,
// --pre-roll, --squelch-mode), and the description of what was heard (--annotate; --report
// gains one record per transmission). With any channel given the run is a many-channel run
// (conversion/multi_channel_run.h) of each input (several inputs: cli/batch_run.h).
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "conversion/channel_plan.h"
#include "conversion/channel_recorder.h"

// The option parser's application; its header is large, so only the files that add options
// include it.
namespace CLI {
class App;
}

namespace quarnel::cli {

struct ChannelOptions {
    std::vector<std::string> channels; // --channel SPEC, repeatable
    std::optional<std::string> channelsFile;
    std::vector<std::string> grids;     // --channel-grid START:STEP:COUNT[:MODE[:BW]]
    std::optional<std::string> squelch; // auto or a level in dB
    double squelchMarginDb = 8.0;       // auto: opening level above the noise floor
    double hangSeconds = 0.5;
    double minSeconds = 0.2;
    double preRollSeconds = 0.2;
    bool isSplit = false;
    std::string squelchMode = "drop";
    std::optional<std::string> annotatePath; // --annotate FILE.sigmf-meta
    std::optional<std::string> startTime;    // --start-time ISO (checked by the parser)
    bool isShared = true;                    // off with --exact

    bool hasChannels() const { return !channels.empty() || channelsFile || !grids.empty(); }
};

// Adds the options to the parser (a group of their own).
void addChannelOptions(CLI::App& app, ChannelOptions& options);

// The channels in the order given: --channel, then the grids, then the file's lines. A
// problem names the channel, the grid or the file's line.
std::variant<std::vector<conversion::ChannelSpec>, conversion::ChannelProblem>
channelsOf(const ChannelOptions& options);

// The squelch the options choose.
conversion::SquelchChoice squelchOf(const ChannelOptions& options);

} // namespace quarnel::cli
