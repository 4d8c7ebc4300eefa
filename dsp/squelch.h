// Squelch: finds the transmissions in a channel's I, Q from their power in the channel.
//
// Power: the mean |z|^2 over windows of windowSeconds (2 ms: a data burst of 5 ms spans two
// whole windows; at a 10 kHz channel rate noise alone scatters by about 1 dB in one window,
// far inside the opening margin).
// Noise floor (dsp/noise_floor.h): the mean of the channel's quiet 20 ms pieces, from the
// closed stretches of the last floorMemorySeconds and from the lookAheadSeconds still ahead
// of the decision. The decision lags the input by the look-ahead, so a channel busy from the
// recording's first sample is judged against a floor learned from its first quiet stretch.
// A channel that holds no quiet 20 ms within the look-ahead from its start takes its signal as
// its floor until it is quiet once; a signal found on since the first sample only then (its
// start lies before anything the decision can still see) gives no transmission.
//
// SNR: the signal's power over the noise floor, both in the channel's bandwidth, in dB. A
// window's SNR is (P - F) / F for its power P and the floor F. The squelch opens on a window
// whose SNR reaches openAboveFloorDb (auto) or whose power reaches levelDb (LEVEL, dB relative
// to a full-scale carrier: powerReference), and closes once the windows have stayed below the
// closing level (closeBelowOpenDb lower: a fading signal does not flutter) for the hang time.
// A transmission's SNR is (sum of P - F) / (sum of F) over its windows at or above the opening
// level: with auto it is never below the margin it opened at.
// A transmission whose signal lasted less than minSeconds is dropped: it is reported (Open)
// only once it has lasted that long, so nothing shorter ever opens.
// Frames are counted from the first frame given. Any split of the input into calls gives the
// same events.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "dsp/noise_floor.h"

namespace quarnel::dsp {

struct SquelchDesign {
    double rateHz = 0.0;              // frames per second of the I, Q given (> 0)
    double powerReference = 1.0;      // |z|^2 of a full-scale carrier (> 0)
    std::optional<double> levelDb;    // opening level; none: auto
    double openAboveFloorDb = 8.0;    // auto: the SNR that opens
    double closeBelowOpenDb = 3.0;    // closing level below the opening level (>= 0)
    double hangSeconds = 0.5;         // >= 0
    double minSeconds = 0.2;          // >= 0
    double windowSeconds = 0.002;     // > 0, at least one frame
    double floorMemorySeconds = 30.0; // >= 1: closed time the floor looks back on
    double lookAheadSeconds = 5.0;    // >= 0: input the floor looks at ahead of the decision
};

struct SquelchEvent {
    enum class Kind { Open, Close };
    Kind kind = Kind::Open;
    // Open: the first frame of the transmission's first window. Close: the frame after the
    // signal's last window above the closing level (the hang follows it).
    std::uint64_t frame = 0;
    // Close only, in dB: the windows' peak and mean power from the start to the signal's end
    // relative to a full-scale carrier, the noise floor at the opening on the same scale, and
    // the transmission's SNR (see above).
    double peakDb = 0.0;
    double meanDb = 0.0;
    double floorDb = 0.0;
    double snrDb = 0.0;
};

class Squelch {
public:
    // Throws std::invalid_argument for values outside the ranges above.
    explicit Squelch(const SquelchDesign& design);

    // iq: interleaved I, Q. Writes the events the frames complete to `events` (room for
    // maxEvents(iq.size() / 2)) and returns their count. Carries over: the window in progress,
    // the windows ahead of the decision, the state, the floor's memory.
    std::size_t process(std::span<const double> iq, std::span<SquelchEvent> events);
    // At the end of the input: the windows still ahead are decided and a transmission in
    // progress ends (reported when long enough). Room for maxFinishEvents().
    std::size_t finish(std::span<SquelchEvent> events);

    std::size_t maxEvents(std::size_t frames) const { return frames / windowFrames_ + 2; }
    std::size_t maxFinishEvents() const { return ahead_.size() + 2; }
    // Frames before this one will not change their state any more: outside a transmission,
    // or inside one that was reported open (and ends at the hang's end at the earliest).
    std::uint64_t undecidedFrom() const;
    // How far the decisions may lag the frames given: the look-ahead's windows and the window in
    // progress. Frames within it of the latest are undecided even while closed.
    std::uint64_t decisionLagFrames() const { return (ahead_.size() + 1) * windowFrames_; }
    std::size_t windowFrames() const { return windowFrames_; }
    std::uint64_t hangFrames() const { return hangFrames_; }
    // The noise floor in dB relative to a full-scale carrier, once known.
    std::optional<double> floorDb() const;

private:
    enum class State { Closed, Candidate, Open, Busy };
    // Decides the oldest window ahead (its power sum); returns the events written.
    std::size_t decide(double powerSum, std::span<SquelchEvent> events);
    void startCandidate(std::uint64_t windowStart, std::uint64_t windowEnd, double meanPower,
                        double floor);
    void noteAbove(double meanPower, double floor, bool isAboveOpening);
    SquelchEvent closeEvent() const;
    double dbOf(double power) const;

    SquelchDesign design_;
    std::size_t windowFrames_;
    std::uint64_t hangFrames_;
    std::uint64_t minFrames_;
    double openRatio_;  // auto: the window SNR (linear) that opens
    double closeRatio_; // auto: the window SNR below which the signal counts as gone
    NoiseFloor floor_;
    // Across calls: the window in progress, the windows ahead of the decision (power sums, a
    // ring of up to ahead_.size()), the windows decided so far.
    double windowSum_ = 0.0;
    std::size_t windowFill_ = 0;
    std::vector<double> ahead_;
    std::size_t aheadFirst_ = 0, aheadCount_ = 0;
    std::uint64_t windowsDecided_ = 0;
    std::uint64_t settleWindows_;     // the first piece's windows
    double quietestSinceStart_ = 0.0; // the lowest window power decided after them
    // The transmission in progress.
    State state_ = State::Closed;
    std::uint64_t start_ = 0;     // its first frame
    std::uint64_t lastAbove_ = 0; // the frame after its latest window above the closing level
    double floorAtOpen_ = 0.0;
    double peakPower_ = 0.0;
    double sumPower_ = 0.0, sumPowerAtLastAbove_ = 0.0;
    std::uint64_t windowsIn_ = 0, windowsAtLastAbove_ = 0;
    double signalSum_ = 0.0, floorSum_ = 0.0; // over its windows at or above the opening level
};

} // namespace quarnel::dsp
