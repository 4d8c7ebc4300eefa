/*
 * Decodes a WAV "fmt " body into WavFormatFields and checks it against the formats the I/Q chain
 * reads, giving a FrameLayout or a FormatRefusal with a German text. decodeWavFormat only reads
 * the fields. describeWavFrames resolves an extensible tag to its sub-format, picks the
 * SampleFormat, then checks channel count, the chosen pair and the sample rate in that order, so
 * the first failing check names the refusal. bytesPerSample and sampleFormatName give each
 * SampleFormat its width and its display name.
 */
#include "recording_files/sample_format.h"

#include <cstdio>

namespace quarnel::recording_files {

namespace {

// Bytes past the end of the span read as 0, so a short body gives zero for each missing field; a
// 14-byte body, for example, gives bitsPerSample 0.
std::uint32_t le(std::span<const std::uint8_t> bytes, std::size_t offset, int width) {
    std::uint32_t value = 0;
    for (int i = 0; i < width; ++i) {
        if (offset + i < bytes.size()) {
            value |= static_cast<std::uint32_t>(bytes[offset + i]) << (8 * i);
        }
    }
    return value;
}

// Bytes 2..15 of every KSDATAFORMAT_SUBTYPE_* GUID; the first two hold the format tag.
constexpr std::uint8_t kSubFormatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                             0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// The low 16 bits as "0x" and four upper-case hex digits, e.g. 2 becomes "0x0002"; eight
// characters hold the six and the terminator.
std::string hex4(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", value & 0xFFFFu);
    return text;
}

} // namespace

std::size_t bytesPerSample(SampleFormat format) {
    switch (format) {
    case SampleFormat::U8:
    case SampleFormat::S8:
        return 1;
    case SampleFormat::S16:
        return 2;
    case SampleFormat::S24:
        return 3;
    case SampleFormat::S32:
    case SampleFormat::F32:
        return 4;
    }
    // Reached only for a value outside the enumerators.
    return 2;
}

std::string sampleFormatName(SampleFormat format) {
    switch (format) {
    case SampleFormat::U8:
        return "8 Bit unsigned";
    case SampleFormat::S8:
        return "8 Bit signed";
    case SampleFormat::S16:
        return "16 Bit";
    case SampleFormat::S24:
        return "24 Bit";
    case SampleFormat::S32:
        return "32 Bit";
    case SampleFormat::F32:
        return "32 Bit float";
    }
    return {};
}

WavFormatFields decodeWavFormat(std::span<const std::uint8_t> fmtBody) {
    WavFormatFields fields;
    // Offsets of the WAVEFORMATEX layout: tag 0, channels 2, rate 4, bits 14; byte rate (8) and
    // block align (12) are not read.
    fields.formatTag = static_cast<std::uint16_t>(le(fmtBody, 0, 2));
    fields.channels = static_cast<std::uint16_t>(le(fmtBody, 2, 2));
    fields.sampleRate = le(fmtBody, 4, 4);
    fields.bitsPerSample = static_cast<std::uint16_t>(le(fmtBody, 14, 2));
    // Extensible: cbSize (16), valid bits (18), channel mask (20), sub-format GUID (24..39).
    if (fields.formatTag == 0xFFFE && fmtBody.size() >= 40) {
        fields.subFormatTag = static_cast<std::uint16_t>(le(fmtBody, 24, 2));
        fields.hasKnownSubFormat =
            std::equal(std::begin(kSubFormatTail), std::end(kSubFormatTail), fmtBody.begin() + 26);
    }
    return fields;
}

std::variant<FrameLayout, FormatRefusal> describeWavFrames(const WavFormatFields& fields,
                                                           unsigned iqPair, std::string& note) {
    std::uint16_t tag = fields.formatTag;
    // From here an extensible header takes the same path as its sub-format, so extensible with PCM
    // sub-format and 24 bits gives S24 like tag 1 with 24 bits.
    if (tag == 0xFFFE) {
        if (!fields.hasKnownSubFormat) {
            return FormatRefusal{"das Waveformat WAVE_FORMAT_EXTENSIBLE mit unbekanntem "
                                 "Sub-Format wird nicht unterstützt"};
        }
        tag = fields.subFormatTag;
    }
    const unsigned bits = fields.bitsPerSample;
    FrameLayout layout;
    // Only these five tag/bit pairs are accepted; 8-bit PCM in WAV is unsigned, hence U8.
    if (tag == 1 && bits == 8) {
        layout.format = SampleFormat::U8;
    } else if (tag == 1 && bits == 16) {
        layout.format = SampleFormat::S16;
    } else if (tag == 1 && bits == 24) {
        layout.format = SampleFormat::S24;
    } else if (tag == 1 && bits == 32) {
        layout.format = SampleFormat::S32;
    } else if (tag == 3 && bits == 32) {
        layout.format = SampleFormat::F32;
    } else {
        // Example: tag 2 with 4 bits is refused as "Formatkennung 0x0002 mit 4 Bits".
        const std::string kind = tag == 1   ? "PCM"
                                 : tag == 3 ? "float"
                                            : "Formatkennung " + hex4(tag);
        return FormatRefusal{"das Sampleformat " + kind + " mit " + std::to_string(bits) +
                             " Bits wird nicht unterstützt (möglich: PCM 8, 16, 24, 32 Bits, "
                             "float 32 Bits)"};
    }
    // Zero or one channel is refused first, then more than kMaxChannels, then an odd count, so 3
    // channels meets the odd check and 33 the limit.
    if (fields.channels < 2) {
        return FormatRefusal{"die erkannte Kanalzahl " + std::to_string(fields.channels) +
                             " des Wavefiles passt nicht ! Eine I/Q-Aufnahme braucht zwei "
                             "Kanäle, I und Q."};
    }
    if (fields.channels > kMaxChannels) {
        return FormatRefusal{"die Datei gibt " + std::to_string(fields.channels) +
                             " Kanäle an; umgesetzt werden Aufnahmen mit höchstens " +
                             std::to_string(kMaxChannels) + " Kanälen (" +
                             std::to_string(kMaxChannels / 2) + " I/Q-Paaren)"};
    }
    if (fields.channels % 2 != 0) {
        return FormatRefusal{"die Datei hat " + std::to_string(fields.channels) +
                             " Kanäle; eine I/Q-Aufnahme braucht Kanalpaare aus I und Q"};
    }
    // Example: 4 channels are 2 pairs; iqPair 1 (channels 3 and 4) is valid, iqPair 2 is refused
    // as "Paar 3".
    const unsigned pairs = fields.channels / 2u;
    if (iqPair >= pairs) {
        return FormatRefusal{"die Datei hat " + std::to_string(pairs) + " I/Q-Paar(e); Paar " +
                             std::to_string(iqPair + 1) + " gibt es nicht"};
    }
    if (fields.sampleRate == 0) {
        return FormatRefusal{"die Samplerate 0 des Wavefiles ist ungültig !"};
    }
    layout.channels = fields.channels;
    layout.iqPair = static_cast<std::uint16_t>(iqPair);
    // `note` is written only for two or more pairs; otherwise it keeps what the caller passed in.
    if (pairs > 1) {
        note = "Hinweis: die Datei hat " + std::to_string(pairs) +
               " I/Q-Paare; umgesetzt wird Paar " + std::to_string(iqPair + 1) + " (Kanäle " +
               std::to_string(2 * iqPair + 1) + " und " + std::to_string(2 * iqPair + 2) +
               "; ein anderes mit --iq-pair).";
    }
    return layout;
}

} // namespace quarnel::recording_files
