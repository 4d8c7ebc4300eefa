/*
 * Splits a complex signal into windows, sums each window's power, and decides window by window
 * where a signal opens and closes against a noise floor or a fixed dB level. process passes each
 * completed window to NoiseFloor at once but queues it in ahead_. A window is therefore decided
 * only after the look-ahead windows that follow it have reached the floor. decide steps a Closed,
 * Candidate, Open, Busy state machine and writes Open and Close events into the caller's span.
 * finish decides the queued windows and closes a signal still open, so it comes after the last
 * process call.
 */
#include "dsp/squelch.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace quarnel::dsp {

namespace {

// The floor's pieces: 20 ms, so the gaps between a data sender's bursts give a floor too.
constexpr double kPieceSeconds = 0.02;
// Below any real channel's power: keeps the logarithm and the ratios of a silent channel finite.
constexpr double kSilentPower = 1e-30;

// Rounds to the nearest frame: 0.005 s at 48000 Hz gives 240 frames.
std::size_t framesOf(double seconds, double rateHz) {
    return static_cast<std::size_t>(std::llround(seconds * rateHz));
}

bool isValid(const SquelchDesign& design) {
    // A NaN fails every comparison here, so a NaN rate or reference is rejected. The isfinite
    // tests also reject infinities.
    return design.rateHz > 0.0 && design.powerReference > 0.0 && design.windowSeconds > 0.0 &&
           design.hangSeconds >= 0.0 && design.minSeconds >= 0.0 &&
           design.floorMemorySeconds >= 1.0 && design.lookAheadSeconds >= 0.0 &&
           std::isfinite(design.lookAheadSeconds) && std::isfinite(design.hangSeconds) &&
           std::isfinite(design.minSeconds) && std::isfinite(design.floorMemorySeconds) &&
           std::isfinite(design.openAboveFloorDb) && design.closeBelowOpenDb >= 0.0 &&
           std::isfinite(design.closeBelowOpenDb) &&
           (!design.levelDb || std::isfinite(*design.levelDb));
}

NoiseFloor floorFor(const SquelchDesign& design) {
    if (!isValid(design)) {
        throw std::invalid_argument("Squelch: design out of range");
    }
    const std::size_t window =
        std::max<std::size_t>(1, framesOf(design.windowSeconds, design.rateHz));
    // At 48000 Hz with 0.005 s windows, the window is 240 frames and the piece max(240, 960) = 960
    // frames, or 0.02 s. A 0.1 s look-ahead then gives 5 pieces (truncated, at least 1), and a 10
    // s memory gives 500 pieces (rounded up).
    const std::size_t piece = std::max(window, framesOf(kPieceSeconds, design.rateHz));
    const double pieceSeconds = static_cast<double>(piece) / design.rateHz;
    return NoiseFloor(
        piece,
        std::max<std::size_t>(1, static_cast<std::size_t>(design.lookAheadSeconds / pieceSeconds)),
        static_cast<std::size_t>(std::ceil(design.floorMemorySeconds / pieceSeconds)));
}

} // namespace

Squelch::Squelch(const SquelchDesign& design) : design_(design), floor_(floorFor(design)) {
    windowFrames_ = std::max<std::size_t>(1, framesOf(design.windowSeconds, design.rateHz));
    hangFrames_ = framesOf(design.hangSeconds, design.rateHz);
    minFrames_ = framesOf(design.minSeconds, design.rateHz);
    // The dB settings become power ratios: 10 dB above the floor gives openRatio 10. Closing 3 dB
    // below that gives closeRatio 10^0.7, about 5.01.
    openRatio_ = std::pow(10.0, design.openAboveFloorDb / 10.0);
    closeRatio_ = std::pow(10.0, (design.openAboveFloorDb - design.closeBelowOpenDb) / 10.0);
    const double windowSeconds = static_cast<double>(windowFrames_) / design.rateHz;
    // Rounded up, so the settling span covers at least one 20 ms piece.
    settleWindows_ = static_cast<std::uint64_t>(std::ceil(kPieceSeconds / windowSeconds));
    // The slot count is the look-ahead in windows, truncated, plus one. With no look-ahead there
    // is one slot, and a window is decided when the next one completes.
    ahead_.assign(static_cast<std::size_t>(design.lookAheadSeconds / windowSeconds) + 1, 0.0);
}

