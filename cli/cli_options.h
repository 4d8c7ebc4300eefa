// The command line's options and how they map onto the converter's settings.
#pragma once

#include <optional>
#include <string>

#include "conversion/converter_state.h"

namespace quarnel::cli {

struct CliOptions {
    std::string input;
    std::optional<std::string> output;
    std::string inputKind = "wav";  // wav, raw16, complex16s
    std::string rate = "48000";     // sample-rate text of header-less input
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

    // Only the waterfall is asked for and no output named: the input is pictured, not
    // converted.
    bool isPictureOnly() const { return waterfall && !spectrogram && !output; }
};

// Parses argv. On --help/--version or a usage error it prints and returns the exit status
// (0 or 2) in `exitStatus` and an empty result.
std::optional<CliOptions> parseCommandLine(int argc, char** argv, int& exitStatus);

// Copies the options into the settings fields, as the window's handlers would: mode, filter,
// decimation, input kind, the AM high-pass and its coefficient (0.9 ... 1.0), the gain
// (1 ... 1000) and the rate text.
void applyOptions(const CliOptions& options, conversion::ConverterState& state);

// The save dialog's file-type entry the options choose: 1 "Wavedatei" or 2 "Binärdatei".
int outputFilterIndex(const CliOptions& options);
// The open dialog's file-type entry for the input kind: 1 "Wavedatei", 2 "Binärdatei",
// 4 "Complex16s".
int inputFilterIndex(const CliOptions& options);

} // namespace quarnel::cli
