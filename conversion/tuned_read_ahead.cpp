#include "conversion/tuned_read_ahead.h"

#include <algorithm>

namespace quarnel::conversion {

namespace {

// About 0.1 ms of spinning before a thread sleeps: a block's halves take about that long, so
// the other side's answer mostly comes sooner than a sleep and wake-up through the kernel.
constexpr int kSpinRounds = 4096;

// Waits until `holds` is true of the value of `counter`; returns that value.
template <class Holds>
std::int64_t waitUntil(const std::atomic<std::int64_t>& counter, Holds holds) {
    std::int64_t seen = counter.load(std::memory_order_acquire);
    for (int round = 0; !holds(seen) && round < kSpinRounds; ++round) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
        seen = counter.load(std::memory_order_acquire);
    }
    while (!holds(seen)) {
        counter.wait(seen, std::memory_order_acquire);
        seen = counter.load(std::memory_order_acquire);
    }
    return seen;
}

} // namespace

TunedReadAhead::TunedReadAhead(ConversionEngine& engine, FrameSource& frames)
    : engine_(engine), frames_(frames), takesValues16_(frames.hasSixteenBitValues()),
      fullBlocks_(frames.isUnbounded() ? -1 : frames.fullBlockCount()),
      blockBytes_(frames.blockBytes()),
      restBytes_(frames.isUnbounded() ? 0 : frames.restBlockBytes()) {
    for (Slot& slot : slots_) {
        if (takesValues16_) {
            slot.values16 = dsp::ScratchBuffer<std::int16_t>(kBlockValues);
        } else {
            slot.unitIq = dsp::ScratchBuffer<double>(kBlockValues);
        }
        slot.line = dsp::ScratchBuffer<float>(engine.tuned.receiver->front().maxLineValues());
        slot.frontFrames = dsp::ScratchBuffer<float>(engine.tuned.receiver->maxFrontValues());
        slot.before.emplace(
            engine.tuned.receiver->front()); // the copies below then allocate nothing
    }
    thread_ = std::thread([this] { readBlocks(); });
}

TunedReadAhead::~TunedReadAhead() {
    stop();
    thread_.join();
}

std::size_t TunedReadAhead::plannedBytes(std::int64_t index) const {
    if (fullBlocks_ < 0 || index < fullBlocks_) {
        return blockBytes_;
    }
    return index == fullBlocks_ ? restBytes_ : 0;
}

void TunedReadAhead::readAndRunFront(Slot& slot, std::size_t bytes) {
    FrameTargets targets;
    targets.values16 = slot.values16.span();
    targets.unitIq = slot.unitIq.span();
    slot.block.read = frames_.read(bytes, targets, nullptr);
    *slot.before = engine_.tuned.receiver->front();
    runFront(slot, slot.block.read.frames);
}

void TunedReadAhead::runFront(Slot& slot, std::size_t frames) {
    AheadBlock& block = slot.block;
    const std::size_t values = 2 * frames;
    block.values16 = slot.values16.span().first(slot.values16.size() == 0 ? 0 : values);
    block.unitIq = slot.unitIq.span().first(slot.unitIq.size() == 0 ? 0 : values);
    slot.pass = takesValues16_ ? engine_.runFrontToLine(block.values16, slot.line.span())
                               : engine_.runFrontToLine(block.unitIq, slot.line.span());
    slot.isSummed = false;
}

void TunedReadAhead::sum(Slot& slot) {
    const std::size_t frames = engine_.tuned.receiver->front().lineSums(slot.line.span(), slot.pass,
                                                                        slot.frontFrames.span());
    slot.block.frontFrames = slot.frontFrames.span().first(2 * frames);
    slot.isSummed = true;
}

void TunedReadAhead::readBlocks() {
    try {
        for (std::int64_t index = 0;; ++index) {
            const std::size_t bytes = plannedBytes(index);
            if (bytes == 0) {
                break;
            }
            // Block index goes where block index - kSlots was, once the caller is done with it.
            const std::int64_t released = waitUntil(released_, [index](std::int64_t seen) {
                return (seen & kStopping) != 0 || index < seen + std::int64_t{kSlots};
            });
            if ((released & kStopping) != 0) {
                break;
            }
            Slot& slot = slots_[static_cast<std::size_t>(index) % kSlots];
            readAndRunFront(slot, bytes);
            // This block fills the last free slot: the caller is the slower side, and this
            // thread would wait next. It sums the block instead.
            if (index + 1 >= (released & ~kStopping) + std::int64_t{kSlots}) {
                sum(slot);
            }
            ready_.store(index + 1, std::memory_order_release);
            ready_.notify_one();
            if (slot.block.read.bytes < bytes) {
                break; // the input's end, or a failure: the caller learns which from the block
            }
        }
    } catch (...) {
        failure_ = std::current_exception();
    }
    end();
}

void TunedReadAhead::end() {
    ready_.fetch_or(kEnded, std::memory_order_acq_rel);
    ready_.notify_one();
}

const AheadBlock& TunedReadAhead::take(std::size_t bytes) {
    const std::int64_t index = taken_;
    if (bytes < plannedBytes(index)) {
        return takePart(bytes);
    }
    // Every block before this one is done with.
    released_.store(index, std::memory_order_release);
    released_.notify_one();
    const std::int64_t ready = waitUntil(ready_, [index](std::int64_t seen) {
        return (seen & kEnded) != 0 || (seen & ~kEnded) > index;
    });
    if ((ready & ~kEnded) <= index) {
        if (failure_) {
            std::rethrow_exception(failure_);
        }
        return nothing_;
    }
    ++taken_;
    Slot& slot = slots_[static_cast<std::size_t>(index) % kSlots];
    if (!slot.isSummed) {
        sum(slot);
    }
    return slot.block;
}

const AheadBlock& TunedReadAhead::takePart(std::size_t bytes) {
    stop(); // the thread's stages are this thread's from here on
    const std::int64_t index = taken_++;
    Slot& slot = slots_[static_cast<std::size_t>(index) % kSlots];
    if ((ready_.load(std::memory_order_acquire) & ~kEnded) <= index) {
        readAndRunFront(slot, bytes); // not read ahead: the front is as it was before it
        sum(slot);
        return slot.block;
    }
    // The block was read and run through the front whole: its first `bytes` are what reading
    // them alone gives, and the front's copy from before it undoes its pass.
    engine_.tuned.receiver->front() = *slot.before;
    FrameRead& read = slot.block.read;
    read.bytes = std::min(read.bytes, bytes);
    read.frames = read.bytes / frames_.frameBytes();
    runFront(slot, read.frames);
    sum(slot);
    return slot.block;
}

void TunedReadAhead::stop() {
    released_.fetch_or(kStopping, std::memory_order_acq_rel);
    released_.notify_one();
    waitUntil(ready_, [](std::int64_t seen) { return (seen & kEnded) != 0; });
}

} // namespace quarnel::conversion
