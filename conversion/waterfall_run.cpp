#include "conversion/waterfall_run.h"

#include <algorithm>
#include <span>
#include <vector>

#include "conversion/file_streams.h"
#include "conversion/input_inspection.h"
#include "conversion/picture_recorder.h"
#include "recording_files/hertz_text.h"
#include "recording_files/recording_kind.h"
#include "recording_files/sample_unpacker.h"
#include "recording_files/sigmf_meta.h"
#include "recording_files/span_reader.h"

namespace quarnel::conversion {

namespace {

// Bytes read at a time: large enough that the system calls do not count, small enough to
// stay in the cache.
constexpr std::size_t kReadBytes = 1 << 20;
// Frames unpacked at a time on the recording readers' way.
constexpr std::size_t kReadFrames = 1 << 16;

// The samples of a 16-bit or 8-bit interleaved I/Q input, from where it stands, into the
// recorder; false (with the message set) when the input could not be read.
bool readInterleaved(InputStream& input, std::uint64_t frames, bool isBytes,
                     PictureRecorder& recorder, const WaterfallRequest& request,
                     const std::function<bool()>& isStopRequested, WaterfallResult& result) {
    const std::size_t frameBytes = isBytes ? 2 : 4;
    std::vector<std::int16_t> buffer(kReadBytes / 2);
    std::uint64_t left = frames * frameBytes;
    while (left > 0 && !(isStopRequested && isStopRequested())) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(left, kReadBytes));
        const std::size_t got = input.read(buffer.data(), want) / frameBytes * frameBytes;
        if (isBytes) {
            recorder.inputBlock(
                std::span(reinterpret_cast<const std::int8_t*>(buffer.data()), got));
        } else {
            recorder.inputBlock(std::span<const std::int16_t>(buffer.data(), got / 2));
        }
        result.frames += got / frameBytes;
        left -= got;
        if (got < want) {
            break;
        }
    }
    if (input.error() != 0) {
        result.message = "Datei " + request.inputPath + " kann nicht gelesen werden. " +
                         systemReason(input.error());
        return false;
    }
    return true;
}

// Every kind the recording readers know, the header-less 16- and 8-bit ones aside: the data
// spans read and unpacked by their format, as a conversion reads them.
WaterfallResult readersWaterfall(const WaterfallRequest& request, InputStream& input,
                                 InputKind kind, std::string sigmfMetaText,
                                 const std::function<bool()>& isStopRequested) {
    WaterfallResult result;
    RecordingChoices choices;
    choices.path = request.inputPath;
    choices.kind = kind;
    choices.isAnyWavFormat = true;
    choices.rateText = request.rateText;
    choices.rateTextUse = RateTextUse::Fallback;
    if (request.look.centreFrequencyHz) {
        choices.centreHz = static_cast<std::uint64_t>(*request.look.centreFrequencyHz);
    }
    choices.sigmfMetaText = std::move(sigmfMetaText);
    auto inspected = inspectRecording(input, choices);
    if (auto* refusal = std::get_if<InputRefusal>(&inspected)) {
        result.message = refusal->message;
        return result;
    }
    const auto& inspection = std::get<InputInspection>(inspected);
    result.sampleRateHz = static_cast<double>(inspection.inputRate);
    PictureRequest pictures = request.look;
    pictures.waterfallPath = std::string(); // drawn here, written by the caller
    pictures.spectrogramPath.reset();
    if (!pictures.centreFrequencyHz) {
        pictures.centreFrequencyHz = inspection.centreFrequencyHz;
    }
    if (!pictures.startUnixSeconds && inspection.startTime) {
        pictures.startUnixSeconds = pictures::unixSecondsOf(*inspection.startTime);
    }
    PictureRecorder recorder(pictures, request.inputPath, result.sampleRateHz,
                             inspection.inputFrames, result.sampleRateHz);
    if (!inspection.frameLayout) {
        // A WAV the 16-bit reader reads as it always did: its samples follow the header.
        if (!readInterleaved(input, inspection.inputFrames, false, recorder, request,
                             isStopRequested, result)) {
            return result;
        }
    } else {
        InputByteSource source(input);
        recording_files::SpanReader spans(source, inspection.dataSpans);
        const recording_files::SampleUnpacker unpacker(*inspection.frameLayout);
        const std::size_t frameBytes = inspection.frameLayout->bytesPerFrame();
        std::vector<std::uint8_t> bytes(kReadFrames * frameBytes);
        std::vector<double> values(2 * kReadFrames);
        while (!(isStopRequested && isStopRequested())) {
            const std::size_t got = spans.read(bytes.data(), bytes.size());
            const std::size_t frames =
                unpacker.process(std::span<const std::uint8_t>(bytes.data(), got), values);
            recorder.inputBlock(std::span<const double>(values.data(), 2 * frames));
            result.frames += frames;
            if (got < bytes.size()) {
                break;
            }
        }
        if (spans.isFailed() && spans.sourceError() != 0) {
            result.message = "Datei " + request.inputPath + " kann nicht gelesen werden. " +
                             systemReason(spans.sourceError());
            return result;
        }
    }
    result.picture = recorder.drawWaterfall();
    return result;
}

} // namespace

