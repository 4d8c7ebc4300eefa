/*
 * Tests how recording metadata (sample rate, centre frequency, start and stop time) is read from
 * file names, from an auxi chunk body and from a SigMF JSON description, and how a recording kind
 * is chosen from a name or the first bytes. Most tests are tables, each row run under SCOPED_TRACE
 * so a failure names its input. An empty optional in a row means the source must yield no value.
 * SigMF parsing returns a variant of a description or a refusal, and refusal messages are compared
 * in full.
 */
#include "recording_files/recording_metadata.h"

#include <gtest/gtest.h>

#include "recording_files/recording_kind.h"
#include "recording_files/sigmf_meta.h"
#include "support/wav_builder.h"

namespace quarnel::recording_files {
namespace {

using test_support::putLe;
using Bytes = std::vector<std::uint8_t>;

// The rows pin the rules: an HZ, kHz or M suffix gives a centre and a k suffix a rate, and both
// are read only where the number begins the name or follows an underscore ("x13.27M" gives
// nothing). A trailing Z after the time adds "UTC" to the start. An 8-digit date with a 6-digit
// time is never read as a centre and rate pair.
TEST(RecordingMetadata, FileNamePatternsOfCommonPrograms) {
    struct Case {
        const char* name;
        std::optional<std::uint64_t> rate;
        std::optional<std::uint64_t> centre;
        std::optional<std::string> start;
    } cases[] = {
        {"/x/SDRconnect_IQ_20250520_113333_99900000HZ.wav", {}, 99900000, "2025-05-20 11:33:33"},
        {"20250825T063002Z_100000_QTR_iq.wav", {}, 100000, "2025-08-25 06:30:02 UTC"},
        {"gqrx_20240131_235959_145800000_2400000_fc.raw", 2400000, 145800000,
         "2024-01-31 23:59:59 UTC"},
        {"g001_433.92M_250k.cu8", 250000, 433920000, {}},
        {"/x/13.27M_12k.cu8", 12000, 13270000, {}}, // rtl_433 without a name before
        {"x13.27M_12k.cu8", {}, {}, {}},
        {"g092_868M_2048k_remote.cu8", 2048000, 868000000, {}},
        {"capture_434037000_250000_fsk.cu8", 250000, 434037000, {}},
        {"434037000_250000.cs16", 250000, 434037000, {}},
        {"rec_20230515_072359_x.cu8", {}, {}, {}}, // a date and time, not a centre and rate
        {"baseband_145800000Hz_14-30-05_17-12-2026.wav", {}, 145800000, "2026-12-17 14:30:05"},
        {"HDSDR_20230515_072359Z_15047kHz_AF.wav", {}, 15047000, "2023-05-15 07:23:59 UTC"},
        {"aufnahme_7074.5kHz.cs16", {}, 7074500, {}},
        {"probe_SR_96000HZ) _Real.wav", 96000, {}, {}},
        {"HFDL_test_12k_cf13270_df13270.wav", {}, {}, {}},
        {"gqrx_2024_bad_fc.raw", {}, {}, {}},
        {"x_0Hz_.wav", {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RecordingMetadata m = metadataFromFileName(c.name);
        EXPECT_EQ(m.sampleRateHz, c.rate);
        EXPECT_EQ(m.centreHz, c.centre);
        EXPECT_EQ(m.startTime, c.start);
    }
}

// Builds 16 bytes as eight 16-bit little-endian words: year, month, a word fixed at 1, day, hour,
// minute, second and milliseconds.
Bytes systemTime(unsigned y, unsigned mo, unsigned d, unsigned h, unsigned mi, unsigned s,
                 unsigned ms) {
    Bytes out;
    for (unsigned v : {y, mo, 1u, d, h, mi, s, ms}) {
        putLe(out, v, 2);
    }
    return out;
}

TEST(RecordingMetadata, AuxiChunkGivesTimesAndCentre) {
    // Start and stop make 32 bytes, and the 4-byte centre follows at offset 32.
    Bytes body = systemTime(2023, 5, 15, 7, 23, 59, 475);
    const Bytes stop = systemTime(2023, 5, 15, 7, 24, 19, 239);
    body.insert(body.end(), stop.begin(), stop.end());
    putLe(body, 15046899, 4);
    // Zero padding up to 164 bytes; every checked field lies in the first 36.
    body.resize(164, 0);
    const auto m = parseAuxiChunk(body);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->startTime, "2023-05-15 07:23:59.475");
    EXPECT_EQ(m->stopTime, "2023-05-15 07:24:19.239");
    EXPECT_EQ(m->centreHz, 15046899u);

    // Zero times and a zero centre are accepted but give no values, so they count as absent rather
    // than as a year-0 time or 0 Hz.
    const auto empty = parseAuxiChunk(Bytes(40, 0)); // a writer without clock or frequency
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->startTime || empty->stopTime || empty->centreHz);
    // 35 bytes is one short of the 36 that hold both times and the centre, so the chunk is
    // refused.
    EXPECT_FALSE(parseAuxiChunk(Bytes(35, 1)));
}

TEST(RecordingMetadata, HeaderValuesWinOverTheName) {
    RecordingMetadata header;
    header.centreHz = 1000;
    RecordingMetadata name;
    name.centreHz = 2000;
    name.sampleRateHz = 48000;
    // fillMissing keeps the receiver's centre (1000) and takes only the rate it lacked (48000)
    // from the name.
    header.fillMissing(name);
    EXPECT_EQ(header.centreHz, 1000u);
    EXPECT_EQ(header.sampleRateHz, 48000u);
}

// A comma is the decimal separator and trailing zeros are dropped (137110000 gives "137,11").
// 15046899 keeps all six decimals, so no digit is lost at 1 Hz resolution.
TEST(RecordingMetadata, CentreFrequencyText) {
    EXPECT_EQ(centreFrequencyText(99900000), "99,9 MHz");
    EXPECT_EQ(centreFrequencyText(137110000), "137,11 MHz");
    EXPECT_EQ(centreFrequencyText(100000), "100 kHz");
    EXPECT_EQ(centreFrequencyText(15046899), "15,046899 MHz");
    EXPECT_EQ(centreFrequencyText(500), "500 Hz");
}

// The rate written as 2.4e6 comes back as the integer 2400000, and the datetime is passed on as
// written, unlike the reformatted times taken from file names.
TEST(SigmfMeta, ReadsDatatypeRateCentreAndTime) {
    const char* text = R"({"global": {"core:datatype": "cf32_le", "core:sample_rate": 2.4e6,
        "core:version": "1.0.0"},
        "captures": [{"core:sample_start": 0, "core:frequency": 433920000,
                      "core:datetime": "2026-12-17T04:00:00Z"}], "annotations": []})";
    const auto result = parseSigmfMeta(text, 0);
    // If parsing was refused, the streamed message shows the reason in the failure output.
    ASSERT_TRUE(std::holds_alternative<SigmfDescription>(result))
        << std::get<FormatRefusal>(result).message;
    const auto& d = std::get<SigmfDescription>(result);
    EXPECT_EQ(d.layout.format, SampleFormat::F32);
    EXPECT_EQ(d.layout.channels, 2);
    EXPECT_EQ(d.metadata.sampleRateHz, 2400000u);
    EXPECT_EQ(d.metadata.centreHz, 433920000u);
    EXPECT_EQ(d.metadata.startTime, "2026-12-17T04:00:00Z");
}

