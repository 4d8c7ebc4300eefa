#include "conversion/picture_recorder.h"

#include <filesystem>

namespace quarnel::conversion {

namespace {

// Whether two paths name the same file: the same inode where both exist (links included),
// else the same path once made absolute.
bool isSamePath(const std::string& first, const std::string& second) {
    if (first.empty() || second.empty()) {
        return false;
    }
    std::error_code error;
    if (std::filesystem::exists(first, error) && std::filesystem::exists(second, error)) {
        return std::filesystem::equivalent(first, second, error);
    }
    return std::filesystem::weakly_canonical(first, error) ==
           std::filesystem::weakly_canonical(second, error);
}

} // namespace

std::optional<std::string> checkPicturePaths(const PictureRequest& request,
                                             const std::string& inputPath,
                                             const std::string& outputPath) {
    for (const auto& path : {request.waterfallPath, request.spectrogramPath}) {
        if (!path) {
            continue;
        }
        const std::string refused = "Datei \"" + *path + "\" kann nicht erstellt werden. ";
        if (isSamePath(*path, inputPath)) {
            return refused + "Die Bilddatei ist die Eingabedatei.";
        }
        if (isSamePath(*path, outputPath)) {
            return refused + "Die Bilddatei ist die Ausgabedatei.";
        }
        if (auto message = pictures::checkPicturePath(*path)) {
            return message;
        }
    }
    if (request.waterfallPath && request.spectrogramPath &&
        isSamePath(*request.waterfallPath, *request.spectrogramPath)) {
        return "Datei \"" + *request.spectrogramPath + "\" kann nicht erstellt werden. " +
               "Wasserfall und Spektrogramm wären dieselbe Datei.";
    }
    return std::nullopt;
}

PictureRecorder::PictureRecorder(const PictureRequest& request, const std::string& inputPath,
                                 double inputRateHz, std::uint64_t inputFrames,
                                 double outputRateHz, std::uint64_t outputSamples)
    : request_(request), outputRateHz_(outputRateHz) {
    input_.fileName = std::filesystem::path(inputPath).filename().string();
    input_.sampleRateHz = inputRateHz;
    input_.centreFrequencyHz = request.centreFrequencyHz;
    input_.startUnixSeconds = request.startUnixSeconds;
    waterfallLayout_ =
        pictures::layoutForPicture(request.size, pictures::PictureKind::Waterfall, inputFrames);
    spectrogramLayout_ = pictures::layoutForPicture(
        request.size, pictures::PictureKind::Spectrogram, outputSamples);
    if (request.waterfallPath) {
        waterfall_ = std::make_unique<dsp::SpectrumAccumulator>(waterfallLayout_);
    }
    if (request.spectrogramPath) {
        spectrogram_ = std::make_unique<dsp::SpectrumAccumulator>(spectrogramLayout_);
    }
}

std::optional<pictures::SpectrumPicture> PictureRecorder::drawWaterfall() const {
    if (!waterfall_) {
        return std::nullopt;
    }
    return pictures::drawSpectrumPicture(waterfall_->result(), waterfallLayout_.fftSize, input_,
                                         pictures::PictureKind::Waterfall, request_.channel,
                                         request_.size);
}

std::vector<std::string> PictureRecorder::finish() {
    std::vector<std::string> messages;
    if (auto picture = drawWaterfall()) {
        if (auto message = picture->writePng(*request_.waterfallPath)) {
            messages.push_back(*message);
        }
    }
    if (spectrogram_) {
        pictures::RecordingFacts output = input_;
        output.sampleRateHz = outputRateHz_;
        output.centreFrequencyHz.reset();
        const auto picture = pictures::drawSpectrumPicture(
            spectrogram_->result(), spectrogramLayout_.fftSize, output,
            pictures::PictureKind::Spectrogram, std::nullopt, request_.size);
        if (auto message = picture.writePng(*request_.spectrogramPath)) {
            messages.push_back(*message);
        }
    }
    return messages;
}

} // namespace quarnel::conversion
