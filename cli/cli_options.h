// The command line's options and how they map onto the converter's settings.
#pragma once

#include <optional>
#include <string>

#include "conversion/conversion_request.h"
#include "conversion/settings.h"

namespace quarnel::cli {

struct CliOptions {
    std::string input;
    std::optional<std::string> output;
    std::string inputKind = "auto";    // auto, wav, raw16, complex16s, cu8, cs8, cs16, cf32, sigmf
    std::string rate = "48000";        // sample-rate text of header-less input
    bool isRateGiven = false;          // --rate was given: it also overrides a recording's rate
    unsigned iqPair = 1;               // --iq-pair, 1-based
    std::optional<double> centreHz;    // --centre
    std::optional<std::string> format; // wav or bin; default wav, bin for raw16
    std::string mode = "real";
    std::string filter = "none";
    int decimation = 1;
    double gain = 1.0;
    bool amHighPass = false;
    double amAlpha = 0.999;
    bool quiet = false;
};

// Parses argv. On --help/--version or a usage error it prints and returns the exit status
// (0 or 2) in `exitStatus` and an empty result.
std::optional<CliOptions> parseCommandLine(int argc, char** argv, int& exitStatus);

// The settings the options choose: mode, filter, decimation, the AM high-pass and its
// coefficient, the gain; numbers are kept within their ranges as the window keeps them.
conversion::Settings settingsOf(const CliOptions& options);

// The request the options make: input, its kind, output (empty: the proposed name), its format
// (default wav, bin for raw16 input) and the rate text of header-less input.
conversion::ConversionRequest requestOf(const CliOptions& options);

} // namespace quarnel::cli
