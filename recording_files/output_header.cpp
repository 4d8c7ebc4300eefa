#include "recording_files/output_header.h"

#include <algorithm>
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

// The "fmt " chunk of a 16-bit PCM mono recording at `samplerate`.
void writeMonoPcmFormat(HeaderWriter& out, std::uint32_t samplerate) {
    out.tag("fmt ");
    out.u32(16);
    out.u16(1); // PCM
    out.u16(1); // mono
    out.u32(samplerate);
    out.u32(2 * samplerate); // bytespersecond = blockalign x samplerate
    out.u16(2);              // blockalign
    out.u16(16);
}

} // namespace

CopiedChunkArea copiedChunkArea(const WavInputHeader& input) {
    CopiedChunkArea copy;
    const std::vector<std::uint8_t>& area = input.ChunkSicherung;
    // The last eight bytes are the data chunk's tag and size; the chunks stand before them.
    const std::size_t end = area.size() >= 8 ? area.size() - 8 : 0;
    std::size_t pos = 0;
    // A format body longer than 16 bytes goes on in the area; a size that cannot be one (past
    // the chunks, or below 16) is written as the 16 bytes the reader took.
    const std::uint64_t extension =
        input.fmtSize >= 16 ? std::uint64_t{input.fmtSize} - 16 + (input.fmtSize & 1) : 0;
    if (input.fmtSize >= 16 && extension <= end) {
        copy.fmtSize = input.fmtSize;
        pos = static_cast<std::size_t>(extension);
        copy.bytes.assign(area.begin(), area.begin() + static_cast<std::ptrdiff_t>(pos));
    }
    while (pos + 8 <= end) {
        std::uint32_t size = 0;
        for (int i = 0; i < 4; ++i) {
            size |= std::uint32_t{area[pos + 4 + static_cast<std::size_t>(i)]} << (8 * i);
        }
        const std::uint64_t next = std::uint64_t{pos} + 8 + size + (size & 1);
        // A chunk that runs into the samples (or lacks its pad byte), or whose tag is no
        // four printable characters (where readers stop looking for "data"): not copied, nor
        // anything behind it.
        const bool isTag = std::all_of(area.begin() + static_cast<std::ptrdiff_t>(pos),
                                       area.begin() + static_cast<std::ptrdiff_t>(pos + 4),
                                       [](std::uint8_t c) { return c >= 0x20 && c <= 0x7E; });
        if (next > end || !isTag) {
            break;
        }
        // "fact" counts the input's frames and "PEAK" holds a peak per input channel, which
        // the output does not have. A further "fmt " describes the input (readers differ in
        // which one they take), never the output, whose format stands in front.
        const bool isDropped = std::memcmp(area.data() + pos, "fact", 4) == 0 ||
                               std::memcmp(area.data() + pos, "PEAK", 4) == 0 ||
                               std::memcmp(area.data() + pos, "fmt ", 4) == 0;
        if (!isDropped) {
            copy.bytes.insert(copy.bytes.end(), area.begin() + static_cast<std::ptrdiff_t>(pos),
                              area.begin() + static_cast<std::ptrdiff_t>(next));
        }
        pos = static_cast<std::size_t>(next);
    }
    return copy;
}

std::vector<std::uint8_t> buildWavOutputHeader(const WavInputHeader& input,
                                               std::uint32_t samplerate, std::uint32_t dataBytes) {
    const CopiedChunkArea copy = copiedChunkArea(input);
    const auto headerBytes =
        static_cast<std::uint32_t>(WavInputHeader::Headerlength + copy.bytes.size() + 8);
    HeaderWriter out;
    out.tag(input.RIFF);
    out.u32(headerBytes + dataBytes - 8);
    out.tag(input.WAVE);
    out.tag(input.fmt);
    out.u32(copy.fmtSize);
    out.u16(input.formattag);
    out.u16(1); // channels
    out.u32(samplerate);
    out.u32(2 * samplerate); // bytespersecond = blockalign x samplerate
    out.u16(2);              // blockalign
    out.u16(input.bitspersample);
    std::vector<std::uint8_t>& bytes = out.bytes();
    bytes.insert(bytes.end(), copy.bytes.begin(), copy.bytes.end());
    out.tag("data");
    out.u32(dataBytes);
    return bytes;
}

std::vector<std::uint8_t> buildStandardOutputHeader(std::uint32_t samplerate,
                                                    std::uint32_t dataBytes) {
    HeaderWriter out;
    out.tag("RIFF");
    out.u32(dataBytes + kStandardHeaderBytes - 8);
    out.tag("WAVE");
    writeMonoPcmFormat(out, samplerate);
    out.tag("data");
    out.u32(dataBytes);
    return out.bytes();
}

std::vector<std::uint8_t> buildRecordingOutputHeader(std::uint32_t samplerate,
                                                     std::uint64_t dataBytes,
                                                     const std::vector<MetadataChunk>& kept,
                                                     bool isRf64) {
    std::uint64_t keptBytes = 0;
    for (const MetadataChunk& chunk : kept) {
        keptBytes += 8 + chunk.body.size() + (chunk.body.size() & 1);
    }
    const std::uint64_t ds64Bytes = isRf64 ? 8 + 28 : 0;
    const std::uint64_t headerBytes = kStandardHeaderBytes + ds64Bytes + keptBytes;
    const std::uint64_t riffBytes = headerBytes + dataBytes - 8;
    HeaderWriter out;
    out.tag(isRf64 ? "RF64" : "RIFF");
    out.u32(isRf64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(riffBytes));
    out.tag("WAVE");
    if (isRf64) {
        out.tag("ds64");
        out.u32(28);
        for (const std::uint64_t value : {riffBytes, dataBytes, dataBytes / 2}) {
            out.u32(static_cast<std::uint32_t>(value));
            out.u32(static_cast<std::uint32_t>(value >> 32));
        }
        out.u32(0); // no table: no other chunk needs a 64-bit size
    }
    writeMonoPcmFormat(out, samplerate);
    std::vector<std::uint8_t>& bytes = out.bytes();
    for (const MetadataChunk& chunk : kept) {
        out.tag(chunk.tag);
        out.u32(static_cast<std::uint32_t>(chunk.body.size()));
        bytes.insert(bytes.end(), chunk.body.begin(), chunk.body.end());
        if (chunk.body.size() % 2 != 0) {
            bytes.push_back(0);
        }
    }
    out.tag("data");
    out.u32(isRf64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(dataBytes));
    return bytes;
}

std::optional<std::uint32_t> outputSampleRate(std::uint64_t inputRate, bool isRealMode,
                                              int lowpassFilter, int decimation) {
    const int d = (lowpassFilter > 0 && decimation > 0) ? decimation : 1;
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
