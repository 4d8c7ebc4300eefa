// A complete conversion request: what to read, as what, where to write, in which format. The
// command line builds one from its options; the window assembles the same values from its
// dialogs.
#pragma once

#include <string>

namespace quarnel::conversion {

enum class InputKind {
    Wav,        // 16-bit stereo I/Q WAV
    Raw16,      // header-less 16-bit I/Q, read from its first byte
    Complex16s, // header-less signed 8-bit I/Q (HackRF)
};

enum class OutputFormat {
    Wav,  // 16-bit mono WAV
    Bare, // the samples alone
};

struct ConversionRequest {
    std::string inputPath;
    InputKind inputKind = InputKind::Wav;
    // Empty: the proposed name in the input's folder (".wav" or ".bin" added where the proposal
    // carries neither).
    std::string outputPath;
    OutputFormat outputFormat = OutputFormat::Wav;
    std::string rateText = "48000";     // sample rate of header-less input, in Hz
    std::string decimalSeparator = ","; // for the duration label
};

} // namespace quarnel::conversion
