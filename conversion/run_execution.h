// A run's execution: the output opened under its partial name, the block loop over the input
// (with the write-behind and the pictures in the same pass), the stop, and the output finished
// as the run decides: its final name, its partial name, or nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "conversion/block_loop.h"
#include "conversion/conversion_engine.h"
#include "conversion/output_file.h"
#include "conversion/output_plan.h"
#include "conversion/picture_recorder.h"
#include "conversion/picture_request.h"
#include "conversion/run_failure.h"
#include "conversion/run_host.h"
#include "conversion/run_input.h"
#include "conversion/settings.h"

namespace quarnel::conversion {

class RunExecution {
public:
    // `pictures` are the pictures to draw in the same pass; what the recording says of its
    // axes is filled in where the request left it open.
    RunExecution(ConversionEngine& engine, const Settings& settings, RunHost& host,
                 bool& stopRequested, RunFailure& failure, RunInput& input,
                 const OutputPlan& output, PictureRequest& pictures, bool usesHelperThread);

    // Converts the opened input into the planned output; returns when the output is finished
    // and the input closed.
    RunOutcome convert();

    std::uint64_t frames() const { return frames_; }
    std::uint64_t clippedSamples() const { return clippedSamples_; } // at either rail
    std::uint64_t outputSamples() const { return outputSamples_; }   // 16-bit samples written
    // The file the run left behind (see RunResult::keptOutputPath).
    const std::string& keptOutputPath() const { return keptOutputPath_; }
    bool isOutputPartial() const { return isOutputPartial_; }

    // The one place that decides what becomes of the output file: the whole input converted
    // (or what the window's Stop left) gets its final name; any other end keeps the samples
    // written under the partial name, which says so; an output without a sample (a full disk,
    // a file size limit of 0, a stop before the first block) does not stay behind.
    static OutputEnd outputEndOf(bool isWhole, bool isNothingWritten, std::uint64_t sampleBytes);

private:
    // How the output stands when the loop is over.
    struct Ending {
        // Not even the start of the output could be written: its header, or for bare samples
        // the first of them.
        bool isNothingWritten = false;
        // The output holds the whole input (or what the window's Stop left of it) under a
        // header that describes it.
        bool isWhole = false;
        std::uint64_t sampleBytes = 0;
    };

    bool openOutput(OutputFile& outputFile);
    // Plans and runs the block loop over the whole input into `output`.
    BlockLoopResult runLoop(OutputStream& output);
    // The outcome of the loop itself: stopped, completed, or which file failed.
    RunOutcome outcomeOf(BlockLoopResult& loop, OutputStream& output, Ending& ending);
    // What still fails a run whose loop went through: a cut recording, a picture, a stream
    // that ended mid-sample.
    RunOutcome checkAfterLoop(const BlockLoopResult& loop, RunOutcome outcome);
    // Cuts a half sample off and writes the final header.
    void finishSamples(OutputStream& output, const BlockLoopResult& loop, RunOutcome& outcome,
                       Ending& ending);
    // Ends the output as decided, and tells the user where a partial output stays.
    void finishOutput(OutputFile& outputFile, OutputEnd end, RunOutcome& outcome);
    void fail(const std::string& path, std::string message) {
        failure_.fail(path, std::move(message));
    }
    std::string shrunkReason(std::uint64_t framesRead) const;
    std::string tooLargeMessage() const;
    // Writes the output header for `sampleBytes` of samples, in the run's format.
    // The provisional header is written at the current position, so the samples follow it.
    bool writeHeader(OutputStream& output, std::uint64_t sampleBytes, bool isProvisional = false);
    std::vector<std::uint8_t> currentHeader(std::uint64_t sampleBytes) const {
        return output_.header(sampleBytes);
    }
    // The input's rate for the pictures' axes: the header's, or the rate text's for
    // header-less input (0 when it holds none).
    double pictureInputRate() const { return static_cast<double>(inputRun_.rateNow()); }
    std::optional<std::uint32_t> outputRateNow(std::uint64_t inputRate) const {
        return output_.outputRateNow(inputRate);
    }
    std::uint64_t expectedOutputSamples() const { return output_.expectedOutputSamples(); }
    // What the recording and the tuning say, for the pictures' axes and the channel marker,
    // where the request does not say it itself.
    void fillPictureFacts();

    ConversionEngine* engine_;
    const Settings& settings_;
    RunHost& host_;
    bool& stopRequested_;
    RunFailure& failure_;
    RunInput& inputRun_;
    const OutputPlan& output_;
    // The input's and the plan's values under the names the loop's set-up reads them by.
    InputStream& input_;
    const InputInspection& inspection_;
    const InputKind kind_;
    const std::string& inputPath_;
    const std::string& outputPath_;
    const bool isWavOutput_;
    const bool isOutputStream_;
    const std::uint64_t outputLimitBytes_;
    const OutputFormatSettings format_;
    const std::optional<TuningPlan>& tuning_;
    PictureRequest& pictures_;
    const bool usesHelperThread_;
    std::optional<PictureRecorder> pictureRecorder_;
    std::uint64_t frames_ = 0;
    std::uint64_t clippedSamples_ = 0;
    std::uint64_t outputSamples_ = 0;
    std::string keptOutputPath_;
    bool isOutputPartial_ = false;
};

} // namespace quarnel::conversion
