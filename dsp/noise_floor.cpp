#include "dsp/noise_floor.h"

#include <algorithm>
#include <stdexcept>

namespace quarnel::dsp {

namespace {

// Pieces up to this factor (4 dB) above the quietest count as noise. Noise pieces of 20 ms
// scatter by about +-20 % at the lowest channel rates (a few hundred frames, fewer independent
// ones behind a narrow filter), so the quietest and the loudest of a thousand lie within it.
constexpr double kQuietFactor = 2.512;

} // namespace

NoiseFloor::NoiseFloor(std::size_t framesPerPiece, std::size_t aheadPieces,
                       std::size_t memoryPieces)
    : framesPerPiece_(framesPerPiece) {
    if (framesPerPiece == 0 || aheadPieces == 0 || memoryPieces == 0) {
        throw std::invalid_argument("NoiseFloor: empty piece or span");
    }
    ahead_.pieces.assign(aheadPieces, -1.0);
    closed_.pieces.assign(memoryPieces, -1.0);
}

bool NoiseFloor::add(Span& span, double powerSum, std::size_t frames) {
    span.sum += powerSum;
    span.fill += frames;
    if (span.fill < framesPerPiece_) {
        return false;
    }
    span.pieces[span.next] = span.sum / static_cast<double>(span.fill);
    span.next = (span.next + 1) % span.pieces.size();
    span.sum = 0.0;
    span.fill = 0;
    return true;
}

void NoiseFloor::addArriving(double powerSum, std::size_t frames) {
    if (add(ahead_, powerSum, frames)) {
        update();
    }
}

void NoiseFloor::addClosed(double powerSum, std::size_t frames) {
    if (add(closed_, powerSum, frames)) {
        update();
    }
}

void NoiseFloor::update() {
    double lowest = -1.0;
    for (const Span* span : {&ahead_, &closed_}) {
        for (const double piece : span->pieces) {
            if (piece >= 0.0 && (lowest < 0.0 || piece < lowest)) {
                lowest = piece;
            }
        }
    }
    if (lowest < 0.0) {
        return;
    }
    double sum = 0.0;
    std::size_t count = 0;
    for (const Span* span : {&ahead_, &closed_}) {
        for (const double piece : span->pieces) {
            if (piece >= 0.0 && piece <= lowest * kQuietFactor) {
                sum += piece;
                ++count;
            }
        }
    }
    floor_ = sum / static_cast<double>(count);
}

} // namespace quarnel::dsp
