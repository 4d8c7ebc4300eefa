// Fuzzes a whole conversion run, on two ways in. A first byte below 0x80 takes the window's
// way: the first bytes choose the settings (input kind, mode, filter, decimation, gain, AM
// high-pass, rate text, output file type, a change of settings or a stop during the run, a
// full block of filler); the rest becomes the input file. A first byte from 0x80 takes the
// command line's way (a request): every input kind (cu8, cs8, cs16, cf32, SigMF, RIFF/RF64 WAVs
// of every sample format, found by content or name), tuning values (offset or frequency,
// bandwidth, audio rate, de-emphasis, AGC in every mode, absurd ones included), standard input
// and standard output. After the run it checks what a user relies on: no exception got out of
// the run (nor was caught at its boundary), the input is unchanged, the run is idle again, a
// refusal or failure was told and created nothing, and an output file describes exactly the
// samples it holds, read by libsndfile. Memory is bounded by libFuzzer's limits.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdlib.h>
#include <string>
#include <unistd.h>
#include <vector>

#include <fcntl.h>
#include <sndfile.h>

#include "conversion/conversion_run.h"
#include "conversion/scripted_host.h"
#include "fuzz/fuzz_files.h"
#include "fuzz/fuzz_invariants.h"
#include "fuzz/fuzz_request.h"
#include "recording_files/output_header.h"
#include "recording_files/riff_chunks.h"
#include "recording_files/sample_format.h"
#include "recording_files/wav_input_header.h"