// Only the little-endian complex types in the message's list pass. Big-endian and real types, a
// missing datatype, broken JSON and channel counts outside 1 to 16 are refused, each with its own
// message.
TEST(SigmfMeta, DatatypesAndRefusals) {
    struct Case {
        std::string json;
        std::optional<SampleFormat> format; // empty: refused with `message`
        std::string message;
    } cases[] = {
        {R"({"global":{"core:datatype":"ci8"}})", SampleFormat::S8, ""},
        {R"({"global":{"core:datatype":"cu8"}})", SampleFormat::U8, ""},
        {R"({"global":{"core:datatype":"ci16_le"}})", SampleFormat::S16, ""},
        {R"({"global":{"core:datatype":"ci16_be"}})",
         {},
         "der SigMF-Datentyp ci16_be wird nicht unterstützt (möglich: ci8, cu8, ci16_le, "
         "ci32_le, cf32_le)"},
        {R"({"global":{"core:datatype":"rf32_le"}})",
         {},
         "der SigMF-Datentyp rf32_le ist reell; eine I/Q-Aufnahme braucht I und Q (komplex)"},
        {R"({"global":{}})", {}, "die SigMF-Beschreibung nennt keinen Datentyp (core:datatype)"},
        {R"({"global":{"core:datatype":"ci8"},)",
         {},
         "die SigMF-Beschreibung ist kein JSON-Objekt mit \"global\""},
        {R"({"global":{"core:datatype":"ci8","core:num_channels":0}})",
         {},
         "die SigMF-Kanalzahl (core:num_channels) ist ungültig"},
        // 1024 channels of cf32 asked for blocks of 260 MB; at most 16 pairs, as in a WAV.
        {R"({"global":{"core:datatype":"cf32_le","core:num_channels":17}})",
         {},
         "die SigMF-Kanalzahl (core:num_channels) ist ungültig"},
        {R"({"global":{"core:datatype":"cf32_le","core:num_channels":16}})", SampleFormat::F32, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const auto result = parseSigmfMeta(c.json, 0);
        if (c.format) {
            ASSERT_TRUE(std::holds_alternative<SigmfDescription>(result));
            EXPECT_EQ(std::get<SigmfDescription>(result).layout.format, *c.format);
        } else {
            ASSERT_TRUE(std::holds_alternative<FormatRefusal>(result));
            EXPECT_EQ(std::get<FormatRefusal>(result).message, c.message);
        }
    }
}

TEST(SigmfMeta, PairedFileNames) {
    // Only the suffix after the last dot is swapped, and a bare ".sigmf" name also gets "-data".
    EXPECT_EQ(sigmfDataPath("/a/b.sigmf-meta"), "/a/b.sigmf-data");
    EXPECT_EQ(sigmfMetaPath("/a/b.sigmf-data"), "/a/b.sigmf-meta");
    EXPECT_EQ(sigmfDataPath("b.sigmf"), "b.sigmf-data");
}

// Extensions match without regard to case. The gqrx "_fc.raw" name maps to Cf32. A dot in a
// directory name does not count, so "dir.cu8/noext" has no kind.
TEST(RecordingKind, FromExtensionAndFirstBytes) {
    struct Case {
        const char* name;
        std::optional<RecordingKind> kind;
    } cases[] = {
        {"a.wav", RecordingKind::Wav},          {"a.CU8", RecordingKind::Cu8},
        {"a.complex16u", RecordingKind::Cu8},   {"a.cs8", RecordingKind::Cs8},
        {"a.complex16s", RecordingKind::Cs8},   {"a.cs16", RecordingKind::Cs16},
        {"a.complex32s", RecordingKind::Cs16},  {"a.cf32", RecordingKind::Cf32},
        {"gqrx_x_fc.raw", RecordingKind::Cf32}, {"a.sigmf-meta", RecordingKind::Sigmf},
        {"a.sigmf-data", RecordingKind::Sigmf}, {"a.txt", std::nullopt},
        {"dir.cu8/noext", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kindFromExtension(c.name), c.kind);
    }
    // An RF64 header with the WAVE form type at offset 8.
    const Bytes riff = {'R', 'F', '6', '4', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    EXPECT_EQ(detectKind("a.cu8", riff), RecordingKind::Wav); // the header wins over the name
    // Twelve zero bytes are no known header, so the extension decides.
    EXPECT_EQ(detectKind("a.cu8", Bytes(12, 0)), RecordingKind::Cu8);
}

} // namespace
} // namespace quarnel::recording_files
