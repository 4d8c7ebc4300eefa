#include "conversion/conversion_run.h"

#include <exception>
#include <new>

#include "recording_files/hertz_text.h"
#include "recording_files/output_naming.h"

namespace quarnel::conversion {

namespace {

// The entry the open dialog would show for this kind of input (the kind as detected).
int openDialogEntryOf(InputKind kind) {
    return kind == InputKind::Signed8Iq ? 4 : kind == InputKind::Raw16 ? 2 : 1;
}

// The request's choices about how its recording is read.
RecordingChoices recordingChoicesOf(const ConversionRequest& request) {
    RecordingChoices choices;
    choices.isAnyWavFormat = request.isAnyWavFormat;
    choices.iqPair = request.iqPair;
    choices.rateTextUse = request.rateTextUse;
    choices.centreHz = request.centreHz;
    return choices;
}

// The proposal in the input's folder for a request without an output path; empty when no name
// is proposed for the input.
std::string proposalFor(const ConversionRequest& request, ConversionRun& run) {
    recording_files::SaveDialogState saveDialog;
    run.output().propose(openDialogEntryOf(run.input().kind()), saveDialog);
    if (!run.output().isProposed()) {
        return {};
    }
    return recording_files::defaultOutputPath(request.inputPath, saveDialog.fileName,
                                              request.outputFormat == OutputFormat::Wav);
}

// The request's run: the output is the request's, or the proposal in the input's folder.
RunOutcome requestRun(const ConversionRequest& request, ConversionRun& run) {
    if (const auto refused = run.checkFormat()) {
        return *refused;
    }
    if (const auto refused =
            run.choosePictures(request.pictures, request.inputPath, request.outputPath)) {
        return *refused;
    }
    run.input().setRecordingChoices(recordingChoicesOf(request));
    if (const auto refused =
            run.input().open(request.inputPath, request.inputKind, request.isInputStream)) {
        return *refused;
    }
    std::string outputPath = request.outputPath;
    if (outputPath.empty() && request.isInputStream) {
        run.fail(request.inputPath, "Für die Standardeingabe wird kein Ausgabename vorgeschlagen; "
                                    "bitte die Ausgabedatei mit -o angeben.");
        return RunOutcome::NoOutputName;
    }
    if (outputPath.empty()) {
        outputPath = proposalFor(request, run);
        if (outputPath.empty()) {
            run.fail(request.inputPath,
                     "Für diese Eingabe wird kein Ausgabename vorgeschlagen; bitte die "
                     "Ausgabedatei mit -o angeben.");
            return RunOutcome::NoOutputName;
        }
    }
    if (const auto refused =
            run.output().choose(outputPath, request.outputFormat, request.isOutputStream)) {
        return *refused;
    }
    return run.convert();
}

} // namespace

ConversionRun::ConversionRun(ConversionEngine* engine, const Settings& settings, RunHost& host,
                             bool& stopRequested, const std::string& rateText,
                             const std::string& decimalSeparator)
    : engine_(engine), settings_(settings), host_(host), stopRequested_(stopRequested),
      input_(host, failure_, stopRequested, rateText, decimalSeparator),
      output_(settings, failure_, input_) {}

std::optional<RunOutcome> ConversionRun::checkFormat() {
    const OutputFormatSettings& format = output_.format();
    const auto refuse = [this](const char* message) {
        input_.showNone();
        failure_.fail("", message);
        return RunOutcome::Refused;
    };
    if (!isRealMode(format.mode) && !isDemodulatingMode(format.mode)) {
        return refuse("Kein gültiger Ausgabemodus gewählt, bitte einen Eintrag der Liste "
                      "wählen !");
    }
    const std::int32_t filter = filterIndex(format.filter);
    if (isDemodulatingMode(format.mode) && (filter < 0 || filter > 5)) {
        return refuse("Kein gültiger Filter gewählt, bitte einen Eintrag der Liste wählen !");
    }
    return std::nullopt;
}

std::optional<RunOutcome> ConversionRun::choosePictures(const PictureRequest& pictures,
                                                        const std::string& inputPath,
                                                        const std::string& outputPath) {
    if (auto failure = checkPicturePaths(pictures, inputPath, outputPath)) {
        failure_.fail(failure->path, std::move(failure->message));
        return RunOutcome::Refused;
    }
    pictures_ = pictures;
    return std::nullopt;
}

RunOutcome ConversionRun::convert() {
    execution_.emplace(*engine_, settings_, host_, stopRequested_, failure_, input_, output_,
                       pictures_, usesHelperThread_);
    return execution_->convert();
}

RunOutcome ConversionRun::guarded(const std::string& inputPath,
                                  const std::function<RunOutcome()>& steps) {
    std::string reason;
    try {
        return steps();
    } catch (const std::bad_alloc&) {
        reason = "zu wenig Arbeitsspeicher";
    } catch (const std::exception& error) {
        reason = error.what();
    } catch (...) {
        reason = "unbekannte Ausnahme";
    }
    host_.setWorking(false);
    failure_.fail(inputPath.empty() ? input_.path() : inputPath,
                  "Die Umsetzung ist an einem internen Fehler gescheitert (" + reason + ").");
    return RunOutcome::Failed;
}

void ConversionRun::finish() {
    input_.close();
    if (failure_.hasMessage()) {
        host_.showFileMessage(failure_.path(), failure_.message());
    }
}

std::uint64_t ConversionRun::inputRate() const {
    if (output_.inputRate() != 0 || !input_.isInspected()) {
        return output_.inputRate();
    }
    if (input_.usesRateText()) {
        return recording_files::validSampleRate(input_.rateText()).value_or(0);
    }
    return input_.inspection().inputRate;
}

RunResult ConversionRun::result(RunOutcome outcome) const {
    RunResult result;
    result.outcome = outcome;
    result.outputPath = output_.path();
    result.inputRate = inputRate();
    result.kind = input_.kind();
    if (execution_) {
        result.frames = execution_->frames();
        result.keptOutputPath = execution_->keptOutputPath();
        result.isOutputPartial = execution_->isOutputPartial();
        result.clippedSamples = execution_->clippedSamples();
        result.outputSamples = execution_->outputSamples();
    }
    return result;
}

RunResult runConversion(ConversionEngine& engine, const ConversionRequest& request,
                        const Settings& settings, RunHost& host, bool& stopRequested) {
    ConversionRun run(&engine, settings, host, stopRequested, request.rateText,
                      request.decimalSeparator);
    run.setUsesHelperThread(request.usesHelperThread);
    const RunOutcome outcome =
        run.guarded(request.inputPath, [&] { return requestRun(request, run); });
    run.finish();
    return run.result(outcome);
}

std::string proposedOutputPath(const ConversionRequest& request, const Settings& settings) {
    if (request.isInputStream) {
        return {};
    }
    SilentHost host;
    bool stopRequested = false;
    ConversionRun run(nullptr, settings, host, stopRequested, request.rateText,
                      request.decimalSeparator);
    std::string path;
    run.input().setRecordingChoices(recordingChoicesOf(request));
    // Whatever the inspection throws comes again in the input's own run, which reports it.
    run.guarded(request.inputPath, [&] {
        if (!run.input().open(request.inputPath, request.inputKind)) {
            path = proposalFor(request, run);
        }
        return RunOutcome::Completed;
    });
    run.input().close();
    return path;
}

InputDescription describeInput(const ConversionRequest& request) {
    if (request.isInputStream) {
        InputDescription description;
        description.outcome = RunOutcome::Refused;
        description.messagePath = request.inputPath;
        description.message = "Die Standardeingabe wird nur umgesetzt, nicht beschrieben.";
        return description;
    }
    SilentHost host;
    bool stopRequested = false;
    const Settings settings;
    ConversionRun run(nullptr, settings, host, stopRequested, request.rateText,
                      request.decimalSeparator);
    run.input().setRecordingChoices(recordingChoicesOf(request));
    run.input().open(request.inputPath, request.inputKind);
    run.input().close();
    return run.input().description();
}

} // namespace quarnel::conversion
