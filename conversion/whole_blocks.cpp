#include "conversion/whole_blocks.h"

#include <utility>

namespace quarnel::conversion {

bool convertsWholeBlocksApart(const BlockLoopPlan& plan, const ConversionEngine& engine,
                              const InputStream& input) {
    return plan.usesHelperThread && !plan.isUnbounded && plan.unpacker == nullptr &&
           plan.pictures == nullptr && !engine.takesRawBlocks() && input.isRegularFile();
}

bool goesApart(const Settings& settings) {
    const OutputMode mode = settings.IQConversionAusgabemode;
    if (isRealMode(mode)) {
        return true;
    }
    return isDemodulatingMode(mode) && !(mode == OutputMode::AM && settings.AMHPFAktive);
}

bool convertsAlike(const Settings& a, const Settings& b) {
    return a.IQConversionAusgabemode == b.IQConversionAusgabemode &&
           a.IQConversionFirFilter == b.IQConversionFirFilter && a.dezRX1 == b.dezRX1 &&
           a.outputGain == b.outputGain && a.AMHPFAktive == b.AMHPFAktive &&
           a.IQ2RDC_Alpha == b.IQ2RDC_Alpha;
}

WholeBlockPair::WholeBlockPair(ConversionEngine& engine, const InputStream& input,
                               bool isComplex16s)
    : engine_(engine), second_(std::make_unique<ConversionEngine>(engine)), input_(input),
      isComplex16s_(isComplex16s), frameBytes_(isComplex16s ? 2 : 4),
      dataStart_(input.position()), thread_([this] { serve(); }) {
    second_->lendWorkSplitter(nullptr);
}

WholeBlockPair::~WholeBlockPair() {
    state_.store(kQuit, std::memory_order_release);
    state_.notify_one();
    thread_.join();
}

std::uint64_t WholeBlockPair::endOfBlock(std::int64_t index) const {
    return dataStart_ + static_cast<std::uint64_t>(index + 1) * kBlockFrames * frameBytes_;
}

std::size_t WholeBlockPair::readFrames(ConversionEngine& engine, std::uint64_t offset,
                                       std::size_t bytes, std::size_t& got, int& error) const {
    error = 0;
    if (isComplex16s_) {
        got = input_.readAt(reinterpret_cast<std::uint8_t*>(engine.IQ2Rreadbuf8.data()), bytes,
                            offset, error);
        for (std::size_t k = 0; k < got; ++k) {
            engine.IQ2Rreadbuf[k] = static_cast<std::int16_t>(engine.IQ2Rreadbuf8[k] * 256);
            engine.IQ2RReadbufFloat[k] = engine.IQ2Rreadbuf[k] / 32767.0;
        }
        return got / 2;
    }
    got = input_.readAt(reinterpret_cast<std::uint8_t*>(engine.IQ2Rreadbuf.data()), bytes, offset,
                        error);
    for (std::size_t k = 0; k < got / 2; ++k) {
        engine.IQ2RReadbufFloat[k] = engine.IQ2Rreadbuf[k] / 32767.0;
    }
    return got / 4;
}

bool WholeBlockPair::prime(ConversionEngine& engine, std::int64_t index,
                           const Settings& settings) const {
    const std::size_t bytes = ConversionEngine::kPrimingFrames * frameBytes_;
    const std::uint64_t blockStart = endOfBlock(index - 1);
    if (index < 1 || blockStart < dataStart_ + bytes) {
        return false;
    }
    std::size_t got = 0;
    int error = 0;
    const std::size_t frames = readFrames(engine, blockStart - bytes, bytes, got, error);
    return got == bytes && engine.primeStages(frames, settings);
}

WholeBlock WholeBlockPair::convert(ConversionEngine& engine, std::int64_t index,
                                   std::size_t bytes, const Settings& settings) const {
    WholeBlock block;
    block.frames = readFrames(engine, endOfBlock(index - 1), bytes, block.got, block.readError);
    block.samples = engine.convertBlock(block.frames, settings);
    return block;
}

bool WholeBlockPair::primeHere(std::int64_t index, const Settings& settings) {
    return prime(engine_, index, settings);
}

WholeBlock WholeBlockPair::convertHere(std::int64_t index, std::size_t bytes,
                                       const Settings& settings) {
    return convert(engine_, index, bytes, settings);
}

void WholeBlockPair::startThere(std::int64_t index, std::size_t bytes,
                                const Settings& settings) {
    job_ = Job{index, bytes, settings};
    state_.store(kJob, std::memory_order_release);
    state_.notify_one();
}

WholeBlock WholeBlockPair::waitThere() {
    waitFor(kDone, kDone);
    state_.store(kIdle, std::memory_order_relaxed);
    return result_;
}

int WholeBlockPair::waitFor(int wanted, int orElse) {
    auto isWanted = [&](int seen) { return seen == wanted || seen == orElse; };
    int seen = state_.load(std::memory_order_acquire);
    for (int round = 0; !isWanted(seen) && round < kSpinRounds; ++round) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
        seen = state_.load(std::memory_order_acquire);
    }
    while (!isWanted(seen)) {
        state_.wait(seen, std::memory_order_acquire);
        seen = state_.load(std::memory_order_acquire);
    }
    return seen;
}

void WholeBlockPair::serve() {
    while (waitFor(kJob, kQuit) == kJob) {
        WholeBlock block;
        block.isPrimed = prime(*second_, job_.index, job_.settings);
        if (block.isPrimed) {
            block = convert(*second_, job_.index, job_.bytes, job_.settings);
        }
        result_ = block;
        // Handing the result over; a quit request that came meanwhile stays.
        int expected = kJob;
        state_.compare_exchange_strong(expected, kDone, std::memory_order_acq_rel);
        state_.notify_one();
    }
}

} // namespace quarnel::conversion
