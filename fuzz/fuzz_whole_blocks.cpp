// Fuzzes the conversion of whole blocks on two engines against going block by block on one. The
// first bytes choose the input's kind, mode, filter, decimation, gain, the AM high-pass, one or
// two pairs of blocks, and changes of the live settings (gain and high-pass): after the first
// block; with two pairs after the first pair, or after the first block, back after the second
// and again after the fourth (a change undone must not let a memory of the wrong engine in).
// The rest, repeated, fills the full blocks and a rest (so the pair's second engine rebuilds
// its memories from fuzzed samples, NaN and infinities included for float input). Both runs must
// end alike and write the same bytes.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "conversion/conversion_engine.h"
#include "conversion/conversion_run.h"
#include "conversion/scripted_host.h"
#include "fuzz/fuzz_files.h"
#include "fuzz/fuzz_invariants.h"

namespace {

using namespace quarnel;
using namespace quarnel::conversion;
using namespace quarnel::fuzz;

constexpr std::size_t kSettingsBytes = 6;

struct Kind {
    InputKind kind;
    const char* extension;
    std::size_t frameBytes;
};
const Kind kKinds[4] = {{InputKind::Raw16, ".raw", 4},
                        {InputKind::Signed8Iq, ".complex16s", 2},
                        {InputKind::Cf32, ".cf32", 8},
                        {InputKind::Cu8, ".cu8", 2}};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    makeWorkDir();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size <= kSettingsBytes) {
        return 0;
    }
    const Kind& kind = kKinds[data[0] % 4];
    Settings settings;
    settings.outputMode = static_cast<OutputMode>(data[1] % 6);
    settings.lowpassFilter = static_cast<LowpassFilter>(data[2] % 6);
    const Decimation decimations[4] = {Decimation::By1, Decimation::By2, Decimation::By4,
                                       Decimation::By6};
    settings.decimation = decimations[data[3] % 4];
    settings.outputGain = std::min(1.0 + data[4] * data[4] / 65.0, 1000.0);
    settings.hasAmHighPass = (data[5] & 1) != 0;
    const bool changesLive = (data[5] & 2) != 0;
    const bool hasTwoPairs = (data[3] & 0x80) != 0;
    const bool changesBack = hasTwoPairs && (data[3] & 0x40) != 0;
    Settings changed = settings;
    changed.outputGain = std::min(settings.outputGain * 2.0, 1000.0);
    changed.hasAmHighPass = !settings.hasAmHighPass;
    // The settings after the messages of block `block` (counted from 1).
    auto liveAfter = [&](int block, const Settings& now) {
        if (!changesLive) {
            return now;
        }
        if (changesBack) {
            return block == 1 || block == 4 ? changed : block == 2 ? settings : now;
        }
        return block == (hasTwoPairs ? 2 : 1) ? changed : now;
    };

    // Two or four full blocks and a rest of up to 255 frames, the fuzzed bytes over and over.
    const std::vector<std::uint8_t> pattern(data + kSettingsBytes, data + size);
    const std::size_t frames = (hasTwoPairs ? 4 : 2) * kBlockFrames + data[5] / 4 * 4;
    std::vector<std::uint8_t> file(frames * kind.frameBytes);
    for (std::size_t k = 0; k < file.size(); ++k) {
        file[k] = pattern[k % pattern.size()];
    }
    const std::string inputPath = workDir() + "/input" + kind.extension;
    writeAll(inputPath, file);

    auto convert = [&](bool usesSecondCore, const std::string& outputPath) {
        ConversionRequest request;
        request.inputPath = inputPath;
        request.inputKind = kind.kind;
        request.outputPath = outputPath;
        request.rateText = "2000000";
        request.rateTextUse = RateTextUse::Fallback;
        request.usesHelperThread = usesSecondCore;
        Settings live = settings;
        ScriptedHost host;
        host.onPendingMessages = [&](int block) { live = liveAfter(block, live); };
        bool stop = false;
        static const auto pristine = std::make_unique<ConversionEngine>();
        auto engine = std::make_unique<ConversionEngine>(*pristine);
        return runConversion(*engine, request, live, host, stop).outcome;
    };
    const std::string inOrderPath = workDir() + "/in_order.wav";
    const std::string inPairsPath = workDir() + "/in_pairs.wav";
    std::filesystem::remove(inOrderPath);
    std::filesystem::remove(inPairsPath);
    const RunOutcome inOrder = convert(false, inOrderPath);
    const RunOutcome inPairs = convert(true, inPairsPath);
    FUZZ_CHECK(inOrder == inPairs);
    FUZZ_CHECK(readAll(inOrderPath) == readAll(inPairsPath));
    FUZZ_CHECK(readAll(inputPath) == file);
    return 0;
}
