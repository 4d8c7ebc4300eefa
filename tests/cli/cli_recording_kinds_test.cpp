// quarnel-cli on every recording kind and sample format: the same signal gives the same output
// from each, the information lines name what was found, metadata chunks are kept or dropped,
// and every refusal names the file and the reason before any output exists.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <sndfile.h>

#include "recording_files/riff_chunks.h"
#include "recording_files/sample_format.h"
#include "support/cli_runner.h"
#include "support/wav_builder.h"

namespace quarnel::cli {
namespace {

using namespace test_support;
using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// A complex tone whose values are multiples of 256, so that even the 8-bit formats carry it
// without loss and every format must give the very same output.
std::vector<std::int16_t> coarseTone(std::size_t frames) {
    std::vector<std::int16_t> iq = complexTone(frames, 1500.0, 48000.0, 0.5);
    for (auto& v : iq) {
        v = static_cast<std::int16_t>(v / 256 * 256);
    }
    return iq;
}

Bytes encode(const std::vector<std::int16_t>& iq, recording_files::SampleFormat format,
             int channels = 2) {
    using recording_files::SampleFormat;
    Bytes out;
    for (std::size_t n = 0; n + 1 < iq.size(); n += 2) {
        for (int c = 0; c < channels; ++c) {
            // Four channels: the pair wanted is the second; the first holds something else.
            const std::int16_t s =
                channels == 4 && c < 2 ? static_cast<std::int16_t>(1000 * c) : iq[n + c % 2];
            switch (format) {
            case SampleFormat::U8:
                out.push_back(static_cast<std::uint8_t>((s >> 8) + 128));
                break;
            case SampleFormat::S8:
                out.push_back(static_cast<std::uint8_t>(s >> 8));
                break;
            case SampleFormat::S16:
                putLe(out, static_cast<std::uint16_t>(s), 2);
                break;
            case SampleFormat::S24:
                putLe(out, static_cast<std::uint32_t>(s * 256), 3);
                break;
            case SampleFormat::S32:
                putLe(out, static_cast<std::uint32_t>(s * 65536), 4);
                break;
            case SampleFormat::F32: {
                const float f = s / 32768.0f;
                std::uint32_t bits;
                std::memcpy(&bits, &f, 4);
                putLe(out, bits, 4);
                break;
            }
            }
        }
    }
    return out;
}

Bytes sigmfMeta(const std::string& datatype) {
    const std::string text = R"({"global":{"core:datatype":")" + datatype +
                             R"(","core:sample_rate":48000,"core:version":"1.0.0"},)"
                             R"("captures":[{"core:sample_start":0,"core:frequency":145800000}]})";
    return Bytes(text.begin(), text.end());
}

// Sample bytes of a written WAV, found by its chunks.
Bytes samplesOfWav(const Bytes& file) {
    recording_files::MemoryByteSource source(file);
    const auto walked = recording_files::walkRiffChunks(source, "out.wav");
    const auto* layout = std::get_if<recording_files::RiffLayout>(&walked);
    if (layout == nullptr || layout->dataSpans.size() != 1) {
        ADD_FAILURE() << "output is no WAV with one data chunk";
        return {};
    }
    const auto& span = layout->dataSpans.front();
    return Bytes(file.begin() + span.offset, file.begin() + span.offset + span.bytes);
}

