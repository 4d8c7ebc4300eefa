#include "conversion/block_loop.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <memory>
#include <span>

#include "conversion/helper_thread_splitter.h"
#include "conversion/progress_display.h"
#include "conversion/tuned_read_ahead.h"
#include "conversion/whole_blocks.h"
#include "conversion/write_behind.h"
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

// One run of the loop: its blocks one by one or in pairs, their output and progress.
class BlockLoop {
public:
    BlockLoop(ConversionEngine& engine, const Settings& settings, const bool& stopRequested,
              RunHost& host, FrameSource& frames, OutputStream& output, const BlockLoopPlan& plan)
        : engine_(engine), settings_(settings), stopRequested_(stopRequested), host_(host),
          frames_(frames), plan_(plan),
          // A tuned run with a second core reads ahead on it; the others share their stages'
          // work with it.
          helper_(plan.usesHelperThread && !engine.takesRawBlocks()
                      ? std::make_unique<HelperThreadSplitter>()
                      : nullptr),
          loan_(engine, helper_.get()),
          // The output is written behind the conversion; queuedBytes_ counts what was handed
          // over.
          writer_(output, std::max<std::size_t>(kBlockValues, engine.tuned.out.size())),
          progress_(host, plan.remainingBlocks),
          // A tuned run of 16-bit (or complex16s) input takes the values without the floating
          // copy.
          takesRawBlocks_(frames.hasSixteenBitValues() && engine.takesRawBlocks()),
          wantsPictureValues16_(plan.pictures != nullptr && plan.pictures->wantsInput() &&
                                frames.hasSixteenBitValues()) {
        if (plan.usesHelperThread && engine.takesRawBlocks()) {
            readAhead_ = std::make_unique<TunedReadAhead>(engine, frames);
        }
        if (plan_.headerFor) {
            progress_.setBeforeShowing(
                [this] { writer_.writeHeader(plan_.headerFor(queuedBytes_)); });
        }
    }

    BlockLoopResult run();

private:
    Settings liveSettings() const { return withFormat(settings_, plan_.format); }
    // Reads and converts one block of up to `bytes` on the run's engine.
    WholeBlock convertBlock(std::size_t bytes);
    // The same for a block read ahead (the next in the input's order, of the same bytes).
    WholeBlock convertAheadBlock(std::size_t bytes);
    // Shows a block's input to the pictures.
    void showInput(std::span<const std::int16_t> values16, std::span<const double> unitIq);
    // What follows a block's conversion: the counts, the output, the progress shown with the
    // block's time, the host's messages. False when the loop must end (failure or end of the
    // input).
    bool finishBlock(std::size_t bytes, const WholeBlock& block, Clock::duration took);
    // One block: read, convert, then finish it as above.
    bool doBlock(std::size_t bytes);
    // Writes converted samples within the output's limit. False when the loop must end.
    bool writeSamples(std::span<const std::int16_t> samples);
    void showStreamProgress();
    // Full blocks in pairs on two engines; returns the number of full blocks done.
    std::int64_t doBlockPairs(bool& hasEnded);
    void runUnbounded();
    void runBounded();
    // The tuned path holds back its resampler's delay until the input has ended.
    void writeTail();

    ConversionEngine& engine_;
    const Settings& settings_;
    const bool& stopRequested_;
    RunHost& host_;
    FrameSource& frames_;
    const BlockLoopPlan& plan_;
    std::unique_ptr<HelperThreadSplitter> helper_; // none: one thread
    SplitterLoan loan_;
    WriteBehind writer_;
    ProgressDisplay progress_;
    const bool takesRawBlocks_;
    const bool wantsPictureValues16_; // the 16-bit kinds' pictures see the values as they are
    std::unique_ptr<TunedReadAhead> readAhead_; // a tuned run on two threads
    std::uint64_t queuedBytes_ = 0;
    std::uint64_t inputBytes_ = 0;
    // Without a size there is no remaining time: elapsed time and bytes, first block and then
    // once per whole second.
    const Clock::time_point loopStarted_ = Clock::now();
    std::int64_t lastShownSecond_ = -1;
    BlockLoopResult result_;
};

