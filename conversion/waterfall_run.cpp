#include "conversion/waterfall_run.h"

#include <algorithm>
#include <span>
#include <vector>

#include "conversion/conversion_run.h"
#include "conversion/file_streams.h"
#include "conversion/input_inspection.h"
#include "conversion/picture_recorder.h"

namespace quarnel::conversion {

namespace {

// Bytes read at a time: large enough that the system calls do not count, small enough to
// stay in the cache.
constexpr std::size_t kReadBytes = 1 << 20;

} // namespace

WaterfallResult computeWaterfall(const WaterfallRequest& request,
                                 const std::function<bool()>& isStopRequested) {
    WaterfallResult result;
    InputStream input;
    if (!input.open(request.inputPath)) {
        result.message = "Datei " + request.inputPath + " kann nicht geöffnet werden. " +
                         systemReason(input.error());
        return result;
    }
    auto inspected = inspectInput(input, request.kind, ",");
    if (auto* refusal = std::get_if<InputRefusal>(&inspected)) {
        result.message = refusal->message;
        return result;
    }
    const auto& inspection = std::get<InputInspection>(inspected);
    if (request.kind == InputKind::Wav) {
        result.sampleRateHz = static_cast<double>(inspection.inputRate);
    } else {
        const auto rate = parseWholeNumber(request.rateText);
        if (!rate) {
            result.message = "'" + request.rateText + "' ist kein gültiger Integerwert";
            return result;
        }
        if (*rate <= 0) {
            result.message = "die Samplerate " + request.rateText +
                             " ist ungültig, sie muss größer als 0 sein !";
            return result;
        }
        result.sampleRateHz = *rate;
    }
    const bool isBytes = request.kind == InputKind::Complex16s;
    const std::size_t frameBytes = isBytes ? 2 : 4;
    PictureRequest pictures = request.look;
    pictures.waterfallPath = std::string(); // drawn here, written by the caller
    pictures.spectrogramPath.reset();
    PictureRecorder recorder(pictures, request.inputPath, result.sampleRateHz,
                             inspection.inputFrames, result.sampleRateHz);

    std::vector<std::int16_t> buffer(kReadBytes / 2);
    std::uint64_t left = inspection.inputFrames * frameBytes;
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
        return result;
    }
    result.picture = recorder.drawWaterfall();
    return result;
}

} // namespace quarnel::conversion