WaterfallResult computeWaterfall(const WaterfallRequest& request,
                                 const std::function<bool()>& isStopRequested) {
    WaterfallResult result;
    InputKind kind = request.kind;
    std::string sigmfMetaText;
    if (kind == InputKind::Auto && recording_files::kindFromExtension(request.inputPath) ==
                                       recording_files::RecordingKind::Sigmf) {
        kind = InputKind::Sigmf;
    }
    std::string openedPath = request.inputPath;
    if (kind == InputKind::Sigmf) {
        auto description = readSigmfDescription(request.inputPath);
        if (auto* problem = std::get_if<RecordingProblem>(&description)) {
            result.message = problem->message;
            return result;
        }
        sigmfMetaText = std::move(std::get<std::string>(description));
        openedPath = recording_files::sigmfDataPath(request.inputPath);
    }
    InputStream input;
    if (!input.open(openedPath)) {
        result.message =
            "Datei " + openedPath + " kann nicht geöffnet werden. " + systemReason(input.error());
        return result;
    }
    if (kind == InputKind::Auto) {
        auto detected = detectInputKind(input, request.inputPath);
        if (auto* problem = std::get_if<RecordingProblem>(&detected)) {
            result.message = problem->message;
            return result;
        }
        kind = std::get<InputKind>(detected);
    }
    if (kind != InputKind::Raw16 && kind != InputKind::Signed8Iq) {
        return readersWaterfall(request, input, kind, std::move(sigmfMetaText), isStopRequested);
    }
    auto inspected = inspectInput(input, kind, ",");
    if (auto* refusal = std::get_if<InputRefusal>(&inspected)) {
        result.message = refusal->message;
        return result;
    }
    const auto& inspection = std::get<InputInspection>(inspected);
    if (kind == InputKind::Wav) {
        result.sampleRateHz = static_cast<double>(inspection.inputRate);
    } else {
        const auto rate = recording_files::readSampleRate(request.rateText);
        if (const auto* refusal = std::get_if<recording_files::RateRefusal>(&rate)) {
            result.message = refusal->message;
            return result;
        }
        result.sampleRateHz = static_cast<double>(std::get<std::uint64_t>(rate));
    }
    const bool isBytes = kind == InputKind::Signed8Iq;
    PictureRequest pictures = request.look;
    pictures.waterfallPath = std::string(); // drawn here, written by the caller
    pictures.spectrogramPath.reset();
    PictureRecorder recorder(pictures, request.inputPath, result.sampleRateHz,
                             inspection.inputFrames, result.sampleRateHz);

    if (!readInterleaved(input, inspection.inputFrames, isBytes, recorder, request, isStopRequested,
                         result)) {
        return result;
    }
    result.picture = recorder.drawWaterfall();
    return result;
}

} // namespace quarnel::conversion
