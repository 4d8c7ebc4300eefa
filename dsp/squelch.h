// Squelch: finds the transmissions in a channel's I, Q from their power. The power is taken
// as the mean |z|^2 over windows of windowSeconds (10 ms: short enough to place a start within
// a window, long enough that noise alone scatters by only about 0.4 dB at a 10 kHz channel rate).
//
// The squelch opens where a window's power reaches the opening level and closes once it has
// stayed below the closing level (3 dB lower, so a fading signal does not flutter) for the hang
// time. A transmission whose signal lasted less than minSeconds is dropped: it is reported
// (Open) only once it has lasted that long, so nothing shorter ever opens.
//   LEVEL: the opening level is given, in dB relative to a full-scale carrier (powerReference).
//   auto:  the opening level lies openAboveFloorDb above the channel's noise floor: the lowest
//          mean power of 20 ms pieces of the channel while the squelch was closed, over the
//          last floorMemorySeconds of closed time (minimum statistics; a transmission shorter
//          than that memory never raises the floor, and the floor stays where it was while the
//          squelch is open). The first 20 ms give the first floor and count as closed; a
//          channel busy from the recording's start opens only after it was first quiet (a
//          continuous signal there needs a LEVEL).
// Frames are counted from the first frame given. Any split of the input into calls gives the
// same events.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quarnel::dsp {

struct SquelchDesign {
    double rateHz = 0.0;              // frames per second of the I, Q given (> 0)
    double powerReference = 1.0;      // |z|^2 of a full-scale carrier (> 0)
    std::optional<double> levelDb;    // opening level; none: auto
    double openAboveFloorDb = 8.0;    // auto: opening level above the floor
    double closeBelowOpenDb = 3.0;    // closing level below the opening level
    double hangSeconds = 0.5;         // >= 0
    double minSeconds = 0.2;          // >= 0
    double windowSeconds = 0.01;      // > 0, at least one frame
    double floorMemorySeconds = 30.0; // auto: closed time the floor looks back on
};

struct SquelchEvent {
    enum class Kind { Open, Close };
    Kind kind = Kind::Open;
    // Open: the first frame of the transmission's first window. Close: the frame after the
    // signal's last window above the closing level (the hang follows it).
    std::uint64_t frame = 0;
    // Close only: the windows' peak and mean power from the start to the signal's end, and the
    // floor at the opening (the opening level minus openAboveFloorDb for LEVEL), in dB.
    double peakDb = 0.0;
    double meanDb = 0.0;
    double floorDb = 0.0;
};

class Squelch {
public:
    // Throws std::invalid_argument for values outside the ranges above.
    explicit Squelch(const SquelchDesign& design);

    // iq: interleaved I, Q. Writes the events the frames complete to `events` (room for
    // maxEvents(iq.size() / 2)) and returns their count. Carries over: the window in progress,
    // the state, the floor's memory.
    std::size_t process(std::span<const double> iq, std::span<SquelchEvent> events);
    // At the end of the input: a transmission in progress ends (reported when long enough).
    // At most 2 events.
    std::size_t finish(std::span<SquelchEvent> events);

    std::size_t maxEvents(std::size_t frames) const { return frames / windowFrames_ + 2; }
    // Frames before this one will not change their state any more: outside a transmission,
    // or inside one that was reported open (and ends at the hang's end at the earliest).
    std::uint64_t undecidedFrom() const;
    std::size_t windowFrames() const { return windowFrames_; }
    std::uint64_t hangFrames() const { return hangFrames_; }
    // The noise floor in dB (auto), once known.
    std::optional<double> floorDb() const;

private:
    enum class State { Closed, Candidate, Open };
    std::size_t windowDone(double meanPower, std::span<SquelchEvent> events);
    void learnFloor(double meanPower);
    double openingDb() const;

    SquelchDesign design_;
    std::size_t windowFrames_;
    std::uint64_t hangFrames_;
    std::uint64_t minFrames_;
    // Across calls: the window in progress and the frames counted so far.
    double windowSum_ = 0.0;
    std::size_t windowFill_ = 0;
    std::uint64_t windowsDone_ = 0;
    State state_ = State::Closed;
    std::uint64_t start_ = 0;     // the transmission's first frame
    std::uint64_t lastAbove_ = 0; // the frame after its latest window above the closing level
    double floorAtOpenDb_ = 0.0;
    double peakDb_ = 0.0;
    double sumPower_ = 0.0, sumPowerAtLastAbove_ = 0.0;
    std::uint64_t windowsIn_ = 0, windowsAtLastAbove_ = 0;
    // The floor's memory: 100 ms pieces of closed time and, per second of it, their lowest mean.
    std::size_t piecesPerSecond_;
    std::size_t windowsPerPiece_;
    double pieceSum_ = 0.0;
    std::size_t pieceFill_ = 0;
    std::size_t piecesThisSecond_ = 0;
    double secondMinimum_ = 0.0;
    std::vector<double> secondMinima_; // ring, -1: empty
    std::size_t nextSecond_ = 0;
    std::optional<double> floorPower_;
};

} // namespace quarnel::dsp