namespace {

using namespace quarnel;
using namespace quarnel::conversion;
using namespace quarnel::fuzz;

constexpr std::size_t kSettingsBytes = 10;

// Rate texts a user could type: valid, zero, negative, not a number, at and past 32 bits.
const char* const kRateTexts[16] = {
    "48000", "0",          "-48000",     "abc", "2147483647", "2147483648", " 96000",     "+1",
    "",      "1073741823", "1073741824", "5",   "192000",     "48000x",     "4294967296", "3"};

std::uint8_t modeOf(std::uint8_t byte) {
    const int m = byte % 7;
    return m == 6 ? 255 : static_cast<std::uint8_t>(m); // 255: no mode selected
}

struct FuzzCase {
    enum class Kind { Wav, Raw16, Complex16s } kind = Kind::Wav;
    int openEntry = 1;
    std::uint8_t mode = 0;
    std::int32_t filter = 0;
    std::uint8_t decimation = 1;
    double gain = 1.0;
    bool amHighPass = false;
    double amAlpha = 0.999;
    std::string rateText;
    int saveEntry = 1;
    bool changesModeDuringRun = false;
    std::uint8_t modeDuringRun = 0;
    bool changesRateDuringRun = false;
    std::string rateDuringRun;
    bool stopsDuringRun = false;
    bool addsFullBlock = false;
};

FuzzCase settingsOf(const std::uint8_t* b) {
    FuzzCase s;
    switch (b[0] % 3) {
    case 0:
        s.kind = FuzzCase::Kind::Wav;
        s.openEntry = 1;
        break;
    case 1:
        s.kind = FuzzCase::Kind::Raw16;
        s.openEntry = 2 + (b[0] / 3) % 3;
        break;
    default:
        s.kind = FuzzCase::Kind::Complex16s;
        s.openEntry = 1 + (b[0] / 3) % 4; // the check box decides, whatever the entry
        break;
    }
    s.mode = modeOf(b[1]);
    s.filter = b[2] % 7 - 1; // -1: no filter selected
    const std::uint8_t decimations[4] = {1, 2, 4, 6};
    s.decimation = decimations[b[3] % 4];
    s.gain = std::min(1.0 + b[4] * b[4] / 65.0, 1000.0);
    s.amHighPass = (b[5] & 1) != 0;
    s.amAlpha = 0.9 + 0.1 * (b[5] >> 1) / 127.0;
    s.rateText = kRateTexts[b[6] % 16];
    s.saveEntry = 1 + b[7] % 3;
    s.changesModeDuringRun = (b[8] & 1) != 0;
    s.modeDuringRun = modeOf(b[8] >> 1);
    s.changesRateDuringRun = (b[8] & 0x10) != 0;
    s.rateDuringRun = kRateTexts[b[8] >> 4];
    s.stopsDuringRun = (b[9] & 1) != 0;
    s.addsFullBlock = (b[9] & 0xC0) == 0xC0;
    return s;
}

bool libsndfileOpens(const std::string& path) {
    SF_INFO info{};
    SNDFILE* sound = sf_open(path.c_str(), SFM_READ, &info);
    if (sound == nullptr) {
        return false;
    }
    sf_close(sound);
    return true;
}

// How the run reads a WAV input: the 16-bit reader's way where it reads the layout right on
// its own (one data chunk where its search finds the tag, a size filled in and not the
// streaming 0xFFFFFFFF), else by the chunk walk, whose output header is the standard one plus
// the kept metadata chunks.
struct WavModel {
    bool isOldLayout = false;
    std::uint64_t walkedFrames = 0; // chunk walk: whole frames of the joined data chunks
    std::uint64_t keptBytes = 0;    // chunk walk: the metadata chunks the output repeats
};

WavModel wavModel(const std::vector<std::uint8_t>& file) {
    WavModel model;
    recording_files::MemoryByteSource source(file);
    const auto walked = recording_files::walkRiffChunks(source, "input.iq");
    const auto* layout = std::get_if<recording_files::RiffLayout>(&walked);
    const std::size_t probe = std::min(file.size(), recording_files::kWavHeaderProbeBytes);
    const auto old = recording_files::readWavInputHeader(std::span(file.data(), probe));
    const auto* header = std::get_if<recording_files::WavInputHeader>(&old);
    if (layout == nullptr) {
        return model;
    }
    model.isOldLayout = header != nullptr && !layout->isRf64 && layout->dataChunkCount == 1 &&
                        layout->repair != recording_files::DataSizeRepair::Unset &&
                        layout->repair != recording_files::DataSizeRepair::Unknown &&
                        header->headerBytes() == layout->firstDataOffset;
    model.walkedFrames = layout->dataBytes / 4;
    for (const auto& chunk : layout->metadata) {
        model.keptBytes += 8 + chunk.body.size() + (chunk.body.size() & 1);
    }
    return model;
}

// Whole complex samples of the input's sample data that the file really holds.
std::uint64_t inputFrames(const FuzzCase& s, const std::vector<std::uint8_t>& file) {
    switch (s.kind) {
    case FuzzCase::Kind::Complex16s:
        return file.size() / 2;
    case FuzzCase::Kind::Raw16:
        return file.size() / 4;
    case FuzzCase::Kind::Wav:
        break;
    }
    if (const WavModel model = wavModel(file); !model.isOldLayout) {
        return model.walkedFrames;
    }
    const WavFacts facts = wavFacts(file);
    if (!facts.isWav || facts.dataOffset >= file.size()) {
        return 0;
    }
    const std::uint64_t present = file.size() - facts.dataOffset;
    return std::min<std::uint64_t>(facts.dataSize, present) / 4;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    makeWorkDir();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size >= 1 && data[0] >= 0x80) {
        return fuzzRequest(data, size);
    }
    if (size < kSettingsBytes) {
        return 0;
    }
    const FuzzCase s = settingsOf(data);
    std::vector<std::uint8_t> file(data + kSettingsBytes, data + size);
    if (s.addsFullBlock) {
        // One full block of 16-bit input more, so block boundaries and the rest are reached.
        std::uint32_t seed = data[9];
        for (int i = 0; i < kBlockBytes16; ++i) {
            seed = seed * 1664525u + 1013904223u;
            file.push_back(static_cast<std::uint8_t>(seed >> 24));
        }
    }
    const std::string inputPath = workDir() + "/input.iq";
    const std::string outputPath = workDir() + "/output.wav";
    writeAll(inputPath, file);
    std::filesystem::remove(outputPath);

