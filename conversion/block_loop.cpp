#include "conversion/block_loop.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <optional>
#include <span>

#include "conversion/progress_display.h"
#include "conversion/whole_blocks.h"
#include "conversion/write_behind.h"
#include "dsp/helper_thread_splitter.h"
#include "dsp/quantiser.h"

namespace quarnel::conversion {

static_assert(std::endian::native == std::endian::little,
              "16-bit samples are read and written in the host's byte order");

namespace {

using Clock = std::chrono::steady_clock;

// Lends the splitter to the stages for one run and takes it back on every way out.
class SplitterLoan {
public:
    SplitterLoan(ConversionEngine& engine, dsp::WorkSplitter* splitter) : engine_(engine) {
        engine_.lendWorkSplitter(splitter);
    }
    ~SplitterLoan() { engine_.lendWorkSplitter(nullptr); }
    SplitterLoan(const SplitterLoan&) = delete;
    SplitterLoan& operator=(const SplitterLoan&) = delete;

private:
    ConversionEngine& engine_;
};

// The recording readers' way: `bytes` of the joined data spans, unpacked by the plan's format.
// The frames are independent, so the unpacking may be shared between the threads.
std::size_t readSpansAndUnpack(ConversionEngine& engine, const BlockLoopPlan& plan,
                               std::size_t bytes, std::size_t& got, int& error,
                               dsp::WorkSplitter* splitter) {
    got = plan.spanReader->read(plan.frameBytes.data(), bytes);
    error = plan.spanReader->isFailed() ? plan.spanReader->sourceError() : 0;
    const std::size_t frameBytes = plan.bytesPerFrame();
    const std::size_t frames = got / frameBytes;
    auto unpack = [&](std::size_t begin, std::size_t end) {
        plan.unpacker->process(
            std::span<const std::uint8_t>(plan.frameBytes.data() + begin * frameBytes,
                                          (end - begin) * frameBytes),
            std::span<double>(engine.unitIq.data() + 2 * begin, 2 * (end - begin)));
    };
    dsp::splitWork(splitter, frames, unpack);
    return frames;
}

// Reads up to `bytes` of input into the raw buffer and unpacks the whole complex samples read
// to floating values (v / 32767; a complex16s byte b first becomes b x 256). Returns the
// number of complex samples; a partial trailing sample is not used. Each value is unpacked on
// its own, so the reading and unpacking may be shared between the threads, piece by piece.
// Without toFloating the 16-bit values are left for the tuned path to read.
std::size_t readAndUnpack(ConversionEngine& engine, InputStream& input, bool isSigned8,
                          bool toFloating, std::size_t bytes, std::size_t& got,
                          dsp::WorkSplitter* splitter) {
    if (isSigned8) {
        auto* const raw = reinterpret_cast<std::uint8_t*>(engine.rawSigned8.data());
        auto unpack = [&engine, toFloating](std::size_t begin, std::size_t end) {
            for (std::size_t k = begin; k < end; ++k) {
                engine.rawValues16[k] = sixteenBitOfSigned8(engine.rawSigned8[k]);
            }
            if (toFloating) {
                dsp::unitValuesOfSigned8(engine.rawSigned8.data() + begin, end - begin,
                                         engine.unitIq.data() + begin);
            }
        };
        got = input.readInPieces(raw, bytes, 2, splitter, unpack);
        return got / 2;
    }
    auto* const raw = reinterpret_cast<std::uint8_t*>(engine.rawValues16.data());
    auto unpack = [&engine, toFloating](std::size_t begin, std::size_t end) {
        if (!toFloating) {
            return;
        }
        dsp::unitValuesOf16Bit(reinterpret_cast<const std::uint8_t*>(engine.rawValues16.data()) +
                                   begin,
                               end / 2 - begin / 2, engine.unitIq.data() + begin / 2);
    };
    got = input.readInPieces(raw, bytes, 4, splitter, unpack);
    return got / 4;
}

} // namespace

BlockLoopResult runBlockLoop(ConversionEngine& engine, const Settings& settings,
                             const bool& stopRequested, RunHost& host, InputStream& input,
                             OutputStream& output, const BlockLoopPlan& plan) {
    BlockLoopResult result;
    std::optional<dsp::HelperThreadSplitter> helper;
    if (plan.usesHelperThread) {
        helper.emplace();
    }
    dsp::WorkSplitter* splitter = helper ? &*helper : nullptr;
    const SplitterLoan loan(engine, splitter);
    // The output is written behind the conversion; queuedBytes counts what was handed over.
    WriteBehind writer(output, std::max<std::size_t>(kBlockValues, engine.tuned.out.size()));
    std::uint64_t queuedBytes = 0;
    ProgressDisplay progress(host, plan.remainingBlocks);
    if (plan.headerFor) {
        progress.setBeforeShowing([&] { writer.writeHeader(plan.headerFor(queuedBytes)); });
    }
    const std::size_t frameBytes = plan.bytesPerFrame();
    const std::size_t blockBytes = kBlockFrames * frameBytes;
    // A tuned run of 16-bit (or complex16s) input takes the values without the floating copy.
    const bool takesRawBlocks = !plan.unpacker && engine.takesRawBlocks();
    std::uint64_t inputBytes = 0;
    // Without a size there is no remaining time: elapsed time and bytes, first block and then
    // once per whole second.
    const auto loopStarted = Clock::now();
    std::int64_t lastShownSecond = -1;
    auto showStreamProgress = [&] {
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - loopStarted).count();
        if (elapsed != lastShownSecond) {
            lastShownSecond = elapsed;
            // The header keeps pace with the progress here too: a killed run that read a
            // stream leaves a WAV of what was written.
            if (plan.headerFor) {
                writer.writeHeader(plan.headerFor(queuedBytes));
            }
            host.showStreamProgress(elapsed, inputBytes);
        }
    };

