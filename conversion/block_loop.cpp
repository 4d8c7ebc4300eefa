#include "conversion/block_loop.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <span>
#include <thread>

#include "conversion/progress_display.h"

namespace quarnel::conversion {

static_assert(std::endian::native == std::endian::little,
              "16-bit samples are read and written in the host's byte order");

namespace {

using Clock = std::chrono::steady_clock;

// The second core: a helper thread that takes the first part of each range a stage hands out
// while the calling thread does the rest. The stages' parts are independent (per-sample values,
// sums), every index is done exactly once and forRange returns only when both parts are done,
// so the output is the same as with no splitter. The helper sleeps on an atomic between blocks;
// nothing is locked or allocated per block. Lives for one run of the block loop.
class HelperThreadSplitter final : public dsp::WorkSplitter {
public:
    HelperThreadSplitter() : helper_([this] { serve(); }) {}

    ~HelperThreadSplitter() override {
        state_.store(kQuit, std::memory_order_release);
        state_.notify_one();
        helper_.join();
    }

    HelperThreadSplitter(const HelperThreadSplitter&) = delete;
    HelperThreadSplitter& operator=(const HelperThreadSplitter&) = delete;

    void forRange(std::size_t count, Task task, void* context) override {
        if (count < kSmallest) {
            task(context, 0, count);
            return;
        }
        // The helper's part ends on a multiple of 64 so that both parts keep whole vectors.
        const std::size_t middle = count / 2 / 64 * 64;
        task_ = task;
        context_ = context;
        end_ = middle;
        state_.store(kWork, std::memory_order_release);
        state_.notify_one();
        task(context, middle, count);
        for (int seen = state_.load(std::memory_order_acquire); seen == kWork;
             seen = state_.load(std::memory_order_acquire)) {
            state_.wait(kWork, std::memory_order_acquire);
        }
    }

private:
    static constexpr int kIdle = 0;
    static constexpr int kWork = 1;
    static constexpr int kQuit = 2;
    // Ranges shorter than this are not worth waking the helper for.
    static constexpr std::size_t kSmallest = 2048;

    void serve() {
        for (;;) {
            state_.wait(kIdle, std::memory_order_acquire);
            if (state_.load(std::memory_order_acquire) == kQuit) {
                return;
            }
            task_(context_, 0, end_);
            state_.store(kIdle, std::memory_order_release);
            state_.notify_one();
        }
    }

    std::atomic<int> state_{kIdle};
    Task task_ = nullptr;
    void* context_ = nullptr;
    std::size_t end_ = 0;
    std::thread helper_; // last: starts after the fields above exist
};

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

// Reads up to `bytes` of input into the raw buffer and unpacks the whole complex samples read
// to floating values (v / 32767; a complex16s byte b first becomes b x 256). Returns the
// number of complex samples; a partial trailing sample is not used.
// The recording readers' way: `bytes` of the joined data spans, unpacked by the plan's format.
// The frames are independent, so the unpacking may be shared between the threads.
std::size_t readSpansAndUnpack(ConversionEngine& engine, const BlockLoopPlan& plan,
                               std::size_t bytes, bool& isShort, int& error,
                               dsp::WorkSplitter& splitter) {
    const std::size_t got = plan.spanReader->read(plan.frameBytes.data(), bytes);
    isShort = got < bytes;
    error = plan.spanReader->isFailed() ? plan.spanReader->sourceError() : 0;
    const std::size_t frameBytes = plan.unpacker->layout().bytesPerFrame();
    const std::size_t frames = got / frameBytes;
    auto unpack = [&](std::size_t begin, std::size_t end) {
        plan.unpacker->process(
            std::span<const std::uint8_t>(plan.frameBytes.data() + begin * frameBytes,
                                          (end - begin) * frameBytes),
            std::span<double>(engine.IQ2RReadbufFloat.data() + 2 * begin, 2 * (end - begin)));
    };
    dsp::splitWork(&splitter, frames, unpack);
    return frames;
}

std::size_t readAndUnpack(ConversionEngine& engine, InputStream& input, bool isComplex16s,
                          std::size_t bytes, bool& isShort, dsp::WorkSplitter& splitter) {
    std::size_t frames = 0;
    if (isComplex16s) {
        const std::size_t got = input.read(engine.IQ2Rreadbuf8.data(), bytes);
        isShort = got < bytes;
        frames = got / 2;
        for (std::size_t k = 0; k < 2 * frames; ++k) {
            engine.IQ2Rreadbuf[k] = static_cast<std::int16_t>(engine.IQ2Rreadbuf8[k] * 256);
        }
    } else {
        const std::size_t got = input.read(engine.IQ2Rreadbuf.data(), bytes);
        isShort = got < bytes;
        frames = got / 4;
    }
    // Each value on its own: the division may be shared between the threads.
    auto unpack = [&engine](std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k) {
            engine.IQ2RReadbufFloat[k] = engine.IQ2Rreadbuf[k] / 32767.0;
        }
    };
    dsp::splitWork(&splitter, 2 * frames, unpack);
    return frames;
}

} // namespace

