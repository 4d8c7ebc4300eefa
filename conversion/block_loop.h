// The block loop: streams the input through the selected processing into the output, one
// block of 31700 complex samples at a time, then one shorter rest block. After every block it
// shows the remaining time and lets the host process pending messages; a stop request ends
// the full blocks early (the rest block still follows). An input of unknown length (a pipe) is
// read in full blocks until one comes back short, with the elapsed time in place of the
// remaining time.
#pragma once

#include <cstdint>

#include "conversion/block_plan.h"
#include "conversion/conversion_engine.h"
#include "conversion/file_streams.h"
#include "conversion/frame_source.h"
#include "conversion/run_host.h"
#include "conversion/settings.h"

namespace quarnel::conversion {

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

// Runs the loop over `frames` from their first sample byte, with the output behind the room
// for its header. Reads the live part of `settings` (gain, AM high-pass) once per block, with
// the plan's format in place of the live one, and the stop request `stopRequested` after every
// full block, so the host may change both from processPendingMessages.
BlockLoopResult runBlockLoop(ConversionEngine& engine, const Settings& settings,
                             const bool& stopRequested, RunHost& host, FrameSource& frames,
                             OutputStream& output, const BlockLoopPlan& plan);

} // namespace quarnel::conversion
