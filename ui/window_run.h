// The window's run and its words, without Qt: the open dialog with its file-type entry and file
// name memory, the save dialog's proposal, the information labels, and the steps of
// ButtonIQConversionClick between them. The window (TQuarnelForm) and the tests' scripted
// window drive it through WindowHost.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "conversion/conversion_request.h"
#include "conversion/input_description.h"
#include "conversion/input_inspection.h"
#include "conversion/run_host.h"
#include "conversion/run_outcome.h"
#include "ui/converter_state.h"

namespace quarnel::ui {

// The open dialog's answer: the file and the file-type entry left selected
// (1 "Wavedatei", 2 "Binärdatei", 3 "Alle Dateien", 4 "Complex16s").
struct InputChoice {
    std::string path;
    int filterIndex = 1;
};

// What the save dialog shows: the proposed (or previous) file name, the file-type entry
// (1 "Wavedatei", 2 "Binärdatei", 3 "Alle Dateien") and the default extension ("*.wav",
// "*.bin" or empty).
struct OutputProposal {
    std::string fileName;
    int filterIndex = 1;
    std::string defaultExtension;
    bool isProposed = false; // false: the dialog just shows its previous name
};

// The save dialog's answer: the file and the entry left selected; entry 1 gets a WAV header.
struct OutputChoice {
    std::string path;
    int filterIndex = 1;
};

// The window as its run sees it: the run's host, with the dialogs and the controls a run
// switches.
class WindowHost : public conversion::RunHost {
public:
    // The open dialog, starting on the entry `filterIndex` and the previous file name.
    virtual std::optional<InputChoice> chooseInput(int filterIndex,
                                                   const std::string& previousPath) = 0;
    virtual std::optional<OutputChoice> chooseOutput(const OutputProposal& proposal) = 0;
    // true from the start button on (start disabled, stop enabled); false when the run has
    // returned to idle (start enabled, stop disabled).
    virtual void setRunning(bool running) = 0;
    // One information label's text; empty clears it.
    virtual void setLabel(conversion::InputLine label, const std::string& text) = 0;
    // Every information label shows the input's line, or nothing.
    void showInput(const conversion::InputDescription& input) final;
};

// The open dialog's entries: 1 "Wavedatei" reads a 16-bit WAV header, 2 "Binärdatei" and
// 3 "Alle Dateien" header-less 16-bit values, 5 "I/Q-Aufnahmen (alle Formate)" every kind,
// told apart like the command line's "auto"; the Complex16s box overrides them all.
conversion::InputKind inputKindOf(bool isSigned8Input, int openDialogEntry);

// How the window's run reads a recording chosen under the open dialog's entry.
conversion::RecordingChoices windowRecordingChoices(int openDialogEntry);

// ButtonIQConversionClick: the window's run, with its dialogs. Returns when the run has
// returned to idle.
conversion::RunOutcome ButtonIQConversionClick(ConverterState& state, WindowHost& host);

// ButtonStopClick: the stop request, acted on after the block in progress.
inline void ButtonStopClick(ConverterState& state) {
    state.stopRequested = true;
}

// What the window learns of a chosen input before its run: inspected as the run inspects it,
// without proposing or converting.
struct InputFacts {
    conversion::RunOutcome outcome = conversion::RunOutcome::Refused; // Completed: accepted
    conversion::InputKind kind = conversion::InputKind::Auto;         // as found
    std::uint64_t inputRate = 0; // complex samples per second; header-less: the rate text's
    std::int64_t blocks = 0;     // blocks the run reads, its rest block counted
    std::uint64_t frames = 0;    // complex samples of the recording
    // The centre frequency in Hz the recording's metadata state, or its name where the 16-bit
    // reader's way reads no metadata.
    std::optional<double> centreFrequencyHz;
};

// Opens and inspects `choice` as the window's run would with `state` as it is now. Labels,
// refusals and failures go to `host`; null: nothing is shown.
InputFacts inspectChosenInput(const ConverterState& state, const InputChoice& choice,
                              conversion::RunHost* host);


// `folder`/`stem``ending` where no file is (`stem`_2`ending`, _3 ... where one is): the files
// the window writes beside a many-channel run's audio never replace anything.
std::string freePathBeside(const std::string& folder, const std::string& stem,
                           const std::string& ending);

} // namespace quarnel::ui