void BlockLoop::showInput(std::span<const std::int16_t> values16, std::span<const double> unitIq) {
    if (plan_.pictures == nullptr || !plan_.pictures->wantsInput()) {
        return;
    }
    if (wantsPictureValues16_) {
        plan_.pictures->inputBlock(values16);
    } else {
        plan_.pictures->inputBlock(unitIq);
    }
}

WholeBlock BlockLoop::convertBlock(std::size_t bytes) {
    if (readAhead_) {
        return convertAheadBlock(bytes);
    }
    WholeBlock block;
    FrameTargets targets;
    if (!takesRawBlocks_) {
        targets.unitIq = engine_.unitIq;
    }
    if (takesRawBlocks_ || wantsPictureValues16_) {
        targets.values16 = engine_.rawValues16;
    }
    const FrameRead read = frames_.read(bytes, targets, helper_.get());
    block.got = read.bytes;
    block.frames = read.frames;
    block.readError = read.bytes < bytes ? read.error : 0;
    showInput(std::span<const std::int16_t>(engine_.rawValues16.data(), 2 * block.frames),
              std::span<const double>(engine_.unitIq.data(), 2 * block.frames));
    const Settings blockSettings = liveSettings();
    block.samples = takesRawBlocks_ ? engine_.convertRawBlock(block.frames, blockSettings)
                                    : engine_.convertBlock(block.frames, blockSettings);
    return block;
}

WholeBlock BlockLoop::convertAheadBlock(std::size_t bytes) {
    const AheadBlock& ahead = readAhead_->take(bytes);
    WholeBlock block;
    block.got = ahead.read.bytes;
    block.frames = ahead.read.frames;
    block.readError = ahead.read.bytes < bytes ? ahead.read.error : 0;
    showInput(ahead.values16, ahead.unitIq);
    block.samples = engine_.convertFrontBlock(block.frames, ahead.frontFrames, liveSettings());
    return block;
}

bool BlockLoop::writeSamples(std::span<const std::int16_t> samples) {
    if (plan_.pictures != nullptr) {
        plan_.pictures->outputBlock(samples);
    }
    const std::uint64_t sampleBytes = samples.size_bytes();
    if (plan_.outputLimitBytes != 0 && queuedBytes_ + sampleBytes > plan_.outputLimitBytes) {
        result_.failure = BlockLoopResult::Failure::TooLarge;
        return false;
    }
    if (!writer_.write(samples)) {
        result_.failure = BlockLoopResult::Failure::Write; // the errno follows at the end
        return false;
    }
    queuedBytes_ += sampleBytes;
    result_.clippedSamples += dsp::countClippedCodes(samples);
    return true;
}

void BlockLoop::showStreamProgress() {
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - loopStarted_).count();
    if (elapsed == lastShownSecond_) {
        return;
    }
    lastShownSecond_ = elapsed;
    // The header keeps pace with the progress here too: a killed run that read a stream
    // leaves a WAV of what was written.
    if (plan_.headerFor) {
        writer_.writeHeader(plan_.headerFor(queuedBytes_));
    }
    host_.showStreamProgress(elapsed, inputBytes_);
}

bool BlockLoop::finishBlock(std::size_t bytes, const WholeBlock& block, Clock::duration took) {
    const bool isShort = block.got < bytes;
    inputBytes_ += block.got;
    result_.frames += block.frames;
    result_.trailingBytes = block.got - block.frames * frames_.frameBytes();
    if (isShort && block.readError != 0) {
        result_.failure = BlockLoopResult::Failure::Read;
        result_.error = block.readError;
    }
    if (!writeSamples(block.samples)) {
        return false;
    }
    if (frames_.isUnbounded()) {
        showStreamProgress();
    } else {
        progress_.blockDone(took);
    }
    host_.processPendingMessages();
    return result_.failure == BlockLoopResult::Failure::None && !isShort;
}

bool BlockLoop::doBlock(std::size_t bytes) {
    const auto started = Clock::now();
    const WholeBlock block = convertBlock(bytes);
    return finishBlock(bytes, block, Clock::now() - started);
}

