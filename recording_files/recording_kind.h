// The kinds of recording Quarnel reads, and how the kind is found when the user leaves it to
// the program: a RIFF/RF64 start makes a WAV whatever the name; otherwise the extension.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "recording_files/sample_format.h"

namespace quarnel::recording_files {

enum class RecordingKind {
    Wav,   // RIFF/RF64 WAVE
    Cs16,  // raw signed 16-bit I/Q (the program's "raw16")
    Cs8,   // raw signed 8-bit I/Q (HackRF, the program's "complex16s")
    Cu8,   // raw unsigned 8-bit I/Q (rtl_sdr)
    Cf32,  // raw 32-bit float I/Q (GQRX, GNU Radio)
    Sigmf, // .sigmf-meta + .sigmf-data
};

// By extension (case-insensitive):
//   .wav .rf64                                  Wav
//   .cu8 .u8 .complex16u                        Cu8
//   .cs8 .s8 .complex16s                        Cs8
//   .cs16 .s16 .complex32s .raw16 .iq16         Cs16
//   .cf32 .fc32 .cfile .complex .complex64 .raw Cf32 (.raw: GQRX)
//   .sigmf-meta .sigmf-data .sigmf              Sigmf
std::optional<RecordingKind> kindFromExtension(std::string_view path);

// The kind of a file from its first bytes and its name; empty when neither tells.
std::optional<RecordingKind> detectKind(std::string_view path,
                                        std::span<const std::uint8_t> fileStart);

// Frame layout of a raw kind (two channels, I and Q).
FrameLayout rawFrameLayout(RecordingKind kind);

// "WAV", "cs16 (roh)", "cs8 (roh)", "cu8 (roh)", "cf32 (roh)", "SigMF" for the information
// lines; the CLI's names are "wav", "cs16", "cs8", "cu8", "cf32", "sigmf".
std::string kindLabel(RecordingKind kind);

} // namespace quarnel::recording_files
