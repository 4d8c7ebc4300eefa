#include "conversion/write_behind.h"

#include <algorithm>

#include <pthread.h>
#include <sched.h>

namespace quarnel::conversion {

WriteBehind::WriteBehind(OutputStream& output, std::size_t maxBlockSamples)
    : output_(output), thread_([this] { serve(); }) {
    for (Slot& slot : slots_) {
        slot.samples.reserve(maxBlockSamples); // not cleared: each write fills what it uses
    }
}

WriteBehind::~WriteBehind() {
    finish();
}

namespace {

// A slot is queued once it holds this many samples (a block of most outputs holds more), or
// once its first ones have waited kLongestGathering.
constexpr std::size_t kLeastQueued = 16384;
constexpr auto kLongestGathering = std::chrono::milliseconds(100);

} // namespace

bool WriteBehind::write(std::span<const std::int16_t> samples) {
    std::unique_lock lock(mutex_);
    if (gathered_ == 0) {
        changed_.wait(lock, [&] { return queued_ < kSlots || hasFailed_; });
    }
    if (hasFailed_) {
        return false;
    }
    Slot& slot = slots_[(first_ + queued_) % kSlots];
    lock.unlock();
    // The slot is the loop's until it is queued: the writer never looks past queued_. The
    // tuned path's last part may be larger than a block: the slot then grows.
    const auto now = std::chrono::steady_clock::now();
    if (gathered_ == 0) {
        slot.samples.assign(samples.begin(), samples.end());
        slot.header.clear();
        gatheringSince_ = now;
    } else {
        slot.samples.insert(slot.samples.end(), samples.begin(), samples.end());
    }
    gathered_ = slot.samples.size();
    if (gathered_ >= kLeastQueued || now - gatheringSince_ >= kLongestGathering) {
        queueGathered();
    }
    return true;
}

void WriteBehind::queueGathered() {
    if (gathered_ == 0) {
        return;
    }
    std::unique_lock lock(mutex_);
    if (!hasFailed_) {
        slots_[(first_ + queued_) % kSlots].count = gathered_;
        ++queued_;
    }
    gathered_ = 0;
    lock.unlock();
    changed_.notify_all();
}

void WriteBehind::writeHeader(std::vector<std::uint8_t> header) {
    queueGathered();
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return queued_ < kSlots || hasFailed_; });
    if (hasFailed_ || header.empty()) {
        return;
    }
    Slot& slot = slots_[(first_ + queued_) % kSlots];
    slot.header = std::move(header);
    slot.count = 0;
    ++queued_;
    changed_.notify_all();
    // Until the header is on disk: a run killed right after the progress it precedes leaves
    // the header that covers everything written before that progress.
    changed_.wait(lock, [&] { return queued_ == 0 || hasFailed_; });
}

void WriteBehind::finish() {
    queueGathered();
    {
        std::lock_guard lock(mutex_);
        if (isFinishing_ && !thread_.joinable()) {
            return;
        }
        isFinishing_ = true;
        changed_.notify_all();
    }
    if (thread_.joinable()) {
        thread_.join();
    }
}

bool WriteBehind::hasFailed() const {
    std::lock_guard lock(mutex_);
    return hasFailed_;
}

void WriteBehind::serve() {
    // The writer runs where a core is free: without this, every wake-up of the writer takes the
    // core from the converting thread that woke it (twice, with the mutex's wake-up after).
    sched_param none{};
    pthread_setschedparam(pthread_self(), SCHED_BATCH, &none);
    for (;;) {
        std::unique_lock lock(mutex_);
        changed_.wait(
            lock, [&] { return (queued_ > 0 && !isWriting_) || (isFinishing_ && queued_ == 0); });
        if (queued_ == 0) {
            return; // finishing, and everything is written
        }
        writeOldest(lock);
    }
}

bool WriteBehind::writeOneHere() {
    std::unique_lock lock(mutex_);
    if (queued_ == 0 || isWriting_) {
        return false;
    }
    writeOldest(lock);
    return true;
}

void WriteBehind::writeOldest(std::unique_lock<std::mutex>& lock) {
    isWriting_ = true;
    Slot& slot = slots_[first_];
    lock.unlock();
    bool isWritten = true;
    if (!slot.header.empty()) {
        output_.writeAt(0, slot.header.data(), slot.header.size());
    } else {
        const std::uint64_t before = output_.writtenBytes();
        isWritten = output_.write(slot.samples.data(), slot.count * sizeof(std::int16_t));
        // Only whole samples count; the run cuts a half-written one off.
        sampleBytes_ += (output_.writtenBytes() - before) & ~std::uint64_t{1};
    }
    lock.lock();
    isWriting_ = false;
    if (!isWritten) {
        hasFailed_ = true;
        error_ = output_.error();
        queued_ = 0; // what is still queued is not written
    } else {
        first_ = (first_ + 1) % kSlots;
        --queued_;
    }
    lock.unlock(); // a woken thread then finds the mutex free
    changed_.notify_all();
}

} // namespace quarnel::conversion
