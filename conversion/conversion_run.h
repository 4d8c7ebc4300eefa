// One conversion, from the start button to the closed output file: choose and inspect the
// input, propose and choose the output, run the block loop, complete the output header, and
// return to idle on every way out.
#pragma once

#include "conversion/converter_state.h"
#include "conversion/run_host.h"

namespace quarnel::conversion {

enum class RunOutcome {
    Cancelled, // a dialog was cancelled (or a run was already in progress); nothing written
    Refused,   // the input or a setting was refused before any output existed
    Failed,    // a file could not be opened, created, read or written; the user was told
    Completed, // the whole input was converted
    Stopped,   // the stop request ended the run early; the output is complete for what it holds
};

// ButtonIQConversionClick: the whole run. Returns when the run has returned to idle.
RunOutcome ButtonIQConversionClick(ConverterState& state, RunHost& host);

// ButtonStopClick: the stop request, acted on after the block in progress.
inline void ButtonStopClick(ConverterState& state) { state.Abbruch = true; }

// Reads a whole decimal number the way the rate field is read: optional blanks, optional
// sign, digits, within 32 bits. Empty when the text is no whole number.
std::optional<std::int32_t> parseWholeNumber(const std::string& text);

} // namespace quarnel::conversion
