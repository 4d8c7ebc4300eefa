/*
 * Tests describeWavFrames over decodeWavFormat, which turn a WAV fmt body into a FrameLayout or a
 * FormatRefusal. The FrameLayout holds the sample format, the channel count and the chosen I/Q
 * pair. The file also tests SampleUnpacker, which turns raw frame bytes into interleaved I/Q
 * doubles for that pair. describe chains the two calls and hands back any note they write. encode
 * writes one 16-bit signal in each format, so the unpacker's outputs can be compared on one shared
 * scale. Refusal messages are checked word for word.
 */
#include "recording_files/sample_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "recording_files/sample_unpacker.h"
#include "support/wav_builder.h"

namespace quarnel::recording_files {
namespace {

using namespace test_support;
using Bytes = std::vector<std::uint8_t>;

// note is an out parameter that describeWavFrames may fill.
std::variant<FrameLayout, FormatRefusal> describe(const Bytes& body, unsigned pair,
                                                  std::string& note) {
    return describeWavFrames(decodeWavFormat(body), pair, note);
}

// bytesPerFrame is channels times bytes per sample, for example 2 × 3 = 6 for PCM 24 and 32 × 4 =
// 128 at the channel limit. The fifth fmtBody argument picks the extensible sub-format: 1 gives
// PCM and 3 gives float.
TEST(SampleFormat, DescribesEverySupportedWavFormat) {
    struct Case {
        const char* name;
        Bytes body;
        SampleFormat format;
        std::size_t frameBytes;
    } cases[] = {
        {"PCM 8", fmtBody(1, 2, 8000, 8), SampleFormat::U8, 2},
        {"PCM 16", fmtBody(1, 2, 8000, 16), SampleFormat::S16, 4},
        {"PCM 24", fmtBody(1, 2, 8000, 24), SampleFormat::S24, 6},
        {"PCM 32", fmtBody(1, 2, 8000, 32), SampleFormat::S32, 8},
        {"float 32", fmtBody(3, 2, 8000, 32), SampleFormat::F32, 8},
        {"extensible PCM 24", fmtBody(0xFFFE, 2, 8000, 24, 1), SampleFormat::S24, 6},
        {"extensible float", fmtBody(0xFFFE, 2, 8000, 32, 3), SampleFormat::F32, 8},
        {"extensible PCM 16, four channels", fmtBody(0xFFFE, 4, 8000, 16, 1), SampleFormat::S16, 8},
        {"float 32, the most channels", fmtBody(3, 32, 8000, 32), SampleFormat::F32, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string note;
        const auto result = describe(c.body, 0, note);
        ASSERT_TRUE(std::holds_alternative<FrameLayout>(result))
            << std::get<FormatRefusal>(result).message;
        const auto& layout = std::get<FrameLayout>(result);
        EXPECT_EQ(layout.format, c.format);
        EXPECT_EQ(layout.bytesPerFrame(), c.frameBytes);
        // A note is written exactly when the file has other than two channels.
        EXPECT_EQ(note.empty(), layout.channels == 2);
    }
}

// Refusals cover odd channel counts, more than 32 channels, a pair index past the last pair,
// unsupported tags or bit depths, and rate 0.
TEST(SampleFormat, RefusesNamingTheFormatOrTheChannels) {
    Bytes unknownGuid = fmtBody(0xFFFE, 2, 8000, 16, 1);
    // Zeroing the last byte of the sub-format GUID makes it unknown.
    unknownGuid.back() = 0;
    struct Case {
        const char* name;
        Bytes body;
        unsigned pair;
        const char* expected;
    } cases[] = {
        {"mono", fmtBody(1, 1, 8000, 16), 0,
         "die erkannte Kanalzahl 1 des Wavefiles passt nicht ! Eine I/Q-Aufnahme braucht zwei "
         "Kanäle, I und Q."},
        {"PCM 12", fmtBody(1, 2, 8000, 12), 0,
         "das Sampleformat PCM mit 12 Bits wird nicht unterstützt (möglich: PCM 8, 16, 24, 32 "
         "Bits, float 32 Bits)"},
        {"float 64", fmtBody(3, 2, 8000, 64), 0,
         "das Sampleformat float mit 64 Bits wird nicht unterstützt (möglich: PCM 8, 16, 24, 32 "
         "Bits, float 32 Bits)"},
        {"ADPCM", fmtBody(2, 2, 8000, 4), 0,
         "das Sampleformat Formatkennung 0x0002 mit 4 Bits wird nicht unterstützt (möglich: PCM "
         "8, 16, 24, 32 Bits, float 32 Bits)"},
        {"extensible, unknown GUID", unknownGuid, 0,
         "das Waveformat WAVE_FORMAT_EXTENSIBLE mit unbekanntem Sub-Format wird nicht "
         "unterstützt"},
        {"three channels", fmtBody(1, 3, 8000, 16), 0,
         "die Datei hat 3 Kanäle; eine I/Q-Aufnahme braucht Kanalpaare aus I und Q"},
        {"pair 2 of 1", fmtBody(1, 2, 8000, 16), 1,
         "die Datei hat 1 I/Q-Paar(e); Paar 2 gibt es nicht"},
        {"rate 0", fmtBody(1, 2, 0, 16), 0, "die Samplerate 0 des Wavefiles ist ungültig !"},
        {"65534 channels", fmtBody(1, 65534, 8000, 16), 0,
         "die Datei gibt 65534 Kanäle an; umgesetzt werden Aufnahmen mit höchstens 32 Kanälen "
         "(16 I/Q-Paaren)"},
        {"34 channels", fmtBody(1, 34, 8000, 32), 0,
         "die Datei gibt 34 Kanäle an; umgesetzt werden Aufnahmen mit höchstens 32 Kanälen "
         "(16 I/Q-Paaren)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string note;
        const auto result = describe(c.body, c.pair, note);
        ASSERT_TRUE(std::holds_alternative<FormatRefusal>(result));
        EXPECT_EQ(std::get<FormatRefusal>(result).message, c.expected);
    }
}

// Writes 16-bit I/Q values `v` in `format` the way a recorder would widen or narrow them.
Bytes encode(const std::vector<std::int16_t>& v, SampleFormat format) {
    Bytes out;
    for (std::int16_t s : v) {
        switch (format) {
        case SampleFormat::U8:
            // The top byte is offset by 128: -32768 gives 0 and 32767 gives 255.
            out.push_back(static_cast<std::uint8_t>((s >> 8) + 128));
            break;
        case SampleFormat::S8:
            out.push_back(static_cast<std::uint8_t>(s >> 8));
            break;
        case SampleFormat::S16:
            putLe(out, static_cast<std::uint16_t>(s), 2);
            break;
        case SampleFormat::S24:
            // Shifting into the high bits keeps the value's sign. The cast to uint32 keeps the
            // two's complement bits, and putLe writes the low 3 bytes.
            putLe(out, static_cast<std::uint32_t>(s * 256), 3);
            break;
        case SampleFormat::S32:
            putLe(out, static_cast<std::uint32_t>(s * 65536), 4);
            break;
        case SampleFormat::F32: {
            // Dividing by 32768 maps -32768 to exactly -1.0f.
            const float f = s / 32768.0f;
            std::uint32_t bits;
            std::memcpy(&bits, &f, 4);
            putLe(out, bits, 4);
            break;
        }
        }
    }
    return out;
}

// The one contract of the input scale: the same signal gives the same values from every
// format; 8-bit formats carry the top byte, as complex16s always did.
TEST(SampleUnpacker, EveryFormatEntersOnTheSixteenBitScale) {
    std::vector<std::int16_t> signal = noise(257);
    signal.pop_back(); // an odd count: the last frame is partial
    signal[0] = 32767;
    signal[1] = -32768;
    signal[2] = 0;
    std::vector<double> expected16(signal.size());
    std::vector<double> expected8(signal.size());
    for (std::size_t k = 0; k < signal.size(); ++k) {
        // Every format is divided by 32767, so -32768 lands slightly below -1.
        expected16[k] = signal[k] / 32767.0; // the 16-bit reader's rule
        // 8-bit inputs keep only the top byte times 256, for example 32767 → 127 × 256 = 32512 →
        // 32512 / 32767.
        expected8[k] = static_cast<std::int16_t>((signal[k] >> 8) * 256) / 32767.0;
    }
    for (SampleFormat format : {SampleFormat::U8, SampleFormat::S8, SampleFormat::S16,
                                SampleFormat::S24, SampleFormat::S32, SampleFormat::F32}) {
        SCOPED_TRACE(sampleFormatName(format));
        const SampleUnpacker unpacker(FrameLayout{format, 2, 0});
        const Bytes bytes = encode(signal, format);
        // Filled with -5 and made 10 longer, so any value the unpacker does not write stays
        // visible.
        std::vector<double> out(signal.size() + 10, -5.0);
        // process returns whole frames; the half frame at the end is not counted.
        ASSERT_EQ(unpacker.process(bytes, out), signal.size() / 2);
        const bool isEightBit = bytesPerSample(format) == 1;
        for (std::size_t k = 0; k + 1 < signal.size(); ++k) {
            // Exact equality: each format must reach the very same double, not a close one.
            ASSERT_EQ(out[k], isEightBit ? expected8[k] : expected16[k]) << k;
        }
        EXPECT_EQ(out[signal.size() - 1], -5.0); // the partial last frame is not used
    }
}

// Pair 1 of four channels is channels 2 and 3. Six output slots hold 3 frames, so 3 of the 8
// frames are taken.
TEST(SampleUnpacker, TakesTheChosenPairAndStopsAtTheOutputsRoom) {
    // Four channels: frame n holds n, 100 + n, 200 + n, 300 + n.
    std::vector<std::int16_t> values;
    for (std::int16_t n = 0; n < 8; ++n) {
        values.insert(values.end(),
                      {n, static_cast<std::int16_t>(100 + n), static_cast<std::int16_t>(200 + n),
                       static_cast<std::int16_t>(300 + n)});
    }
    const SampleUnpacker unpacker(FrameLayout{SampleFormat::S16, 4, 1});
    std::vector<double> out(6);
    ASSERT_EQ(unpacker.process(bytesOf(values), out), 3u);
    for (int n = 0; n < 3; ++n) {
        EXPECT_EQ(out[2 * n], (200 + n) / 32767.0);
        EXPECT_EQ(out[2 * n + 1], (300 + n) / 32767.0);
    }
}

// NaN and infinity become 0. Finite values are scaled by 32768 / 32767, so 2.0 gives 65536 /
// 32767, and -1e30 is held at -2^31 (-65536 × 32768) before the division.
TEST(SampleUnpacker, NonFiniteFloatsBecomeZeroAndHugeOnesAreHeld) {
    const float values[6] = {std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity(),
                             2.0f,
                             -0.5f,
                             -1e30f,
                             0.0f};
    Bytes bytes(sizeof values);
    std::memcpy(bytes.data(), values, sizeof values);
    const SampleUnpacker unpacker(FrameLayout{SampleFormat::F32, 2, 0});
    std::vector<double> out(6);
    ASSERT_EQ(unpacker.process(bytes, out), 3u);
    EXPECT_EQ(out[0], 0.0);
    EXPECT_EQ(out[1], 0.0);
    EXPECT_EQ(out[2], 65536.0 / 32767.0); // beyond full scale passes on: the quantiser clips
    EXPECT_EQ(out[3], -16384.0 / 32767.0);
    EXPECT_EQ(out[4], -65536.0 * 32768.0 / 32767.0);
}

} // namespace
} // namespace quarnel::recording_files
