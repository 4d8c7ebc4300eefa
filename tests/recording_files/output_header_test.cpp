/*
 * Tests the WAV headers written for output. One header is built from a parsed input header and
 * keeps its extra chunks, another is the standard 44-byte header for headerless input, and
 * recording headers come in RIFF or RF64 form and are read back with walkRiffChunks. Fields are
 * checked by little-endian reads at the fixed offsets of the PCM header. The output rate picked by
 * mode, filter and decimation is tested on its own. HeaderThenZeros yields a header followed by
 * zeros, so multi-gigabyte data sizes can be walked without storing the data.
 */
#include "recording_files/output_header.h"

#include <gtest/gtest.h>

#include "recording_files/sample_format.h"
#include "support/wav_builder.h"

namespace quarnel::recording_files {
namespace {

using test_support::getLe;

WavInputHeader readHeader(const std::vector<std::uint8_t>& bytes) {
    // std::get throws if the reader gave its other alternative, which ends the test with an error.
    return std::get<WavInputHeader>(readWavInputHeader(bytes));
}

TEST(OutputHeader, RepeatsTheInputHeaderWithMonoFieldsAndTheWrittenSize) {
    test_support::WavSpec spec;
    spec.samplerate = 192000;
    spec.chunksBeforeData = test_support::chunk("LIST", std::vector<std::uint8_t>(18, 'y'));
    spec.samples.assign(400, 1);
    const auto input = test_support::buildWav(spec);
    const auto header = readHeader(input);
    // The rate passed in wins over the input's 192000; 800 is the size of the data to be written.
    const auto out = buildWavOutputHeader(header, 384000, 800);
    // 44 bytes of standard header plus the LIST chunk: 8 header bytes and 18 body bytes make 70.
    ASSERT_EQ(out.size(), 70u);
    EXPECT_EQ(std::string(out.begin(), out.begin() + 4), "RIFF");
    // The RIFF size counts everything after its first 8 bytes: 70 + 800 - 8 = 862.
    EXPECT_EQ(getLe(out, 4, 4), 70u + 800 - 8);
    EXPECT_EQ(getLe(out, 16, 4), 16u);
    EXPECT_EQ(getLe(out, 20, 2), 1u);
    EXPECT_EQ(getLe(out, 22, 2), 1u);
    EXPECT_EQ(getLe(out, 24, 4), 384000u);
    // Mono 16-bit: byte rate is 2 * 384000 = 768000 and the block is 2 bytes.
    EXPECT_EQ(getLe(out, 28, 4), 768000u);
    EXPECT_EQ(getLe(out, 32, 2), 2u);
    EXPECT_EQ(getLe(out, 34, 2), 16u);
    // The copied chunk stands unchanged; only the data size in front of the samples differs.
    EXPECT_TRUE(std::equal(out.begin() + 36, out.end() - 4, input.begin() + 36));
    EXPECT_EQ(getLe(out, 66, 4), 800u);
}

TEST(OutputHeader, StandardHeaderOfHeaderlessInput) {
    struct Case {
        std::uint32_t rate;
        std::uint32_t dataBytes;
    };
    // complex16s of 64000000 bytes at 2000000 Hz: "Real" 4000000 Hz with 128000000 bytes,
    // "USB" with "7200 Hz" and decimation 2: 1000000 Hz with 32000000 bytes.
    for (const Case c : {Case{4000000, 128000000}, Case{1000000, 32000000}, Case{48000, 0}}) {
        const auto out = buildStandardOutputHeader(c.rate, c.dataBytes);
        ASSERT_EQ(out.size(), 44u);
        EXPECT_EQ(std::string(out.begin(), out.begin() + 4), "RIFF");
        // 36 is the 44-byte header minus the 8 bytes before the RIFF size; with 0 data bytes a
        // full header is still written.
        EXPECT_EQ(getLe(out, 4, 4), c.dataBytes + 36);
        EXPECT_EQ(std::string(out.begin() + 8, out.begin() + 16), "WAVEfmt ");
        EXPECT_EQ(getLe(out, 16, 4), 16u);
        EXPECT_EQ(getLe(out, 22, 2), 1u);
        EXPECT_EQ(getLe(out, 24, 4), c.rate);
        EXPECT_EQ(getLe(out, 28, 4), 2 * c.rate);
        EXPECT_EQ(std::string(out.begin() + 36, out.begin() + 40), "data");
        EXPECT_EQ(getLe(out, 40, 4), c.dataBytes);
    }
}

TEST(OutputHeader, OutputRateByModeFilterAndDecimation) {
    struct Case {
        std::uint64_t inputRate;
        bool isReal;
        int filter;
        int decimation;
        std::optional<std::uint32_t> expected;
    };
    // Real modes double the input rate and ignore filter and decimation; otherwise decimation only
    // applies with a filter index of 1 or more, and 2000000 / 6 truncates to 333333. The result is
    // refused when the 2-byte-per-sample byte rate exceeds 32 bits: 0x7FFFFFFF doubles to
    // 0xFFFFFFFE, which fits, but 0x80000000 does not, nor 0x40000000 once the real mode has
    // doubled it.
    const Case cases[] = {
        {192000, true, 0, 1, 384000},
        {192000, true, 3, 4, 384000},   // no filter or decimation in the "Real" modes
        {192000, false, 3, 4, 48000},   // "FM", "3200 Hz", decimation 4
        {192000, false, 0, 4, 192000},  // decimation without a filter does nothing
        {2000000, false, 1, 6, 333333}, // rounded down
        {192000, false, -1, 4, 192000}, // no filter selected
        {0x7FFFFFFF, false, 0, 1, 0x7FFFFFFF},
        {0x80000000, false, 0, 1, std::nullopt}, // byte rate would wrap
        {0x40000000, true, 0, 1, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.inputRate << " " << c.filter << " " << c.decimation);
        EXPECT_EQ(outputSampleRate(c.inputRate, c.isReal, c.filter, c.decimation), c.expected);
    }
}

} // namespace
} // namespace quarnel::recording_files

