// How a run ended, as every front end reads it.
#pragma once

namespace quarnel::conversion {

enum class RunOutcome {
    Cancelled,    // a dialog was cancelled (or a run was already in progress); nothing written
    Refused,      // the input or a setting was refused before any output existed
    Failed,       // a file could not be opened, created, read or written; the user was told
    Completed,    // the whole input was converted
    Stopped,      // the stop request ended the run early; the output is complete for what it holds
    NoOutputName, // a request without an output path, for an input no name is proposed for
};

} // namespace quarnel::conversion
