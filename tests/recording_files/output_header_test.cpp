#include "recording_files/output_header.h"

#include <gtest/gtest.h>

#include "support/wav_builder.h"

namespace quarnel::recording_files {
namespace {

using test_support::getLe;

WavInputHeader readHeader(const std::vector<std::uint8_t>& bytes) {
    return std::get<WavInputHeader>(readWavInputHeader(bytes));
}

TEST(OutputHeader, RepeatsTheInputHeaderWithMonoFieldsAndTheWrittenSize) {
    test_support::WavSpec spec;
    spec.samplerate = 192000;
    spec.chunksBeforeData = test_support::chunk("LIST", std::vector<std::uint8_t>(18, 'y'));
    spec.samples.assign(400, 1);
    const auto input = test_support::buildWav(spec);
    const auto header = readHeader(input);
    const auto out = buildWavOutputHeader(header, 384000, 800);
    ASSERT_EQ(out.size(), 70u);
    EXPECT_EQ(std::string(out.begin(), out.begin() + 4), "RIFF");
    EXPECT_EQ(getLe(out, 4, 4), 70u + 800 - 8);
    EXPECT_EQ(getLe(out, 16, 4), 16u);
    EXPECT_EQ(getLe(out, 20, 2), 1u);
    EXPECT_EQ(getLe(out, 22, 2), 1u);
    EXPECT_EQ(getLe(out, 24, 4), 384000u);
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
