// A channel's noise floor from its quiet stretches. The channel's power is taken in pieces of
// pieceSeconds (20 ms: long enough that noise alone scatters by a few per cent, short enough to
// fit between the bursts of a data sender). The floor is the mean of the pieces that lie within
// 4 dB of the quietest one, over two spans:
//   - the pieces still ahead of the squelch's decision (look-ahead: a channel busy from the
//     recording's first moment gets its floor from a quiet stretch after it), and
//   - the pieces of the last memorySeconds of closed time (a transmission longer than the
//     memory never lifts the floor: while the squelch is open nothing enters this span).
// Taking the mean of the quiet pieces, not their minimum, gives the noise's own mean power
// (the minimum of many pieces lies a dB or more below it); a piece holding a signal more than
// 4 dB above the noise is left out, so a busy channel does not raise it.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

namespace quarnel::dsp {

class NoiseFloor {
public:
    // framesPerPiece >= 1; aheadPieces, memoryPieces >= 1 (the two spans' lengths in pieces).
    // Throws std::invalid_argument otherwise.
    NoiseFloor(std::size_t framesPerPiece, std::size_t aheadPieces, std::size_t memoryPieces);

    // The power sum of frames as they arrive (ahead of the decision), and of frames the squelch
    // decided were closed. Frame counts are added up into pieces in each span separately.
    void addArriving(double powerSum, std::size_t frames);
    void addClosed(double powerSum, std::size_t frames);

    // The mean power of one frame of noise, once a piece is known.
    std::optional<double> power() const { return floor_; }

private:
    struct Span {
        std::vector<double> pieces; // ring of piece means, -1: empty
        std::size_t next = 0;
        double sum = 0.0;     // of the piece in progress
        std::size_t fill = 0; // its frames
    };
    bool add(Span& span, double powerSum, std::size_t frames);
    void update();

    std::size_t framesPerPiece_;
    Span ahead_;
    Span closed_;
    std::optional<double> floor_;
};

} // namespace quarnel::dsp