    // Writes converted samples within the output's limit. False when the loop must end.
    auto writeSamples = [&](std::span<const std::int16_t> samples) {
        if (plan.pictures != nullptr) {
            plan.pictures->outputBlock(samples);
        }
        const std::uint64_t sampleBytes = samples.size_bytes();
        if (plan.outputLimitBytes != 0 && queuedBytes + sampleBytes > plan.outputLimitBytes) {
            result.failure = BlockLoopResult::Failure::TooLarge;
            return false;
        }
        if (!writer.write(samples)) {
            result.failure = BlockLoopResult::Failure::Write; // the errno follows at the end
            return false;
        }
        queuedBytes += sampleBytes;
        result.clippedSamples += dsp::countClippedCodes(samples);
        return true;
    };

    // What follows a block's conversion: the counts, the output, the progress shown with the
    // block's time, the host's messages. Returns false when the loop must end (failure or end
    // of the input).
    auto finishBlock = [&](std::size_t bytes, const WholeBlock& block, Clock::duration took) {
        const bool isShort = block.got < bytes;
        inputBytes += block.got;
        result.frames += block.frames;
        result.trailingBytes = block.got - block.frames * frameBytes;
        if (isShort && block.readError != 0) {
            result.failure = BlockLoopResult::Failure::Read;
            result.error = block.readError;
        }
        if (!writeSamples(block.samples)) {
            return false;
        }
        if (plan.isUnbounded) {
            showStreamProgress();
        } else {
            progress.blockDone(took);
        }
        host.processPendingMessages();
        return result.failure == BlockLoopResult::Failure::None && !isShort;
    };

    // One block: read, convert, then finish it as above.
    auto doBlock = [&](std::size_t bytes) {
        const auto started = Clock::now();
        WholeBlock block;
        std::size_t& got = block.got;
        std::size_t& frames = block.frames;
        if (plan.unpacker) {
            frames = readSpansAndUnpack(engine, plan, bytes, got, block.readError, splitter);
        } else {
            frames =
                readAndUnpack(engine, input, plan.isSigned8, !takesRawBlocks, bytes, got, splitter);
            block.readError = got < bytes ? input.error() : 0;
        }
        if (plan.pictures != nullptr && plan.pictures->wantsInput()) {
            if (plan.unpacker) {
                plan.pictures->inputBlock(
                    std::span<const double>(engine.unitIq.data(), 2 * frames));
            } else {
                // The raw values: both input kinds stand there as 16-bit I, Q by now.
                plan.pictures->inputBlock(
                    std::span<const std::int16_t>(engine.rawValues16.data(), 2 * frames));
            }
        }
        const Settings blockSettings = withFormat(settings, plan.format);
        block.samples = takesRawBlocks ? engine.convertRawBlock(frames, blockSettings)
                                       : engine.convertBlock(frames, blockSettings);
        return finishBlock(bytes, block, Clock::now() - started);
    };

