/*
 * Tests walkRiffChunks, which reads a RIFF or RF64 WAV through a ByteSource and returns either a
 * RiffLayout or a RiffRefusal. The RiffLayout holds the fmt body, the spans of sample bytes, the
 * kept metadata chunk bodies, a size repair kind and notes. The tests also cover SpanReader, which
 * reads those spans back to back as one stream. The helpers walked and refused run the walk over
 * an in-memory file and record a failure on the unexpected outcome. samplesRead then pulls the
 * samples through a SpanReader so each layout is checked against the exact bytes. SparseSource
 * counts reads to show that a 6 GiB RF64 file is walked without touching its samples.
 */
#include "recording_files/riff_chunks.h"

#include <gtest/gtest.h>

#include <chrono>

#include "recording_files/span_reader.h"
#include "support/wav_builder.h"

namespace quarnel::recording_files {
namespace {

using namespace test_support;
using Bytes = std::vector<std::uint8_t>;

// On a refusal it records the failure and returns an empty layout, so the caller's own checks fail
// instead of reading an invalid variant.
RiffLayout walked(const Bytes& file) {
    MemoryByteSource source(file);
    auto result = walkRiffChunks(source, "x.wav");
    if (auto* refusal = std::get_if<RiffRefusal>(&result)) {
        ADD_FAILURE() << "refused: " << refusal->message;
        return {};
    }
    return std::get<RiffLayout>(std::move(result));
}

// The mirror of walked: an accepted file records a failure and yields an empty refusal.
RiffRefusal refused(const Bytes& file) {
    MemoryByteSource source(file);
    auto result = walkRiffChunks(source, "x.wav");
    if (auto* refusal = std::get_if<RiffRefusal>(&result)) {
        return *refusal;
    }
    ADD_FAILURE() << "accepted";
    return {};
}

// The joined sample bytes of a walked file.
Bytes samplesRead(const Bytes& file, const RiffLayout& layout, std::size_t piece = 1 << 20) {
    MemoryByteSource source(file);
    SpanReader reader(source, layout.dataSpans);
    Bytes out;
    Bytes buffer(piece);
    // Reads in pieces of `piece` bytes until read returns 0. Small pieces force single reads to
    // cross span ends.
    while (const std::size_t got = reader.read(buffer.data(), buffer.size())) {
        out.insert(out.end(), buffer.begin(), buffer.begin() + got);
    }
    // A source that ends early is reported through this flag, not through the return value, so it
    // is checked after the loop.
    EXPECT_FALSE(reader.isFailed());
    return out;
}

// Two-channel 16-bit PCM (format tag 1) at 48000 Hz.
const Bytes kFmt = fmtBody(1, 2, 48000, 16);
const Bytes kSamples = bytesOf(noise(100));

// Layouts receivers write: wherever the other chunks stand, the walk finds the format and
// exactly the sample bytes.
TEST(RiffChunks, FindsFormatAndSamplesInEveryLayout) {
    // The body holds the word "data", so a walk that searched chunk bodies for tag text would find
    // a false data chunk.
    const Bytes comment = {'a', ' ', 'd', 'a', 't', 'a', ' ', 'l', 'i', 's', 't'}; // 11: odd
    struct Case {
        const char* name;
        std::vector<Bytes> chunks;
    } cases[] = {
        {"standard", {chunk("fmt ", kFmt), chunk("data", kSamples)}},
        {"JUNK before fmt (SDRconnect)",
         {chunk("JUNK", Bytes(28, 0)), chunk("fmt ", kFmt), chunk("data", kSamples)}},
        {"LIST comment containing \"data\", odd size with pad byte",
         {chunk("fmt ", kFmt), paddedChunk("LIST", comment), chunk("data", kSamples)}},
        {"fact and unknown chunks",
         {chunk("fact", Bytes(4, 1)), chunk("fmt ", kFmt), chunk("zzzz", Bytes(6, 'd')),
          chunk("data", kSamples)}},
        {"LIST after data",
         {chunk("fmt ", kFmt), chunk("data", kSamples), paddedChunk("LIST", comment)}},
        {"18-byte fmt",
         {chunk("fmt ",
                [] {
                    Bytes b = kFmt;
                    // Two zero bytes make the 18-byte form of the fmt body.
                    b.insert(b.end(), {0, 0});
                    return b;
                }()),
          chunk("data", kSamples)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = buildRiff(c.chunks);
        const RiffLayout layout = walked(file);
        ASSERT_EQ(layout.dataSpans.size(), 1u);
        EXPECT_EQ(layout.dataBytes, kSamples.size());
        EXPECT_EQ(layout.repair, DataSizeRepair::None);
        // Empty notes mean nothing was repaired or skipped.
        EXPECT_TRUE(layout.notes.empty());
        // Only the first kFmt bytes are compared, so the 18-byte body may keep its two extra
        // bytes.
        EXPECT_TRUE(std::equal(kFmt.begin(), kFmt.end(), layout.fmtBody.begin()));
        EXPECT_EQ(samplesRead(file, layout), kSamples);
    }
}

// KiwiSDR: a "kiwi" chunk before every "data" chunk. All data chunks count, in order, and a
// frame split across two chunks comes out whole.
TEST(RiffChunks, JoinsEveryDataChunkInFileOrder) {
    const Bytes all = bytesOf(noise(3 * 512 + 1));
    std::vector<Bytes> chunks{chunk("fmt ", kFmt)};
    // Pieces of 2048, 2048, 2046 (ends inside a frame) and the rest.
    std::size_t at = 0;
    for (std::size_t piece : {2048u, 2048u, 2046u, 0u}) {
        // Piece 0 marks the last data chunk, which takes all remaining bytes.
        const std::size_t n = piece == 0 ? all.size() - at : piece;
        chunks.push_back(chunk("kiwi", Bytes(10, 0)));
        chunks.push_back(chunk("data", Bytes(all.begin() + at, all.begin() + at + n)));
        at += n;
    }
    const Bytes file = buildRiff(chunks);
    const RiffLayout layout = walked(file);
    EXPECT_EQ(layout.dataSpans.size(), 4u);
    EXPECT_EQ(layout.dataBytes, all.size());
    // Piece sizes 1, 4 and 1000 meet the span ends at different alignments.
    for (std::size_t piece : {std::size_t{1}, std::size_t{4}, std::size_t{1000}}) {
        SCOPED_TRACE(piece);
        EXPECT_EQ(samplesRead(file, layout, piece), all);
    }
}

// Each bad declared size is replaced by the bytes up to the end of the file. The declared value is
// kept in declaredDataBytes, and one note naming the file records the repair.
TEST(RiffChunks, RepairsDataSizesTheWriterNeverFilledIn) {
    struct Case {
        const char* name;
        std::uint32_t declared;
        DataSizeRepair repair;
    } cases[] = {
        {"0", 0, DataSizeRepair::Unset},
        {"0xFFFFFFFF", 0xFFFFFFFF, DataSizeRepair::Unknown},
        {"past the end", 1000000, DataSizeRepair::PastEnd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // chunkHeader writes only the 8-byte header with the declared size, so the samples
        // appended next are the true data.
        Bytes file = buildRiff({chunk("fmt ", kFmt), chunkHeader("data", c.declared)});
        file.insert(file.end(), kSamples.begin(), kSamples.end());
        const RiffLayout layout = walked(file);
        EXPECT_EQ(layout.repair, c.repair);
        EXPECT_EQ(layout.dataBytes, kSamples.size());
        EXPECT_EQ(layout.declaredDataBytes, c.declared);
        ASSERT_EQ(layout.notes.size(), 1u);
        EXPECT_NE(layout.notes[0].find("x.wav"), std::string::npos);
        EXPECT_EQ(samplesRead(file, layout), kSamples);
    }
}

TEST(RiffChunks, Rf64TakesTheDataSizeFromDs64) {
    // The data chunk's 32-bit size says 0xFFFFFFFF; ds64 holds the real one. A LIST after
    // the samples shows that the walk went on from the ds64 size.
    Bytes file = buildRiff(
        {ds64Chunk(0, kSamples.size(), 100), chunk("fmt ", kFmt), chunkHeader("data", 0xFFFFFFFF)},
        "RF64");
    file.insert(file.end(), kSamples.begin(), kSamples.end());
    const Bytes list = chunk("LIST", Bytes(8, 'i'));
    file.insert(file.end(), list.begin(), list.end());
    const RiffLayout layout = walked(file);
    EXPECT_TRUE(layout.isRf64);
    EXPECT_EQ(layout.repair, DataSizeRepair::None);
    EXPECT_EQ(layout.dataBytes, kSamples.size());
    // The one kept entry is the LIST after the samples; ds64 and fmt are not among the metadata.
    ASSERT_EQ(layout.metadata.size(), 1u);
    EXPECT_EQ(samplesRead(file, layout), kSamples);
}

// Only auxi and LIST bodies are kept, in file order. The 9-byte LIST body comes back without its
// pad byte.
TEST(RiffChunks, KeepsAuxiAndListBodies) {
    const Bytes auxi(164, 7);
    const Bytes list(9, 'c');
    const Bytes file = buildRiff({chunk("fmt ", kFmt), chunk("auxi", auxi), chunk("JUNK", Bytes(4)),
                                  paddedChunk("LIST", list), chunk("data", kSamples)});
    const RiffLayout layout = walked(file);
    ASSERT_EQ(layout.metadata.size(), 2u);
    EXPECT_EQ(std::string(layout.metadata[0].tag.data(), 4), "auxi");
    EXPECT_EQ(layout.metadata[0].body, auxi);
    EXPECT_EQ(std::string(layout.metadata[1].tag.data(), 4), "LIST");
    EXPECT_EQ(layout.metadata[1].body, list);
}

TEST(RiffChunks, AnEmptyDataChunkAtTheEndIsARecordingWithoutSamples) {
    const RiffLayout layout = walked(buildRiff({chunk("fmt ", kFmt), chunk("data", {})}));
    // The chunk is counted but adds no span, because it has no bytes.
    EXPECT_EQ(layout.dataChunkCount, 1u);
    EXPECT_TRUE(layout.dataSpans.empty());
    EXPECT_EQ(layout.repair, DataSizeRepair::None);
    // 44 = 12 bytes of RIFF header + 8 + 16 for fmt + 8 for the data header.
    EXPECT_EQ(layout.firstDataOffset, 44u);
}

TEST(RiffChunks, IgnoresTrailingBytesThatAreNoChunkAfterTheSamples) {
    Bytes file = buildRiff({chunk("fmt ", kFmt), chunk("data", kSamples)});
    // A chunk that runs past the end after the samples costs only a note. The same fault before
    // any data chunk is refused (see the LIST case below).
    const Bytes tag = chunkHeader("ID3 ", 5000); // runs past the end
    file.insert(file.end(), tag.begin(), tag.end());
    const RiffLayout layout = walked(file);
    EXPECT_EQ(layout.dataBytes, kSamples.size());
    EXPECT_EQ(layout.notes.size(), 1u);
}

TEST(RiffChunks, RefusesWithTheReason) {
    // The LIST header claims 500 bytes, but only 10 follow it. It stands at byte 36 = 12 + 8 + 16,
    // which the refusal message names.
    Bytes truncatedList = buildRiff({chunk("fmt ", kFmt), chunkHeader("LIST", 500)});
    truncatedList.resize(truncatedList.size() + 10);
    struct Case {
        const char* name;
        Bytes file;
        const char* expected;
        bool isLegacyText;
    } cases[] = {
        {"not RIFF", Bytes(64, 'x'), "es wurde kein korrekter Waveheader erkannt !", true},
        {"RIFF but not WAVE",
         [] {
             Bytes f = buildRiff({chunk("fmt ", kFmt), chunk("data", kSamples)});
             // Byte 8 is the first byte of the form type "WAVE".
             f[8] = 'A';
             return f;
         }(),
         "es wurde kein korrekter Waveheader erkannt !", true},
        {"no fmt", buildRiff({chunk("data", kSamples)}), "es wurde kein \"fmt \" chunk gefunden",
         false},
        {"no data", buildRiff({chunk("fmt ", kFmt), chunk("LIST", Bytes(4, 'd'))}),
         "es wurde kein \"data\" chunk bzw kein korrektes Wavefile-Ende erkannt !", true},
        {"chunk list past the end", truncatedList,
         "die Chunkliste läuft über das Dateiende hinaus (Chunk \"LIST\" bei Byte 36 mit 500 "
         "Bytes)",
         false},
        {"RF64 without ds64", buildRiff({chunk("fmt ", kFmt), chunk("data", kSamples)}, "RF64"),
         "RF64-Datei ohne \"ds64\" chunk am Anfang", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RiffRefusal refusal = refused(c.file);
        EXPECT_EQ(refusal.message, c.expected);
        EXPECT_EQ(refusal.isLegacyText, c.isLegacyText);
    }
}

// A source that claims 6 GiB: the header in memory, zeros behind it (as a sparse file reads).
class SparseSource final : public ByteSource {
public:
    // head holds the bytes that really exist; size is the length the source claims.
    SparseSource(Bytes head, std::uint64_t size) : head_(std::move(head)), size_(size) {}
    std::uint64_t size() const override { return size_; }
    // Offsets at or past size_ give 0 bytes. The count is clipped to size_ - offset, and bytes
    // beyond head_ read as zeros.
    std::size_t readAt(std::uint64_t offset, void* buffer, std::size_t bytes) override {
        ++reads;
        if (offset >= size_) {
            return 0;
        }
        const std::size_t n = std::min<std::uint64_t>(bytes, size_ - offset);
        auto* out = static_cast<std::uint8_t*>(buffer);
        for (std::size_t i = 0; i < n; ++i) {
            out[i] = offset + i < head_.size() ? head_[offset + i] : 0;
        }
        return n;
    }
    // Counts readAt calls so the test can bound how much the walk reads.
    int reads = 0;

private:
    Bytes head_;
    std::uint64_t size_;
};

TEST(RiffChunks, SixGibibyteRf64IsWalkedWithAFewReads) {
    // 6 GiB is past the 32-bit sizes of plain RIFF, so only the ds64 values can describe the file.
    const std::uint64_t total = 6ull << 30;
    const Bytes head = buildRiff({ds64Chunk(total - 8, total - 80, (total - 80) / 4),
                                  chunk("fmt ", kFmt), chunkHeader("data", 0xFFFFFFFF)},
                                 "RF64");
    // 80 = 12 RIFF header + 36 ds64 (8 + 28) + 24 fmt + 8 data header. The ds64 gives RIFF size
    // total - 8, data size total - 80 and the data size divided by the 4-byte frame.
    ASSERT_EQ(head.size(), 80u);
    SparseSource source(head, total);
    const auto result = walkRiffChunks(source, "big.wav");
    ASSERT_TRUE(std::holds_alternative<RiffLayout>(result));
    const auto& layout = std::get<RiffLayout>(result);
    EXPECT_EQ(layout.dataBytes, total - 80);
    EXPECT_EQ(layout.repair, DataSizeRepair::None);
    // Fewer than 10 reads shows that the walk jumps over the samples by size instead of reading
    // them.
    EXPECT_LT(source.reads, 10);
}

TEST(SpanReader, ReportsASourceThatEndsBeforeItsSpans) {
    const Bytes bytes(100, 1);
    MemoryByteSource source(bytes);
    SpanReader reader(source, {{10, 50}, {80, 40}}); // the second runs 20 bytes past the end
    Bytes buffer(200);
    // The first span gives 50 bytes and the second only the 20 from offset 80 to 99, so 70 bytes
    // in all.
    EXPECT_EQ(reader.read(buffer.data(), buffer.size()), 70u);
    EXPECT_TRUE(reader.isFailed());
    // totalBytes is the sum of the spans (50 + 40), not what the source could deliver.
    EXPECT_EQ(reader.totalBytes(), 90u);
}

} // namespace
} // namespace quarnel::recording_files