TEST(CliRecordingKinds, TheSameSignalGivesTheSameOutputFromEveryFormat) {
    using recording_files::SampleFormat;
    TempDir dir;
    const auto iq = coarseTone(40000);
    const Bytes fmt16 = fmtBody(1, 2, 48000, 16);
    writeFile(dir.file("reference.wav"),
              buildRiff({chunk("fmt ", fmt16), chunk("data", bytesOf(iq))}));
    const auto reference = runCli(quoted(dir.file("reference.wav")) + " -q --mode fm -o " +
                                      quoted(dir.file("reference_out.wav")),
                                  dir);
    ASSERT_EQ(reference.status, 0) << reference.err;
    const Bytes expected = samplesOfWav(readFile(dir.file("reference_out.wav")));
    ASSERT_EQ(expected.size(), 2 * 40000u);

    struct Case {
        std::string name;
        Bytes bytes;
        std::string options;
        std::string sidecar; // SigMF data file name
        Bytes sidecarBytes;
    };
    auto wav = [&](std::uint16_t tag, int bits, SampleFormat format, int channels = 2,
                   std::uint16_t sub = 1) {
        return buildRiff({chunk("JUNK", Bytes(28, 0)),
                          chunk("fmt ", fmtBody(tag, static_cast<std::uint16_t>(channels), 48000,
                                                static_cast<std::uint16_t>(bits), sub)),
                          chunk("data", encode(iq, format, channels))});
    };
    const Bytes data16 = encode(iq, SampleFormat::S16);
    const std::vector<Case> cases = {
        {"u8.wav", wav(1, 8, SampleFormat::U8), ""},
        {"s16.wav", wav(1, 16, SampleFormat::S16), ""},
        {"s24.wav", wav(1, 24, SampleFormat::S24), ""},
        {"s32.wav", wav(1, 32, SampleFormat::S32), ""},
        {"f32.wav", wav(3, 32, SampleFormat::F32), ""},
        {"ext24.wav", wav(0xFFFE, 24, SampleFormat::S24, 2, 1), ""},
        {"extfloat.wav", wav(0xFFFE, 32, SampleFormat::F32, 2, 3), ""},
        {"four.wav", wav(0xFFFE, 16, SampleFormat::S16, 4, 1), "--iq-pair 2"},
        {"rf64.wav",
         [&] {
             Bytes f = buildRiff({ds64Chunk(0, data16.size(), 40000), chunk("fmt ", fmt16),
                                  chunkHeader("data", 0xFFFFFFFF)},
                                 "RF64");
             f.insert(f.end(), data16.begin(), data16.end());
             return f;
         }(),
         ""},
        {"kiwi.wav",
         [&] {
             std::vector<Bytes> chunks{chunk("fmt ", fmt16)};
             for (std::size_t at = 0; at < data16.size(); at += 2046) { // splits frames
                 const std::size_t n = std::min<std::size_t>(2046, data16.size() - at);
                 chunks.push_back(chunk("kiwi", Bytes(10, 0)));
                 chunks.push_back(
                     chunk("data", Bytes(data16.begin() + at, data16.begin() + at + n)));
             }
             return buildRiff(chunks);
         }(),
         ""},
        {"capture_100M_48k.cu8", encode(iq, SampleFormat::U8), ""},
        {"capture.cs8", encode(iq, SampleFormat::S8), "--rate 48000"},
        {"capture.complex16s", encode(iq, SampleFormat::S8), "--rate 48000"},
        {"gqrx_20260101_120000_145800000_48000_fc.raw", encode(iq, SampleFormat::F32), ""},
        {"capture.cs16", data16, "--rate 48000"},
        {"capture.bin", data16, "--input-kind cs16 --rate 48000"},
        {"capture.cf32", encode(iq, SampleFormat::F32), "--rate 48000"},
        {"sig.sigmf-meta", sigmfMeta("ci16_le"), "", "sig.sigmf-data", data16},
        {"sigf.sigmf-meta", sigmfMeta("cf32_le"), "", "sigf.sigmf-data",
         encode(iq, SampleFormat::F32)},
        {"sigu.sigmf-data", encode(iq, SampleFormat::U8), "", "sigu.sigmf-meta", sigmfMeta("cu8")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(dir.file(c.name), c.bytes);
        if (!c.sidecar.empty()) {
            writeFile(dir.file(c.sidecar), c.sidecarBytes);
        }
        const std::string output = dir.file("out_" + c.name + ".wav");
        const auto result = runCli(
            quoted(dir.file(c.name)) + " --mode fm " + c.options + " -o " + quoted(output), dir);
        ASSERT_EQ(result.status, 0) << result.err << result.out;
        EXPECT_NE(result.out.find("Samplerate: 48000 Hz\n40000 Samples\n"), std::string::npos)
            << result.out;
        EXPECT_TRUE(samplesOfWav(readFile(output)) == expected);
    }
}

TEST(CliRecordingKinds, InformationLinesMetadataAndKeptChunks) {
    TempDir dir;
    // An SDRconnect-style recording: JUNK first, the data size one block too large, the centre
    // and start time in the name; an auxi chunk names another centre, which wins.
    Bytes auxi;
    for (unsigned v :
         {2025u, 5u, 2u, 20u, 11u, 33u, 33u, 0u, 2025u, 5u, 2u, 20u, 11u, 33u, 34u, 0u}) {
        putLe(auxi, v, 2);
    }
    putLe(auxi, 99950000, 4);
    auxi.resize(164, 0);
    const auto iq = noise(1000);
    Bytes file = buildRiff({chunk("JUNK", Bytes(28, 0)), chunk("fmt ", fmtBody(1, 2, 500000, 16)),
                            chunk("auxi", auxi), chunk("fact", Bytes(4, 0)),
                            chunk("LIST", {'I', 'N', 'F', 'O', 'I', 'C', 'M', 'T', 6, 0, 0, 0, 'd',
                                           'a', 't', 'a', '!', 0}),
                            chunkHeader("data", 4000 + 36)});
    const Bytes samples = bytesOf(iq);
    file.insert(file.end(), samples.begin(), samples.end());
    const std::string input = dir.file("SDRconnect_IQ_20250520_113333_99900000HZ.wav");
    writeFile(input, file);
    const std::string output = dir.file("out.wav");
    const auto result = runCli(quoted(input) + " --mode real -o " + quoted(output), dir);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "WAV, 16 Bit\nSamplerate: 500000 Hz\n1000 Samples\nLänge: 0.002 Sek.\n"
                          "Mittenfrequenz: 99,95 MHz, Start: 2025-05-20 11:33:33.000\n"
                          "Fertig, Ausgabe: " +
                              output + "\n");
    EXPECT_EQ(result.err.rfind("Hinweis: Datei " + input +
                                   ": der Header gibt 4036 Bytes Sampledaten an, die Datei "
                                   "enthält nur 4000; verwendet wird, was vorhanden ist.\n",
                               0),
              0u)
        << result.err;
    const Bytes out = readFile(output);
    recording_files::MemoryByteSource source(out);
    const auto walked = recording_files::walkRiffChunks(source, "out.wav");
    ASSERT_TRUE(std::holds_alternative<recording_files::RiffLayout>(walked));
    const auto& layout = std::get<recording_files::RiffLayout>(walked);
    ASSERT_EQ(layout.metadata.size(), 2u); // auxi and LIST kept; JUNK and fact dropped
    EXPECT_EQ(layout.metadata[0].body, auxi);
    EXPECT_EQ(layout.chunkCount, 4u);
    EXPECT_EQ(layout.dataBytes, 4 * 1000u);
    for (const std::string tool : {"sndfile-info", "soxi"}) {
        SCOPED_TRACE(tool);
        const std::string report = dir.file("report.txt");
        const int raw =
            std::system((tool + " " + quoted(output) + " >" + quoted(report) + " 2>&1").c_str());
        EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0);
        const auto bytes = readFile(report);
        std::string text(bytes.begin(), bytes.end());
        // libsndfile lists every chunk it has no use for this way; it is no fault of the file.
        const std::string auxiLine = "*** auxi : 164 (unknown marker)\n";
        if (const auto at = text.find(auxiLine); at != std::string::npos) {
            text.erase(at, auxiLine.size());
        }
        EXPECT_NE(text.find(tool == "soxi" ? "Sample Rate    : 1e+06" : "Frames      : 2000"),
                  std::string::npos)
            << text;
        for (const char* warning : {"should be", "***", "Warn", "WARN"}) {
            EXPECT_EQ(text.find(warning), std::string::npos) << text;
        }
    }
}

