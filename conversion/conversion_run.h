// One conversion, from the input to the closed output file, composed of its three parts: the
// input (RunInput: opened, inspected, described), the output plan (OutputPlan: name, format,
// header) and the execution (RunExecution: block loop, stop, finishing the output). It returns
// to idle on every way out and shows its refusal or failure after that. The window walks the
// steps with its dialogs in between (ui/window_run.h); the command line hands over a complete
// request (runConversion).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "conversion/conversion_engine.h"
#include "conversion/conversion_request.h"
#include "conversion/input_description.h"
#include "conversion/output_plan.h"
#include "conversion/run_execution.h"
#include "conversion/run_failure.h"
#include "conversion/run_host.h"
#include "conversion/run_input.h"
#include "conversion/run_outcome.h"
#include "conversion/settings.h"

namespace quarnel::conversion {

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

// The steps of one run and its per-run values. Each step returns empty when the run goes on,
// else how it ended; the message of a refusal or failure waits in failure() until the run has
// returned to idle.
class ConversionRun {
public:
    // `engine` null: a run that only inspects and proposes. `rateText` is the rate of
    // header-less input as the front end holds it; the window's field may change during the
    // run, and the output header takes it as it is at the end.
    ConversionRun(ConversionEngine* engine, const Settings& settings, RunHost& host,
                  bool& stopRequested, const std::string& rateText,
                  const std::string& decimalSeparator);

    // A mode or filter typed into its box that is none of the entries would give an output
    // without samples: refused before anything is opened.
    std::optional<RunOutcome> checkFormat();
    // The pictures to draw in the same pass; refused (naming the file) when one of their paths
    // cannot be written or names the input or the output.
    std::optional<RunOutcome> choosePictures(const PictureRequest& pictures,
                                             const std::string& inputPath,
                                             const std::string& outputPath);
    RunInput& input() { return input_; }
    const RunInput& input() const { return input_; }
    OutputPlan& output() { return output_; }
    // Converts into the chosen output (an engine is needed).
    RunOutcome convert();
    void setUsesHelperThread(bool uses) { usesHelperThread_ = uses; }

    // Walks `steps` so that nothing they throw (a stage refusing its design, memory running
    // out) leaves the run: it fails this input with a message, and the caller goes on.
    RunOutcome guarded(const std::string& inputPath, const std::function<RunOutcome()>& steps);
    // Releases the input and shows the message a refusal or failure left: the run is idle.
    void finish();

    // Keeps the message of a refusal or failure concerning the file at `path`.
    void fail(const std::string& path, std::string message) {
        failure_.fail(path, std::move(message));
    }
    const RunFailure& failure() const { return failure_; }
    // The rate the run used; header-less input written bare: its rate text, where valid. 0
    // where no rate was ever known: an input refused before its rate was read has none, even
    // if a default rate text stood ready for it.
    std::uint64_t inputRate() const;
    // What the run did, for the request's caller.
    RunResult result(RunOutcome outcome) const;

private:
    ConversionEngine* engine_;
    const Settings& settings_;
    RunHost& host_;
    bool& stopRequested_;
    RunFailure failure_;
    RunInput input_;
    OutputPlan output_;
    PictureRequest pictures_;
    bool usesHelperThread_ = true;
    std::optional<RunExecution> execution_;
};

// A host that shows nothing: for looking at an input without a run.
class SilentHost final : public RunHost {
public:
    void showMessage(const std::string&) override {}
    void processPendingMessages() override {}
};

// A complete request. `settings` and the stop request `stopRequested` are read once per block, so
// the host may change them from processPendingMessages.
RunResult runConversion(ConversionEngine& engine, const ConversionRequest& request,
                        const Settings& settings, RunHost& host, bool& stopRequested);

// The output path runConversion would choose for a request without one: the proposal in the
// input's folder, found by inspecting the input without converting it. Empty when the input is
// refused, cannot be opened, is a stream, or no name is proposed for it.
std::string proposedOutputPath(const ConversionRequest& request, const Settings& settings);

// Opens and inspects the request's input as a run would, converting nothing and writing
// nothing: the description the run gives its host. Standard input is not read: it is refused.
InputDescription describeInput(const ConversionRequest& request);

} // namespace quarnel::conversion
