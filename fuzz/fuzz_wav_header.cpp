// Fuzzes the WAV header reader with the bytes a file starts with, as the run hands them over.
// Besides crashes and undefined behaviour it checks the reader against a byte-level model of
// its rules: which refusal comes first, where the "data" tag stands (it must lie inside the
// file), that the copied bytes are the file's own, and that labels and the output header
// built from an accepted header are well-formed.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>
#include <string>

#include "fuzz/fuzz_invariants.h"
#include "recording_files/output_header.h"
#include "recording_files/wav_input_header.h"

namespace {

using namespace quarnel;
using namespace quarnel::fuzz;

enum class Expected { Riff, Channels, Format, Bits, DataTag, Rate, Accepted };

// The reader's rules restated on the raw bytes; `tagAt` receives the offset of the "data"
// tag when it is found.
Expected expectedVerdict(const std::uint8_t* b, std::size_t n, std::size_t& tagAt) {
    if (!hasTagAt(b, n, 0, "RIFF")) {
        return Expected::Riff;
    }
    if (le(b, n, 22, 2) != 2) {
        return Expected::Channels;
    }
    if (le(b, n, 20, 2) != 1) {
        return Expected::Format;
    }
    if (le(b, n, 34, 2) != 16) {
        return Expected::Bits;
    }
    const std::uint32_t datSize = le(b, n, 4, 4);
    if (hasTagAt(b, n, 36, "data")) {
        tagAt = 36; // a standard header is taken without the search's limits
    } else {
        // The search covers the header byte by byte; it gives up once the covered length
        // passes 1000 bytes or DatSize - 100. Only bytes of the file can form the tag.
        bool isFound = false;
        for (std::size_t p = 37; p + 4 <= n; ++p) {
            const std::uint64_t covered = p + 4;
            if (covered > 1000 || (datSize >= 100 && covered > datSize - 100)) {
                break;
            }
            if (hasTagAt(b, n, p, "data")) {
                tagAt = p;
                isFound = true;
                break;
            }
        }
        if (!isFound) {
            return Expected::DataTag;
        }
    }
    return le(b, n, 24, 4) == 0 ? Expected::Rate : Expected::Accepted;
}

bool startsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The run reads at most this many bytes of the file for the header.
    const std::size_t n = std::min(size, recording_files::kWavHeaderProbeBytes);
    const auto result = recording_files::readWavInputHeader(std::span(data, n));
    std::size_t tagAt = 0;
    const Expected expected = expectedVerdict(data, n, tagAt);

    if (const auto* refusal = std::get_if<recording_files::WavRefusal>(&result)) {
        const std::string& m = refusal->message;
        FUZZ_CHECK(isUtf8(m));
        switch (expected) {
        case Expected::Riff:
            FUZZ_CHECK(m == "es wurde kein korrekter Waveheader erkannt !");
            break;
        case Expected::Channels:
            FUZZ_CHECK(m == "die erkannte Kanalzahl " + std::to_string(le(data, n, 22, 2)) +
                                " des Wavefiles passt nicht !");
            break;
        case Expected::Format:
            FUZZ_CHECK(m == "das Waveformat muss PCM sein ! ");
            break;
        case Expected::Bits:
            FUZZ_CHECK(m == "BitsperSample = " + std::to_string(le(data, n, 34, 2)) +
                                "es können nur 16 Bits verarbeitet werden ! ");
            break;
        case Expected::DataTag:
            FUZZ_CHECK(m ==
                       "es wurde kein \"data\" chunk bzw kein korrektes Wavefile-Ende erkannt !");
            break;
        case Expected::Rate:
            FUZZ_CHECK(startsWith(m, "die Samplerate 0"));
            break;
        case Expected::Accepted:
            FUZZ_CHECK(false && "a valid header was refused");
        }
        return 0;
    }