    // Every input starts from a fresh state (filter memories included), so a finding
    // reproduces on its own; copying a pristine one keeps the buffers' memory in place.
    static const auto pristine = std::make_unique<ConverterState>();
    static const auto state = std::make_unique<ConverterState>();
    *state = *pristine;
    state->isSigned8Input = s.kind == FuzzCase::Kind::Complex16s;
    state->settings.outputMode = static_cast<conversion::OutputMode>(s.mode);
    state->settings.lowpassFilter = static_cast<conversion::LowpassFilter>(s.filter);
    state->settings.decimation = static_cast<conversion::Decimation>(s.decimation);
    state->settings.outputGain = s.gain;
    state->settings.hasAmHighPass = s.amHighPass;
    state->settings.amHighPassAlpha = s.amAlpha;
    state->headerlessRateText = s.rateText;

    ScriptedHost host;
    host.input = InputChoice{inputPath, s.openEntry};
    host.output = OutputChoice{outputPath, s.saveEntry};
    host.onPendingMessages = [&](int block) {
        if (block != 1) {
            return;
        }
        if (s.changesModeDuringRun) {
            state->settings.outputMode = static_cast<conversion::OutputMode>(s.modeDuringRun);
        }
        if (s.changesRateDuringRun) {
            state->headerlessRateText = s.rateDuringRun;
        }
        if (s.stopsDuringRun) {
            ButtonStopClick(*state);
        }
    };
    const RunOutcome outcome = ButtonIQConversionClick(*state, host);

    // Idle again, the input untouched, every text well-formed.
    FUZZ_CHECK(!state->isRunning);
    FUZZ_CHECK(!host.events.empty() && host.events.back() == "idle");
    FUZZ_CHECK(readAll(inputPath) == file);
    for (const auto& message : host.messages) {
        FUZZ_CHECK(!message.empty() && isUtf8(message));
        FUZZ_CHECK(!isInternalFailure(message));
    }
    for (const auto& [label, text] : host.labels) {
        FUZZ_CHECK(isUtf8(text));
    }
    FUZZ_CHECK(outcome != RunOutcome::Cancelled);

    const bool outputExists = std::filesystem::exists(outputPath);
    if (outcome == RunOutcome::Refused || outcome == RunOutcome::Failed) {
        FUZZ_CHECK(!host.messages.empty()); // the user is told why
    }
    if (outcome == RunOutcome::Refused) {
        FUZZ_CHECK(!outputExists); // a refusal creates nothing
        return 0;
    }
    if (!outputExists) {
        FUZZ_CHECK(outcome == RunOutcome::Failed);
        return 0;
    }

