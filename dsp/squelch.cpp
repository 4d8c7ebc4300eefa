#include "dsp/squelch.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace quarnel::dsp {

namespace {

// The floor's pieces: 20 ms of closed time each, so short gaps between bursts (ISM remotes)
// give a floor too. The lowest of many such means lies about 1 dB below the noise's mean (their
// scatter is about 0.3 dB at a 10 kHz channel rate), well inside the opening margin.
constexpr double kPieceSeconds = 0.02;
// Below any real channel's power: keeps the logarithm of a silent channel finite.
constexpr double kSilentPower = 1e-30;

} // namespace

Squelch::Squelch(const SquelchDesign& design) : design_(design) {
    if (!(design.rateHz > 0.0) || !(design.powerReference > 0.0) || !(design.windowSeconds > 0.0) ||
        !(design.hangSeconds >= 0.0) || !(design.minSeconds >= 0.0) ||
        !(design.floorMemorySeconds >= 1.0) || !std::isfinite(design.openAboveFloorDb) ||
        !std::isfinite(design.closeBelowOpenDb) ||
        (design.levelDb && !std::isfinite(*design.levelDb))) {
        throw std::invalid_argument("Squelch: design out of range");
    }
    windowFrames_ = std::max<std::size_t>(
        1, static_cast<std::size_t>(std::llround(design.windowSeconds * design.rateHz)));
    hangFrames_ = static_cast<std::uint64_t>(std::llround(design.hangSeconds * design.rateHz));
    minFrames_ = static_cast<std::uint64_t>(std::llround(design.minSeconds * design.rateHz));
    const double windowSeconds = static_cast<double>(windowFrames_) / design.rateHz;
    windowsPerPiece_ = std::max<std::size_t>(
        1, static_cast<std::size_t>(std::llround(kPieceSeconds / windowSeconds)));
    piecesPerSecond_ = std::max<std::size_t>(
        1, static_cast<std::size_t>(std::llround(1.0 / (windowSeconds * windowsPerPiece_))));
    secondMinima_.assign(static_cast<std::size_t>(std::ceil(design.floorMemorySeconds)), -1.0);
}

std::optional<double> Squelch::floorDb() const {
    if (!floorPower_) {
        return std::nullopt;
    }
    return 10.0 * std::log10(std::max(*floorPower_ / design_.powerReference, kSilentPower));
}

double Squelch::openingDb() const {
    return design_.levelDb ? *design_.levelDb : *floorDb() + design_.openAboveFloorDb;
}

std::uint64_t Squelch::undecidedFrom() const {
    return state_ == State::Candidate ? start_ : windowsDone_ * windowFrames_;
}

void Squelch::learnFloor(double meanPower) {
    pieceSum_ += meanPower;
    if (++pieceFill_ < windowsPerPiece_) {
        return;
    }
    const double piece = pieceSum_ / static_cast<double>(windowsPerPiece_);
    pieceSum_ = 0.0;
    pieceFill_ = 0;
    secondMinimum_ = piecesThisSecond_ == 0 ? piece : std::min(secondMinimum_, piece);
    double lowest = secondMinimum_;
    for (const double minimum : secondMinima_) {
        if (minimum >= 0.0) {
            lowest = std::min(lowest, minimum);
        }
    }
    floorPower_ = lowest;
    if (++piecesThisSecond_ == piecesPerSecond_) {
        secondMinima_[nextSecond_] = secondMinimum_;
        nextSecond_ = (nextSecond_ + 1) % secondMinima_.size();
        piecesThisSecond_ = 0;
    }
}

std::size_t Squelch::windowDone(double meanPower, std::span<SquelchEvent> events) {
    const double db = 10.0 * std::log10(std::max(meanPower / design_.powerReference, kSilentPower));
    const std::uint64_t windowStart = windowsDone_ * windowFrames_;
    const std::uint64_t windowEnd = windowStart + windowFrames_;
    ++windowsDone_;
    std::size_t count = 0;
    const bool canOpen = design_.levelDb || floorPower_;
    if (state_ == State::Closed) {
        if (!canOpen || db < openingDb()) {
            learnFloor(meanPower);
            return 0;
        }
        state_ = State::Candidate;
        start_ = windowStart;
        lastAbove_ = windowEnd;
        floorAtOpenDb_ = floorPower_ ? *floorDb() : openingDb() - design_.openAboveFloorDb;
        peakDb_ = db;
        sumPower_ = sumPowerAtLastAbove_ = meanPower;
        windowsIn_ = windowsAtLastAbove_ = 1;
    } else {
        ++windowsIn_;
        sumPower_ += meanPower;
        if (db >= openingDb() - design_.closeBelowOpenDb) {
            lastAbove_ = windowEnd;
            peakDb_ = std::max(peakDb_, db);
            sumPowerAtLastAbove_ = sumPower_;
            windowsAtLastAbove_ = windowsIn_;
        } else if (windowEnd - lastAbove_ >= hangFrames_) {
            if (state_ == State::Open) {
                SquelchEvent& close = events[count++];
                close.kind = SquelchEvent::Kind::Close;
                close.frame = lastAbove_;
                close.peakDb = peakDb_;
                close.meanDb =
                    10.0 * std::log10(std::max(sumPowerAtLastAbove_ /
                                                   static_cast<double>(windowsAtLastAbove_) /
                                                   design_.powerReference,
                                               kSilentPower));
                close.floorDb = floorAtOpenDb_;
            }
            state_ = State::Closed;
            return count;
        }
    }
    if (state_ == State::Candidate && lastAbove_ - start_ >= minFrames_) {
        state_ = State::Open;
        events[count++] = SquelchEvent{SquelchEvent::Kind::Open, start_, 0.0, 0.0, 0.0};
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
        if (++windowFill_ == windowFrames_) {
            count +=
                windowDone(windowSum_ / static_cast<double>(windowFrames_), events.subspan(count));
            windowSum_ = 0.0;
            windowFill_ = 0;
        }
    }
    return count;
}

std::size_t Squelch::finish(std::span<SquelchEvent> events) {
    std::size_t count = 0;
    if (state_ == State::Open) {
        SquelchEvent& close = events[count++];
        close.kind = SquelchEvent::Kind::Close;
        close.frame = lastAbove_;
        close.peakDb = peakDb_;
        close.meanDb = 10.0 * std::log10(std::max(sumPowerAtLastAbove_ /
                                                      static_cast<double>(windowsAtLastAbove_) /
                                                      design_.powerReference,
                                                  kSilentPower));
        close.floorDb = floorAtOpenDb_;
    }
    state_ = State::Closed;
    return count;
}

} // namespace quarnel::dsp
