/*
 * Parses a WAV header from a byte span with a cursor that reads little-endian fields and yields 0
 * past the end, so a short file reads as zeros instead of running out of bounds.
 * readWavInputHeader reads the fixed fields in order and refuses unsupported formats. It then
 * searches byte by byte for the data tag, copying every byte it sees into ChunkSicherung. The
 * label and duration functions expect a header it accepted.
 */
#include "recording_files/wav_input_header.h"

#include <algorithm>
#include <cstring>

namespace quarnel::recording_files {

namespace {

// Reads little-endian fields in file order; bytes past the end of the data count as 0.
class FieldReader {
public:
    explicit FieldReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::size_t position() const { return position_; }
    bool atEnd() const { return position_ >= bytes_.size(); }

    // The position advances even past the end, so atEnd() stays true and each later field reads as
    // zero.
    std::uint8_t byte() {
        const std::uint8_t value = position_ < bytes_.size() ? bytes_[position_] : 0;
        ++position_;
        return value;
    }
    std::uint16_t u16() {
        // The low byte is read in its own statement because the order of two byte() calls within
        // one expression would be unspecified.
        const std::uint16_t low = byte();
        return static_cast<std::uint16_t>(low | (byte() << 8));
    }
    std::uint32_t u32() {
        const std::uint32_t low = u16();
        return low | (static_cast<std::uint32_t>(u16()) << 16);
    }
    std::array<char, 4> tag() {
        std::array<char, 4> value{};
        for (char& c : value) {
            c = static_cast<char>(byte());
        }
        return value;
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
};

bool isTag(const std::array<char, 4>& value, const char* tag) {
    return std::memcmp(value.data(), tag, 4) == 0;
}

void appendLe32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

} // namespace

WavReadResult readWavInputHeader(std::span<const std::uint8_t> fileStart) {
    FieldReader reader(fileStart);
    WavInputHeader header;
    header.RIFF = reader.tag();
    // An input shorter than four bytes reads as a zero tag and is refused here.
    if (!isTag(header.RIFF, "RIFF")) {
        return WavRefusal{"es wurde kein korrekter Waveheader erkannt !"};
    }
    header.DatSize = reader.u32();
    header.WAVE = reader.tag();
    header.fmt = reader.tag();
    header.fmtSize = reader.u32();
    header.formattag = reader.u16();
    header.channels = reader.u16();
    header.samplerate = reader.u32();
    header.bytespersecond = reader.u32();
    header.blockalign = reader.u16();
    header.bitspersample = reader.u16();

    if (header.channels != 2) {
        return WavRefusal{"die erkannte Kanalzahl " + std::to_string(header.channels) +
                          " des Wavefiles passt nicht !"};
    }
    if (header.formattag != 1) {
        return WavRefusal{"das Waveformat muss PCM sein ! "};
    }
    if (header.bitspersample != 16) {
        return WavRefusal{"BitsperSample = " + std::to_string(header.bitspersample) +
                          "es können nur 16 Bits verarbeitet werden ! "};
    }

    // These four bytes start ChunkSicherung, which therefore begins at offset 36.
    std::array<char, 4> DataTemp = reader.tag();
    header.ChunkSicherung.assign(DataTemp.begin(), DataTemp.end());
    if (isTag(DataTemp, "data")) {
        header.isStandard = true;
    } else {
        // Byte-wise search for the tag. A file that ends during the search delivers no new
        // byte: the last place keeps its value, which can never complete "data".
        while (true) {
            // A shift, not a rotation: rotating would bring the first byte round again, and a
            // file ending in "atad" would "find" the tag behind its end.
            std::copy(DataTemp.begin() + 1, DataTemp.end(), DataTemp.begin());
            if (!reader.atEnd()) {
                DataTemp[3] = static_cast<char>(reader.byte());
            }
            header.ChunkSicherung.push_back(static_cast<std::uint8_t>(DataTemp[3]));
            const std::uint64_t covered =
                WavInputHeader::Headerlength + header.ChunkSicherung.size();
            // Covered starts at 41 on the first pass (36 + the 4 tag bytes + 1) and grows by one
            // per byte. With DatSize 500 the search stops once covered passes 400. The DatSize >=
            // 100 test keeps DatSize - 100 from wrapping for small sizes.
            if (covered > 1000 || (header.DatSize >= 100 && covered > header.DatSize - 100)) {
                return WavRefusal{
                    "es wurde kein \"data\" chunk bzw kein korrektes Wavefile-Ende erkannt !"};
            }
            if (isTag(DataTemp, "data")) {
                break;
            }
        }
    }
    header.waveblocklength = reader.u32();
    // The size field completes ChunkSicherung, so headerBytes() is the offset of the first sample:
    // 36 + 8 = 44 in a standard file.
    appendLe32(header.ChunkSicherung, header.waveblocklength);

    if (header.samplerate == 0) {
        return WavRefusal{"die Samplerate 0 des Wavefiles ist ungültig !"};
    }
    return header;
}

std::string wavetypLabel(const WavInputHeader& header) {
    if (header.isStandard) {
        return "Standart Wavefile";
    }
    // The first four copied bytes as 8-bit characters (Latin-1); control bytes, which a label
    // cannot show, appear as '.'.
    std::string text = "Wavefile, Chunk: ";
    for (std::size_t i = 0; i < 4 && i < header.ChunkSicherung.size(); ++i) {
        const std::uint8_t b = header.ChunkSicherung[i];
        if (b < 0x20 || b == 0x7F) {
            text += '.';
        } else if (b < 0x80) {
            text += static_cast<char>(b);
        } else {
            // A byte of 0x80 or more becomes two UTF-8 bytes, e.g. 0xE4 gives 0xC3 0xA4.
            text += static_cast<char>(0xC0 | (b >> 6));
            text += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return text;
}

std::string samplerateLabel(const WavInputHeader& header) {
    return "Samplerate: " + std::to_string(header.samplerate) + " Hz";
}

std::string waveLengthLabel(const WavInputHeader& header) {
    // Four bytes per frame: two channels of 16 bits, which the reader requires.
    return std::to_string(header.waveblocklength / 4) + " Samples";
}

double durationSeconds(const WavInputHeader& header) {
    // Example: 192000 data bytes at 48000 Hz are 48000 frames, that is 1.0 s.
    return static_cast<double>((1.0L / header.samplerate) * header.waveblocklength / 4.0L);
}

} // namespace quarnel::recording_files
