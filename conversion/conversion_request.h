// A complete conversion request: what to read, as what, where to write, in which format. The
// command line builds one from its options; the window assembles the same values from its
// dialogs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "conversion/picture_request.h"

namespace quarnel::conversion {

enum class InputKind {
    Wav,       // I/Q WAV (RIFF or RF64); see ConversionRequest::isAnyWavFormat
    Raw16,     // header-less 16-bit I/Q, read from its first byte
    Signed8Iq, // header-less signed 8-bit I/Q (HackRF)
    Auto,      // found from the first bytes (RIFF/RF64) or the extension
    Cu8,       // header-less unsigned 8-bit I/Q (rtl_sdr)
    Cs8,       // header-less signed 8-bit I/Q, rate from the name or the request
    Cs16,      // header-less 16-bit I/Q, rate from the name or the request
    Cf32,      // header-less 32-bit float I/Q (GQRX, GNU Radio)
    Sigmf,     // .sigmf-meta + .sigmf-data
};

// The kind's name as the command line writes it ("wav", "raw16", "cu8" ...).
constexpr const char* inputKindName(InputKind kind) {
    switch (kind) {
    case InputKind::Wav:
        return "wav";
    case InputKind::Raw16:
        return "raw16";
    case InputKind::Signed8Iq:
        return "complex16s";
    case InputKind::Auto:
        return "auto";
    case InputKind::Cu8:
        return "cu8";
    case InputKind::Cs8:
        return "cs8";
    case InputKind::Cs16:
        return "cs16";
    case InputKind::Cf32:
        return "cf32";
    case InputKind::Sigmf:
        return "sigmf";
    }
    return "auto";
}

// How the request's rate text acts on an input that carries a rate in its header or name.
enum class RateTextUse {
    HeaderlessOnly, // only complex16s and raw16 input take it (the window's Complex16s path)
    Override,       // it replaces any rate the recording names (with a note)
    Fallback,       // it serves a header-less recording whose name names no rate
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
    PictureRequest pictures;            // drawn in the same pass as the conversion
    // Read from standard input until it ends (header-less kinds only): no size is known up
    // front, so there are no block counts and the progress shows elapsed time and throughput.
    bool isInputStream = false;
    // Written to standard output: never repositioned, so a WAV header goes out once with the
    // streaming sizes 0xFFFFFFFF, which sox and libsndfile read as "until the end".
    bool isOutputStream = false;
    // false: the run keeps to its own thread instead of borrowing a helper for each block, for
    // a caller that already keeps every core busy with conversions of its own.
    bool usesHelperThread = true;
    RateTextUse rateTextUse = RateTextUse::HeaderlessOnly;
    // Wav: false keeps the 16-bit stereo PCM reader's refusals of every other sample format;
    // true (the "auto" kind) reads 8-, 16-, 24-, 32-bit PCM and float, extensible included.
    bool isAnyWavFormat = false;
    unsigned iqPair = 0;                   // 0: channels 1 and 2; 1: channels 3 and 4 ...
    std::optional<std::uint64_t> centreHz; // replaces a centre frequency the recording names
};

} // namespace quarnel::conversion
