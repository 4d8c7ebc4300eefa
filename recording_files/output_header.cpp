#include "recording_files/output_header.h"

#include <cstring>

namespace quarnel::recording_files {

namespace {

class HeaderWriter {
public:
    void tag(const char* text) { bytes_.insert(bytes_.end(), text, text + 4); }
    void tag(const std::array<char, 4>& value) {
        bytes_.insert(bytes_.end(), value.begin(), value.end());
    }
    void u16(std::uint16_t value) {
        bytes_.push_back(static_cast<std::uint8_t>(value));
        bytes_.push_back(static_cast<std::uint8_t>(value >> 8));
    }
    void u32(std::uint32_t value) {
        u16(static_cast<std::uint16_t>(value));
        u16(static_cast<std::uint16_t>(value >> 16));
    }
    std::vector<std::uint8_t>& bytes() { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

} // namespace

std::vector<std::uint8_t> buildWavOutputHeader(const WavInputHeader& input,
                                               std::uint32_t samplerate,
                                               std::uint32_t dataBytes) {
    HeaderWriter out;
    out.tag(input.RIFF);
    out.u32(input.headerBytes() + dataBytes - 8);
    out.tag(input.WAVE);
    out.tag(input.fmt);
    out.u32(input.fmtSize);
    out.u16(input.formattag);
    out.u16(1); // channels
    out.u32(samplerate);
    out.u32(2 * samplerate); // bytespersecond = blockalign x samplerate
    out.u16(2);              // blockalign
    out.u16(input.bitspersample);
    std::vector<std::uint8_t>& bytes = out.bytes();
    bytes.insert(bytes.end(), input.ChunkSicherung.begin(), input.ChunkSicherung.end());
    // The last four copied bytes are the data chunk's size.
    for (int i = 0; i < 4; ++i) {
        bytes[bytes.size() - 4 + i] = static_cast<std::uint8_t>(dataBytes >> (8 * i));
    }
    return bytes;
}

std::vector<std::uint8_t> buildStandardOutputHeader(std::uint32_t samplerate,
                                                    std::uint32_t dataBytes) {
    HeaderWriter out;
    out.tag("RIFF");
    out.u32(dataBytes + kStandardHeaderBytes - 8);
    out.tag("WAVE");
    out.tag("fmt ");
    out.u32(16);
    out.u16(1); // PCM
    out.u16(1); // mono
    out.u32(samplerate);
    out.u32(2 * samplerate);
    out.u16(2);
    out.u16(16);
    out.tag("data");
    out.u32(dataBytes);
    return out.bytes();
}

std::optional<std::uint32_t> outputSampleRate(std::uint64_t inputRate, bool isRealMode,
                                              int IQConversionFirFilter, int dezRX1) {
    const int d = (IQConversionFirFilter > 0 && dezRX1 > 0) ? dezRX1 : 1;
    const std::uint64_t rate = isRealMode ? 2 * inputRate : inputRate / d;
    if (2 * rate > 0xFFFFFFFFull) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(rate);
}

void markStreamingSizes(std::vector<std::uint8_t>& header) {
    if (header.size() < 12) {
        return;
    }
    std::memset(header.data() + 4, 0xFF, 4);
    std::memset(header.data() + header.size() - 4, 0xFF, 4);
}

} // namespace quarnel::recording_files
