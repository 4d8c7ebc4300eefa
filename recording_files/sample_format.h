// What one frame of a recording looks like: the sample format, the number of channels and
// which pair of channels holds I and Q. Described from a WAV "fmt " body (PCM, IEEE float and
// WAVE_FORMAT_EXTENSIBLE with those sub-formats) or given by a raw kind's name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <variant>

namespace quarnel::recording_files {

enum class SampleFormat {
    U8,  // unsigned 8-bit, 128 = zero (8-bit WAV, rtl_sdr cu8)
    S8,  // signed 8-bit (HackRF complex16s / cs8)
    S16, // signed 16-bit little-endian
    S24, // signed 24-bit little-endian, packed in 3 bytes
    S32, // signed 32-bit little-endian
    F32, // IEEE 754 32-bit float little-endian, full scale +-1.0
};

std::size_t bytesPerSample(SampleFormat format);
// Short name for the information lines: "8 Bit unsigned", "16 Bit", "32 Bit float" ...
std::string sampleFormatName(SampleFormat format);

// The most channels a recording may have: 16 I/Q pairs. WAVE_FORMAT_EXTENSIBLE names a
// speaker position for each channel in a 32-bit mask, and the multi-channel receivers that
// write I/Q files record a few pairs (5 for the coherent ones); a header that claims more is
// damaged or hostile. The blocks read are whole frames, so this also bounds their memory: one
// block of 32 channels of 32 bits is 4 MB, where 65534 claimed channels asked for 8 GB.
inline constexpr std::uint16_t kMaxChannels = 32;

struct FrameLayout {
    SampleFormat format = SampleFormat::S16;
    std::uint16_t channels = 2;
    std::uint16_t iqPair = 0; // I is channel 2 * iqPair, Q the one after it

    std::size_t bytesPerFrame() const { return channels * bytesPerSample(format); }
};

// The "fmt " body's fields, decoded.
struct WavFormatFields {
    std::uint16_t formatTag = 0; // 1 PCM, 3 IEEE float, 0xFFFE extensible
    std::uint16_t channels = 0;
    std::uint32_t sampleRate = 0;
    std::uint16_t bitsPerSample = 0;
    std::uint16_t subFormatTag = 0; // extensible: the first two bytes of the sub-format GUID
    bool hasKnownSubFormat = false; // extensible: the GUID is the standard KSDATAFORMAT one
};

// Decodes the fields; a body shorter than 16 bytes decodes what is there (the rest 0).
WavFormatFields decodeWavFormat(std::span<const std::uint8_t> fmtBody);

struct FormatRefusal {
    std::string message; // German
};

// The frame layout of a WAV recording for I/Q pair `iqPair` (0 = channels 1 and 2). Refuses
// formats other than 8-bit unsigned, 16-, 24-, 32-bit integer and 32-bit float PCM, naming
// them; one channel (I and Q need two); more than kMaxChannels; an odd channel count above 2;
// a pair the file does not have; a sample rate of 0. `note` receives a line for the user when
// the file has more than one pair.
std::variant<FrameLayout, FormatRefusal> describeWavFrames(const WavFormatFields& fields,
                                                           unsigned iqPair, std::string& note);

} // namespace quarnel::recording_files