TEST(CliRecordingKinds, RefusalsNameTheFileAndTheReasonAndCreateNothing) {
    TempDir dir;
    const Bytes samples = bytesOf(noise(100));
    const Bytes fmt16 = fmtBody(1, 2, 48000, 16);
    Bytes pastEnd = buildRiff({chunk("fmt ", fmt16), chunkHeader("LIST", 5000)});
    pastEnd.resize(pastEnd.size() + 100);
    struct Case {
        std::string name;
        Bytes bytes;
        std::string options;
        std::string expected; // the whole of stderr, "%s" standing for the input's path
    } cases[] = {
        {"raw.cu8", samples, "",
         "Datei %s: die Samplerate ist unbekannt (weder im Header noch im Dateinamen); sie wird "
         "mit --rate angegeben.\n"},
        {"raw.xyz", samples, "",
         "Datei %s: die Art der Aufnahme ist weder am Inhalt noch an der Endung zu erkennen; "
         "--input-kind nennt sie.\n"},
        {"mono.wav", buildRiff({chunk("fmt ", fmtBody(1, 1, 48000, 16)), chunk("data", samples)}),
         "",
         "Datei %s: die erkannte Kanalzahl 1 des Wavefiles passt nicht ! Eine I/Q-Aufnahme "
         "braucht zwei Kanäle, I und Q.\n"},
        {"float64.wav",
         buildRiff({chunk("fmt ", fmtBody(3, 2, 48000, 64)), chunk("data", samples)}), "",
         "Datei %s: das Sampleformat float mit 64 Bits wird nicht unterstützt (möglich: PCM 8, "
         "16, 24, 32 Bits, float 32 Bits)\n"},
        {"s24strict.wav",
         buildRiff({chunk("fmt ", fmtBody(1, 2, 48000, 24)), chunk("data", samples)}),
         "--input-kind wav", "BitsperSample = 24es können nur 16 Bits verarbeitet werden ! \n"},
        {"nofmt.wav", buildRiff({chunk("data", samples)}), "",
         "Datei %s: es wurde kein \"fmt \" chunk gefunden\n"},
        {"pastend.wav", pastEnd, "",
         "Datei %s: die Chunkliste läuft über das Dateiende hinaus (Chunk \"LIST\" bei Byte 36 "
         "mit 5000 Bytes)\n"},
        {"lonely.sigmf-meta", sigmfMeta("ci16_le"), "",
         "Datei %s: die Datendatei " + dir.file("lonely.sigmf-data") + " fehlt.\n"},
        // A pair the recording does not have is never replaced by its first.
        {"stereo.wav", buildRiff({chunk("fmt ", fmt16), chunk("data", samples)}), "--iq-pair 2",
         "Datei %s: die Datei hat 1 I/Q-Paar(e); Paar 2 gibt es nicht\n"},
        {"pair.cu8", samples, "--rate 48000 --iq-pair 3",
         "Datei %s: die Datei hat 1 I/Q-Paar(e); Paar 3 gibt es nicht\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string input = dir.file(c.name);
        writeFile(input, c.bytes);
        const std::string output = dir.file("refused_out.wav");
        const auto result =
            runCli(quoted(input) + " -q " + c.options + " -o " + quoted(output), dir);
        EXPECT_EQ(result.status, 1);
        // On the command line every refusal opens with the program and the file it concerns;
        // the German text follows, without naming the file a second time.
        std::string expected = c.expected;
        const std::string named = "Datei %s: ";
        if (expected.starts_with(named)) {
            expected.erase(0, named.size());
        }
        EXPECT_EQ(result.err, "quarnel-cli: " + input + ": " + expected);
        EXPECT_FALSE(fs::exists(output));
    }
    // A datatype the readers do not take: the meta file is named.
    writeFile(dir.file("be.sigmf-meta"), sigmfMeta("ci16_be"));
    writeFile(dir.file("be.sigmf-data"), samples);
    const auto result =
        runCli(quoted(dir.file("be.sigmf-data")) + " -q -o " + quoted(dir.file("be_out.wav")), dir);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "quarnel-cli: " + dir.file("be.sigmf-meta") +
                              ": der SigMF-Datentyp ci16_be wird nicht unterstützt (möglich: ci8, "
                              "cu8, ci16_le, ci32_le, cf32_le)\n");
}

