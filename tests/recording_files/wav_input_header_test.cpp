/*
 * Tests readWavInputHeader on byte images made by buildWav: what an accepted header holds (the
 * copied bytes from offset 36 up to the data chunk's size, the header length, data length and
 * rate), the labels built from it, and the refusal messages. The refusal cases also pin down the
 * order of the checks, the 1000-byte limit on finding "data", short inputs and the duration worked
 * out from the declared data size. The helpers accepted and refusal unwrap the variant result, so
 * each test states a single expectation.
 */
#include "recording_files/wav_input_header.h"

#include <gtest/gtest.h>

#include "support/wav_builder.h"

namespace quarnel::recording_files {
namespace {

using test_support::buildWav;
using test_support::chunk;
using test_support::WavSpec;

// On a refusal this adds a nonfatal failure and returns a default header, so the test's later
// expectations still run and report.
WavInputHeader accepted(const std::vector<std::uint8_t>& bytes) {
    auto result = readWavInputHeader(bytes);
    if (auto* refusal = std::get_if<WavRefusal>(&result)) {
        ADD_FAILURE() << "refused: " << refusal->message;
        return {};
    }
    return std::get<WavInputHeader>(result);
}

// Returns "(accepted)" for a header that passes, so every case compares strings, including the
// accept-or-refuse loop further down.
std::string refusal(const std::vector<std::uint8_t>& bytes) {
    auto result = readWavInputHeader(bytes);
    if (auto* refused = std::get_if<WavRefusal>(&result)) {
        return refused->message;
    }
    return "(accepted)";
}

TEST(WavInputHeader, StandardFile) {
    WavSpec spec;
    spec.samples.assign(4 * 1000, 7);
    const auto header = accepted(buildWav(spec));
    EXPECT_TRUE(header.isStandard);
    // The copy runs from byte 36, behind the 16-byte format body, through the "data" tag and its
    // size: 8 bytes here, so headerBytes is 36 + 8 = 44.
    EXPECT_EQ(header.ChunkSicherung.size(), 8u);
    EXPECT_EQ(header.headerBytes(), 44u);
    // 4000 samples of 2 bytes give 8000 bytes; at 2 channels of 16 bits that is 4 bytes a frame,
    // hence "2000 Samples".
    EXPECT_EQ(header.waveblocklength, 8000u);
    EXPECT_EQ(header.samplerate, 48000u);
    EXPECT_EQ(wavetypLabel(header), "Standart Wavefile");
    EXPECT_EQ(samplerateLabel(header), "Samplerate: 48000 Hz");
    EXPECT_EQ(waveLengthLabel(header), "2000 Samples");
}

TEST(WavInputHeader, ListChunkIsCarriedAsBytes) {
    WavSpec spec;
    const std::vector<std::uint8_t> body(18, 'x');
    spec.chunksBeforeData = chunk("LIST", body); // 26 bytes
    spec.samples.assign(400, 1);
    const auto bytes = buildWav(spec);
    const auto header = accepted(bytes);
    EXPECT_FALSE(header.isStandard);
    // The 26-byte LIST chunk plus the 8 bytes of "data" and its size.
    EXPECT_EQ(header.ChunkSicherung.size(), 34u);
    EXPECT_EQ(header.headerBytes(), 70u);
    EXPECT_EQ(wavetypLabel(header), "Wavefile, Chunk: LIST");
    EXPECT_TRUE(std::equal(header.ChunkSicherung.begin(), header.ChunkSicherung.end(),
                           bytes.begin() + 36));
}

TEST(WavInputHeader, EighteenByteFormatBodyEndsUpInTheCopy) {
    WavSpec spec;
    spec.fmtSize = 18;
    spec.extraFormatBytes = {0, 0};
    spec.samples.assign(400, 1);
    const auto header = accepted(buildWav(spec));
    // The copy still starts at byte 36 whatever fmtSize says, so it takes the 2 extra format bytes
    // plus 8.
    EXPECT_EQ(header.ChunkSicherung.size(), 10u);
    EXPECT_EQ(header.fmtSize, 18u);
    EXPECT_EQ(wavetypLabel(header), "Wavefile, Chunk: ..da"); // two zero bytes, then "da"
}

TEST(WavInputHeader, SearchStopsAtTheFirstDataBytesWhereverTheyStand) {
    WavSpec spec;
    // The note body begins with "data" and 16, and the reader takes these as the data chunk: 16
    // bytes long, header 36 + the note's 8 + 8.
    spec.chunksBeforeData = chunk("note", {'d', 'a', 't', 'a', 0x10, 0, 0, 0});
    spec.samples.assign(400, 1);
    const auto header = accepted(buildWav(spec));
    EXPECT_EQ(header.waveblocklength, 16u);
    EXPECT_EQ(header.headerBytes(), 36u + 8 + 8);
}

TEST(WavInputHeader, TagsOtherThanRiffAreNotCompared) {
    WavSpec spec;
    spec.wave = "ABCD";
    spec.fmt = "EFGH";
    spec.samples.assign(8, 1);
    EXPECT_EQ(accepted(buildWav(spec)).waveblocklength, 16u);
}

TEST(WavInputHeader, RefusalsInTheirOrder) {
    struct Case {
        const char* name;
        WavSpec spec;
        std::string message;
    };
    auto with = [](auto change) {
        WavSpec spec;
        spec.samples.assign(400, 1);
        change(spec);
        return spec;
    };
    const std::string noData = "es wurde kein \"data\" chunk bzw kein korrektes Wavefile-Ende erkannt !";
    const Case cases[] = {
        {"not RIFF", with([](WavSpec& s) { s.riff = "RIFX"; }),
         "es wurde kein korrekter Waveheader erkannt !"},
        {"mono", with([](WavSpec& s) { s.channels = 1; }),
         "die erkannte Kanalzahl 1 des Wavefiles passt nicht !"},
        {"mono float: channels first", with([](WavSpec& s) { s.channels = 1; s.formattag = 3; }),
         "die erkannte Kanalzahl 1 des Wavefiles passt nicht !"},
        {"float", with([](WavSpec& s) { s.formattag = 3; s.bitspersample = 32; }),
         "das Waveformat muss PCM sein ! "},
        {"extensible", with([](WavSpec& s) { s.formattag = 65534; }),
         "das Waveformat muss PCM sein ! "},
        {"8 bit", with([](WavSpec& s) { s.bitspersample = 8; }),
         "BitsperSample = 8es können nur 16 Bits verarbeitet werden ! "},
        {"24 bit", with([](WavSpec& s) { s.bitspersample = 24; }),
         "BitsperSample = 24es können nur 16 Bits verarbeitet werden ! "},
        {"data beyond 1000 bytes",
         with([](WavSpec& s) { s.chunksBeforeData = chunk("JUNK", std::vector<std::uint8_t>(960, 0)); }),
         noData},
        {"data after DatSize - 100",
         with([](WavSpec& s) {
             // The "data" tag then ends at byte 108, well within 1000, so only the small declared
             // RIFF size of 150 brings the refusal.
             s.chunksBeforeData = chunk("JUNK", std::vector<std::uint8_t>(60, 0));
             s.riffSize = 150;
         }),
         noData},
        {"sample rate 0", with([](WavSpec& s) { s.samplerate = 0; }),
         "die Samplerate 0 des Wavefiles ist ungültig !"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refusal(buildWav(c.spec)), c.message);
    }
}

TEST(WavInputHeader, DataTagEndingAtExactly1000BytesIsAccepted) {
    // The header covered up to the end of "data" may be 1000 bytes, not 1001.
    for (const std::size_t junk : {952u, 953u}) {
        WavSpec spec;
        // 952 gives a 960-byte chunk, with "data" ending at 36 + 960 + 4 = 1000; 953 ends it at
        // 1001.
        spec.chunksBeforeData = chunk("JUNK", std::vector<std::uint8_t>(junk, 0));
        spec.samples.assign(400, 1);
        // A large declared size keeps the RIFF size from being what refuses.
        spec.riffSize = 100000;
        const auto bytes = buildWav(spec);
        SCOPED_TRACE(junk);
        EXPECT_EQ(refusal(bytes) == "(accepted)", junk == 952u);
    }
}

TEST(WavInputHeader, ShortFilesAreRefusedWithoutReadingPastTheEnd) {
    const std::vector<std::uint8_t> riffOnly = {'R', 'I', 'F', 'F', 0, 0};
    // Six bytes pass the RIFF check, and the missing format fields read as 0 channels.
    EXPECT_EQ(refusal(riffOnly), "die erkannte Kanalzahl 0 des Wavefiles passt nicht !");
    WavSpec spec;
    auto bytes = buildWav(spec);
    bytes.resize(38); // ends in the middle of the search
    EXPECT_EQ(refusal(bytes),
              "es wurde kein \"data\" chunk bzw kein korrektes Wavefile-Ende erkannt !");
    // Empty input fails at the very first check.
    EXPECT_EQ(refusal({}), "es wurde kein korrekter Waveheader erkannt !");
}

TEST(WavInputHeader, DurationOfTheSampleData) {
    WavSpec spec;
    // Only the declared size counts, and no samples are written: 1920000 / (48000 × 4 bytes a
    // frame) = 10 s.
    spec.declaredDataBytes = 1920000;
    auto header = accepted(buildWav(spec));
    EXPECT_DOUBLE_EQ(durationSeconds(header), 10.0);
}

} // namespace
} // namespace quarnel::recording_files
