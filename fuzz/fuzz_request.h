// The command line's way into a conversion, for fuzz_conversion: a request built from the
// first bytes of a fuzz input, the rest becoming the recording (for SigMF: its meta text, then
// its data). Settings bytes (byte 0 is 0x80 or more):
//   0 bit 0 standard input, bit 1 standard output, bit 2 bare samples, bit 3 stop after the
//     first block, bit 4 gain changed after the first block, bit 5 one full block of filler
//   1 input kind (see kKinds)   2 mode (%7, 6 = none selected)   3 filter (%7 - 1), decimation
//   4 channel (offset, frequency with or without a centre) and its place   5 bandwidth
//   6 audio rate   7 de-emphasis, AGC   8 rate text, its use   9 I/Q pair, name of an "auto" input
//   10, 11 length of the SigMF meta text
#pragma once

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include <fcntl.h>
#include <sndfile.h>

#include "conversion/conversion_run.h"
#include "conversion/scripted_host.h"
#include "fuzz/fuzz_files.h"
#include "fuzz/fuzz_invariants.h"
#include "recording_files/riff_chunks.h"
#include "recording_files/sample_format.h"

namespace quarnel::fuzz {

// The message of an exception caught at a run's boundary: the planner or a reader let through
// what a stage refuses, or something asked for memory without bound.
inline bool isInternalFailure(const std::string& message) {
    return message.find("internen Fehler") != std::string::npos;
}

namespace request {

constexpr std::size_t kSettingsBytes = 12;

struct KindChoice {
    conversion::InputKind kind;
    bool isAnyWavFormat;
};
constexpr KindChoice kKinds[10] = {
    {conversion::InputKind::Auto, true},       {conversion::InputKind::Wav, true},
    {conversion::InputKind::Wav, false},       {conversion::InputKind::Raw16, false},
    {conversion::InputKind::Signed8Iq, false}, {conversion::InputKind::Cu8, false},
    {conversion::InputKind::Cs8, false},       {conversion::InputKind::Cs16, false},
    {conversion::InputKind::Cf32, false},      {conversion::InputKind::Sigmf, false},
};
// Names an "auto" input may have: its extension chooses the kind when the content does not.
const char* const kAutoNames[8] = {"in.wav",  "in.cu8",     "in.cs8", "in.cs16",
                                   "in.cf32", "in_48k.cu8", "in.raw", "in_2400000.cs16"};
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// Bandwidths at and around the limits, absurd ones included (0: the mode's default).
constexpr double kBandwidths[16] = {0.0, 10.0,  30.0, 99.9, 100.0, 101.0, 2500.0, 12500.0,
                                    3e3, 200e3, 1e6,  2e6,  1e12,  -5.0,  kNan,   kInf};
constexpr double kAudioRates[8] = {0.0,     999.0,    1000.0,   22050.0,
                                   48000.0, 384000.0, 384001.0, 22050.5};
// The carrier's place as a share of a 48 kHz recording's half band (beyond it too).
constexpr double kOffsets[8] = {0.0, 0.25, -0.5, 0.99, -1.0, 3.0, 1e9, -0.1};
const char* const kRateTexts[8] = {"48000",      "0",    "-48000", "abc",
                                   "2147483647", "1000", "5",      "2400000"};

// Points a standard descriptor at a file for the length of a run.
class Redirect {
public:
    Redirect(int descriptor, const std::string& path, int flags)
        : descriptor_(descriptor), saved_(::dup(descriptor)) {
        const int fd = ::open(path.c_str(), flags, 0644);
        FUZZ_CHECK(saved_ >= 0 && fd >= 0);
        FUZZ_CHECK(::dup2(fd, descriptor) >= 0);
        ::close(fd);
    }
    ~Redirect() {
        ::dup2(saved_, descriptor_);
        ::close(saved_);
    }
    Redirect(const Redirect&) = delete;
    Redirect& operator=(const Redirect&) = delete;

private:
    int descriptor_;
    int saved_;
};

// A WAV output: one mono 16-bit PCM format, one data chunk that reaches the end of the file
// and, unless it was written as a stream (sizes 0xFFFFFFFF), sizes that describe the file;
// libsndfile reads it and finds every sample. Returns the sample bytes.
inline std::uint64_t checkWavOutput(const std::string& path, bool isStream,
                                    std::optional<double> audioRateHz) {
    const std::vector<std::uint8_t> out = readAll(path);
    recording_files::MemoryByteSource source(out);
    const auto walked = recording_files::walkRiffChunks(source, "output.wav");
    const auto* layout = std::get_if<recording_files::RiffLayout>(&walked);
    FUZZ_CHECK(layout != nullptr);
    FUZZ_CHECK(layout->dataChunkCount == 1);
    FUZZ_CHECK(layout->firstDataOffset + layout->dataBytes == out.size());
    const auto fields = recording_files::decodeWavFormat(layout->fmtBody);
    FUZZ_CHECK(fields.formatTag == 1 && fields.channels == 1 && fields.bitsPerSample == 16);
    FUZZ_CHECK(fields.sampleRate > 0);
    FUZZ_CHECK(le(layout->fmtBody.data(), layout->fmtBody.size(), 8, 4) == 2 * fields.sampleRate);
    if (audioRateHz) {
        FUZZ_CHECK(fields.sampleRate == static_cast<std::uint32_t>(*audioRateHz));
    }
    const bool hasStreamingSizes = layout->repair == recording_files::DataSizeRepair::Unknown &&
                                   le(out.data(), out.size(), 4, 4) == 0xFFFFFFFF;
    if (!isStream || !hasStreamingSizes) {
        FUZZ_CHECK(layout->repair == recording_files::DataSizeRepair::None);
        if (!layout->isRf64) {
            FUZZ_CHECK(le(out.data(), out.size(), 4, 4) == out.size() - 8);
        }
    }
    FUZZ_CHECK(layout->dataBytes % 2 == 0);
    SF_INFO info{};
    SNDFILE* sound = sf_open(path.c_str(), SFM_READ, &info);
    FUZZ_CHECK(sound != nullptr);
    FUZZ_CHECK(info.channels == 1 && info.frames == static_cast<sf_count_t>(layout->dataBytes / 2));
    sf_close(sound);
    return layout->dataBytes;
}

} // namespace request

inline int fuzzRequest(const std::uint8_t* data, std::size_t size) {
    using namespace quarnel::conversion;
    using namespace request;
    if (size < request::kSettingsBytes) {
        return 0;
    }
    const std::uint8_t* b = data;
    const bool isInputStream = (b[0] & 0x01) != 0;
    const bool isOutputStream = (b[0] & 0x02) != 0;
    const KindChoice kind = kKinds[b[1] % 10];
    const bool isSigmf = kind.kind == InputKind::Sigmf;

    std::vector<std::uint8_t> file(data + request::kSettingsBytes, data + size);
    if ((b[0] & 0x20) != 0) {
        std::uint32_t seed = b[11];
        for (int i = 0; i < kBlockBytes16; ++i) {
            seed = seed * 1664525u + 1013904223u;
            file.push_back(static_cast<std::uint8_t>(seed >> 24));
        }
    }
    const std::string dir = workDir();
    std::string inputPath = dir + "/" + kAutoNames[b[9] >> 5];
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> inputs;
    if (isSigmf) {
        const std::size_t metaBytes = std::min<std::size_t>(b[10] | (b[11] << 8), file.size());
        inputPath = dir + "/in.sigmf-meta";
        inputs.emplace_back(inputPath,
                            std::vector<std::uint8_t>(file.begin(), file.begin() + metaBytes));
        inputs.emplace_back(dir + "/in.sigmf-data",
                            std::vector<std::uint8_t>(file.begin() + metaBytes, file.end()));
    } else {
        inputs.emplace_back(inputPath, file);
    }
    for (const auto& [path, bytes] : inputs) {
        writeAll(path, bytes);
    }
    const std::string outputPath = dir + "/output.out";
    std::filesystem::remove(outputPath);

    ConversionRequest request;
    request.inputPath = isInputStream ? "-" : inputPath;
    request.inputKind = kind.kind;
    request.isAnyWavFormat = kind.isAnyWavFormat;
    request.isInputStream = isInputStream;
    request.isOutputStream = isOutputStream;
    request.outputPath = isOutputStream ? "-" : outputPath;
    request.outputFormat = (b[0] & 0x04) != 0 ? OutputFormat::Bare : OutputFormat::Wav;
    request.rateText = kRateTexts[b[8] % 8];
    request.rateTextUse = static_cast<RateTextUse>((b[8] >> 3) % 3);
    request.iqPair = b[9] % 4;
    request.usesHelperThread = (b[9] & 0x10) != 0;

    Settings settings;
    const int mode = b[2] % 7;
    settings.outputMode = static_cast<OutputMode>(mode == 6 ? 255 : mode);
    settings.lowpassFilter = static_cast<LowpassFilter>(b[3] % 7 - 1);
    const std::uint8_t decimations[4] = {1, 2, 4, 6};
    settings.decimation = static_cast<Decimation>(decimations[(b[3] >> 4) % 4]);
    TuningSettings& tuning = settings.tuning;
    const double place = kOffsets[(b[4] >> 2) % 8] * 24000.0;
    switch (b[4] % 4) {
    case 1:
        tuning.offsetHz = place;
        break;
    case 2:
        tuning.centreFrequencyHz = 145.8e6;
        tuning.frequencyHz = 145.8e6 + place;
        break;
    case 3:
        tuning.frequencyHz = 145.8e6 + place; // the recording's metadata may name a centre
        break;
    default:
        break;
    }
    if (const double bandwidth = kBandwidths[b[5] % 16]; bandwidth != 0.0) {
        tuning.bandwidthHz = bandwidth;
    }
    if (const double audioRate = kAudioRates[b[6] % 8]; audioRate != 0.0) {
        tuning.audioRateHz = audioRate;
    }
    tuning.deemphasis = static_cast<conversion::Deemphasis>(b[7] % 4);
    tuning.hasAgc = (b[7] & 0x04) != 0;

    static const auto pristine = std::make_unique<ConversionEngine>();
    static const auto engine = std::make_unique<ConversionEngine>();
    *engine = *pristine;
    ScriptedHost host;
    bool stopRequested = false;
    host.onPendingMessages = [&](int block) {
        if (block != 1) {
            return;
        }
        if ((b[0] & 0x08) != 0) {
            stopRequested = true;
        }
        if ((b[0] & 0x10) != 0) {
            settings.outputGain = 1000.0;
        }
    };
    RunResult result;
    {
        std::optional<Redirect> in;
        std::optional<Redirect> out;
        if (isInputStream) {
            in.emplace(STDIN_FILENO, inputPath, O_RDONLY);
        }
        if (isOutputStream) {
            out.emplace(STDOUT_FILENO, outputPath, O_WRONLY | O_CREAT | O_TRUNC);
        }
        result = runConversion(*engine, request, settings, host, stopRequested);
    }

    // Never left working (a request's run has no start button, so no running/idle), every input
    // untouched, every text well-formed, no exception caught.
    FUZZ_CHECK(host.events.empty() || host.events.back() == "ready");
    for (const auto& [path, bytes] : inputs) {
        FUZZ_CHECK(readAll(path) == bytes);
    }
    for (const auto& message : host.messages) {
        FUZZ_CHECK(!message.empty() && isUtf8(message));
        FUZZ_CHECK(!isInternalFailure(message));
    }
    FUZZ_CHECK(result.outcome != RunOutcome::Cancelled);
    const RunOutcome outcome = result.outcome;
    if (outcome == RunOutcome::Refused || outcome == RunOutcome::Failed ||
        outcome == RunOutcome::NoOutputName) {
        FUZZ_CHECK(!host.messages.empty()); // the user is told why
    }
    const bool exists = std::filesystem::exists(outputPath);
    if (outcome == RunOutcome::Refused || outcome == RunOutcome::NoOutputName) {
        // A refusal creates nothing; standard output receives nothing.
        FUZZ_CHECK(!exists || (isOutputStream && std::filesystem::file_size(outputPath) == 0));
        return 0;
    }
    if (!exists || std::filesystem::file_size(outputPath) == 0) {
        return 0;
    }
    const bool isTuned = tuning.isActive() && mode >= 2 && mode <= 5;
    if (request.outputFormat == OutputFormat::Wav) {
        request::checkWavOutput(outputPath, isOutputStream,
                                isTuned ? std::optional<double>(tuning.audioRateHz.value_or(48000))
                                        : std::nullopt);
    } else {
        FUZZ_CHECK(std::filesystem::file_size(outputPath) % 2 == 0);
    }
    return 0;
}

} // namespace quarnel::fuzz