TEST(CliRecordingKinds, RateAndCentreGivenReplaceTheRecordingsWithANote) {
    TempDir dir;
    WavSpec spec;
    spec.samples = noise(300);
    const std::string input = dir.file("rec_7074kHz.wav");
    writeFile(input, buildWav(spec));
    const std::string output = dir.file("o.wav");
    const auto result = runCli(
        quoted(input) + " --mode fm --rate 96000 --centre 7100000 -o " + quoted(output), dir);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err.rfind("Hinweis: Datei " + input +
                                   ": Samplerate 96000 Hz aus --rate statt 48000 Hz aus der "
                                   "Aufnahme.\n",
                               0),
              0u)
        << result.err;
    EXPECT_NE(result.out.find("Samplerate: 96000 Hz\n300 Samples\n"), std::string::npos);
    EXPECT_NE(result.out.find("Mittenfrequenz: 7,1 MHz\n"), std::string::npos) << result.out;
    EXPECT_EQ(getLe(readFile(output), 24, 4), 96000u);
}

// A data size never filled in (0): the samples behind it are converted, and the user told.
TEST(CliRecordingKinds, DataSizeZeroIsTakenFromTheFileSize) {
    TempDir dir;
    Bytes file = buildRiff({chunk("fmt ", fmtBody(1, 2, 48000, 16)), chunkHeader("data", 0)});
    const Bytes samples = bytesOf(noise(500));
    file.insert(file.end(), samples.begin(), samples.end());
    writeFile(dir.file("unset.wav"), file);
    const auto result =
        runCli(quoted(dir.file("unset.wav")) + " -q -o " + quoted(dir.file("o.wav")), dir);
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.err.find("nicht eingetragen (0)"), std::string::npos) << result.err;
    EXPECT_EQ(samplesOfWav(readFile(dir.file("o.wav"))).size(), 4 * 500u);
}

} // namespace
} // namespace quarnel::cli

