// What a run found in its input, as data: the information lines by their place, the notes and
// the facts behind them. Each front end shows it in its own way (the window's labels, the
// command line's lines, the info command's JSON).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "conversion/conversion_request.h"
#include "conversion/run_outcome.h"

namespace quarnel::conversion {

// The information lines an inspection gives, by what each states: the format, the sample rate,
// the length in samples, the duration, the chunk layout. The window shows each in a label of its
// own; the command line prints them one a line.
enum class InputLine { Format, SampleRate, Length, Duration, Chunk };

struct InputDescription {
    RunOutcome outcome = RunOutcome::Refused; // Completed: described; else Refused or Failed
    std::string message;                      // why not, for the user
    std::string messagePath;                  // the file the message concerns
    // The lines with a text, in the order they were set; a line not here is empty.
    std::vector<std::pair<InputLine, std::string>> labels;
    std::vector<std::string> notes;
    InputKind kind = InputKind::Auto; // as told or as found
    std::string sampleFormat;         // "16 Bit", "8 Bit unsigned" ... (sampleFormatName)
    // Complex samples per second; 0: not known. A stream's is its rate text's, even before it
    // is read.
    std::uint64_t inputRate = 0;
    std::uint64_t frames = 0; // complex samples present; 0 also for a stream
    std::optional<double> centreFrequencyHz;
    std::optional<std::string> startTime; // "YYYY-MM-DD HH:MM:SS[.fff] UTC"
};

} // namespace quarnel::conversion