namespace quarnel::recording_files {
namespace {

// The header's bytes, then zeros up to `size` (as a sparse file reads).
class HeaderThenZeros final : public ByteSource {
public:
    HeaderThenZeros(std::vector<std::uint8_t> head, std::uint64_t size)
        : head_(std::move(head)), size_(size) {}
    std::uint64_t size() const override { return size_; }
    // Reads past the header return zeros, and nothing is returned beyond size_.
    std::size_t readAt(std::uint64_t offset, void* buffer, std::size_t bytes) override {
        // At or past the end n is 0; otherwise it is capped at the bytes left before size_.
        const std::size_t n = offset >= size_ ? 0 : std::min<std::uint64_t>(bytes, size_ - offset);
        auto* out = static_cast<std::uint8_t*>(buffer);
        for (std::size_t i = 0; i < n; ++i) {
            out[i] = offset + i < head_.size() ? head_[offset + i] : 0;
        }
        return n;
    }

private:
    std::vector<std::uint8_t> head_;
    std::uint64_t size_;
};

// Written headers read back by the chunk walker: RIFF below 4 GiB (the standard header when
// nothing is kept), RF64 with the 64-bit sizes above; kept chunks with their pad bytes.
TEST(RecordingOutputHeader, ReadsBackWithItsChunksAndSizes) {
    // Chunk sizes with their 8-byte headers: 164 bytes give 172, and the odd 9-byte LIST gets one
    // pad byte, giving 18.
    const std::vector<MetadataChunk> kept = {{{'a', 'u', 'x', 'i'}, std::vector<std::uint8_t>(164, 3)},
                                             {{'L', 'I', 'S', 'T'}, std::vector<std::uint8_t>(9, 'x')}};
    struct Case {
        std::uint64_t dataBytes;
        std::vector<MetadataChunk> kept;
        bool isRf64;
        std::size_t headerBytes;
    } cases[] = {
        {1000, {}, false, 44},
        {1000, kept, false, 44 + 172 + 18},
        {5ull << 30, kept, true, 44 + 36 + 172 + 18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.headerBytes);
        const auto header = buildRecordingOutputHeader(96000, c.dataBytes, c.kept, c.isRf64);
        ASSERT_EQ(header.size(), c.headerBytes);
        if (c.kept.empty()) {
            // With nothing kept and RIFF sizes, the result is exactly the standard 44-byte header.
            EXPECT_EQ(header, buildStandardOutputHeader(96000, static_cast<std::uint32_t>(c.dataBytes)));
        }
        // The source is as long as header plus data, so the walker sees sizes that match the file.
        HeaderThenZeros source(header, header.size() + c.dataBytes);
        const auto walked = walkRiffChunks(source, "out.wav");
        ASSERT_TRUE(std::holds_alternative<RiffLayout>(walked));
        const auto& layout = std::get<RiffLayout>(walked);
        EXPECT_EQ(layout.isRf64, c.isRf64);
        // None means the stored data size agreed with the file, so no repair was needed.
        EXPECT_EQ(layout.repair, DataSizeRepair::None);
        EXPECT_EQ(layout.dataBytes, c.dataBytes);
        EXPECT_EQ(layout.firstDataOffset, c.headerBytes);
        ASSERT_EQ(layout.metadata.size(), c.kept.size());
        for (std::size_t k = 0; k < c.kept.size(); ++k) {
            EXPECT_EQ(layout.metadata[k].body, c.kept[k].body);
        }
        // The fmt chunk written must describe mono at the 96000 Hz that was passed in.
        const auto fields = decodeWavFormat(layout.fmtBody);
        EXPECT_EQ(fields.channels, 1);
        EXPECT_EQ(fields.sampleRate, 96000u);
    }
}

} // namespace
} // namespace quarnel::recording_files