double Squelch::dbOf(double power) const {
    // The clamp keeps a silent channel at -300 dB instead of the logarithm of zero.
    return 10.0 * std::log10(std::max(power / design_.powerReference, kSilentPower));
}

std::optional<double> Squelch::floorDb() const {
    if (const auto power = floor_.power()) {
        return dbOf(*power);
    }
    return std::nullopt;
}

std::uint64_t Squelch::undecidedFrom() const {
    // During a candidate, every frame from start_ may still become part of an opening. Otherwise
    // decisions reach up to the next window to be decided.
    return state_ == State::Candidate ? start_ : windowsDecided_ * windowFrames_;
}

void Squelch::startCandidate(std::uint64_t windowStart, std::uint64_t windowEnd, double meanPower,
                             double floor) {
    state_ = State::Candidate;
    start_ = windowStart;
    lastAbove_ = windowEnd;
    floorAtOpen_ = floor;
    peakPower_ = meanPower;
    sumPower_ = sumPowerAtLastAbove_ = meanPower;
    windowsIn_ = windowsAtLastAbove_ = 1;
    signalSum_ = meanPower - floor;
    floorSum_ = floor;
}

void Squelch::noteAbove(double meanPower, double floor, bool isAboveOpening) {
    lastAbove_ = (windowsDecided_ + 1) * windowFrames_;
    peakPower_ = std::max(peakPower_, meanPower);
    // These snapshots let a close report the mean up to the last window above the closing level,
    // leaving out the hang windows below it.
    sumPowerAtLastAbove_ = sumPower_;
    windowsAtLastAbove_ = windowsIn_;
    if (isAboveOpening) {
        // Only windows above the opening level add to the SNR sums.
        signalSum_ += meanPower - floor;
        floorSum_ += floor;
    }
}

SquelchEvent Squelch::closeEvent() const {
    SquelchEvent close;
    close.kind = SquelchEvent::Kind::Close;
    // The close is placed at the end of the last window above the closing level, not at the end of
    // the hang.
    close.frame = lastAbove_;
    close.peakDb = dbOf(peakPower_);
    close.meanDb = dbOf(sumPowerAtLastAbove_ / static_cast<double>(windowsAtLastAbove_));
    close.floorDb = dbOf(floorAtOpen_);
    close.snrDb =
        10.0 * std::log10(std::max(signalSum_, kSilentPower) / std::max(floorSum_, kSilentPower));
    return close;
}

