// What a recording says about itself besides its samples: sample rate, centre frequency and
// start/stop time, from its header (the "auxi" chunk of SpectraVue/HDSDR/SDRuno WAVs) or, where
// the header has none, from the file-name patterns of common receiver programs:
//   SDR++          baseband_<Hz>Hz_<HH-MM-SS>_<DD-MM-YYYY>.wav   (and any "..._<Hz>Hz_...")
//   SDRconnect     SDRconnect_IQ_<YYYYMMDD>_<HHMMSS>_<Hz>HZ.wav
//   GQRX           gqrx_<YYYYMMDD>_<HHMMSS>_<Hz>_<rate>_fc.raw
//   rtl_433        [<name>_]<MHz>M_<kHz>k[_...].cu8 (any raw extension)
//   capture tools  ..._<Hz>_<rate>_....cu8 (centre and rate in Hz; not a date and time)
//   kiwirecorder   <YYYYMMDD>T<HHMMSS>Z_<Hz>_<station or mode>....wav
//   HDSDR          HDSDR_<YYYYMMDD>_<HHMMSS>Z_<kHz>kHz_....wav (and any "..._<kHz>kHz...")
//   Quarnel        ...SR_<rate>HZ) ... (the rate tag of our own output names)
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quarnel::recording_files {

struct RecordingMetadata {
    std::optional<std::uint64_t> sampleRateHz;
    std::optional<std::uint64_t> centreHz;
    std::optional<std::string> startTime; // "YYYY-MM-DD HH:MM:SS[.mmm][ UTC]"
    std::optional<std::string> stopTime;

    // Takes each field `other` has and this one lacks.
    void fillMissing(const RecordingMetadata& other);
};

// The "auxi" body: start SYSTEMTIME (16 bytes), stop SYSTEMTIME (16), centre frequency in Hz
// (32 bits). Empty when the body is shorter than 36 bytes; a time with a month outside 1..12
// or a day outside 1..31 is left out (writers leave the fields 0 when they have no clock).
std::optional<RecordingMetadata> parseAuxiChunk(std::span<const std::uint8_t> body);

// The patterns above applied to the last path component of `path` (names longer than 255
// bytes, which no file system allows, are not looked at).
RecordingMetadata metadataFromFileName(std::string_view path);

// "99,9 MHz", "100 kHz", "137,11 MHz", "433,92 MHz", "500 Hz": the centre frequency as the
// information line shows it (decimal comma, trailing zeros dropped).
std::string centreFrequencyText(std::uint64_t hertz);

} // namespace quarnel::recording_files