    const auto& header = std::get<recording_files::WavInputHeader>(result);
    FUZZ_CHECK(expected == Expected::Accepted);
    // The tag stands where the model found it, inside the file, and everything copied from
    // offset 36 up to the tag's end is the file's own bytes.
    FUZZ_CHECK(header.headerBytes() == tagAt + 8);
    FUZZ_CHECK(header.headerBytes() <= 1004);
    FUZZ_CHECK(header.isStandard == (tagAt == 36));
    const auto& copy = header.ChunkSicherung;
    FUZZ_CHECK(copy.size() == tagAt + 8 - 36);
    FUZZ_CHECK(std::equal(copy.begin(), copy.end() - 4, data + 36));
    FUZZ_CHECK(header.waveblocklength == le(data, n, tagAt + 4, 4));
    FUZZ_CHECK(le(copy.data(), copy.size(), copy.size() - 4, 4) == header.waveblocklength);
    FUZZ_CHECK(header.channels == 2 && header.formattag == 1 && header.bitspersample == 16);
    FUZZ_CHECK(header.samplerate == le(data, n, 24, 4) && header.samplerate > 0);

    // Labels reach a window and a terminal: well-formed text with the fixed beginnings.
    const std::string wavetyp = recording_files::wavetypLabel(header);
    FUZZ_CHECK(isUtf8(wavetyp));
    FUZZ_CHECK(header.isStandard ? wavetyp == "Standart Wavefile"
                                 : startsWith(wavetyp, "Wavefile, Chunk: "));
    FUZZ_CHECK(isUtf8(recording_files::samplerateLabel(header)));
    FUZZ_CHECK(recording_files::waveLengthLabel(header) ==
               std::to_string(header.waveblocklength / 4) + " Samples");
    const double seconds = recording_files::durationSeconds(header);
    FUZZ_CHECK(std::isfinite(seconds) && seconds >= 0);

    // The output header repeats the input's layout with its whole chunks (but "fact"): sizes
    // describing `dataBytes` of samples behind it, the copied chunks unchanged, every one of
    // them whole, and a well-formed header without "fact" repeated at its full length.
    const std::uint32_t dataBytes = header.waveblocklength & ~1u;
    const auto out = recording_files::buildWavOutputHeader(header, 96000, dataBytes);
    const auto copied = recording_files::copiedChunkArea(header);
    FUZZ_CHECK(out.size() == 36 + copied.bytes.size() + 8);
    FUZZ_CHECK(out.size() <= header.headerBytes());
    FUZZ_CHECK(le(out.data(), out.size(), 4, 4) ==
               static_cast<std::uint32_t>(out.size() + dataBytes - 8));
    FUZZ_CHECK(le(out.data(), out.size(), 16, 4) == copied.fmtSize);
    FUZZ_CHECK(std::memcmp(out.data() + out.size() - 8, "data", 4) == 0);
    FUZZ_CHECK(le(out.data(), out.size(), out.size() - 4, 4) == dataBytes);
    FUZZ_CHECK(le(out.data(), out.size(), 22, 2) == 1 && le(out.data(), out.size(), 32, 2) == 2);
    FUZZ_CHECK(std::equal(copied.bytes.begin(), copied.bytes.end(), out.begin() + 36));
    std::size_t pos = copied.fmtSize - 16 + (copied.fmtSize & 1);
    FUZZ_CHECK(pos <= copied.bytes.size());
    while (pos + 8 <= copied.bytes.size()) {
        FUZZ_CHECK(std::memcmp(copied.bytes.data() + pos, "fact", 4) != 0);
        for (std::size_t i = 0; i < 4; ++i) {
            FUZZ_CHECK(copied.bytes[pos + i] >= 0x20 && copied.bytes[pos + i] <= 0x7E);
        }
        const std::uint32_t size = le(copied.bytes.data(), copied.bytes.size(), pos + 4, 4);
        pos += 8 + std::size_t{size} + (size & 1);
    }
    FUZZ_CHECK(pos == copied.bytes.size());
    if (out.size() == header.headerBytes()) {
        FUZZ_CHECK(std::equal(copy.begin(), copy.end() - 4, out.begin() + 36));
    }
    return 0;
}
