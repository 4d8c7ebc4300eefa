#include "conversion/picture_recorder.h"

#include <filesystem>

namespace quarnel::conversion {

std::optional<std::string> checkPicturePaths(const PictureRequest& request) {
    for (const auto& path : {request.waterfallPath, request.spectrogramPath}) {
        if (path) {
            if (auto message = pictures::checkPicturePath(*path)) {
                return message;
            }
        }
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