    const std::vector<std::uint8_t> out = readAll(outputPath);
    std::uint64_t sampleBytes = 0;
    const WavModel model = s.kind == FuzzCase::Kind::Wav ? wavModel(file) : WavModel{};
    if (s.saveEntry == 1 && s.kind == FuzzCase::Kind::Wav && !model.isOldLayout) {
        // Walked input: a header of its own, describing exactly the file.
        recording_files::MemoryByteSource source(out);
        const auto walked = recording_files::walkRiffChunks(source, "output.wav");
        const auto* layout = std::get_if<recording_files::RiffLayout>(&walked);
        FUZZ_CHECK(layout != nullptr && !layout->isRf64);
        FUZZ_CHECK(le(out.data(), out.size(), 4, 4) == out.size() - 8);
        FUZZ_CHECK(layout->dataChunkCount == 1 &&
                   layout->repair == recording_files::DataSizeRepair::None);
        FUZZ_CHECK(layout->firstDataOffset == 44 + model.keptBytes);
        FUZZ_CHECK(layout->firstDataOffset + layout->dataBytes == out.size());
        const auto fields = recording_files::decodeWavFormat(layout->fmtBody);
        FUZZ_CHECK(fields.formatTag == 1 && fields.channels == 1 && fields.bitsPerSample == 16);
        FUZZ_CHECK(le(out.data(), out.size(), 28, 4) == 2 * fields.sampleRate);
        FUZZ_CHECK(fields.sampleRate > 0);
        sampleBytes = layout->dataBytes;
    } else if (s.saveEntry == 1) {
        // The header describes exactly the file: RIFF size, data size, mono 16-bit layout,
        // and the input's header length (its chunks are repeated).
        const WavFacts facts = wavFacts(out);
        FUZZ_CHECK(facts.isWav);
        FUZZ_CHECK(facts.riffSize == out.size() - 8);
        FUZZ_CHECK(facts.dataOffset + facts.dataSize == out.size());
        FUZZ_CHECK(facts.channels == 1 && facts.blockalign == 2 && facts.bitspersample == 16);
        FUZZ_CHECK(facts.bytespersecond == 2 * facts.samplerate);
        // A player needs a rate, whatever was changed during the run.
        FUZZ_CHECK(facts.samplerate > 0);
        // A WAV input's header is repeated with its whole chunks (but "fact").
        std::size_t headerBytes = 44;
        if (s.kind == FuzzCase::Kind::Wav) {
            const std::vector<std::uint8_t> start(
                file.begin(),
                file.begin() + static_cast<std::ptrdiff_t>(
                                   std::min(file.size(), recording_files::kWavHeaderProbeBytes)));
            const auto header = recording_files::readWavInputHeader(start);
            FUZZ_CHECK(std::holds_alternative<recording_files::WavInputHeader>(header));
            const auto copied =
                recording_files::copiedChunkArea(std::get<recording_files::WavInputHeader>(header));
            headerBytes = 36 + copied.bytes.size() + 8;
            FUZZ_CHECK(out.size() >= headerBytes);
            FUZZ_CHECK(std::equal(copied.bytes.begin(), copied.bytes.end(), out.begin() + 36));
        }
        FUZZ_CHECK(facts.dataOffset == headerBytes);
        sampleBytes = facts.dataSize;
    } else {
        sampleBytes = out.size(); // bare samples from the first byte, whatever the input
    }
    FUZZ_CHECK(sampleBytes % 2 == 0);
    if (s.saveEntry == 1 && (s.kind != FuzzCase::Kind::Wav || libsndfileOpens(inputPath))) {
        // A reader that is not ours opens every WAV written and finds every sample in it. A WAV
        // input's metadata chunks are repeated, so this holds where that reader takes the
        // input's chunks too.
        SF_INFO info{};
        SNDFILE* sound = sf_open(outputPath.c_str(), SFM_READ, &info);
        FUZZ_CHECK(sound != nullptr);
        FUZZ_CHECK(info.channels == 1 && info.frames == static_cast<sf_count_t>(sampleBytes / 2));
        sf_close(sound);
    }

    // As many samples as the input's whole complex samples give: two per sample in the
    // "Real" modes, one when demodulating, fewer with a decimating filter, none when no
    // mode or no filter is selected.
    const std::uint64_t frames = inputFrames(s, file);
    FUZZ_CHECK(sampleBytes <= 4 * frames);
    // A stop ends the full blocks early (the rest block then reads the bytes behind them).
    if (!s.changesModeDuringRun && outcome != RunOutcome::Stopped) {
        const bool isReal = s.mode <= 1;
        const bool isDemod = s.mode >= 2 && s.mode <= 5;
        if (isReal) {
            FUZZ_CHECK(sampleBytes == 4 * frames);
        } else if (isDemod && s.filter == 0) {
            FUZZ_CHECK(sampleBytes == 2 * frames);
        } else if (isDemod && s.filter > 0) {
            FUZZ_CHECK(sampleBytes <= 2 * frames);
        } else {
            FUZZ_CHECK(sampleBytes == 0);
        }
    }
    return 0;
}
