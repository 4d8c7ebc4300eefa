// The block loop: streams the input through the selected processing into the output, one
// block of 31700 complex samples at a time, then one shorter rest block. After every block it
// shows the remaining time and lets the host process pending messages; a stop request ends
// the full blocks early (the rest block still follows). An input of unknown length (a pipe) is
// read in full blocks until one comes back short, with the elapsed time in place of the
// remaining time.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "conversion/conversion_engine.h"
#include "conversion/file_streams.h"
#include "conversion/picture_recorder.h"
#include "conversion/run_host.h"
#include "conversion/settings.h"
#include "recording_files/sample_unpacker.h"
#include "recording_files/span_reader.h"

namespace quarnel::conversion {

struct BlockLoopPlan {
    bool isSigned8 = false;           // 8-bit complex16s input, else 16-bit I/Q
    std::int64_t remainingBlocks = 0; // start value of the remaining-block counter
    // Most sample bytes the output may take (a WAV header's 32-bit sizes); 0: no limit.
    std::uint64_t outputLimitBytes = 0;
    std::int32_t fullBlockCount = 0; // full blocks
    std::int32_t restBlockBytes = 0; // bytes after them
    OutputFormatSettings format;     // the run's format, taken at its start
    // Each time the remaining (or, for a stream, the elapsed) time is about to be shown (at
    // most once a second): the header for the whole sample bytes handed to the output so far,
    // written at offset 0 behind them, so that the header follows what is on disk.
    std::function<std::vector<std::uint8_t>(std::uint64_t sampleBytes)> headerFor;
    // Shown every block's input frames and output samples, when given (the pictures).
    PictureRecorder* pictures = nullptr;
    // An input of unknown length: full blocks until one comes back short, which is the last;
    // the block counts above are not used.
    bool isUnbounded = false;
    bool usesHelperThread = true; // false: every stage runs on the calling thread
    // Set: the frames come from these spans (not from `input` in order) and are unpacked by
    // `unpacker`; a full block is kBlockFrames frames, `frameBytes` holds one block's bytes.
    recording_files::SpanReader* spanReader = nullptr;
    const recording_files::SampleUnpacker* unpacker = nullptr;
    std::span<std::uint8_t> frameBytes;

    // Bytes of one complex sample in the input: the unpacker's frame, 2 (complex16s) or 4.
    std::size_t bytesPerFrame() const {
        return unpacker != nullptr ? unpacker->layout().bytesPerFrame() : isSigned8 ? 2 : 4;
    }
};

struct BlockLoopResult {
    enum class Failure { None, Read, Write, TooLarge };
    Failure failure = Failure::None;
    int error = 0;                    // errno of a failed read or write
    std::uint64_t sampleBytes = 0;    // whole 16-bit samples written
    std::uint64_t clippedSamples = 0; // of those, the ones at either rail (countClippedCodes)
    bool wasStopped = false;          // the stop request ended the full blocks early
    std::uint64_t frames = 0;         // complex samples converted
    // Bytes of an incomplete complex sample at the end of the input, not converted.
    std::size_t trailingBytes = 0;
};

// Runs the loop with the input positioned at its first sample byte and the output behind the
// room for its header. Reads the live part of `settings` (gain, AM high-pass) once per block,
// with the plan's format in place of the live one, and the stop request `stopRequested` after every
// full block, so the host may change both from processPendingMessages.
BlockLoopResult runBlockLoop(ConversionEngine& engine, const Settings& settings,
                             const bool& stopRequested, RunHost& host, InputStream& input,
                             OutputStream& output, const BlockLoopPlan& plan);

} // namespace quarnel::conversion