std::size_t Squelch::decide(double powerSum, std::span<SquelchEvent> events) {
    const double meanPower = powerSum / static_cast<double>(windowFrames_);
    const std::uint64_t windowStart = windowsDecided_ * windowFrames_;
    const std::uint64_t windowEnd = windowStart + windowFrames_;
    const std::optional<double> known = floor_.power();
    // With no fixed level and no floor known yet, opens and stays both remain false, so nothing
    // can open.
    const double floor = std::max(known.value_or(0.0), kSilentPower);
    // The window's power against the opening and closing levels.
    bool opens = false, stays = false;
    if (design_.levelDb) {
        const double db = dbOf(meanPower);
        opens = db >= *design_.levelDb;
        stays = db >= *design_.levelDb - design_.closeBelowOpenDb;
    } else if (known) {
        // With openRatio 10 and a floor of 1e-6, a window opens at a mean power of 1.1e-5 or more.
        // With closeRatio about 5.01, it stays while the mean is about 6.01e-6 or more.
        opens = meanPower - floor >= openRatio_ * floor;
        stays = meanPower - floor >= closeRatio_ * floor;
    }
    std::size_t count = 0;
    // The channel filter's first few milliseconds rise from silence: the windows of the first
    // piece do not count for whether a signal was on since the start.
    // (A fixed level needs no floor: there a signal opens where it reaches the level.)
    const bool wasOnSinceStart = !design_.levelDb && windowsDecided_ > settleWindows_ &&
                                 quietestSinceStart_ - floor >= closeRatio_ * floor;
    // wasOnSinceStart above reads the quietest window before this one is folded in. It needs
    // windowsDecided_ > settleWindows_, so at least one settled window has been recorded; the
    // first settled window replaces whatever value was there.
    if (windowsDecided_ >= settleWindows_) {
        quietestSinceStart_ = windowsDecided_ == settleWindows_
                                  ? meanPower
                                  : std::min(quietestSinceStart_, meanPower);
    }
    // Busy emits no events and gives the floor no closed windows.
    if (state_ == State::Busy) {
        // A signal on from the first sample, longer than the look-ahead: its start is unknown
        // and its audio gone; it is the channel's floor until it falls silent.
        state_ = stays ? State::Busy : State::Closed;
    } else if (state_ == State::Closed) {
        if (opens && wasOnSinceStart) {
            state_ = State::Busy;
        } else if (opens) {
            startCandidate(windowStart, windowEnd, meanPower, floor);
        } else {
            // Only windows that do not open are added to the floor as closed.
            floor_.addClosed(powerSum, windowFrames_);
        }
    } else {
        ++windowsIn_;
        sumPower_ += meanPower;
        if (stays) {
            noteAbove(meanPower, floor, opens);
        } else if (windowEnd - lastAbove_ >= hangFrames_) {
            if (state_ == State::Open) {
                events[count++] = closeEvent();
            }
            state_ = State::Closed;
        }
    }
    ++windowsDecided_;
    // decide writes at most one event. A close leaves the state Closed, so promotion cannot follow
    // it in the same call. If minFrames_ is no more than windowFrames_, the opening window
    // promotes itself at once.
    if (state_ == State::Candidate && lastAbove_ - start_ >= minFrames_) {
        state_ = State::Open;
        SquelchEvent open;
        open.frame = start_;
        events[count++] = open;
    }
    return count;
}

std::size_t Squelch::process(std::span<const double> iq, std::span<SquelchEvent> events) {
    const std::size_t frames = iq.size() / 2;
    std::size_t count = 0;
    for (std::size_t k = 0; k < frames; ++k) {
        const double i = iq[2 * k];
        const double q = iq[2 * k + 1];
        windowSum_ += i * i + q * q;
        // A partly filled window carries over to the next call in windowSum_ and windowFill_.
        if (++windowFill_ < windowFrames_) {
            continue;
        }
        // The floor sees each window as it completes, ahead of the decision by the length of the
        // queue.
        floor_.addArriving(windowSum_, windowFrames_);
        if (aheadCount_ == ahead_.size()) {
            const double oldest = ahead_[aheadFirst_];
            aheadFirst_ = (aheadFirst_ + 1) % ahead_.size();
            --aheadCount_;
            count += decide(oldest, events.subspan(count));
        }
        ahead_[(aheadFirst_ + aheadCount_) % ahead_.size()] = windowSum_;
        ++aheadCount_;
        windowSum_ = 0.0;
        windowFill_ = 0;
    }
    return count;
}

std::size_t Squelch::finish(std::span<SquelchEvent> events) {
    std::size_t count = 0;
    // The remaining windows are decided oldest first, with no later windows behind them.
    for (; aheadCount_ > 0; --aheadCount_) {
        count += decide(ahead_[aheadFirst_], events.subspan(count));
        aheadFirst_ = (aheadFirst_ + 1) % ahead_.size();
    }
    // A signal still open closes at its last window above the closing level; a Candidate is
    // dropped.
    if (state_ == State::Open) {
        events[count++] = closeEvent();
    }
    state_ = State::Closed;
    return count;
}

} // namespace quarnel::dsp
