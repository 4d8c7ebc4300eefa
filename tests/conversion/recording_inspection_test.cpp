// Inspection of inputs past 2 and 4 GiB: sparse files, so the test costs no disk and little
// time; the readers must take them with a few reads and fixed memory.
#include "conversion/input_inspection.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "conversion/conversion_engine.h"

#include "support/wav_builder.h"

namespace quarnel::conversion {
namespace {

using namespace test_support;

// Writes the header bytes, then stretches the file to size; the stretch reads back as zeros and
// takes no disk where the file system keeps holes, so the raw kinds, with no header, are all zero
// samples.
void writeSparse(const std::string& path, const std::vector<std::uint8_t>& head,
                 std::uint64_t size) {
    writeFile(path, head);
    std::filesystem::resize_file(path, size);
}

TEST(RecordingInspection, SparseInputsPastFourGibibytesInEveryKind) {
    TempDir dir;
    const std::uint64_t total = 6ull << 30;
    // An RF64 header whose 32-bit data size is 0xFFFFFFFF, leaving the real sizes to the ds64
    // chunk; the data is what follows the 80 header bytes, at 4 bytes a frame for two 16-bit
    // channels.
    const auto rf64Head =
        buildRiff({ds64Chunk(total - 8, total - 80, (total - 80) / 4),
                   chunk("fmt ", fmtBody(1, 2, 2400000, 16)), chunkHeader("data", 0xFFFFFFFF)},
                  "RF64");
    // Frames follow from the bytes a frame: 2 for 8-bit pairs, 8 for 32-bit float pairs.
    struct Case {
        std::string name;
        std::vector<std::uint8_t> head;
        InputKind kind;
        std::uint64_t frames;
        std::string wavetyp;
    } cases[] = {
        {"big.wav", rf64Head, InputKind::Wav, (total - 80) / 4, "RF64, 16 Bit"},
        {"big_433.92M_2400k.cu8", {}, InputKind::Cu8, total / 2, "cu8 (roh), 8 Bit unsigned"},
        {"big.complex16s", {}, InputKind::Signed8Iq, total / 2, "cs8 (roh), 8 Bit signed"},
        {"big.cf32", {}, InputKind::Cf32, total / 8, "cf32 (roh), 32 Bit float"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        writeSparse(path, c.head, total);
        InputStream input;
        ASSERT_TRUE(input.open(path));
        RecordingChoices choices;
        choices.path = path;
        choices.kind = c.kind;
        choices.isAnyWavFormat = true;
        choices.rateText = "2400000";
        choices.rateTextUse = RateTextUse::Fallback;
        const auto result = inspectRecording(input, choices);
        ASSERT_TRUE(std::holds_alternative<InputInspection>(result))
            << std::get<InputRefusal>(result).message;
        const auto& inspection = std::get<InputInspection>(result);
        EXPECT_EQ(inspection.inputFrames, c.frames);
        EXPECT_EQ(inspection.inputRate, 2400000u);
        ASSERT_EQ(inspection.dataSpans.size(), 1u);
        // The full blocks and the rest block together must hold every frame, so a count past 4 GiB
        // is neither cut nor lost in the split.
        EXPECT_EQ(static_cast<std::uint64_t>(inspection.fullBlockCount) * kBlockFrames +
                      inspection.restBlockBytes / inspection.frameLayout->bytesPerFrame(),
                  c.frames);
        ASSERT_FALSE(inspection.labels.empty());
        // The first label's text describes the recording's format.
        EXPECT_EQ(inspection.labels.front().second, c.wavetyp);
    }
}

} // namespace
} // namespace quarnel::conversion
