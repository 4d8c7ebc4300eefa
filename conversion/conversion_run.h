// One conversion, from the input to the closed output file: open and inspect the input,
// propose and choose the output, check, run the block loop, complete the output header, and
// return to idle on every way out. The window walks these steps with its dialogs in between
// (ButtonIQConversionClick); the command line hands over a complete request (runConversion).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "conversion/conversion_engine.h"
#include "conversion/conversion_request.h"
#include "conversion/converter_state.h"
#include "conversion/run_host.h"
#include "conversion/settings.h"

namespace quarnel::conversion {

enum class RunOutcome {
    Cancelled,    // a dialog was cancelled (or a run was already in progress); nothing written
    Refused,      // the input or a setting was refused before any output existed
    Failed,       // a file could not be opened, created, read or written; the user was told
    Completed,    // the whole input was converted
    Stopped,      // the stop request ended the run early; the output is complete for what it holds
    NoOutputName, // a request without an output path, for an input no name is proposed for
};

struct RunResult {
    RunOutcome outcome = RunOutcome::Cancelled;
    std::string outputPath;           // the output written (or that would have been)
    std::uint64_t inputRate = 0;      // complex samples per second, as the inspection found it
    std::uint64_t frames = 0;         // complex samples converted
    InputKind kind = InputKind::Auto; // the input's kind, as told or as found
    // The file the run left behind: outputPath when it is complete (or written as it is:
    // standard output, a device), its partial name "<stem>.partial<ext>" when the run ended
    // early (a stop signal, a read, write or size failure, a crash: see README), empty when
    // nothing stayed (refused, not a sample written).
    std::string keptOutputPath;
    bool isOutputPartial = false;     // keptOutputPath is the partial name
    std::uint64_t clippedSamples = 0; // output samples at either rail (dsp::countClippedCodes)
    std::uint64_t outputSamples = 0;  // 16-bit samples written
};

// The open dialog's entries: 1 "Wavedatei" reads a 16-bit WAV header, 2 "Binärdatei" and
// 3 "Alle Dateien" header-less 16-bit values, 5 "I/Q-Aufnahmen (alle Formate)" every kind,
// told apart like the command line's "auto"; the Complex16s box overrides them all.
InputKind inputKindOf(bool isSigned8Input, int openDialogEntry);

// ButtonIQConversionClick: the window's run, with its dialogs. Returns when the run has
// returned to idle.
RunOutcome ButtonIQConversionClick(ConverterState& state, RunHost& host);

// What the window learns of a chosen input before its run: inspected as the run inspects it,
// without proposing or converting.
struct InputFacts {
    RunOutcome outcome = RunOutcome::Refused; // Completed: accepted; else refused or failed
    InputKind kind = InputKind::Auto;         // as found
    std::uint64_t inputRate = 0; // complex samples per second; header-less: the rate text's
    std::int64_t blocks = 0;     // blocks the run reads, its rest block counted
    // The centre frequency in Hz the recording's metadata state, or its name where the 16-bit
    // reader's way reads no metadata.
    std::optional<double> centreFrequencyHz;
};

// Opens and inspects `choice` as the window's run would with `state` as it is now. Labels,
// refusals and failures go to `host`; null: nothing is shown.
InputFacts inspectChosenInput(const ConverterState& state, const InputChoice& choice,
                              RunHost* host);

// ButtonStopClick: the stop request, acted on after the block in progress.
inline void ButtonStopClick(ConverterState& state) {
    state.stopRequested = true;
}

// A complete request. `settings` and the stop request `stopRequested` are read once per block, so
// the host may change them from processPendingMessages. The host's dialogs are not used.
RunResult runConversion(ConversionEngine& engine, const ConversionRequest& request,
                        const Settings& settings, RunHost& host, bool& stopRequested);

// The output path runConversion would choose for a request without one: the proposal in the
// input's folder, found by inspecting the input without converting it. Empty when the input is
// refused, cannot be opened, is a stream, or no name is proposed for it.
std::string proposedOutputPath(const ConversionRequest& request, const Settings& settings);

// What a run shows of an input before converting it, found without converting: the
// information labels and notes, and the facts behind them.
struct InputDescription {
    RunOutcome outcome = RunOutcome::Refused; // Completed: described; else Refused or Failed
    std::string message;                      // why not, for the user
    std::string messagePath;                  // the file the message concerns
    std::vector<std::pair<InfoLabel, std::string>> labels; // as the run sets them, in order
    std::vector<std::string> notes;
    InputKind kind = InputKind::Auto; // as told or as found
    std::string sampleFormat;         // "16 Bit", "8 Bit unsigned" ... (sampleFormatName)
    std::uint64_t inputRate = 0;      // complex samples per second; 0: not known
    std::uint64_t frames = 0;         // complex samples present; 0 also for a stream
    std::optional<double> centreFrequencyHz;
    std::optional<std::string> startTime; // "YYYY-MM-DD HH:MM:SS[.fff] UTC"
};

// Opens and inspects the request's input as a run would, converting nothing and writing
// nothing. Standard input is not read: it is refused.
InputDescription describeInput(const ConversionRequest& request);

} // namespace quarnel::conversion