BlockLoopResult runBlockLoop(ConversionEngine& engine, const Settings& settings,
                             const bool& Abbruch, RunHost& host, InputStream& input,
                             OutputStream& output, const BlockLoopPlan& plan) {
    BlockLoopResult result;
    HelperThreadSplitter splitter;
    const SplitterLoan loan(engine, &splitter);
    ProgressDisplay progress(host, plan.remainingBlocks);
    const std::size_t blockBytes = plan.unpacker
                                       ? kBlockFrames * plan.unpacker->layout().bytesPerFrame()
                                   : plan.isComplex16s ? kBlockBytes8
                                                       : kBlockBytes16;

    // One block: read, convert, write, show progress, let the host process messages.
    // Returns false when the loop must end (failure or end of the input).
    auto doBlock = [&](std::size_t bytes) {
        const auto started = Clock::now();
        bool isShort = false;
        int readError = 0;
        std::size_t frames = 0;
        if (plan.unpacker) {
            frames = readSpansAndUnpack(engine, plan, bytes, isShort, readError, splitter);
        } else {
            frames = readAndUnpack(engine, input, plan.isComplex16s, bytes, isShort, splitter);
            readError = isShort ? input.error() : 0;
        }
        if (isShort && readError != 0) {
            result.failure = BlockLoopResult::Failure::Read;
            result.error = readError;
        }
        const std::span<const std::int16_t> samples = engine.convertBlock(frames, settings);
        const std::uint64_t sampleBytes = samples.size_bytes();
        if (plan.outputLimitBytes != 0 &&
            result.sampleBytes + sampleBytes > plan.outputLimitBytes) {
            result.failure = BlockLoopResult::Failure::TooLarge;
            return false;
        }
        const std::uint64_t before = output.writtenBytes();
        const bool isWritten = output.write(samples.data(), sampleBytes);
        // Only whole samples count; the run cuts a half-written one off.
        result.sampleBytes += (output.writtenBytes() - before) & ~std::uint64_t{1};
        if (!isWritten) {
            result.failure = BlockLoopResult::Failure::Write;
            result.error = output.error();
            return false;
        }
        progress.blockDone(Clock::now() - started);
        host.processPendingMessages();
        return result.failure == BlockLoopResult::Failure::None && !isShort;
    };

    for (std::int32_t n = 0; n < plan.IQ2RReadCountsfull; ++n) {
        if (!doBlock(blockBytes)) {
            return result;
        }
        if (Abbruch) {
            result.wasStopped = true;
            break;
        }
    }
    if (plan.IQ2RReadCountsRest > 0) {
        doBlock(static_cast<std::size_t>(plan.IQ2RReadCountsRest));
    }
    return result;
}

} // namespace quarnel::conversion