namespace quarnel::cli {
namespace {

// Chunks between "fmt " and "data" that are not whole must not make the output unreadable,
// and a copied "fact", "PEAK" or second "fmt " must not describe frames or channels the output
// does not have: whatever the kind the
// file is read as, the run is refused, or libsndfile reads every sample the header states.
TEST(CliRecordingKinds, CopiedChunksLeaveAnOutputLibsndfileReads) {
    TempDir dir;
    constexpr std::size_t kFrames = 1000;
    const Bytes samples = bytesOf(noise(kFrames));
    const Bytes fmt = chunk("fmt ", fmtBody(1, 2, 48000, 16));
    Bytes fmtSizeUnknown = fmt;
    fmtSizeUnknown[4] = fmtSizeUnknown[5] = fmtSizeUnknown[6] = fmtSizeUnknown[7] = 0xFF;
    Bytes pastEnd = chunkHeader("LIST", 5000);
    pastEnd.insert(pastEnd.end(), {'I', 'N', 'F', 'O'});
    Bytes oddWithoutPad = chunkHeader("note", 3);
    oddWithoutPad.insert(oddWithoutPad.end(), {'a', 'b', 'c'});
    Bytes badTag = chunkHeader("LI\xacT", 4);
    badTag.insert(badTag.end(), {'I', 'N', 'F', 'O'});
    Bytes fact = chunkHeader("fact", 4);
    putLe(fact, 192000, 4);
    // Peak values of both input channels: a mono output with them is refused by libsndfile.
    Bytes peak = chunkHeader("PEAK", 24);
    for (const std::uint32_t field : {1u, 0u, 0x3F000000u, 10u, 0x3F000000u, 10u}) {
        putLe(peak, field, 4);
    }
    struct Case {
        std::string name;
        Bytes file;
    };
    const Case cases[] = {
        {"size-past-the-samples", buildRiff({fmt, pastEnd, chunk("data", samples)})},
        {"odd-without-pad", buildRiff({fmt, oddWithoutPad, chunk("data", samples)})},
        {"fmt-size-unknown", buildRiff({fmtSizeUnknown, chunk("data", samples)})},
        {"fact", buildRiff({fmt, fact, chunk("data", samples)})},
        {"tag-not-printable", buildRiff({fmt, badTag, chunk("data", samples)})},
        {"peak-of-two-channels", buildRiff({fmt, peak, chunk("data", samples)})},
        {"fact-and-list",
         buildRiff({fmt, fact, chunk("LIST", Bytes{'I', 'N', 'F', 'O'}), chunk("data", samples)})},
        // The first "fmt " describes the samples; a second one (which libsndfile takes) is
        // never repeated.
        {"second-fmt",
         buildRiff({fmt, chunk("fmt ", fmtBody(1, 4, 48000, 32)), chunk("data", samples)})},
    };
    for (const Case& c : cases) {
        for (const std::string kind : {"", "--input-kind wav"}) {
            SCOPED_TRACE(c.name + " " + kind);
            const std::string input = dir.file(c.name + ".wav");
            const std::string output = dir.file("out.wav");
            fs::remove(output);
            writeFile(input, c.file);
            const auto result =
                runCli(quoted(input) + " -q --mode fm " + kind + " -o " + quoted(output), dir);
            if (result.status != 0) {
                EXPECT_EQ(result.status, 1) << result.err;
                EXPECT_FALSE(fs::exists(output));
                continue;
            }
            SF_INFO info{};
            SNDFILE* file = sf_open(output.c_str(), SFM_READ, &info);
            ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
            EXPECT_EQ(info.frames, static_cast<sf_count_t>(kFrames));
            EXPECT_EQ(info.channels, 1);
            sf_close(file);
            const Bytes out = readFile(output);
            const std::string header(out.begin(), out.end() - 2 * kFrames);
            EXPECT_EQ(header.find("fact"), std::string::npos);
            EXPECT_EQ(header.find("PEAK"), std::string::npos);
            EXPECT_EQ(header.find("fmt "), header.rfind("fmt "));
            EXPECT_EQ(out.size(), header.size() + 2 * kFrames);
        }
    }
}

} // namespace
} // namespace quarnel::cli

