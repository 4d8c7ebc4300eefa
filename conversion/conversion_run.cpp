#include "conversion/conversion_run.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <limits>
#include <new>
#include <stdexcept>

#include "conversion/block_loop.h"
#include "conversion/file_streams.h"
#include "conversion/frame_source.h"
#include "conversion/input_inspection.h"
#include "conversion/number_format.h"
#include "conversion/output_file.h"
#include "conversion/picture_recorder.h"
#include "conversion/tuning.h"
#include "recording_files/hertz_text.h"
#include "recording_files/output_header.h"
#include "recording_files/output_naming.h"
#include "recording_files/recording_kind.h"
#include "recording_files/recording_metadata.h"
#include "recording_files/sigmf_meta.h"
#include "recording_files/wav_input_header.h"

namespace quarnel::conversion {

namespace {

using recording_files::WavInputHeader;

// Largest complex rate whose output rate and byte rate fit the header's 32-bit fields in
// every mode ("Real" doubles it, the byte rate doubles it again).
constexpr std::uint64_t kMaxInputRate = 0xFFFFFFFFull / 4;

std::string openFailedMessage(const std::string& path, int error) {
    return "Datei " + path + " kann nicht geöffnet werden. " + systemReason(error);
}
std::string createFailedMessage(const std::string& path, const std::string& reason) {
    return "Datei \"" + path + "\" kann nicht erstellt werden. " + reason;
}
// Without `error`: the sentence that says why follows.
std::string readFailedMessage(const std::string& path, int error) {
    return "Datei " + path + " kann nicht gelesen werden. " +
           (error != 0 ? systemReason(error) : std::string());
}

// The open dialog's entry "I/Q-Aufnahmen (alle Formate)".
constexpr int kAllRecordingsEntry = 5;

// The path without its extension (".sigmf-meta" and ".sigmf-data" taken off whole).
std::string withoutExtension(const std::string& path) {
    for (const std::string_view extension : {".sigmf-meta", ".sigmf-data"}) {
        if (path.size() > extension.size() && path.ends_with(extension)) {
            return path.substr(0, path.size() - extension.size());
        }
    }
    const std::size_t slash = path.find_last_of('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = path.rfind('.');
    return dot == std::string::npos || dot <= nameStart ? path : path.substr(0, dot);
}

// Output sample bytes a whole run produces in `mode` from `frames` complex samples, at most.
std::uint64_t expectedSampleBytes(std::uint64_t frames, OutputMode mode) {
    return isRealMode(mode) ? 4 * frames : 2 * frames;
}

// The same for a tuned run: the audio rate's share, and a margin for the resampler's pieces.
std::uint64_t expectedTunedSampleBytes(std::uint64_t frames, const TuningPlan& plan,
                                       std::uint64_t inputRate) {
    const double audio =
        static_cast<double>(frames) * plan.audioRateHz / static_cast<double>(inputRate);
    return 2 * (static_cast<std::uint64_t>(audio) + 16384);
}

// The channel in the proposed name: the absolute frequency where known, else the offset.
std::string channelTag(const TuningPlan& plan) {
    std::string tag = "_";
    if (!plan.carrierFrequencyHz && plan.carrierOffsetHz >= 0.0) {
        tag += '+';
    }
    tag += formatHertz(plan.carrierFrequencyHz.value_or(plan.carrierOffsetHz));
    tag += "Hz";
    return tag;
}

// The steps of one run and its per-run values: the files and what the inspection found.
class Run {
public:
    // `rateText` is the rate of header-less input as the front end holds it; the window's field
    // may change during the run, and the output header takes it as it is at the end.
    Run(ConversionEngine& engine, const Settings& settings, RunHost& host, bool& stopRequested,
        const std::string& rateText, const std::string& decimalSeparator)
        : engine_(&engine), settings_(settings), format_(formatOf(settings)), host_(host),
          stopRequested_(stopRequested), rateText_(rateText), decimalSeparator_(decimalSeparator) {}

    // A mode or filter typed into its box that is none of the entries would give an output
    // without samples: refused before anything is opened.
    std::optional<RunOutcome> checkFormat() {
        const auto refuse = [this](const char* message) {
            clearLabels();
            fail("", message);
            return RunOutcome::Refused;
        };
        if (!isRealMode(format_.mode) && !isDemodulatingMode(format_.mode)) {
            return refuse("Kein gültiger Ausgabemodus gewählt, bitte einen Eintrag der Liste "
                          "wählen !");
        }
        const std::int32_t filter = filterIndex(format_.filter);
        if (isDemodulatingMode(format_.mode) && (filter < 0 || filter > 5)) {
            return refuse("Kein gültiger Filter gewählt, bitte einen Eintrag der Liste wählen !");
        }
        return std::nullopt;
    }

    // A run that only inspects and proposes: it has no engine to convert with.
    Run(const Settings& settings, RunHost& host, bool& stopRequested, const std::string& rateText,
        const std::string& decimalSeparator)
        : engine_(nullptr), settings_(settings), format_(formatOf(settings)), host_(host),
          stopRequested_(stopRequested), rateText_(rateText), decimalSeparator_(decimalSeparator) {}

    // How the recording readers treat the input; the front end's choices.
    void setRecordingChoices(RecordingChoices choices) { choices_ = std::move(choices); }

    // Opens and inspects the input and shows what was found. Empty when accepted.
    std::optional<RunOutcome> openAndInspect(const std::string& path, InputKind kind,
                                             bool isStream = false) {
        inputPath_ = path;
        kind_ = kind;
        clearLabels();
        if (isStream) {
            return openStream();
        }
        RecordingChoices choices = recordingChoices();
        const auto problem = openRecording(input_, choices);
        kind_ = choices.kind;
        if (problem) {
            fail(problem->path, problem->message);
            return problem->isFailure ? RunOutcome::Failed : RunOutcome::Refused;
        }
        choices_.sigmfMetaText = choices.sigmfMetaText;
        if (kind_ == InputKind::Signed8Iq) {
            host_.setLabel(InfoLabel::Samplerate, rateText_);
        }
        auto result = inspectOpenedRecording(input_, choices);
        if (input_.error() != 0) {
            // What could not be read is no judgement on the file's header.
            fail(inputPath_, readFailedMessage(inputPath_, input_.error()));
            return RunOutcome::Failed;
        }
        return takeInspection(std::move(result));
    }

    // The choices the recording readers get: the front end's, for this input.
    RecordingChoices recordingChoices() const {
        RecordingChoices choices = choices_;
        choices.path = inputPath_;
        choices.kind = kind_;
        choices.rateText = rateText_;
        choices.decimalSeparator = decimalSeparator_;
        return choices;
    }

    // Shows what the inspection found, or its refusal. Empty when accepted.
    std::optional<RunOutcome> takeInspection(std::variant<InputInspection, InputRefusal> result) {
        if (auto* refusal = std::get_if<InputRefusal>(&result)) {
            showLabels(refusal->labels);
            if (refusal->isShownAtOnce) {
                host_.showFileMessage(inputPath_, refusal->message);
                stopRequested_ = true;
            } else {
                fail(refusal->path.empty() ? inputPath_ : refusal->path, refusal->message);
            }
            return RunOutcome::Refused;
        }
        inspection_ = std::get<InputInspection>(std::move(result));
        isInspected_ = true;
        showLabels(inspection_.labels);
        for (const std::string& note : inspection_.notes) {
            host_.showNote(note);
        }
        return std::nullopt;
    }

    // Standard input: a header-less kind, read until it ends.
    std::optional<RunOutcome> openStream() {
        // The same sample formats under their other names.
        if (kind_ == InputKind::Cs16) {
            kind_ = InputKind::Raw16;
        } else if (kind_ == InputKind::Cs8) {
            kind_ = InputKind::Signed8Iq;
        }
        // The raw kinds of the recording readers come in through their unpacking.
        const bool isReadersKind = kind_ == InputKind::Cu8 || kind_ == InputKind::Cf32;
        if (kind_ != InputKind::Raw16 && kind_ != InputKind::Signed8Iq && !isReadersKind) {
            fail(inputPath_,
                 "Von der Standardeingabe werden nur Rohdaten gelesen (raw16, complex16s, "
                 "cu8, cs8, cs16, cf32), keine WAV-Datei.");
            return RunOutcome::Refused;
        }
        if (!input_.openStandardInput()) {
            fail(inputPath_, openFailedMessage(inputPath_, input_.error()));
            return RunOutcome::Failed;
        }
        if (isReadersKind) {
            return takeInspection(inspectRawStream(recordingChoices()));
        }
        host_.setLabel(InfoLabel::Samplerate, rateText_);
        inspection_ = inspectStream(kind_);
        isInspected_ = true;
        showLabels(inspection_.labels);
        return std::nullopt;
    }

    // True for the kinds whose rate is the front end's rate text (the window's field may
    // change during the run; the output header takes it as it is at the end).
    bool usesRateText() const { return kind_ == InputKind::Raw16 || kind_ == InputKind::Signed8Iq; }

    // The proposal step: updates the save dialog's memory; returns nameHasRateTag.
    bool propose(int openDialogEntry, recording_files::SaveDialogState& saveDialog) {
        const OutputMode mode = format_.mode;
        const std::uint64_t rate =
            isRealMode(mode) ? 2 * inspection_.inputRate : inspection_.inputRate;
        recording_files::ProposalInput proposal;
        proposal.inputPath = inputPath_;
        if (isNewKind() || openDialogEntry == kAllRecordingsEntry) {
            // Named as a WAV of the same stem would be: the new kinds' extensions have other
            // lengths than the four characters the proposal takes off.
            proposal.inputPath = withoutExtension(inputPath_) + ".wav";
            openDialogEntry = 1;
        }
        proposal.isSigned8Input = kind_ == InputKind::Signed8Iq;
        proposal.openDialogEntry = openDialogEntry;
        proposal.modeIndex = modeIndex(mode) <= 5 ? modeIndex(mode) : -1;
        proposal.sampleRate = static_cast<std::uint32_t>(std::min<std::uint64_t>(rate, 0xFFFFFFFF));
        // A tuned run names its audio rate and its channel; a plan refused here is refused
        // again, with its message, when the output is chosen.
        if (settings_.tuning.isActive()) {
            const TuningPlanResult planned =
                planTuning(settings_.tuning, modeIndex(mode), static_cast<double>(rateNow()),
                           inspection_.centreFrequencyHz);
            if (planned.plan) {
                proposal.sampleRate = static_cast<std::uint32_t>(planned.plan->audioRateHz);
                proposal.channelTag = channelTag(*planned.plan);
            }
        }
        isProposed_ = modeIndex(mode) <= 5 && (proposal.isSigned8Input || openDialogEntry != 4);
        return recording_files::proposeOutputName(proposal, saveDialog);
    }
    bool isProposed() const { return isProposed_; }
    InputKind kind() const { return kind_; } // as inspected (Auto resolved)
    const InputInspection& inspection() const { return inspection_; }

    // Kinds only the recording readers read (their output is named like a WAV's).
    bool isNewKind() const {
        return kind_ != InputKind::Wav && kind_ != InputKind::Raw16 &&
               kind_ != InputKind::Signed8Iq;
    }

    // Everything that could make the output wrong is refused before the output exists.
    std::optional<RunOutcome> chooseOutput(const std::string& path, OutputFormat format,
                                           bool isOutputStream = false) {
        outputPath_ = path;
        isOutputStream_ = isOutputStream;
        isWavOutput_ = format == OutputFormat::Wav;
        inputRate_ = inspection_.inputRate;
        // The rate text counts for a WAV header, and for a tuned run, whose filters need it.
        if ((isWavOutput_ || settings_.tuning.isActive()) && usesRateText()) {
            const auto rate = recording_files::readSampleRate(rateText_);
            if (const auto* refusal = std::get_if<recording_files::RateRefusal>(&rate)) {
                fail(inputPath_, refusal->message);
                return RunOutcome::Refused;
            }
            inputRate_ = std::get<std::uint64_t>(rate);
        }
        tuning_.reset();
        if (settings_.tuning.isActive()) {
            TuningPlanResult planned =
                planTuning(settings_.tuning, modeIndex(format_.mode),
                           static_cast<double>(inputRate_), inspection_.centreFrequencyHz);
            if (!planned.plan) {
                fail(inputPath_, planned.refusal);
                return RunOutcome::Refused;
            }
            tuning_ = std::move(planned.plan);
        }
        if (isWavOutput_) {
            if (inputRate_ > kMaxInputRate) {
                fail(inputPath_, "die Samplerate " + std::to_string(inputRate_) +
                                     " Hz ist für ein Wavefile zu groß !");
                return RunOutcome::Refused;
            }
            // A rate below the decimation would leave the output at 0 Hz, which no player
            // can read.
            const auto outputRate = outputRateNow(inputRate_);
            if (outputRate && *outputRate == 0) {
                fail(inputPath_, "die Samplerate " + std::to_string(inputRate_) +
                                     " Hz ergibt mit der Dezimierung " +
                                     std::to_string(decimationFactor(format_.decimation)) +
                                     " eine Ausgabe-Samplerate von 0 Hz !");
                return RunOutcome::Refused;
            }
            headerBytes_ = headerOf(0).size(); // its length does not depend on the sizes
            const std::uint64_t limit = 0xFFFFFFFFull - (headerBytes_ - 8);
            outputLimitBytes_ = limit & ~std::uint64_t{1};
            const std::uint64_t expected =
                tuning_ ? expectedTunedSampleBytes(inspection_.inputFrames, *tuning_, inputRate_)
                        : expectedSampleBytes(inspection_.inputFrames, format_.mode);
            // An output that will pass what 32-bit sizes hold is RF64 from its first byte.
            isRf64Output_ = expected > outputLimitBytes_;
            if (isRf64Output_) {
                headerBytes_ = headerOf(0).size();
                outputLimitBytes_ = 0;
            }
        }
        if (!isOutputStream_ && isSameFile(outputPath_, input_)) {
            fail(outputPath_,
                 createFailedMessage(outputPath_, "Die Ausgabedatei ist die Eingabedatei."));
            return RunOutcome::Refused;
        }
        // The name the output has until it is complete must not be the input either.
        if (const std::string partial = partialPathOf(outputPath_);
            !isOutputStream_ && isSameFile(partial, input_)) {
            fail(outputPath_, createFailedMessage(outputPath_, "Ihr vorläufiger Name \"" + partial +
                                                                   "\" ist die Eingabedatei."));
            return RunOutcome::Refused;
        }
        return std::nullopt;
    }

    RunOutcome convert() {
        host_.setWorking(true);
        stopRequested_ = false;
        RunOutcome outcome = RunOutcome::Completed;
        OutputFile outputFile;
        if (isOutputStream_ ? !outputFile.openStandardOutput() : !outputFile.open(outputPath_)) {
            fail(outputPath_,
                 createFailedMessage(outputPath_,
                                     outputFile.isLockedByOther()
                                         ? "Sie wird gerade von einem anderen Lauf geschrieben."
                                     : outputFile.isNotRegularFile()
                                         ? "Sie ist keine reguläre Datei."
                                         : systemReason(outputFile.error())));
            host_.setWorking(false);
            return RunOutcome::Failed;
        }
        OutputStream& output = outputFile.stream();
        // A stalled pipe at either end must not make the run deaf to a stop signal.
        const StopCheck isStopSignalled = [this] { return host_.hasStopSignal(); };
        output.setStopCheck(isStopSignalled);
        input_.setStopCheck(isStopSignalled);
        // Set when not even the start of the output could be written: its header, or for bare
        // samples the first of them.
        bool isNothingWritten = false;
        // Set when the output holds the whole input (or what the window's Stop left of it) under
        // a header that describes it.
        bool isWhole = false;
        // A header describing no samples yet: the file is a valid WAV at every moment.
        if (isWavOutput_ && !writeHeader(output, 0, /*isProvisional=*/true)) {
            fail(outputPath_, writeFailedMessage(output.error()));
            outcome = RunOutcome::Failed;
            isNothingWritten = true;
        }
        std::uint64_t sampleBytes = 0;
        if (outcome != RunOutcome::Failed) {
            engine_->startRun(tuning_ ? &*tuning_ : nullptr);
            BlockLoopPlan plan;
            FrameSource frames(input_, inspection_);
            plan.remainingBlocks = inspection_.remainingBlocksAtStart;
            // The streaming header claims no size, so nothing limits the samples behind it.
            plan.outputLimitBytes = isWavOutput_ && !isOutputStream_ ? outputLimitBytes_ : 0;
            plan.usesHelperThread = usesHelperThread_;
            plan.format = format_;
            if (isWavOutput_ && !isOutputStream_) {
                // After a crash or a kill the header still describes what was written up to
                // the last second; a failure here is reported by the final header. Standard
                // output is never repositioned: whatever stands before the run's bytes (a
                // prefix, a file opened for appending) stays as it is.
                plan.headerFor = [&](std::uint64_t sampleBytes) {
                    return currentHeader(sampleBytes);
                };
            }
            std::optional<PictureRecorder> pictures;
            if (!pictures_.isEmpty()) {
                fillPictureFacts();
                const double rate = pictureInputRate();
                pictures.emplace(pictures_, inputPath_, rate, inspection_.inputFrames,
                                 outputRateNow(static_cast<std::uint64_t>(rate)).value_or(0),
                                 expectedOutputSamples());
                plan.pictures = &*pictures;
            }
            BlockLoopResult loop =
                runBlockLoop(*engine_, settings_, stopRequested_, host_, frames, output, plan);
            sampleBytes = loop.sampleBytes;
            if (loop.error == ECANCELED && host_.hasStopSignal()) {
                // A stop signal ended a wait on a stalled stream: a stop like any other.
                host_.processPendingMessages();
                loop.failure = BlockLoopResult::Failure::None;
                loop.wasStopped = true;
            }
            if (loop.failure == BlockLoopResult::Failure::None && !loop.wasStopped &&
                !inspection_.isStream && loop.frames < inspection_.inputFrames) {
                // Fewer samples than the file held at the start, without an error: it was cut
                // while it was read.
                fail(inputPath_, readFailedMessage(inputPath_, 0) + shrunkReason(loop.frames));
                loop.failure = BlockLoopResult::Failure::Read;
            }
            outcome = loop.wasStopped ? RunOutcome::Stopped : RunOutcome::Completed;
            frames_ = loop.frames;
            switch (loop.failure) {
            case BlockLoopResult::Failure::None:
                break;
            case BlockLoopResult::Failure::Read:
                if (loop.error != 0) {
                    fail(inputPath_, readFailedMessage(inputPath_, loop.error));
                }
                outcome = RunOutcome::Failed;
                break;
            case BlockLoopResult::Failure::Write:
                fail(outputPath_, writeFailedMessage(loop.error));
                outcome = RunOutcome::Failed;
                isNothingWritten = output.writtenBytes() == 0;
                break;
            case BlockLoopResult::Failure::TooLarge:
                fail(outputPath_, tooLargeMessage());
                outcome = RunOutcome::Failed;
                break;
            }
            // What the window's Stop leaves is complete for what it holds; a stop signal's
            // output is not.
            isWhole = loop.failure == BlockLoopResult::Failure::None &&
                      !(loop.wasStopped && host_.hasStopSignal());
            if (outcome == RunOutcome::Completed && choices_.isCutRecordingAFailure &&
                inspection_.presentDataBytes < inspection_.sampleDataBytes) {
                fail(inputPath_, "Datei " + inputPath_ + " ist kürzer als ihr Header angibt: " +
                                     std::to_string(inspection_.presentDataBytes) + " von " +
                                     std::to_string(inspection_.sampleDataBytes) +
                                     " Bytes Sampledaten vorhanden; umgesetzt wurde, was "
                                     "vorhanden ist.");
                outcome = RunOutcome::Failed;
            }
            if (pictures && outcome != RunOutcome::Failed) {
                const std::vector<PictureFailure> failures = pictures->finish();
                if (!failures.empty()) {
                    fail(failures.front().path, failures.front().message);
                    outcome = RunOutcome::Failed;
                }
            }
            if (outcome == RunOutcome::Completed && inspection_.isStream &&
                loop.trailingBytes != 0) {
                // A producer that died mid-way: what arrived whole is converted.
                fail(inputPath_, "Die Eingabe " + inputPath_ + " endete mitten in einem Sample; " +
                                     std::to_string(loop.trailingBytes) +
                                     " Bytes am Ende wurden nicht umgesetzt.");
            }
            clippedSamples_ = loop.clippedSamples;
            outputSamples_ = loop.sampleBytes / 2;
            const std::uint64_t fileBytes = (isWavOutput_ ? headerBytes_ : 0) + loop.sampleBytes;
            if (isOutputStream_) {
                // A pipe keeps what was written; its header is final.
            } else if (output.writtenBytes() != fileBytes) {
                output.truncate(fileBytes); // no half sample after a failed write
            }
            if (isWavOutput_ && !isOutputStream_ && !writeHeader(output, loop.sampleBytes)) {
                isWhole = false; // a header that does not describe the samples
                if (outcome != RunOutcome::Failed) {
                    fail(outputPath_, writeFailedMessage(output.error()));
                    outcome = RunOutcome::Failed;
                }
            }
        }
        finishOutput(outputFile, outputEndOf(isWhole, isNothingWritten, sampleBytes), outcome);
        input_.close();
        if (!isNothingWritten && outputSamples_ > 0) {
            host_.showClipping(clippedSamples_, outputSamples_);
        }
        host_.setWorking(false);
        return outcome;
    }

    // The one place that decides what becomes of the output file: the whole input converted
    // (or what the window's Stop left) gets its final name; any other end keeps the samples
    // written under the partial name, which says so; an output without a sample (a full disk,
    // a file size limit of 0, a stop before the first block) does not stay behind.
    static OutputEnd outputEndOf(bool isWhole, bool isNothingWritten, std::uint64_t sampleBytes) {
        if (isWhole && !isNothingWritten) {
            return OutputEnd::Whole;
        }
        return isNothingWritten || sampleBytes == 0 ? OutputEnd::Nothing : OutputEnd::Partial;
    }

    // Ends the output as decided, and tells the user where a partial output stays.
    void finishOutput(OutputFile& outputFile, OutputEnd end, RunOutcome& outcome) {
        const OutputFile::Finished finished = outputFile.finish(end);
        keptOutputPath_ = finished.keptPath;
        if (finished.error != 0 && outcome != RunOutcome::Failed) {
            fail(outputPath_, writeFailedMessage(finished.error));
            outcome = RunOutcome::Failed;
        }
        isOutputPartial_ = !finished.keptPath.empty() && finished.keptPath != outputPath_;
        if (!isOutputPartial_) {
            return;
        }
        const std::string kept =
            "Die unvollständige Ausgabe bleibt als \"" + finished.keptPath + "\" erhalten.";
        if (pendingMessage_.empty()) {
            fail(outputPath_, "Abgebrochen. " + kept);
        } else {
            // The system's reason that ends a message carries no full stop of its own.
            const char last = pendingMessage_.back();
            pendingMessage_ += (last == '.' || last == '!' ? " " : ". ") + kept;
        }
    }

    std::string shrunkReason(std::uint64_t framesRead) const {
        return "Sie ist während des Umsetzens kürzer geworden: " + std::to_string(framesRead) +
               " von " + std::to_string(inspection_.inputFrames) + " I/Q-Samples gelesen.";
    }

    // Releases the input; the message a failure left is shown after the return to idle.
    void closeInput() { input_.close(); }
    const std::string& pendingMessage() const { return pendingMessage_; }
    // The file the pending message concerns; empty for a message about the settings.
    const std::string& pendingPath() const { return pendingPath_; }
    // Keeps the message of a refusal or failure concerning the file at `path`, shown after
    // the return to idle.
    void fail(const std::string& path, std::string message) {
        pendingPath_ = path;
        pendingMessage_ = std::move(message);
    }
    const std::string& outputPath() const { return outputPath_; }
    // The file the run left behind (see RunResult::keptOutputPath).
    const std::string& keptOutputPath() const { return keptOutputPath_; }
    bool isOutputPartial() const { return isOutputPartial_; }
    const std::string& inputPath() const { return inputPath_; }
    void setUsesHelperThread(bool uses) { usesHelperThread_ = uses; }
    // The rate the run used; header-less input written bare: its rate text, where valid. 0
    // where no rate was ever known: an input refused before its rate was read has none, even
    // if a default rate text stood ready for it.
    std::uint64_t inputRate() const {
        if (inputRate_ != 0 || !isInspected_) {
            return inputRate_;
        }
        if (usesRateText()) {
            return recording_files::validSampleRate(rateText_).value_or(0);
        }
        return inspection_.inputRate;
    }
    std::uint64_t frames() const { return frames_; }
    std::uint64_t clippedSamples() const { return clippedSamples_; }
    std::uint64_t outputSamples() const { return outputSamples_; }

    // The pictures to draw in the same pass; refused (naming the file) when one of their paths
    // cannot be written or names the input or the output.
    std::optional<RunOutcome> choosePictures(const PictureRequest& pictures,
                                             const std::string& inputPath,
                                             const std::string& outputPath) {
        if (auto failure = checkPicturePaths(pictures, inputPath, outputPath)) {
            fail(failure->path, std::move(failure->message));
            return RunOutcome::Refused;
        }
        pictures_ = pictures;
        return std::nullopt;
    }

private:
    // Nothing of a previous input stays on show, whatever becomes of this run.
    void clearLabels() {
        for (const InfoLabel label : {InfoLabel::Wavetyp, InfoLabel::Samplerate,
                                      InfoLabel::WaveLength, InfoLabel::Dauer, InfoLabel::Chunk}) {
            host_.setLabel(label, "");
        }
    }

    // Output samples the whole input gives with the settings as they are now. A tuned run
    // gives its audio rate's share, above or below the input's rate.
    std::uint64_t expectedOutputSamples() const {
        const std::uint64_t frames = inspection_.inputFrames;
        if (tuning_) {
            const double inputRate = pictureInputRate();
            return inputRate > 0.0 ? static_cast<std::uint64_t>(static_cast<double>(frames) *
                                                                tuning_->audioRateHz / inputRate)
                                   : 0;
        }
        if (isRealMode(settings_.outputMode)) {
            return 2 * frames;
        }
        if (settings_.lowpassFilter == LowpassFilter::None) {
            return frames;
        }
        return frames / static_cast<std::uint64_t>(decimationFactor(settings_.decimation));
    }

    // The input's rate for the pictures' axes: the header's, or the rate text's for
    // header-less input (0 when it holds none).
    double pictureInputRate() const { return static_cast<double>(rateNow()); }

    // The input's rate as it stands now: the inspected one, or for the kinds whose rate is the
    // front end's text, that text's (0 while it holds none).
    std::uint64_t rateNow() const {
        return usesRateText() ? recording_files::validSampleRate(rateText_).value_or(0)
                              : inspection_.inputRate;
    }

    // What the recording and the tuning say, for the pictures' axes and the channel marker,
    // where the request does not say it itself.
    void fillPictureFacts() {
        if (!pictures_.centreFrequencyHz) {
            pictures_.centreFrequencyHz = inspection_.centreFrequencyHz;
        }
        if (!pictures_.startUnixSeconds && inspection_.startTime) {
            pictures_.startUnixSeconds = pictures::unixSecondsOf(*inspection_.startTime);
        }
        if (!pictures_.channel && tuning_) {
            // The band the channel stage keeps: centred on the carrier, except for a sideband,
            // which lies beside it.
            const std::uint8_t mode = modeIndex(format_.mode);
            const double half = tuning_->bandwidthHz / 2;
            const double centre = mode == dsp::kModeUsb   ? tuning_->carrierOffsetHz + half
                                  : mode == dsp::kModeLsb ? tuning_->carrierOffsetHz - half
                                                          : tuning_->carrierOffsetHz;
            pictures_.channel = pictures::ChannelMark{centre, tuning_->bandwidthHz};
        }
    }

    void showLabels(const std::vector<std::pair<InfoLabel, std::string>>& labels) {
        for (const auto& [label, text] : labels) {
            host_.setLabel(label, text);
        }
    }

    std::optional<std::uint32_t> outputRateNow(std::uint64_t inputRate) const {
        if (tuning_) {
            return static_cast<std::uint32_t>(tuning_->audioRateHz); // a whole number of Hz
        }
        return recording_files::outputSampleRate(inputRate, isRealMode(format_.mode),
                                                 filterIndex(format_.filter),
                                                 decimationFactor(format_.decimation));
    }

    std::string tooLargeMessage() const {
        return "Die Ausgabedatei \"" + outputPath_ +
               "\" würde größer als ein Wavefile sein kann (4 GByte) !";
    }

    std::string writeFailedMessage(int error) const {
        return "Datei \"" + outputPath_ + "\" kann nicht geschrieben werden. " +
               systemReason(error);
    }

    // The output header for `sampleBytes` of samples at input rate `rate` (0: the inspected
    // one). The recording readers' inputs and every RF64 output get a header of their own;
    // the old kinds the header they always had.
    std::vector<std::uint8_t> headerOf(std::uint64_t sampleBytes, std::uint64_t rate = 0) const {
        const auto outputRate = outputRateNow(rate != 0 ? rate : inputRate_);
        if (inspection_.frameLayout || isRf64Output_) {
            return recording_files::buildRecordingOutputHeader(
                outputRate.value_or(0), sampleBytes, inspection_.keptChunks, isRf64Output_);
        }
        const auto dataBytes = static_cast<std::uint32_t>(sampleBytes);
        return inspection_.wavHeader
                   ? recording_files::buildWavOutputHeader(*inspection_.wavHeader,
                                                           outputRate.value_or(0), dataBytes)
                   : recording_files::buildStandardOutputHeader(outputRate.value_or(0), dataBytes);
    }

    // Writes the output header for `sampleBytes` of samples, in the run's format.
    // The provisional header is written at the current position, so the samples follow it.
    bool writeHeader(OutputStream& output, std::uint64_t sampleBytes, bool isProvisional = false) {
        const std::vector<std::uint8_t> header = currentHeader(sampleBytes);
        return isProvisional ? output.write(header.data(), header.size())
                             : output.writeAt(0, header.data(), header.size());
    }

    // The header for sampleBytes of samples, with the rate as it stands now.
    std::vector<std::uint8_t> currentHeader(std::uint64_t sampleBytes) const {
        std::uint64_t rate = inputRate_;
        if (usesRateText()) {
            // The rate field as it is now, if it still holds a valid rate: one that leaves
            // the output a rate above 0 Hz, which every player needs.
            const std::uint64_t now = rateNow();
            if (now > 0 && now <= kMaxInputRate && outputRateNow(now).value_or(0) > 0) {
                rate = now;
            }
        }
        std::vector<std::uint8_t> header = headerOf(sampleBytes, rate);
        if (isOutputStream_) {
            recording_files::markStreamingSizes(header);
        }
        return header;
    }

    ConversionEngine* engine_; // null for a run that only inspects and proposes
    const Settings& settings_;
    const OutputFormatSettings format_; // taken at the run's start
    RunHost& host_;
    bool& stopRequested_;
    const std::string& rateText_;
    const std::string& decimalSeparator_;
    InputStream input_;
    InputKind kind_ = InputKind::Wav;
    InputInspection inspection_;
    std::string inputPath_;
    std::string outputPath_;
    std::string keptOutputPath_;
    bool isOutputPartial_ = false;
    std::string pendingMessage_;
    std::string pendingPath_;
    std::uint64_t inputRate_ = 0;
    bool isProposed_ = false;
    bool isInspected_ = false; // the input was accepted by the inspection
    bool isWavOutput_ = false;
    PictureRequest pictures_;
    bool isOutputStream_ = false;
    bool usesHelperThread_ = true;
    std::uint64_t frames_ = 0;
    std::uint64_t clippedSamples_ = 0; // output samples at either rail
    std::uint64_t outputSamples_ = 0;  // 16-bit samples written
    bool isRf64Output_ = false;
    RecordingChoices choices_;
    std::uint64_t headerBytes_ = 0;
    std::uint64_t outputLimitBytes_ = 0;
    std::optional<TuningPlan> tuning_; // the tuned path of this run, planned with the output
};

// How the window's open dialog entry reads a recording.
RecordingChoices windowRecordingChoices(int openDialogEntry) {
    RecordingChoices choices;
    choices.isAnyWavFormat = openDialogEntry == kAllRecordingsEntry;
    choices.rateTextUse = RateTextUse::Fallback; // the rate field serves raw kinds without one
    choices.isCutRecordingAFailure = true;
    return choices;
}

// The window's run: the dialogs between the steps, their memory kept in `state`.
RunOutcome windowRun(ConverterState& state, RunHost& host, Run& run) {
    if (const auto refused = run.checkFormat()) {
        return *refused;
    }
    DialogMemory& dialogs = state.dialogs;
    const auto inputChoice =
        host.chooseInput(dialogs.openDialogFilterIndex, dialogs.openDialogFileName);
    if (!inputChoice) {
        return RunOutcome::Cancelled;
    }
    dialogs.openDialogFilterIndex = inputChoice->filterIndex;
    dialogs.openDialogFileName = inputChoice->path;
    // The input kind of this run, whatever the check box does meanwhile.
    const InputKind kind = inputKindOf(state.isSigned8Input, inputChoice->filterIndex);
    run.setRecordingChoices(windowRecordingChoices(inputChoice->filterIndex));
    if (const auto refused = run.openAndInspect(inputChoice->path, kind)) {
        return *refused;
    }
    state.nameHasRateTag = run.propose(inputChoice->filterIndex, dialogs.saveDialog);
    const OutputProposal proposal{dialogs.saveDialog.fileName, dialogs.saveDialog.filterIndex,
                                  dialogs.saveDialog.defaultExtension, run.isProposed()};
    const auto outputChoice = host.chooseOutput(proposal);
    if (!outputChoice) {
        return RunOutcome::Cancelled;
    }
    dialogs.saveDialog.fileName = outputChoice->path;
    dialogs.saveDialog.filterIndex = outputChoice->filterIndex;
    // Entry 1 "Wavedatei" gets a WAV header; the others the bare samples.
    const OutputFormat format =
        outputChoice->filterIndex == 1 ? OutputFormat::Wav : OutputFormat::Bare;
    if (const auto refused = run.chooseOutput(outputChoice->path, format)) {
        return *refused;
    }
    return run.convert();
}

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

// A host that shows nothing: for looking at an input without a run.
class SilentHost final : public RunHost {
public:
    std::optional<InputChoice> chooseInput(int, const std::string&) override {
        return std::nullopt;
    }
    std::optional<OutputChoice> chooseOutput(const OutputProposal&) override {
        return std::nullopt;
    }
    void showMessage(const std::string&) override {}
    void setLabel(InfoLabel, const std::string&) override {}
    void setRunning(bool) override {}
    void setWorking(bool) override {}
    void showRemaining(int, int, int) override {}
    void processPendingMessages() override {}
};

// A host that keeps what the inspection shows, for describing an input without a run.
class DescribingHost final : public RunHost {
public:
    explicit DescribingHost(InputDescription& description) : description_(description) {}
    std::optional<InputChoice> chooseInput(int, const std::string&) override {
        return std::nullopt;
    }
    std::optional<OutputChoice> chooseOutput(const OutputProposal&) override {
        return std::nullopt;
    }
    void showMessage(const std::string& text) override { showFileMessage("", text); }
    void showFileMessage(const std::string& path, const std::string& text) override {
        description_.messagePath = path;
        description_.message = text;
    }
    void showNote(const std::string& text) override { description_.notes.push_back(text); }
    void setLabel(InfoLabel label, const std::string& text) override {
        std::erase_if(description_.labels, [&](const auto& shown) { return shown.first == label; });
        if (!text.empty()) {
            description_.labels.emplace_back(label, text);
        }
    }
    void setRunning(bool) override {}
    void setWorking(bool) override {}
    void showRemaining(int, int, int) override {}
    void processPendingMessages() override {}

private:
    InputDescription& description_;
};

// The request's run: the output is the request's, or the proposal in the input's folder.
RunOutcome requestRun(const ConversionRequest& request, Run& run) {
    if (const auto refused = run.checkFormat()) {
        return *refused;
    }
    if (const auto refused =
            run.choosePictures(request.pictures, request.inputPath, request.outputPath)) {
        return *refused;
    }
    run.setRecordingChoices(recordingChoicesOf(request));
    if (const auto refused =
            run.openAndInspect(request.inputPath, request.inputKind, request.isInputStream)) {
        return *refused;
    }
    std::string outputPath = request.outputPath;
    const bool isWav = request.outputFormat == OutputFormat::Wav;
    if (outputPath.empty() && request.isInputStream) {
        run.fail(request.inputPath, "Für die Standardeingabe wird kein Ausgabename vorgeschlagen; "
                                    "bitte die Ausgabedatei mit -o angeben.");
        return RunOutcome::NoOutputName;
    }
    if (outputPath.empty()) {
        recording_files::SaveDialogState saveDialog;
        run.propose(openDialogEntryOf(run.kind()), saveDialog);
        if (!run.isProposed()) {
            run.fail(request.inputPath,
                     "Für diese Eingabe wird kein Ausgabename vorgeschlagen; bitte die "
                     "Ausgabedatei mit -o angeben.");
            return RunOutcome::NoOutputName;
        }
        outputPath =
            recording_files::defaultOutputPath(request.inputPath, saveDialog.fileName, isWav);
    }
    if (const auto refused =
            run.chooseOutput(outputPath, request.outputFormat, request.isOutputStream)) {
        return *refused;
    }
    return run.convert();
}

// Walks a run's steps so that nothing they throw (a stage refusing its design, memory running
// out) leaves the run: it fails this input with a message, and the caller goes on.
template <class Steps>
RunOutcome guardedRun(Run& run, RunHost& host, const std::string& inputPath, Steps steps) {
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
    host.setWorking(false);
    run.fail(inputPath.empty() ? run.inputPath() : inputPath,
             "Die Umsetzung ist an einem internen Fehler gescheitert (" + reason + ").");
    return RunOutcome::Failed;
}

} // namespace

InputKind inputKindOf(bool isSigned8Input, int openDialogEntry) {
    return isSigned8Input                           ? InputKind::Signed8Iq
           : openDialogEntry == 1                   ? InputKind::Wav
           : openDialogEntry == kAllRecordingsEntry ? InputKind::Auto
                                                    : InputKind::Raw16;
}

RunOutcome ButtonIQConversionClick(ConverterState& state, RunHost& host) {
    if (state.isRunning) {
        return RunOutcome::Cancelled; // no second run inside the first
    }
    state.isRunning = true;
    host.setRunning(true);
    state.nameHasRateTag = false;
    Run run(state.engine, state.settings, host, state.stopRequested, state.headerlessRateText,
            state.decimalSeparator);
    const RunOutcome outcome =
        guardedRun(run, host, {}, [&] { return windowRun(state, host, run); });
    run.closeInput();
    state.isRunning = false;
    host.setRunning(false);
    if (!run.pendingMessage().empty()) {
        // platform messages come after the return to idle
        host.showFileMessage(run.pendingPath(), run.pendingMessage());
    }
    return outcome;
}

InputFacts inspectChosenInput(const ConverterState& state, const InputChoice& choice,
                              RunHost* host) {
    SilentHost silent;
    RunHost& shown = host != nullptr ? *host : silent;
    bool stopRequested = false;
    Run run(state.settings, shown, stopRequested, state.headerlessRateText, state.decimalSeparator);
    run.setRecordingChoices(windowRecordingChoices(choice.filterIndex));
    InputFacts facts;
    const auto refused =
        run.openAndInspect(choice.path, inputKindOf(state.isSigned8Input, choice.filterIndex));
    facts.outcome = refused.value_or(RunOutcome::Completed);
    facts.kind = run.kind();
    if (!refused) {
        const InputInspection& inspection = run.inspection();
        facts.inputRate = inspection.inputRate;
        if (run.usesRateText()) {
            facts.inputRate =
                recording_files::validSampleRate(state.headerlessRateText).value_or(0);
        }
        facts.blocks = inspection.remainingBlocksAtStart;
        facts.centreFrequencyHz = inspection.centreFrequencyHz;
        if (!facts.centreFrequencyHz) {
            if (const auto named = recording_files::metadataFromFileName(choice.path).centreHz) {
                facts.centreFrequencyHz = static_cast<double>(*named);
            }
        }
    }
    run.closeInput();
    if (!run.pendingMessage().empty()) {
        shown.showFileMessage(run.pendingPath(), run.pendingMessage());
    }
    return facts;
}

RunResult runConversion(ConversionEngine& engine, const ConversionRequest& request,
                        const Settings& settings, RunHost& host, bool& stopRequested) {
    host.setRunning(true);
    Run run(engine, settings, host, stopRequested, request.rateText, request.decimalSeparator);
    run.setUsesHelperThread(request.usesHelperThread);
    const RunOutcome outcome =
        guardedRun(run, host, request.inputPath, [&] { return requestRun(request, run); });
    run.closeInput();
    host.setRunning(false);
    if (!run.pendingMessage().empty()) {
        host.showFileMessage(run.pendingPath(), run.pendingMessage());
    }
    RunResult result;
    result.outcome = outcome;
    result.outputPath = run.outputPath();
    result.inputRate = run.inputRate();
    result.frames = run.frames();
    result.kind = run.kind();
    result.keptOutputPath = run.keptOutputPath();
    result.isOutputPartial = run.isOutputPartial();
    result.clippedSamples = run.clippedSamples();
    result.outputSamples = run.outputSamples();
    return result;
}

std::string proposedOutputPath(const ConversionRequest& request, const Settings& settings) {
    if (request.isInputStream) {
        return {};
    }
    SilentHost host;
    bool stopRequested = false;
    Run run(settings, host, stopRequested, request.rateText, request.decimalSeparator);
    std::string path;
    run.setRecordingChoices(recordingChoicesOf(request));
    // Whatever the inspection throws comes again in the input's own run, which reports it.
    guardedRun(run, host, request.inputPath, [&] {
        if (!run.openAndInspect(request.inputPath, request.inputKind)) {
            recording_files::SaveDialogState saveDialog;
            run.propose(openDialogEntryOf(run.kind()), saveDialog);
            if (run.isProposed()) {
                path =
                    recording_files::defaultOutputPath(request.inputPath, saveDialog.fileName,
                                                       request.outputFormat == OutputFormat::Wav);
            }
        }
        return RunOutcome::Completed;
    });
    run.closeInput();
    return path;
}

InputDescription describeInput(const ConversionRequest& request) {
    InputDescription description;
    if (request.isInputStream) {
        description.outcome = RunOutcome::Refused;
        description.messagePath = request.inputPath;
        description.message = "Die Standardeingabe wird nur umgesetzt, nicht beschrieben.";
        return description;
    }
    DescribingHost host(description);
    bool stopRequested = false;
    Settings settings;
    Run run(settings, host, stopRequested, request.rateText, request.decimalSeparator);
    run.setRecordingChoices(recordingChoicesOf(request));
    const auto refused = run.openAndInspect(request.inputPath, request.inputKind);
    run.closeInput();
    description.kind = run.kind();
    if (refused) {
        description.outcome = *refused;
        if (!run.pendingMessage().empty()) {
            description.messagePath = run.pendingPath();
            description.message = run.pendingMessage();
        }
        return description;
    }
    description.outcome = RunOutcome::Completed;
    const InputInspection& inspection = run.inspection();
    description.sampleFormat = recording_files::sampleFormatName(
        inspection.frameLayout               ? inspection.frameLayout->format
        : run.kind() == InputKind::Signed8Iq ? recording_files::SampleFormat::S8
                                             : recording_files::SampleFormat::S16);
    description.inputRate = run.inputRate();
    description.frames = inspection.inputFrames;
    description.centreFrequencyHz = inspection.centreFrequencyHz;
    description.startTime = inspection.startTime;
    return description;
}

} // namespace quarnel::conversion
