#include "conversion/waterfall_run.h"

#include <algorithm>
#include <filesystem>
#include <span>
#include <vector>

#include "conversion/conversion_run.h"
#include "conversion/file_streams.h"
#include "recording_files/wav_input_header.h"

namespace quarnel::conversion {

namespace {

// Bytes read at a time: large enough that the system calls do not count, small enough to
// stay in the cache.
constexpr std::size_t kReadBytes = 1 << 20;

} // namespace

WaterfallResult computeWaterfall(const WaterfallRequest& request,
                                 const std::function<bool()>& isStopRequested) {
    WaterfallResult result;
    result.facts.fileName = std::filesystem::path(request.inputPath).filename().string();
    result.facts.centreFrequencyHz = request.centreFrequencyHz;
    result.facts.startUnixSeconds = request.startUnixSeconds;
    InputStream input;
    if (!input.open(request.inputPath)) {
        result.message = "Datei " + request.inputPath + " kann nicht geöffnet werden. " +
                         systemReason(input.error());
        return result;
    }
    std::int64_t dataBytes = input.size();
    if (request.kind == InputKind::Wav) {
        std::vector<std::uint8_t> start(recording_files::kWavHeaderProbeBytes);
        start.resize(input.read(start.data(), start.size()));
        auto header = recording_files::readWavInputHeader(start);
        if (auto* refusal = std::get_if<recording_files::WavRefusal>(&header)) {
            result.message = refusal->message;
            return result;
        }
        const auto& wav = std::get<recording_files::WavInputHeader>(header);
        result.facts.sampleRateHz = wav.samplerate;
        input.seek(wav.headerBytes());
        dataBytes = std::clamp<std::int64_t>(input.size() - wav.headerBytes(), 0,
                                             wav.waveblocklength);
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
        result.facts.sampleRateHz = *rate;
    }
    const bool isBytes = request.kind == InputKind::Complex16s;
    const std::size_t frameBytes = isBytes ? 2 : 4;
    PictureRequest pictureRequest;
    pictureRequest.waterfallPath = std::string(); // drawn here, written by the caller
    pictureRequest.size = request.size;
    pictureRequest.channel = request.channel;
    PictureRecorder recorder(pictureRequest, result.facts,
                             static_cast<std::uint64_t>(dataBytes) / frameBytes,
                             result.facts.sampleRateHz);

    std::vector<std::int16_t> buffer(kReadBytes / 2);
    std::uint64_t left = static_cast<std::uint64_t>(dataBytes) / frameBytes * frameBytes;
    while (left > 0 && !(isStopRequested && isStopRequested())) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, kReadBytes));
        const std::size_t got = input.read(buffer.data(), want) / frameBytes * frameBytes;
        if (got == 0) {
            break;
        }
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
