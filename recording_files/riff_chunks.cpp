/*
 * Walks the chunk list of a RIFF, RF64 or BW64 WAVE file through a ByteSource, reading only chunk
 * headers and the few bodies it keeps. walkRiffChunks checks the 12-byte head and, for RF64/BW64,
 * reads the "ds64" chunk into Ds64Sizes so that 32-bit sizes of 0xFFFFFFFF can take their 64-bit
 * values. It then steps from header to header, handing "data" chunks to takeDataChunk and the
 * others to keepChunkBody, both filling one RiffLayout. A repaired data size ends the walk, and
 * every refusal returns as a RiffRefusal in the same variant.
 */
#include "recording_files/riff_chunks.h"

#include <cstring>
#include <map>

namespace quarnel::recording_files {

namespace {

// Little-endian unsigned value of `width` bytes (1 to 8); for example the bytes 10 00 00 00 with
// width 4 give 16. The caller must have `width` readable bytes at `bytes`.
std::uint64_t le(const std::uint8_t* bytes, int width) {
    std::uint64_t value = 0;
    for (int i = 0; i < width; ++i) {
        value |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
    }
    return value;
}

// Compares exactly four bytes, so `tag` needs at least four characters; every literal passed here
// has four.
bool isTag(const std::uint8_t* bytes, const char* tag) {
    return std::memcmp(bytes, tag, 4) == 0;
}

// Gives the four tag bytes the key type used by Ds64Sizes::table and MetadataChunk::tag.
std::array<char, 4> tagOf(const std::uint8_t* bytes) {
    return {static_cast<char>(bytes[0]), static_cast<char>(bytes[1]), static_cast<char>(bytes[2]),
            static_cast<char>(bytes[3])};
}

// The tag as the user may read it: printable ASCII kept, everything else as '?'.
std::string printableTag(const std::uint8_t* bytes) {
    std::string text;
    for (int i = 0; i < 4; ++i) {
        text += bytes[i] >= 0x20 && bytes[i] < 0x7F ? static_cast<char>(bytes[i]) : '?';
    }
    return text;
}

const char* const kNoWaveHeader = "es wurde kein korrekter Waveheader erkannt !";
const char* const kNoDataChunk =
    "es wurde kein \"data\" chunk bzw kein korrektes Wavefile-Ende erkannt !";

// `taken` is what the file holds from the data body to its end. For None it returns an empty
// string, but takeDataChunk calls it only with one of the three repairs.
std::string repairNote(const std::string& fileName, DataSizeRepair repair, std::uint64_t declared,
                       std::uint64_t taken) {
    const std::string prefix = "Hinweis: Datei " + fileName + ": ";
    switch (repair) {
    case DataSizeRepair::Unset:
        return prefix + "die Größe der Sampledaten ist nicht eingetragen (0); verwendet werden " +
               std::to_string(taken) + " Bytes bis zum Dateiende.";
    case DataSizeRepair::Unknown:
        return prefix +
               "die Größe der Sampledaten ist als unbekannt eingetragen (0xFFFFFFFF); "
               "verwendet werden " +
               std::to_string(taken) + " Bytes bis zum Dateiende.";
    case DataSizeRepair::PastEnd:
        return prefix + "der Header gibt " + std::to_string(declared) +
               " Bytes Sampledaten an, die Datei enthält nur " + std::to_string(taken) +
               "; verwendet wird, was vorhanden ist.";
    case DataSizeRepair::None:
        break;
    }
    return {};
}

} // namespace

// Twelve bytes are needed: the tag at 0..3, the RIFF size at 4..7 (not read) and "WAVE" at 8..11.
bool looksLikeRiffWave(std::span<const std::uint8_t> fileStart) {
    if (fileStart.size() < 12) {
        return false;
    }
    const std::uint8_t* b = fileStart.data();
    return (isTag(b, "RIFF") || isTag(b, "RF64") || isTag(b, "BW64")) && isTag(b + 8, "WAVE");
}

namespace {

// RF64's "ds64" chunk: the 64-bit sizes of the data and of any other chunk whose 32-bit size
// reads 0xFFFFFFFF.
struct Ds64Sizes {
    // 64-bit data size from the ds64 body; 0 means it does not apply, and sizeOf falls back to the
    // table.
    std::uint64_t dataBytes = 0;
    std::map<std::array<char, 4>, std::uint64_t> table;

