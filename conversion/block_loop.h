// The block loop: streams the input through the selected processing into the output, one
// block of 31700 complex samples at a time, then one shorter rest block. After every block it
// shows the remaining time and lets the host process pending messages; a stop request ends
// the full blocks early (the rest block still follows).
#pragma once

#include <cstdint>

#include "conversion/converter_state.h"
#include "conversion/file_streams.h"
#include "conversion/run_host.h"

namespace quarnel::conversion {

struct BlockLoopPlan {
    bool isComplex16s = false;       // 8-bit complex16s input, else 16-bit I/Q
    std::int64_t remainingBlocks = 0; // start value of the remaining-block counter
    // Most sample bytes the output may take (a WAV header's 32-bit sizes); 0: no limit.
    std::uint64_t outputLimitBytes = 0;
};

struct BlockLoopResult {
    enum class Failure { None, Read, Write, TooLarge };
    Failure failure = Failure::None;
    int error = 0;                 // errno of a failed read or write
    std::uint64_t sampleBytes = 0; // whole 16-bit samples written
    bool wasStopped = false;       // the stop request ended the full blocks early
};

// Runs the loop with the input positioned at its first sample byte and the output behind the
// room for its header. Reads the settings from `state` once per block.
BlockLoopResult runBlockLoop(ConverterState& state, RunHost& host, InputStream& input,
                             OutputStream& output, const BlockLoopPlan& plan);

// Converts the first `frames` complex samples of state.IQ2RReadbufFloat by the current mode
// and filter; returns the samples to write (empty for a mode or filter outside the tables).
std::span<const std::int16_t> convertBlock(ConverterState& state, std::size_t frames);

} // namespace quarnel::conversion
