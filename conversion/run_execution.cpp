#include "conversion/run_execution.h"

#include <cerrno>

#include "conversion/frame_source.h"

namespace quarnel::conversion {

RunExecution::RunExecution(ConversionEngine& engine, const Settings& settings, RunHost& host,
                           bool& stopRequested, RunFailure& failure, RunInput& input,
                           const OutputPlan& output, PictureRequest& pictures,
                           bool usesHelperThread)
    : engine_(&engine), settings_(settings), host_(host), stopRequested_(stopRequested),
      failure_(failure), inputRun_(input), output_(output), input_(input.stream()),
      inspection_(input.inspection()), kind_(input.kind()), inputPath_(input.path()),
      outputPath_(output.path()), isWavOutput_(output.isWav()), isOutputStream_(output.isStream()),
      outputLimitBytes_(output.limitBytes()), format_(output.format()), tuning_(output.tuning()),
      pictures_(pictures), usesHelperThread_(usesHelperThread) {}

RunOutcome RunExecution::convert() {
    host_.setWorking(true);
    stopRequested_ = false;
    RunOutcome outcome = RunOutcome::Completed;
    OutputFile outputFile;
    if (!openOutput(outputFile)) {
        host_.setWorking(false);
        return RunOutcome::Failed;
    }
    OutputStream& output = outputFile.stream();
    // A stalled pipe at either end must not make the run deaf to a stop signal.
    const StopCheck isStopSignalled = [this] { return host_.hasStopSignal(); };
    output.setStopCheck(isStopSignalled);
    input_.setStopCheck(isStopSignalled);
    Ending ending;
    // A header describing no samples yet: the file is a valid WAV at every moment.
    if (isWavOutput_ && !writeHeader(output, 0, /*isProvisional=*/true)) {
        fail(outputPath_, writeFailedMessage(outputPath_, output.error()));
        outcome = RunOutcome::Failed;
        ending.isNothingWritten = true;
    }
    if (outcome != RunOutcome::Failed) {
        BlockLoopResult loop = runLoop(output);
        outcome = checkAfterLoop(loop, outcomeOf(loop, output, ending));
        finishSamples(output, loop, outcome, ending);
    }
    finishOutput(outputFile,
                 outputEndOf(ending.isWhole, ending.isNothingWritten, ending.sampleBytes), outcome);
    input_.close();
    if (!ending.isNothingWritten && outputSamples_ > 0) {
        host_.showClipping(clippedSamples_, outputSamples_);
    }
    host_.setWorking(false);
    return outcome;
}

bool RunExecution::openOutput(OutputFile& outputFile) {
    if (isOutputStream_ ? outputFile.openStandardOutput() : outputFile.open(outputPath_)) {
        return true;
    }
    fail(outputPath_,
         createFailedMessage(outputPath_,
                             outputFile.isLockedByOther()
                                 ? "Sie wird gerade von einem anderen Lauf geschrieben."
                             : outputFile.isNotRegularFile() ? "Sie ist keine reguläre Datei."
                                                             : systemReason(outputFile.error())));
    return false;
}

BlockLoopResult RunExecution::runLoop(OutputStream& output) {
    std::optional<PictureRecorder>& pictures = pictureRecorder_;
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
        plan.headerFor = [&](std::uint64_t sampleBytes) { return currentHeader(sampleBytes); };
    }
    if (!pictures_.isEmpty()) {
        fillPictureFacts();
        const double rate = pictureInputRate();
        pictures.emplace(pictures_, inputPath_, rate, inspection_.inputFrames,
                         outputRateNow(static_cast<std::uint64_t>(rate)).value_or(0),
                         expectedOutputSamples());
        plan.pictures = &*pictures;
    }
    return runBlockLoop(*engine_, settings_, stopRequested_, host_, frames, output, plan);
}

RunOutcome RunExecution::outcomeOf(BlockLoopResult& loop, OutputStream& output, Ending& ending) {
    ending.sampleBytes = loop.sampleBytes;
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
    RunOutcome outcome = loop.wasStopped ? RunOutcome::Stopped : RunOutcome::Completed;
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
        fail(outputPath_, writeFailedMessage(outputPath_, loop.error));
        outcome = RunOutcome::Failed;
        ending.isNothingWritten = output.writtenBytes() == 0;
        break;
    case BlockLoopResult::Failure::TooLarge:
        fail(outputPath_, tooLargeMessage());
        outcome = RunOutcome::Failed;
        break;
    }
    // What the window's Stop leaves is complete for what it holds; a stop signal's output is
    // not.
    ending.isWhole = loop.failure == BlockLoopResult::Failure::None &&
                     !(loop.wasStopped && host_.hasStopSignal());
    return outcome;
}

