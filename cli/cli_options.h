// The command line's options and how they map onto the converter's settings.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/channel_options.h"
#include "conversion/conversion_request.h"
#include "conversion/settings.h"

namespace quarnel::cli {

struct CliOptions {
    std::string input;               // the first input ("-": standard input)
    std::vector<std::string> inputs; // all of them: files and folders
    std::optional<std::string> outputDir; // -O: outputs go here instead of beside each input
    bool recursive = false;               // -r: folders are searched with their subfolders
    std::optional<int> jobs;              // -j: files converted at once
    bool overwrite = false;               // -y: existing outputs are replaced, not skipped
    std::optional<std::string> reportPath; // --report: one JSON record per input
    std::optional<std::string> output;
    std::string inputKind = "auto";    // auto, wav, raw16, complex16s, cu8, cs8, cs16, cf32, sigmf
    std::string rate = "48000";        // sample-rate text of header-less input
    bool isRateGiven = false;          // --rate was given: it also overrides a recording's rate
    unsigned iqPair = 1;               // --iq-pair, 1-based
    std::optional<std::string> format; // wav or bin; default wav, bin for raw16
    std::string mode = "real";
    std::string filter = "none";
    int decimation = 1;
    double gain = 1.0;
    bool amHighPass = false;
    double amAlpha = 0.999;
    bool quiet = false;
    std::optional<std::string> waterfall;   // PNG of the input
    std::optional<std::string> spectrogram; // PNG of the output
    bool info = false; // --info: the inputs are described, not converted
    bool json = false; // --json: --info as one JSON object per input

    // Only the waterfall is asked for and no output named: the input is pictured, not
    // converted. A batch always converts (see isBatch).
    bool isPictureOnly() const { return waterfall && !spectrogram && !output; }
    // Tuning: frequencies as texts with an optional k or M suffix (readHertz).
    std::optional<std::string> offset;
    std::optional<std::string> freq;
    std::optional<std::string> centre;
    std::optional<std::string> bandwidth;
    std::optional<std::string> audioRate;
    std::optional<std::string> deemphasis; // 50, 75 or none
    bool agc = false;
    ChannelOptions channelOptions; // many channels in one pass
    // --find-channels: the file of the found channels ("-": standard output; empty with --info:
    // only their number)
    std::optional<std::string> findChannelsPath;
};

// Parses argv. On --help/--version or a usage error it prints and returns the exit status
// (0 or 2) in `exitStatus` and an empty result.
std::optional<CliOptions> parseCommandLine(int argc, char** argv, int& exitStatus);

// True when the options ask for the batch driver: several inputs, a folder, or one of -O, -r,
// -j, -y, --report. One file without them keeps the single run; one file with channels keeps
// the many-channel run with -O and --report, and becomes a batch of one with -r, -j or -y.
bool isBatch(const CliOptions& options);

// The settings the options choose: mode, filter, decimation, the AM high-pass and its
// coefficient, the gain; numbers are kept within their ranges as the window keeps them. The
// tuning options (checked as frequencies by the parser) fill settings.tuning.
conversion::Settings settingsOf(const CliOptions& options);

// A note for each number outside its range that settingsOf keeps within it (--gain,
// --am-alpha), naming the option, the range and the value used.
std::vector<std::string> rangeNotes(const CliOptions& options);

// The request the options make: input, its kind, output (empty: the proposed name), its format
// (default wav, bin for raw16 input) and the rate text of header-less input.
conversion::ConversionRequest requestOf(const CliOptions& options);
// The same for one of several inputs.
conversion::ConversionRequest requestOf(const CliOptions& options, const std::string& inputPath);

} // namespace quarnel::cli