    // Full blocks in pairs on two engines (whole_blocks.h); an odd last full block and the rest
    // block follow in the loop below. The pairs go on only while the live settings stay those
    // of their start: the memories depend on them (the low-pass line holds samples after the
    // gain; the high-pass memory moves only while the high-pass is on, in whichever engine
    // converts, and a second block converted and then dropped moved the second engine's), so
    // after the first change, even one undone since, only one engine holds the memories of
    // going block by block, and the rest of the run goes in order from it. The run's engine
    // takes the second engine's stages whenever that one converted the latest block, so it ends
    // the run with the memories of going block by block, for the next run to start from.
    // Returns the number of full blocks done; a stop or the loop's end is left in `result` and
    // `hasEnded`.
    auto doBlockPairs = [&](bool& hasEnded) -> std::int32_t {
        const std::int32_t paired = plan.fullBlockCount / 2 * 2;
        const Settings pairSettings = withFormat(settings, plan.format);
        if (paired < 2 || !convertsWholeBlocksApart(plan, engine, input) ||
            !ConversionEngine::canPrime(pairSettings)) {
            return 0;
        }
        engine.lendWorkSplitter(nullptr); // each engine keeps to its own core
        WholeBlockPair pair(engine, input, plan, &writer);
        bool isLatestThere = false; // the second engine holds the stages after the latest block
        bool haveChanged = false;   // the settings changed once (even if back again since)
        std::int32_t done = 0;
        while (done < paired && !hasEnded && !result.wasStopped && !haveChanged &&
               withFormat(settings, plan.format) == pairSettings) {
            const auto started = Clock::now();
            auto halfTime = [&] { return (Clock::now() - started) / 2; };
            if (isLatestThere && !pair.primeHere(done, pairSettings)) {
                pair.takeStagesFromThere();
            }
            isLatestThere = false;
            pair.startThere(done + 1, blockBytes, pairSettings);
            const WholeBlock here = pair.convertHere(done, blockBytes, pairSettings);
            const bool goesOn = finishBlock(blockBytes, here, halfTime());
            WholeBlock there = pair.waitThere(); // not written when the loop ends here
            ++done;
            if (!goesOn) {
                hasEnded = true;
                break;
            }
            if (stopRequested) {
                result.wasStopped = true;
                break;
            }
            // The second block's settings are read now, after the first block's messages, as
            // going block by block reads them: a change there (the window's gain, say) has the
            // block converted again with it, and ends the pairs.
            const Settings nextSettings = withFormat(settings, plan.format);
            haveChanged = nextSettings != pairSettings;
            if (there.isPrimed && !haveChanged) {
                isLatestThere = true;
            } else {
                there = pair.convertHere(done, blockBytes, nextSettings);
            }
            ++done;
            if (!finishBlock(blockBytes, there, halfTime())) {
                hasEnded = true;
            } else if (stopRequested) {
                result.wasStopped = true;
            }
        }
        if (isLatestThere) {
            pair.takeStagesFromThere();
        }
        engine.lendWorkSplitter(splitter);
        pair.continueAfter(done - 1, input, plan.spanReader);
        return done;
    };

    if (plan.isUnbounded) {
        while (doBlock(blockBytes)) {
            if (stopRequested) {
                result.wasStopped = true;
                break;
            }
        }
    } else {
        bool hasEnded = false; // a failure or the input's end came before the rest block
        std::int32_t n = doBlockPairs(hasEnded);
        for (; n < plan.fullBlockCount && !hasEnded && !result.wasStopped; ++n) {
            if (!doBlock(blockBytes)) {
                hasEnded = true;
                break;
            }
            if (stopRequested) {
                result.wasStopped = true;
                break;
            }
        }
        if (!hasEnded && plan.restBlockBytes > 0) {
            doBlock(static_cast<std::size_t>(plan.restBlockBytes));
        }
    }
    // The tuned path holds back its resampler's delay until the input has ended.
    if (result.failure == BlockLoopResult::Failure::None) {
        const Settings runSettings = withFormat(settings, plan.format);
        for (auto tail = engine.finishRun(runSettings); !tail.empty();
             tail = engine.finishRun(runSettings)) {
            if (!writeSamples(tail)) {
                break;
            }
        }
    }
    writer.finish();
    result.sampleBytes = writer.sampleBytes();
    if (writer.hasFailed()) {
        result.failure = BlockLoopResult::Failure::Write;
        result.error = writer.error();
    }
    return result;
}

} // namespace quarnel::conversion
