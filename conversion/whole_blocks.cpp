/*
 * Converts a file's full blocks two at a time on two threads. The caller's engine takes one block
 * while a copied engine on a helper thread takes the other, and each reads its block by offset
 * into its own raw buffer. Because a block is converted apart from the one before it, its engine
 * is first primed with the kPrimingFrames frames just ahead of the block's start. The helper is
 * driven through one atomic state: startThere posts kJob, serve converts the job and sets kDone,
 * waitThere collects the result and returns the state to kIdle, and the destructor sets kQuit and
 * joins.
 */
#include "conversion/whole_blocks.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "conversion/spin_wait.h"

namespace quarnel::conversion {

// Whole blocks are converted apart only for a bounded regular file, with a helper thread, no
// pictures and an engine that does not take raw blocks.
bool convertsWholeBlocksApart(const BlockLoopPlan& plan, const ConversionEngine& engine,
                              const FrameSource& frames) {
    return plan.usesHelperThread && !frames.isUnbounded() && plan.pictures == nullptr &&
           !engine.takesRawBlocks() && frames.isRegularFile();
}

std::int64_t pairedBlockCount(const BlockLoopPlan& plan, const ConversionEngine& engine,
                              const FrameSource& frames, const Settings& pairSettings) {
    // The count is rounded down to an even number: 7 full blocks give 6 paired blocks.
    const std::int64_t paired = frames.fullBlockCount() / 2 * 2;
    // Fewer than two blocks, a case that cannot be converted apart, or settings that cannot prime
    // all give 0.
    if (paired < 2 || !convertsWholeBlocksApart(plan, engine, frames) ||
        !ConversionEngine::canPrime(pairSettings)) {
        return 0;
    }
    return paired;
}

WholeBlockPair::WholeBlockPair(ConversionEngine& engine, const FrameSource& frames,
                               WriteBehind* writer)
    : engine_(engine), second_(std::make_unique<ConversionEngine>(engine)), frames_(frames),
      writer_(writer), frameBytes_(frames.frameBytes()), rawHere_(frames.scratchBytes()),
      rawThere_(frames.scratchBytes()), thread_([this] { serve(); }) {
    // This is safe to set after the thread has started, because serve touches second_ only once a
    // job is posted.
    second_->lendWorkSplitter(nullptr);
}

WholeBlockPair::~WholeBlockPair() {
    // A job still running finishes first. Its compare-exchange fails against kQuit, so serve's
    // next wait returns kQuit and the join ends.
    state_.store(kQuit, std::memory_order_release);
    state_.notify_one();
    thread_.join();
}

void WholeBlockPair::continueAfter(std::int64_t index, FrameSource& frames) const {
    // Moves the sequential reader past block index, so reading goes on at the next block.
    frames.seek(startOfBlock(index + 1));
}

std::size_t WholeBlockPair::readFrames(ConversionEngine& engine, std::vector<std::uint8_t>& raw,
                                       std::uint64_t offset, std::size_t bytes, std::size_t& got,
                                       int& error) const {
    const FrameRead read = frames_.readAt(offset, bytes, raw, engine.unitIq);
    got = read.bytes;
    error = read.error;
    return read.frames;
}

bool WholeBlockPair::prime(ConversionEngine& engine, std::vector<std::uint8_t>& raw,
                           std::int64_t index, const Settings& settings) const {
    const std::size_t bytes = ConversionEngine::kPrimingFrames * frameBytes_;
    const std::uint64_t blockStart = startOfBlock(index);
    // The first block, or one that starts within the priming length of the file's start, has
    // nothing before it to prime from.
    if (index < 1 || blockStart < bytes) {
        return false;
    }
    std::size_t got = 0;
    int error = 0;
    const std::size_t frames = readFrames(engine, raw, blockStart - bytes, bytes, got, error);
    // A short read of the priming frames counts as not primed.
    return got == bytes && engine.primeStages(frames, settings);
}

WholeBlock WholeBlockPair::convert(ConversionEngine& engine, std::vector<std::uint8_t>& raw,
                                   std::int64_t index, std::size_t bytes,
                                   const Settings& settings) const {
    WholeBlock block;
    block.frames = readFrames(engine, raw, startOfBlock(index), bytes, block.got, block.readError);
    // The block is converted even when its read fell short or failed. got and readError carry that
    // to the caller.
    block.samples = engine.convertBlock(block.frames, settings);
    return block;
}

bool WholeBlockPair::primeHere(std::int64_t index, const Settings& settings) {
    return prime(engine_, rawHere_, index, settings);
}

WholeBlock WholeBlockPair::convertHere(std::int64_t index, std::size_t bytes,
                                       const Settings& settings) {
    return convert(engine_, rawHere_, index, bytes, settings);
}

void WholeBlockPair::startThere(std::int64_t index, std::size_t bytes, const Settings& settings) {
    // job_ is written before the release store, so serve, acquiring kJob, sees the whole job.
    job_ = Job{index, bytes, settings};
    state_.store(kJob, std::memory_order_release);
    state_.notify_one();
}

WholeBlock WholeBlockPair::waitThere() {
    // Both arguments are kDone, so this waits only for the hand-over. result_ was written before
    // the helper's acq_rel exchange.
    waitFor(kDone, kDone);
    // Relaxed is enough here, because the helper next waits for kJob, which startThere stores with
    // release.
    state_.store(kIdle, std::memory_order_relaxed);
    return result_;
}

int WholeBlockPair::waitFor(int wanted, int orElse) {
    auto isWanted = [&](int seen) { return seen == wanted || seen == orElse; };
    // Spins kSpinRounds times first, then sleeps on the atomic until the value differs from the
    // one last seen.
    int seen = spinWhile(state_, kSpinRounds, [&](int value) { return !isWanted(value); });
    while (!isWanted(seen)) {
        state_.wait(seen, std::memory_order_acquire);
        seen = state_.load(std::memory_order_acquire);
    }
    return seen;
}

void WholeBlockPair::serve() {
    while (waitFor(kJob, kQuit) == kJob) {
        WholeBlock block;
        // An unprimed job is handed back unconverted, with isPrimed false.
        block.isPrimed = prime(*second_, rawThere_, job_.index, job_.settings);
        if (block.isPrimed) {
            block = convert(*second_, rawThere_, job_.index, job_.bytes, job_.settings);
        }
        result_ = block;
        // Handing the result over; a quit request that came meanwhile stays.
        int expected = kJob;
        state_.compare_exchange_strong(expected, kDone, std::memory_order_acq_rel);
        state_.notify_one();
        // Between jobs the helper writes out pending data, one piece at a time, until a new job is
        // posted or writeOneHere returns false.
        while (writer_ != nullptr && state_.load(std::memory_order_acquire) != kJob &&
               writer_->writeOneHere()) {
        }
    }
}

} // namespace quarnel::conversion
