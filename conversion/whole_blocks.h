// Whole blocks on two cores: the run's engine converts one block on the calling thread while a
// second engine converts the next on a thread of its own. Each stage's memories at a block's
// start depend only on the last few hundred samples before it (ConversionEngine::primeStages),
// so the second engine rebuilds them from those samples and the two blocks need no meeting
// point inside them; the block loop writes the results in order. Where the memories cannot be
// rebuilt (the AM high-pass, a rare FM case) the block is converted after the one before it,
// from that engine's stages, so the output is the same as one engine's going block by block.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <thread>
#include <vector>

#include "conversion/block_plan.h"
#include "conversion/conversion_engine.h"
#include "conversion/frame_source.h"
#include "conversion/settings.h"
#include "conversion/write_behind.h"

namespace quarnel::conversion {

// A block converted by either engine.
struct WholeBlock {
    std::size_t got = 0;    // bytes of the block read
    std::size_t frames = 0; // complex samples converted
    int readError = 0;      // errno of a failed read
    // False: the samples before the block did not rebuild the stages' memories, and the block
    // was not converted (no samples).
    bool isPrimed = true;
    std::span<const std::int16_t> samples;
};

// True when a run may convert its full blocks this way: a bounded regular file, no pictures, no
// tuned path, and the helper thread allowed. Whether a given pair of blocks may go apart is
// decided by its settings (ConversionEngine::canPrime).
bool convertsWholeBlocksApart(const BlockLoopPlan& plan, const ConversionEngine& engine,
                              const FrameSource& frames);

// The full blocks from the first on that may go in pairs on two engines, with the live settings
// at the pairs' start: an even number (an odd last full block and the rest block go one by
// one), 0 when the run may not go this way or the settings' memories cannot be rebuilt
// (ConversionEngine::canPrime). The pairs go on only while the live settings stay
// `pairSettings` (pairsGoOn): the memories depend on them.
std::int64_t pairedBlockCount(const BlockLoopPlan& plan, const ConversionEngine& engine,
                              const FrameSource& frames, const Settings& pairSettings);
// After the first change of the live settings, even one undone since, only one engine holds
// the memories of going block by block, and the rest of the run goes in order from it.
inline bool pairsGoOn(const Settings& live, const Settings& pairSettings, bool haveChanged) {
    return !haveChanged && live == pairSettings;
}

class WholeBlockPair {
public:
    // Block 0 starts at the first sample byte of `frames`; `engine` holds the stages' memories
    // from before it. The second engine starts as a copy of them. Blocks are read at their own
    // offsets, the frames' read position is left alone.
    // `writer` (if any): the second thread writes the queued blocks while it waits for its
    // next one, on the core it would otherwise spin on.
    WholeBlockPair(ConversionEngine& engine, const FrameSource& frames,
                   WriteBehind* writer = nullptr);
    ~WholeBlockPair();
    WholeBlockPair(const WholeBlockPair&) = delete;
    WholeBlockPair& operator=(const WholeBlockPair&) = delete;

    // On the calling thread, with the run's engine: rebuilds its stages' memories from the
    // samples before block `index` (false: they could not be, see primeStages).
    bool primeHere(std::int64_t index, const Settings& settings);
    // On the calling thread: converts block `index` (`bytes` long) from the stages as they are.
    WholeBlock convertHere(std::int64_t index, std::size_t bytes, const Settings& settings);
    // On the second thread: primes the second engine from the samples before block `index`
    // and converts the block. waitThere() returns the result.
    void startThere(std::int64_t index, std::size_t bytes, const Settings& settings);
    WholeBlock waitThere();
    // The run's engine takes the stages of the second (which converted the latest block).
    void takeStagesFromThere() { engine_.takeStagesFrom(*second_); }
    // Puts the block loop's reading just behind block `index`.
    void continueAfter(std::int64_t index, FrameSource& frames) const;

private:
    struct Job {
        std::int64_t index = 0;
        std::size_t bytes = 0;
        Settings settings;
    };

    // Reads `bytes` at `offset` through `raw` and unpacks the whole complex samples to the
    // engine's floating buffer (as the block loop does); returns their number.
    std::size_t readFrames(ConversionEngine& engine, std::vector<std::uint8_t>& raw,
                           std::uint64_t offset, std::size_t bytes, std::size_t& got,
                           int& error) const;
    std::uint64_t startOfBlock(std::int64_t index) const {
        return static_cast<std::uint64_t>(index) * kBlockFrames * frameBytes_;
    }
    bool prime(ConversionEngine& engine, std::vector<std::uint8_t>& raw, std::int64_t index,
               const Settings& settings) const;
    WholeBlock convert(ConversionEngine& engine, std::vector<std::uint8_t>& raw, std::int64_t index,
                       std::size_t bytes, const Settings& settings) const;
    void serve();

    ConversionEngine& engine_;
    std::unique_ptr<ConversionEngine> second_;
    const FrameSource& frames_;
    WriteBehind* const writer_;
    const std::size_t frameBytes_;
    // Each engine's input bytes of a block, a piece at a time (FrameSource::scratchBytes).
    std::vector<std::uint8_t> rawHere_;
    std::vector<std::uint8_t> rawThere_;

    // kIdle: no block there; kJob: job_ handed over, being converted; kDone: result_ ready.
    static constexpr int kIdle = 0;
    static constexpr int kJob = 1;
    static constexpr int kDone = 2;
    static constexpr int kQuit = 3;
    // About half a block's time: the next job comes as soon as this thread has written its
    // block, and a thread woken from sleep lands on the busy core as often as not.
    static constexpr int kSpinRounds = 16384;
    // Waits until the state is `wanted` or `orElse` (spinning first, then asleep); returns it.
    int waitFor(int wanted, int orElse);

    std::atomic<int> state_{kIdle};
    Job job_;
    WholeBlock result_;
    std::thread thread_; // last: starts once everything above is set up
};

} // namespace quarnel::conversion