RunOutcome RunExecution::checkAfterLoop(const BlockLoopResult& loop, RunOutcome outcome) {
    if (outcome == RunOutcome::Completed && inputRun_.choices().isCutRecordingAFailure &&
        inspection_.presentDataBytes < inspection_.sampleDataBytes) {
        fail(inputPath_, "Datei " + inputPath_ + " ist kürzer als ihr Header angibt: " +
                             std::to_string(inspection_.presentDataBytes) + " von " +
                             std::to_string(inspection_.sampleDataBytes) +
                             " Bytes Sampledaten vorhanden; umgesetzt wurde, was "
                             "vorhanden ist.");
        outcome = RunOutcome::Failed;
    }
    if (pictureRecorder_ && outcome != RunOutcome::Failed) {
        const std::vector<PictureFailure> failures = pictureRecorder_->finish();
        if (!failures.empty()) {
            fail(failures.front().path, failures.front().message);
            outcome = RunOutcome::Failed;
        }
    }
    if (outcome == RunOutcome::Completed && inspection_.isStream && loop.trailingBytes != 0) {
        // A producer that died mid-way: what arrived whole is converted.
        fail(inputPath_, "Die Eingabe " + inputPath_ + " endete mitten in einem Sample; " +
                             std::to_string(loop.trailingBytes) +
                             " Bytes am Ende wurden nicht umgesetzt.");
    }
    return outcome;
}

void RunExecution::finishSamples(OutputStream& output, const BlockLoopResult& loop,
                                 RunOutcome& outcome, Ending& ending) {
    clippedSamples_ = loop.clippedSamples;
    outputSamples_ = loop.sampleBytes / 2;
    const std::uint64_t fileBytes = (isWavOutput_ ? output_.headerBytes() : 0) + loop.sampleBytes;
    if (isOutputStream_) {
        // A pipe keeps what was written; its header is final.
    } else if (output.writtenBytes() != fileBytes) {
        output.truncate(fileBytes); // no half sample after a failed write
    }
    if (isWavOutput_ && !isOutputStream_ && !writeHeader(output, loop.sampleBytes)) {
        ending.isWhole = false; // a header that does not describe the samples
        if (outcome != RunOutcome::Failed) {
            fail(outputPath_, writeFailedMessage(outputPath_, output.error()));
            outcome = RunOutcome::Failed;
        }
    }
}

OutputEnd RunExecution::outputEndOf(bool isWhole, bool isNothingWritten,
                                    std::uint64_t sampleBytes) {
    if (isWhole && !isNothingWritten) {
        return OutputEnd::Whole;
    }
    return isNothingWritten || sampleBytes == 0 ? OutputEnd::Nothing : OutputEnd::Partial;
}

void RunExecution::finishOutput(OutputFile& outputFile, OutputEnd end, RunOutcome& outcome) {
    const OutputFile::Finished finished = outputFile.finish(end);
    keptOutputPath_ = finished.keptPath;
    if (finished.error != 0 && outcome != RunOutcome::Failed) {
        fail(outputPath_, writeFailedMessage(outputPath_, finished.error));
        outcome = RunOutcome::Failed;
    }
    isOutputPartial_ = !finished.keptPath.empty() && finished.keptPath != outputPath_;
    if (isOutputPartial_) {
        failure_.addKeptOutput(outputPath_, finished.keptPath);
    }
}

std::string RunExecution::shrunkReason(std::uint64_t framesRead) const {
    return "Sie ist während des Umsetzens kürzer geworden: " + std::to_string(framesRead) +
           " von " + std::to_string(inspection_.inputFrames) + " I/Q-Samples gelesen.";
}

std::string RunExecution::tooLargeMessage() const {
    return "Die Ausgabedatei \"" + outputPath_ +
           "\" würde größer als ein Wavefile sein kann (4 GByte) !";
}

bool RunExecution::writeHeader(OutputStream& output, std::uint64_t sampleBytes,
                               bool isProvisional) {
    const std::vector<std::uint8_t> header = currentHeader(sampleBytes);
    return isProvisional ? output.write(header.data(), header.size())
                         : output.writeAt(0, header.data(), header.size());
}

void RunExecution::fillPictureFacts() {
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

} // namespace quarnel::conversion
