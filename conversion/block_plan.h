// What the block loop is told of a run besides its input and output: the output's limit, the
// progress counter's start, the header that keeps pace with the output, the pictures, and
// whether a second thread may help. Shared by the block loop and the whole-block pairs.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "conversion/picture_recorder.h"
#include "conversion/settings.h"

namespace quarnel::conversion {

struct BlockLoopPlan {
    std::int64_t remainingBlocks = 0; // start value of the remaining-block counter
    // Most sample bytes the output may take (a WAV header's 32-bit sizes); 0: no limit.
    std::uint64_t outputLimitBytes = 0;
    OutputFormatSettings format; // the run's format, taken at its start
    // Each time the remaining (or, for a stream, the elapsed) time is about to be shown (at
    // most once a second): the header for the whole sample bytes handed to the output so far,
    // written at offset 0 behind them, so that the header follows what is on disk.
    std::function<std::vector<std::uint8_t>(std::uint64_t sampleBytes)> headerFor;
    // Shown every block's input frames and output samples, when given (the pictures).
    PictureRecorder* pictures = nullptr;
    bool usesHelperThread = true; // false: every stage runs on the calling thread
};

} // namespace quarnel::conversion
