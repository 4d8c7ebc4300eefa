// Reading ahead on the tuned path: while the calling thread turns a block into audio and
// writes it, a thread of its own reads the next blocks and runs the receiver's front on them
// (the work at the recording's rate: the channel's shift and its filter's first stages,
// ConversionEngine::runFrontToLine) up to the line of the front's last stage. That stage's
// sums depend on no memory: whichever thread has time does them, the reading thread when the
// caller is behind, else the caller. Each side owns its stage of the chain (the front, the
// rest) and takes the blocks in the input's order, so the audio is the same as block by block
// on one thread. A few blocks in hand smooth out uneven times.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <thread>

#include "conversion/conversion_engine.h"
#include "conversion/frame_source.h"
#include "dsp/scratch_buffer.h"

namespace quarnel::conversion {

// A block read and run through the front ahead: what was read, its values (for the pictures),
// and the front's frames the tuned path goes on from.
struct AheadBlock {
    FrameRead read;
    std::span<const std::int16_t> values16; // where the input has 16-bit values
    std::span<const double> unitIq;         // where it has not
    std::span<const float> frontFrames;
};

class TunedReadAhead {
public:
    // Starts reading the blocks of `frames` from its read position on, as the block loop takes
    // them: full blocks, then the shorter rest block; from a stream, full blocks until one
    // comes back short. Nothing else reads from `frames` or runs the receiver's front while
    // this exists. A block is read into the form the tuned path takes: the 16-bit values where
    // the input has them (the pictures take them too), else the unit values.
    TunedReadAhead(ConversionEngine& engine, FrameSource& frames);
    ~TunedReadAhead(); // stop()
    TunedReadAhead(const TunedReadAhead&) = delete;
    TunedReadAhead& operator=(const TunedReadAhead&) = delete;

    // The next block of up to `bytes` once it is read and run through the front; valid until the
    // next take() or stop(). After the last block (or a short one) a block of nothing read.
    // Rethrows what reading threw. Asked for fewer bytes than the next block holds (the rest block
    // that follows a stop), it stops reading ahead, copies the front back to what it was where that
    // block began, and runs it on only the part asked for, as block by block.
    const AheadBlock& take(std::size_t bytes);
    // Reads no further block; returns once the thread has ended (a block it was reading is
    // dropped, not converted).
    void stop();

private:
    static constexpr std::size_t kSlots = 4;

    struct Slot {
        dsp::ScratchBuffer<std::int16_t> values16;
        dsp::ScratchBuffer<double> unitIq;
        dsp::ScratchBuffer<float> line;
        dsp::ScratchBuffer<float> frontFrames;
        dsp::TunedReceiver::Front::Line pass;
        bool isSummed = false;
        std::optional<dsp::TunedReceiver::Front> before; // the front before this block
        AheadBlock block;
    };

    // The bytes of block `index` (0: none, past the end).
    std::size_t plannedBytes(std::int64_t index) const;
    void readAndRunFront(Slot& slot, std::size_t bytes);
    // Runs the front up to its line on the first `frames` frames of the values in the block.
    void runFront(Slot& slot, std::size_t frames);
    // The front's frames from the slot's line.
    void sum(Slot& slot);
    const AheadBlock& takePart(std::size_t bytes);
    void readBlocks();
    void end();

    ConversionEngine& engine_;
    FrameSource& frames_;
    const bool takesValues16_;      // the tuned path's input: the 16-bit values, else unitIq
    const std::int64_t fullBlocks_; // -1: a stream, read until a block comes back short
    const std::size_t blockBytes_;
    const std::size_t restBytes_;
    std::array<Slot, kSlots> slots_;
    AheadBlock nothing_;
    std::int64_t taken_ = 0; // blocks the caller took; it holds the latest of them
    std::exception_ptr failure_;
    // The thread's count of blocks ready, with kEnded once it reads no more; the caller's
    // count of blocks done with (every one before the one it holds), with kStopping once it
    // wants no more. Each side waits on the other's.
    static constexpr std::int64_t kEnded = std::int64_t{1} << 62;
    static constexpr std::int64_t kStopping = std::int64_t{1} << 62;
    std::atomic<std::int64_t> ready_{0};
    std::atomic<std::int64_t> released_{0};
    std::thread thread_; // last: starts after the fields above exist
};

} // namespace quarnel::conversion