namespace quarnel::cli {
namespace {

using namespace test_support;

// True when `text` holds a control character other than the line ends of its own lines.
bool hasControlCharacter(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return (b < 0x20 && b != '\n') || b == 0x7F;
    });
}

// A recording's metadata and its name reach the terminal escaped: an ESC sequence that would
// retitle the window and clear the screen, and a carriage return and line feed that would
// forge a line of the program's own, are shown as \xNN.
TEST(CliRecordingKinds, ControlCharactersFromTheInputNeverReachTheTerminal) {
    TempDir dir;
    const std::string meta =
        R"({"global":{"core:datatype":"ci16_le","core:sample_rate":48000,"core:version":"1.0.0"},)"
        R"("captures":[{"core:sample_start":0,"core:datetime":"\u001b]0;owned\u0007\u001b[2J\r)"
        R"(quarnel-cli: x: Fertig\n"}]})";
    const std::string stem = dir.file("a\x1b[31m\nb");
    writeFile(stem + ".sigmf-meta", std::vector<std::uint8_t>(meta.begin(), meta.end()));
    WavSpec spec;
    spec.samples = noise(300);
    std::vector<std::uint8_t> data;
    for (const std::int16_t v : spec.samples) {
        putLe(data, static_cast<std::uint16_t>(v), 2);
    }
    writeFile(stem + ".sigmf-data", data);

    const auto converted =
        runCli(quoted(stem + ".sigmf-meta") + " --mode am -o " + quoted(dir.file("o.wav")), dir);
    ASSERT_EQ(converted.status, 0) << converted.err;
    EXPECT_FALSE(hasControlCharacter(converted.out)) << converted.out;
    EXPECT_NE(converted.out.find("Start: \\x1B]0;owned\\x07\\x1B[2J\\x0Dquarnel-cli: x: "
                                 "Fertig\\x0A\n"),
              std::string::npos)
        << converted.out;

    // A name refused: the message names it, escaped.
    const auto refused = runCli(quoted(stem + ".sigmf-meta") + " --mode am --offset 30k -o " +
                                    quoted(dir.file("p.wav")),
                                dir);
    EXPECT_EQ(refused.status, 1);
    EXPECT_FALSE(hasControlCharacter(refused.err)) << refused.err;
    EXPECT_EQ(refused.err.rfind("quarnel-cli: " + dir.file("a\\x1B[31m\\x0Ab.sigmf-meta: "), 0),
              0u)
        << refused.err;
    // The batch's lines too.
    const auto batch =
        runCli(quoted(stem + ".sigmf-meta") + " --mode am -y -O " + quoted(dir.file("out")), dir);
    EXPECT_EQ(batch.status, 0) << batch.err;
    EXPECT_FALSE(hasControlCharacter(batch.out + batch.err)) << batch.out << batch.err;
    EXPECT_NE(batch.out.find("a\\x1B[31m\\x0Ab"), std::string::npos) << batch.out;
}

} // namespace
} // namespace quarnel::cli
