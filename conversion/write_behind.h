// Writing behind the conversion: the block loop hands each block's samples (and, once a
// second, a fresh header) to a thread of its own, which writes them in order, so the next
// block is converted while the last one goes to the disk or the pipe. The samples are copied
// into one of a few slots; when every slot is still waiting, the loop waits for the oldest.
// Small hand-overs (the tuned path's audio of a block is a few hundred samples) gather in the
// slot being filled until it holds enough to be worth a wake-up of the writer, or for at most a
// tenth of a second, so that a stream's listener still hears them soon; a header or the end
// hands over what was gathered first. After the first failed write nothing more is written,
// and the loop learns of it at its next hand-over. Until finish() returns only one thread at a time touches the output: the writer's
// own, or one that lends a hand through writeOneHere().
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "conversion/file_streams.h"

namespace quarnel::conversion {

class WriteBehind {
public:
    // maxBlockSamples: the most samples one write() hands over.
    WriteBehind(OutputStream& output, std::size_t maxBlockSamples);
    ~WriteBehind();
    WriteBehind(const WriteBehind&) = delete;
    WriteBehind& operator=(const WriteBehind&) = delete;

    // Queues the samples (or gathers them, see above); false once an earlier write has failed
    // (nothing more is written).
    bool write(std::span<const std::int16_t> samples);
    // Queues a header, written at offset 0 after the samples queued before it (unless a
    // write failed), and waits until the writer has done so (at most the few slots before it).
    void writeHeader(std::vector<std::uint8_t> header);
    // Waits until everything queued is written, and ends the thread.
    void finish();
    // On any thread: writes the oldest queued slot here, unless the writer is at one already
    // (the writes stay one at a time and in order). False when there was none to take. A
    // thread that would otherwise wait (the second engine between its blocks) does the
    // writing this way, instead of leaving it to the writer's thread on a busy core.
    bool writeOneHere();

    // After finish(): the whole samples' bytes written, and the errno of a failed write (0:
    // none). The header writes' failures are not counted: the final header reports them.
    std::uint64_t sampleBytes() const { return sampleBytes_; }
    int error() const { return error_; }
    bool hasFailed() const;

private:
    static constexpr std::size_t kSlots = 4;
    struct Slot {
        std::vector<std::int16_t> samples;
        std::size_t count = 0;
        std::vector<std::uint8_t> header; // non-empty: a header write instead of samples
    };

    // Queues the slot being filled, if it holds any samples.
    void queueGathered();
    void serve();
    // With the lock held and a slot queued that nobody writes: writes the oldest one, the
    // lock released meanwhile; returns with the lock released.
    void writeOldest(std::unique_lock<std::mutex>& lock);

    // Samples gathered in the slot being filled (the loop's until queued), and since when.
    std::size_t gathered_ = 0;
    std::chrono::steady_clock::time_point gatheringSince_;

    OutputStream& output_;
    Slot slots_[kSlots];
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t first_ = 0;  // the oldest queued slot
    std::size_t queued_ = 0; // slots queued and not yet written
    bool isFinishing_ = false;
    bool isWriting_ = false; // a thread is writing slots_[first_]
    bool hasFailed_ = false;
    std::uint64_t sampleBytes_ = 0;
    int error_ = 0;
    std::thread thread_; // last: starts after the fields above exist
};

} // namespace quarnel::conversion
