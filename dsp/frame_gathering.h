// Gathers frames of interleaved values (1 a frame: real, 2: I, Q) into a stage's pending area
// of `fftFrames` frames, scaled to floats, calling `onFull` each time the area is full (which
// leaves in it what the next transform keeps, and sets `pendingFrames` to that).
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>

namespace quarnel::dsp {

template <typename Value, typename OnFull>
void gatherFrames(std::span<const Value> values, std::size_t valuesPerFrame, float scale,
                  float* pending, std::size_t& pendingFrames, std::size_t fftFrames,
                  OnFull&& onFull) {
    const std::size_t frames = values.size() / valuesPerFrame;
    std::size_t done = 0;
    while (done < frames) {
        const std::size_t take = std::min(frames - done, fftFrames - pendingFrames);
        float* to = pending + valuesPerFrame * pendingFrames;
        const Value* from = values.data() + valuesPerFrame * done;
        for (std::size_t k = 0; k < valuesPerFrame * take; ++k) {
            to[k] = static_cast<float>(from[k]) * scale;
        }
        pendingFrames += take;
        done += take;
        if (pendingFrames == fftFrames) {
            onFull();
        }
    }
}

} // namespace quarnel::dsp
