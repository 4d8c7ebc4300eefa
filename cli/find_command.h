// The command line's channel finder: --find-channels FILE writes the list of the channels a
// recording holds (conversion/found_channels.h) and converts nothing; --channels auto finds them
// and converts them all in the same call; --info --find-channels adds their number to the
// description.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cli/cli_options.h"
#include "conversion/channel_plan.h"

namespace CLI {
class App;
}

namespace quarnel::cli {

// The --channels value that finds the channels instead of reading a file.
inline constexpr const char* kAutoChannels = "auto";

bool isAutoChannels(const ChannelOptions& options);

// Adds --find-channels [FILE] to the parser.
void addFindOption(CLI::App& app, std::optional<std::string>& path);

// With --info, --find-channels takes no FILE (the input that follows is an input): the
// arguments as the parser is to read them, "--find-channels" made "--find-channels=".
std::vector<std::string> argumentsForParser(int argc, char** argv);

// --find-channels FILE ("-": standard output) for the one input: 0 written, 2 a usage error
// (no single file input, no FILE, a FILE that is the input), 1 the input refused, unreadable,
// of unknown rate or shorter than one FFT, or FILE not written (an existing FILE is kept
// without -y), 130 stopped by a signal (nothing written).
int runFindChannels(const CliOptions& options);

// Why --channels auto takes no standard input: it is read twice.
std::string autoChannelsStreamRefusal();

// A refusal of --channels auto: what the user reads and the exit status.
struct AutoChannelsProblem {
    std::string message;
    int exitStatus = 1;
};

// --channels auto: the channels found in `inputPath` that the run's settings can receive (those
// it cannot, an unclear shape with a --mode that does not demodulate, are left out with a note
// on `notes`). A stream is a usage error (exit 2): it cannot be read twice.
std::variant<std::vector<conversion::ChannelSpec>, AutoChannelsProblem>
autoChannelsOf(const CliOptions& options, const std::string& inputPath,
               std::vector<std::string>& notes);

// --info --find-channels: what was found in one input.
struct ChannelCount {
    bool isFound = false; // false: the recording could not be searched (`line` says why)
    std::string line;     // "Kanäle: 3 Kanäle (1 Störlinie ausgelassen)"
    std::size_t channels = 0;
    std::size_t spurs = 0;
};
ChannelCount countChannels(const CliOptions& options, const std::string& inputPath);

} // namespace quarnel::cli