    // Only a 32-bit size of 0xFFFFFFFF is replaced: by dataBytes for a "data" chunk when it is
    // non-zero, otherwise by the table entry for the tag. Without either, 0xFFFFFFFF comes back
    // unchanged and the walk treats it as unknown (data) or as running past the end.
    std::uint64_t sizeOf(const std::uint8_t* header, std::uint64_t bytes) const {
        if (bytes != 0xFFFFFFFF) {
            return bytes;
        }
        if (isTag(header, "data") && dataBytes != 0) {
            return dataBytes;
        }
        const auto found = table.find(tagOf(header));
        return found != table.end() ? found->second : bytes;
    }
};

// Reads the "ds64" chunk that follows an RF64 head; returns the position of the next chunk.
std::variant<std::uint64_t, RiffRefusal> readDs64(ByteSource& source, std::uint64_t fileSize,
                                                  Ds64Sizes& sizes) {
    // Holds the 8-byte chunk header first, then the first 28 body bytes, of which the data size
    // (body bytes 0..7 here at buffer offset 8) and the table length (buffer offset 24) are used.
    std::uint8_t ds64[28]{};
    // The ds64 chunk must come directly after the 12-byte head and declare a body of at least 24
    // bytes.
    if (source.readAt(12, ds64, 8) < 8 || !isTag(ds64, "ds64") || le(ds64 + 4, 4) < 24) {
        return RiffRefusal{"RF64-Datei ohne \"ds64\" chunk am Anfang"};
    }
    const std::uint64_t ds64Bytes = le(ds64 + 4, 4);
    // The body starts at byte 20 (12-byte head plus 8-byte header) and must end within the file.
    if (20 + ds64Bytes > fileSize || source.readAt(20, ds64, 28) < 28) {
        return RiffRefusal{"der \"ds64\" chunk läuft über das Dateiende hinaus"};
    }
    sizes.dataBytes = le(ds64 + 8, 8);
    const std::uint64_t tableEntries = le(ds64 + 24, 4);
    // Table entries are 12 bytes (4-byte tag, 8-byte size) after the 28 fixed bytes. The loop
    // stops at the declared count, at the end of the declared body, or at 64 entries. Example:
    // ds64Bytes 40 fits 28 + 12 = 40, so one entry, read from file byte 48.
    for (std::uint64_t k = 0; k < tableEntries && 28 + 12 * (k + 1) <= ds64Bytes; ++k) {
        std::uint8_t entry[12]{};
        if (k >= 64 || source.readAt(20 + 28 + 12 * k, entry, 12) < 12) {
            break; // a longer table is not worth its memory: no writer needs it
        }
        sizes.table[tagOf(entry)] = le(entry + 4, 8);
    }
    // Next chunk position, with the pad byte after an odd body; ds64Bytes 28 gives 48, ds64Bytes
    // 29 gives 50.
    return 20 + ds64Bytes + (ds64Bytes & 1);
}

// A "data" chunk: its span, with a size that is unset, unknown or past the end taken as
// running to the end of the file. Returns false where the walk ends (after such a repair).
bool takeDataChunk(RiffLayout& layout, const std::string& fileName, std::uint64_t bodyOffset,
                   std::uint64_t& bytes, std::uint64_t available) {
    // The declared total takes the size before any repair (after the ds64 substitution). Empty
    // data chunks still count and can set firstDataOffset.
    layout.declaredDataBytes += bytes;
    if (layout.dataChunkCount++ == 0) {
        layout.firstDataOffset = bodyOffset;
    }
    DataSizeRepair repair = DataSizeRepair::None;
    // A zero size counts as unset only while no span has been taken and bytes follow it. A
    // zero-sized chunk after samples (such as between KiwiSDR blocks) is simply empty.
    if (bytes == 0 && layout.dataSpans.empty() && available > 0) {
        repair = DataSizeRepair::Unset;
    } else if (bytes == 0xFFFFFFFF) {
        repair = DataSizeRepair::Unknown;
    } else if (bytes > available) {
        repair = DataSizeRepair::PastEnd;
    }
    if (repair != DataSizeRepair::None) {
        layout.repair = repair;
        layout.notes.push_back(repairNote(fileName, repair, bytes, available));
        // Example: file of 1000 bytes, data body at 44, declared 2000: available is 956, the
        // repair is PastEnd and the span becomes 44..1000.
        bytes = available; // the samples run to the end of the file
    }
    if (bytes > 0) {
        layout.dataSpans.push_back({bodyOffset, bytes});
        layout.dataBytes += bytes;
    }
    // After a repair the span already reaches the end of the file, so the caller stops walking.
    return repair == DataSizeRepair::None;
}

// The "fmt " body (the first one only), and the metadata chunks the description reads.
void keepChunkBody(ByteSource& source, RiffLayout& layout, bool& hasFmt, const std::uint8_t* header,
                   std::uint64_t position, std::uint64_t bytes) {
    const std::uint64_t bodyOffset = position + 8;
    if (isTag(header, "fmt ")) {
        if (!hasFmt) {
            layout.fmtOffset = position;
            // At most 1024 bytes are kept; decodeWavFormat reads no further than byte 40.
            layout.fmtBody.resize(std::min<std::uint64_t>(bytes, 1024));
            source.readAt(bodyOffset, layout.fmtBody.data(), layout.fmtBody.size());
            hasFmt = true;
        }
    } else if ((isTag(header, "auxi") || isTag(header, "LIST")) && bytes <= kMaxMetadataBodyBytes) {
        MetadataChunk kept;
        kept.tag = tagOf(header);
        kept.body.resize(bytes);
        source.readAt(bodyOffset, kept.body.data(), kept.body.size());
        layout.metadata.push_back(std::move(kept));
    }
}

} // namespace

RiffWalkResult walkRiffChunks(ByteSource& source, const std::string& fileName) {
    const std::uint64_t fileSize = source.size();
    std::uint8_t head[12]{};
    // The legacy flag marks texts shown without the file name.
    if (source.readAt(0, head, 12) < 12 || !looksLikeRiffWave(head)) {
        return RiffRefusal{kNoWaveHeader, true};
    }
    RiffLayout layout;
    // RF64 and BW64 both take the ds64 path.
    layout.isRf64 = !isTag(head, "RIFF");

    Ds64Sizes ds64;
    std::uint64_t position = 12;
    if (layout.isRf64) {
        auto next = readDs64(source, fileSize, ds64);
        if (auto* refusal = std::get_if<RiffRefusal>(&next)) {
            return std::move(*refusal);
        }
        position = std::get<std::uint64_t>(next);
        // The ds64 chunk counts toward chunkCount and toward the kMaxChunks limit.
        layout.chunkCount = 1;
    }

    bool hasFmt = false;
    // The walk ends when fewer than 8 bytes remain; a partial header at the end is ignored without
    // a note.
    while (position + 8 <= fileSize) {
        std::uint8_t header[8];
        if (source.readAt(position, header, 8) < 8) {
            break;
        }
        // Counted before the chunk is handled, so a file of millions of tiny chunks is refused
        // after kMaxChunks headers.
        if (++layout.chunkCount > kMaxChunks) {
            return RiffRefusal{"die Datei hat mehr als " + std::to_string(kMaxChunks) + " Chunks"};
        }
        const std::uint64_t bodyOffset = position + 8;
        // Cannot wrap: the loop condition keeps bodyOffset at or below fileSize.
        const std::uint64_t available = fileSize - bodyOffset;
        std::uint64_t bytes = le(header + 4, 4);
        if (layout.isRf64) {
            bytes = ds64.sizeOf(header, bytes);
        }

        if (isTag(header, "data")) {
            if (!takeDataChunk(layout, fileName, bodyOffset, bytes, available)) {
                break;
            }
        } else if (bytes > available) {
            // Bytes that run past the end are tolerated only once samples and a format are known;
            // before that the file is refused.
            if (layout.dataChunkCount > 0 && hasFmt) {
                // Trailing bytes after the samples that are no chunk (a tag some tool
                // appended): the recording itself is complete.
                layout.notes.push_back("Hinweis: Datei " + fileName + ": ab Byte " +
                                       std::to_string(position) +
                                       " folgt kein vollständiger Chunk mehr; ignoriert.");
                break;
            }
            return RiffRefusal{"die Chunkliste läuft über das Dateiende hinaus (Chunk \"" +
                               printableTag(header) + "\" bei Byte " + std::to_string(position) +
                               " mit " + std::to_string(bytes) + " Bytes)"};
        } else {
            keepChunkBody(source, layout, hasFmt, header, position, bytes);
        }
        // An odd body is followed by one pad byte: size 5 at bodyOffset 100 puts the next header
        // at 106.
        position = bodyOffset + bytes + (bytes & 1);
    }

    // "fmt " is checked before "data", so a file lacking both is refused for the format.
    if (!hasFmt) {
        return RiffRefusal{"es wurde kein \"fmt \" chunk gefunden"};
    }
    if (layout.dataChunkCount == 0) {
        return RiffRefusal{kNoDataChunk, true};
    }
    return layout;
}

} // namespace quarnel::recording_files
