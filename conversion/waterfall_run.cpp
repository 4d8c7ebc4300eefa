/*
 * Opens and inspects a recording, settles its sample rate, then reads it once, block by block,
 * into an optional picture recorder and an optional emission finder, and finally lets each of them
 * produce its result. computeWaterfall owns every object of the run and hands readFrames plain
 * pointers, null where the request leaves a part out, so one loop serves a picture, a survey or
 * both. A refusal or a read error ends the run early, with result.message set alongside whatever
 * fields were already filled.
 */
#include "conversion/waterfall_run.h"

#include <span>
#include <vector>

#include "conversion/conversion_engine.h"
#include "conversion/file_streams.h"
#include "conversion/frame_source.h"
#include "conversion/input_inspection.h"
#include "conversion/picture_recorder.h"
#include "conversion/progress_display.h"
#include "recording_files/hertz_text.h"

namespace quarnel::conversion {

namespace {

std::string readFailedMessage(const std::string& path, int error) {
    return "Datei " + path + " kann nicht gelesen werden. " + systemReason(error);
}

// The frames of the opened input into the recorder and the finder (either may be absent), a
// block at a time, as a conversion reads them; false (with the message set) when the input could
// not be read.
bool readFrames(InputStream& input, const InputInspection& inspection, PictureRecorder* recorder,
                dsp::EmissionFinder* finder, ProgressDisplay* progress,
                const WaterfallRequest& request, const std::function<bool()>& isStopRequested,
                WaterfallResult& result) {
    FrameSource frames(input, inspection);
    // The 16-bit kinds' values as they stand in the input, the others' unpacked.
    std::vector<std::int16_t> values16(frames.hasSixteenBitValues() ? kBlockValues : 0);
    // The buffer that does not match hasSixteenBitValues stays empty, so only one of the two takes
    // kBlockValues of memory.
    std::vector<double> unitIq(frames.hasSixteenBitValues() ? 0 : kBlockValues);
    const std::size_t blockBytes = frames.blockBytes();
    // The stop request is asked before each block. After a stop, the blocks already fed in are
    // still drawn and surveyed by computeWaterfall.
    while (!(isStopRequested && isStopRequested())) {
        // Each block is timed on its own, so the progress display is told what a single block
        // took.
        const auto started = ProgressDisplay::Clock::now();
        const FrameRead read = frames.read(blockBytes, FrameTargets{unitIq, values16}, nullptr);
        if (frames.hasSixteenBitValues()) {
            // Two values per frame, so a short last block hands on only the values that were
            // actually read.
            const std::span<const std::int16_t> iq(values16.data(), 2 * read.frames);
            if (recorder) {
                recorder->inputBlock(iq);
            }
            if (finder) {
                finder->processComplex(iq);
            }
        } else {
            const std::span<const double> iq(unitIq.data(), 2 * read.frames);
            if (recorder) {
                recorder->inputBlock(iq);
            }
            if (finder) {
                finder->processComplex(iq);
            }
        }
        // This is counted before the error check, so result.frames includes the frames of a block
        // whose read also failed.
        result.frames += read.frames;
        if (progress) {
            progress->blockDone(ProgressDisplay::Clock::now() - started);
        }
        // A failed read still lets that block's frames reach the recorder and the finder. The run
        // then returns false, and no picture or survey is made.
        if (read.error != 0) {
            result.message = readFailedMessage(request.inputPath, read.error);
            return false;
        }
        // A block shorter than blockBytes is taken as the end of the input. A full block loops on
        // to the next one.
        if (read.bytes < blockBytes) {
            break;
        }
    }
    return true;
}

} // namespace

WaterfallResult computeWaterfall(const WaterfallRequest& request,
                                 const std::function<bool()>& isStopRequested) {
    WaterfallResult result;
    RecordingChoices choices;
    choices.path = request.inputPath;
    choices.kind = request.kind;
    choices.isAnyWavFormat = true;
    choices.rateText = request.rateText;
    choices.rateTextUse = request.rateTextUse;
    choices.rateHint = request.rateHint;
    if (request.look.centreFrequencyHz) {
        // The cast to whole hertz drops any fractional part of the look's centre.
        choices.centreHz = static_cast<std::uint64_t>(*request.look.centreFrequencyHz);
    }
    InputStream input;
    if (const auto problem = openRecording(input, choices)) {
        result.message = problem->message;
        return result;
    }
    auto inspected = inspectOpenedRecording(input, choices);
    // This is checked before the inspection's variant, so a read error during the inspection wins
    // over any refusal it produced.
    if (input.error() != 0) {
        result.message = readFailedMessage(request.inputPath, input.error());
        return result;
    }
    if (auto* refusal = std::get_if<InputRefusal>(&inspected)) {
        result.message = refusal->message;
        return result;
    }
    const auto& inspection = std::get<InputInspection>(inspected);
    result.sampleRateHz = static_cast<double>(inspection.inputRate);
    // With no frame layout and no WAV kind, the rate parsed from rateText replaces the inspected
    // rate. A text that does not parse refuses the run.
    if (!inspection.frameLayout && choices.kind != InputKind::Wav) {
        // The header-less 16-bit and complex16s inputs' rate is the rate text.
        const auto rate = recording_files::readSampleRate(request.rateText);
        if (const auto* refusal = std::get_if<recording_files::RateRefusal>(&rate)) {
            result.message = refusal->message;
            return result;
        }
        result.sampleRateHz = static_cast<double>(std::get<std::uint64_t>(rate));
    }
    // Only the finder needs a known rate. A picture-only run goes on with whatever rate is known,
    // 0 included.
    if (request.isFindingEmissions && !(result.sampleRateHz > 0.0)) {
        result.message = "Die Abtastrate von " + request.inputPath +
                         " ist unbekannt; --rate nennt sie.";
        return result;
    }
    const PictureRequest look =
        waterfallLookOf(request.look, inspection.centreFrequencyHz, inspection.startTime);
    result.centreHz = look.centreFrequencyHz;
    result.startTime = inspection.startTime;
    std::optional<PictureRecorder> recorder;
    if (request.isDrawing) {
        recorder.emplace(look, request.inputPath, result.sampleRateHz, inspection.inputFrames,
                         result.sampleRateHz);
    }
    std::optional<dsp::EmissionFinder> finder;
    if (request.isFindingEmissions) {
        finder.emplace(result.sampleRateHz);
    }
    std::optional<ProgressDisplay> progress;
    if (request.host) {
        progress.emplace(*request.host, inspection.remainingBlocksAtStart);
    }
    // The optionals own the recorder, the finder and the progress display. readFrames gets
    // pointers that are valid only for its call.
    if (!readFrames(input, inspection, recorder ? &*recorder : nullptr,
                    finder ? &*finder : nullptr, progress ? &*progress : nullptr, request,
                    isStopRequested, result)) {
        return result;
    }
    // This is also reached after a stop request, so the picture and the survey cover the frames
    // read so far.
    if (recorder) {
        result.picture = recorder->drawWaterfall();
    }
    if (finder) {
        result.survey = finder->survey();
    }
    return result;
}

} // namespace quarnel::conversion
