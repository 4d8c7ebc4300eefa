/*
 * Runs the window's conversion without Qt, through a WindowHost that stands for the real or a
 * scripted window. ButtonIQConversionClick refuses a second run, switches the running state on,
 * builds a ConversionRun and runs windowRun inside run.guarded. windowRun goes through format
 * check, open dialog, input open, save dialog, output choice and conversion, and stops at the
 * first refusal or cancel. The dialog answers are kept in state.dialogs across runs.
 * inspectChosenInput repeats just the open step with the same choices and kind, and freePathBeside
 * finds an unused file name.
 */
#include "ui/window_run.h"

#include <filesystem>
#include <vector>

#include "conversion/conversion_run.h"
#include "conversion/file_streams.h"
#include "dsp/quantiser.h"
#include "recording_files/hertz_text.h"
#include "recording_files/recording_metadata.h"
#include "recording_files/riff_chunks.h"

namespace quarnel::ui {

namespace {

using conversion::InputKind;
using conversion::RunOutcome;

// The open dialog's entry "I/Q-Aufnahmen (alle Formate)".
constexpr int kAllRecordingsEntry = 5;

// The save dialog's step: the proposal shown, the answer kept in the dialogs' memory.
std::optional<OutputChoice> chooseOutputFile(ConverterState& state, WindowHost& host,
                                             conversion::ConversionRun& run, int openDialogEntry) {
    DialogMemory& dialogs = state.dialogs;
    // propose fills the save dialog's memory and reports whether the name carries a rate tag; the
    // proposal is built from that memory afterwards.
    state.nameHasRateTag = run.output().propose(openDialogEntry, dialogs.saveDialog);
    const OutputProposal proposal{dialogs.saveDialog.fileName, dialogs.saveDialog.filterIndex,
                                  dialogs.saveDialog.defaultExtension, run.output().isProposed()};
    const auto outputChoice = host.chooseOutput(proposal);
    // Only an accepted dialog updates the memory; after a cancel the next run offers the previous
    // name again.
    if (outputChoice) {
        dialogs.saveDialog.fileName = outputChoice->path;
        dialogs.saveDialog.filterIndex = outputChoice->filterIndex;
    }
    return outputChoice;
}

// The window's run: the dialogs between the steps, their memory kept in `state`.
RunOutcome windowRun(ConverterState& state, WindowHost& host, conversion::ConversionRun& run) {
    if (const auto refused = run.checkFormat()) {
        return *refused;
    }
    DialogMemory& dialogs = state.dialogs;
    // Opens on the entry and file the user last picked.
    const auto inputChoice =
        host.chooseInput(dialogs.openDialogFilterIndex, dialogs.openDialogFileName);
    if (!inputChoice) {
        return RunOutcome::Cancelled;
    }
    dialogs.openDialogFilterIndex = inputChoice->filterIndex;
    dialogs.openDialogFileName = inputChoice->path;
    // The input kind of this run, whatever the check box does meanwhile.
    const InputKind kind = inputKindOf(state.isSigned8Input, inputChoice->filterIndex);
    // Uses the same choices and kind as inspectChosenInput, so the window's earlier inspection
    // matches what the run opens.
    run.input().setRecordingChoices(windowRecordingChoices(inputChoice->filterIndex));
    if (const auto refused = run.input().open(inputChoice->path, kind)) {
        return *refused;
    }
    const auto outputChoice = chooseOutputFile(state, host, run, inputChoice->filterIndex);
    if (!outputChoice) {
        return RunOutcome::Cancelled;
    }
    // Entry 1 "Wavedatei" gets a WAV header; the others the bare samples.
    const conversion::OutputFormat format = outputChoice->filterIndex == 1
                                                ? conversion::OutputFormat::Wav
                                                : conversion::OutputFormat::Bare;
    // Entries 2 and 3 both give bare samples.
    if (const auto refused = run.output().choose(outputChoice->path, format)) {
        return *refused;
    }
    return run.convert();
}

} // namespace

conversion::RecordingChoices windowRecordingChoices(int openDialogEntry) {
    conversion::RecordingChoices choices;
    // Only entry 5 sets isAnyWavFormat.
    choices.isAnyWavFormat = openDialogEntry == kAllRecordingsEntry;
    // The rate field serves raw kinds without one.
    choices.rateTextUse = conversion::RateTextUse::Fallback;
    choices.isCutRecordingAFailure = true;
    return choices;
}

void WindowHost::showInput(const conversion::InputDescription& input) {
    using conversion::InputLine;
    for (const InputLine label : {InputLine::Format, InputLine::SampleRate, InputLine::Length,
                                  InputLine::Duration, InputLine::Chunk}) {
        std::string text;
        // A line missing from the description leaves the text empty and clears its label; if a
        // line appears twice, the last one wins.
        for (const auto& [shown, line] : input.labels) {
            if (shown == label) {
                text = line;
            }
        }
        setLabel(label, text);
    }
}

InputKind inputKindOf(bool isSigned8Input, int openDialogEntry) {
    // The check box takes precedence over the entry. Without it, entry 1 gives Wav, entry 5 gives
    // Auto, and every other entry, 4 included, gives Raw16.
    return isSigned8Input                           ? InputKind::Signed8Iq
           : openDialogEntry == 1                   ? InputKind::Wav
           : openDialogEntry == kAllRecordingsEntry ? InputKind::Auto
                                                    : InputKind::Raw16;
}

RunOutcome ButtonIQConversionClick(ConverterState& state, WindowHost& host) {
    if (state.isRunning) {
        return RunOutcome::Cancelled; // no second run inside the first
    }
    state.isRunning = true;
    host.setRunning(true);
    // Reset so a run that ends before the save dialog does not keep a previous run's value.
    state.nameHasRateTag = false;
    conversion::ConversionRun run(&state.engine, state.settings, host, state.stopRequested,
                                  state.headerlessRateText, state.decimalSeparator);
    const RunOutcome outcome = run.guarded({}, [&] { return windowRun(state, host, run); });
    // Runs whatever the outcome, so a refused or cancelled run also closes its input before
    // returning to idle.
    run.input().close();
    state.isRunning = false;
    host.setRunning(false);
    run.finish(); // platform messages come after the return to idle
    return outcome;
}

InputFacts inspectChosenInput(const ConverterState& state, const InputChoice& choice,
                              conversion::RunHost* host) {
    conversion::SilentHost silent;
    // Without a host, labels and messages go to a host that shows nothing.
    conversion::RunHost& shown = host != nullptr ? *host : silent;
    // A stop flag of its own, so an inspection never touches the window's pending stop request.
    bool stopRequested = false;
    conversion::ConversionRun run(nullptr, state.settings, shown, stopRequested,
                                  state.headerlessRateText, state.decimalSeparator);
    run.input().setRecordingChoices(windowRecordingChoices(choice.filterIndex));
    InputFacts facts;
    const auto refused =
        run.input().open(choice.path, inputKindOf(state.isSigned8Input, choice.filterIndex));
    // On refusal only the outcome and kind are filled; rate, blocks, frames and centre frequency
    // keep their defaults.
    facts.outcome = refused.value_or(RunOutcome::Completed);
    facts.kind = run.input().kind();
    if (!refused) {
        const conversion::InputInspection& inspection = run.input().inspection();
        facts.inputRate = inspection.inputRate;
        if (run.input().usesRateText()) {
            // A rate text that is not a valid rate gives 0.
            facts.inputRate =
                recording_files::validSampleRate(state.headerlessRateText).value_or(0);
        }
        facts.blocks = inspection.remainingBlocksAtStart;
        facts.frames = inspection.inputFrames;
        facts.centreFrequencyHz = inspection.centreFrequencyHz;
        if (!facts.centreFrequencyHz) {
            if (const auto named = recording_files::metadataFromFileName(choice.path).centreHz) {
                facts.centreFrequencyHz = static_cast<double>(*named);
            }
        }
    }
    run.finish();
    return facts;
}

std::string freePathBeside(const std::string& folder, const std::string& stem,
                           const std::string& ending) {
    const std::filesystem::path base(folder);
    std::error_code error;
    std::string name = stem + ending;
    // is_symlink also counts a dangling link, which exists reports as absent. For example, if
    // a.wav and a_2.wav exist, the result is a_3.wav.
    for (int n = 2; std::filesystem::exists(base / name, error) ||
                    std::filesystem::is_symlink(base / name, error);
         ++n) {
        name = stem + "_" + std::to_string(n) + ending;
    }
    return (base / name).string();
}

} // namespace quarnel::ui