// The pairs (whole_blocks.h) go on only while the live settings stay those of their start
// (pairsGoOn): the memories depend on them (the low-pass line holds samples after the gain; the
// high-pass memory moves only while the high-pass is on, in whichever engine converts, and a
// second block converted and then dropped moved the second engine's). The run's engine takes
// the second engine's stages whenever that one converted the latest block, so it ends the run
// with the memories of going block by block, for the next run to start from. A stop or the
// loop's end is left in result_ and `hasEnded`.
std::int64_t BlockLoop::doBlockPairs(bool& hasEnded) {
    const Settings pairSettings = liveSettings();
    const std::int64_t paired = pairedBlockCount(plan_, engine_, frames_, pairSettings);
    if (paired == 0) {
        return 0;
    }
    const std::size_t blockBytes = frames_.blockBytes();
    engine_.lendWorkSplitter(nullptr); // each engine keeps to its own core
    WholeBlockPair pair(engine_, frames_, &writer_);
    bool isLatestThere = false; // the second engine holds the stages after the latest block
    bool haveChanged = false;   // the settings changed once (even if back again since)
    std::int64_t done = 0;
    while (done < paired && !hasEnded && !result_.wasStopped &&
           pairsGoOn(liveSettings(), pairSettings, haveChanged)) {
        const auto started = Clock::now();
        auto halfTime = [started] { return (Clock::now() - started) / 2; };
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
        if (stopRequested_) {
            result_.wasStopped = true;
            break;
        }
        // The second block's settings are read now, after the first block's messages, as
        // going block by block reads them: a change there (the window's gain, say) has the
        // block converted again with it, and ends the pairs.
        const Settings nextSettings = liveSettings();
        haveChanged = nextSettings != pairSettings;
        if (there.isPrimed && !haveChanged) {
            isLatestThere = true;
        } else {
            there = pair.convertHere(done, blockBytes, nextSettings);
        }
        ++done;
        if (!finishBlock(blockBytes, there, halfTime())) {
            hasEnded = true;
        } else if (stopRequested_) {
            result_.wasStopped = true;
        }
    }
    if (isLatestThere) {
        pair.takeStagesFromThere();
    }
    engine_.lendWorkSplitter(helper_.get());
    pair.continueAfter(done - 1, frames_);
    return done;
}

void BlockLoop::runUnbounded() {
    while (doBlock(frames_.blockBytes())) {
        if (stopRequested_) {
            result_.wasStopped = true;
            break;
        }
    }
}

void BlockLoop::runBounded() {
    bool hasEnded = false; // a failure or the input's end came before the rest block
    const std::int64_t fullBlocks = frames_.fullBlockCount();
    const std::size_t restBytes = frames_.restBlockBytes();
    for (std::int64_t n = doBlockPairs(hasEnded);
         n < fullBlocks && !hasEnded && !result_.wasStopped; ++n) {
        if (!doBlock(frames_.blockBytes())) {
            hasEnded = true;
            break;
        }
        if (stopRequested_) {
            result_.wasStopped = true;
            break;
        }
    }
    if (!hasEnded && restBytes > 0) {
        doBlock(restBytes);
    }
}

void BlockLoop::writeTail() {
    if (result_.failure != BlockLoopResult::Failure::None) {
        return;
    }
    const Settings runSettings = liveSettings();
    for (auto tail = engine_.finishRun(runSettings); !tail.empty();
         tail = engine_.finishRun(runSettings)) {
        if (!writeSamples(tail)) {
            break;
        }
    }
}

BlockLoopResult BlockLoop::run() {
    if (frames_.isUnbounded()) {
        runUnbounded();
    } else {
        runBounded();
    }
    if (readAhead_) {
        readAhead_->stop(); // blocks read after a stop or a failure are not converted
    }
    writeTail();
    writer_.finish();
    result_.sampleBytes = writer_.sampleBytes();
    if (writer_.hasFailed()) {
        result_.failure = BlockLoopResult::Failure::Write;
        result_.error = writer_.error();
    }
    return result_;
}

} // namespace

BlockLoopResult runBlockLoop(ConversionEngine& engine, const Settings& settings,
                             const bool& stopRequested, RunHost& host, FrameSource& frames,
                             OutputStream& output, const BlockLoopPlan& plan) {
    BlockLoop loop(engine, settings, stopRequested, host, frames, output, plan);
    return loop.run();
}

} // namespace quarnel::conversion
