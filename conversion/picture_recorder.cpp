/*
 * Checks a run's picture paths against its other files, feeds spectrum accumulators during the
 * conversion, and draws and writes each picture as a PNG at the end. The recorder works out a
 * layout for both pictures from the picture size and the expected lengths, but builds an
 * accumulator only for each picture whose path is set. finish draws each picture from its
 * accumulator and writes it through writePicture, collecting failures instead of stopping at the
 * first. Every failure carries the picture's path and a German message naming it.
 */
#include "conversion/picture_recorder.h"

#include <cerrno>
#include <exception>
#include <filesystem>
#include <new>

#include <unistd.h>

#include "conversion/file_streams.h"
#include "conversion/output_file.h"

namespace quarnel::conversion {

PictureRequest waterfallLookOf(PictureRequest look, std::optional<double> centreHz,
                               const std::optional<std::string>& startTime) {
    // The path is set to an empty string rather than reset, because the recorder builds its
    // waterfall accumulator only where waterfallPath holds a value; the spectrogram is dropped.
    look.waterfallPath = std::string(); // drawn here, written by the caller
    look.spectrogramPath.reset();
    if (!look.centreFrequencyHz) {
        look.centreFrequencyHz = centreHz;
    }
    // The start time is parsed only when the look gives none. isLocalTime is set only if parsing
    // gave a value and the text does not end in " UTC", so "… UTC" gives false.
    if (!look.startUnixSeconds && startTime) {
        look.startUnixSeconds = pictures::unixSecondsOf(*startTime);
        look.isLocalTime = look.startUnixSeconds && !startTime->ends_with(" UTC");
    }
    return look;
}

namespace {

// Whether two paths name the same file: the same inode where both exist (links included),
// else the same path once made absolute.
bool isSamePath(const std::string& first, const std::string& second) {
    // An empty path never matches, so an empty outputPath (no output) refuses nothing.
    if (first.empty() || second.empty()) {
        return false;
    }
    std::error_code error;
    // equivalent is used only when both files exist. Otherwise the absolute forms are compared, so
    // "out.wav" and "./out.wav" match even before either exists.
    if (std::filesystem::exists(first, error) && std::filesystem::exists(second, error)) {
        return std::filesystem::equivalent(first, second, error);
    }
    return std::filesystem::weakly_canonical(first, error) ==
           std::filesystem::weakly_canonical(second, error);
}

} // namespace

std::optional<PictureFailure> checkPicturePaths(const PictureRequest& request,
                                                const std::string& inputPath,
                                                const std::string& outputPath) {
    // Each set path goes through the same checks in order: the input, the output, its partial
    // name, then pictures::checkPicturePath. The first refusal is returned.
    for (const auto& path : {request.waterfallPath, request.spectrogramPath}) {
        if (!path) {
            continue;
        }
        const std::string refused = "Datei \"" + *path + "\" kann nicht erstellt werden. ";
        if (isSamePath(*path, inputPath)) {
            return PictureFailure{*path, refused + "Die Bilddatei ist die Eingabedatei."};
        }
        if (isSamePath(*path, outputPath)) {
            return PictureFailure{*path, refused + "Die Bilddatei ist die Ausgabedatei."};
        }
        // The picture is written under this name first: it must not be one of them either.
        const std::string partial = partialPathOf(*path);
        if (isSamePath(partial, inputPath) || isSamePath(partial, outputPath)) {
            return PictureFailure{
                *path, refused + "Ihr vorläufiger Name \"" + partial + "\" ist die " +
                           (isSamePath(partial, inputPath) ? "Eingabedatei." : "Ausgabedatei.")};
        }
        if (auto message = pictures::checkPicturePath(*path)) {
            return PictureFailure{*path, std::move(*message)};
        }
    }
    // Reached only when each path passed on its own; a clash between the two is reported under the
    // spectrogram's path.
    if (request.waterfallPath && request.spectrogramPath &&
        isSamePath(*request.waterfallPath, *request.spectrogramPath)) {
        return PictureFailure{*request.spectrogramPath,
                              "Datei \"" + *request.spectrogramPath +
                                  "\" kann nicht erstellt werden. " +
                                  "Wasserfall und Spektrogramm wären dieselbe Datei."};
    }
    return std::nullopt;
}

std::optional<PictureFailure> writePicture(const pictures::SpectrumPicture& picture,
                                           const std::string& path) {
    OutputFile file;
    // The open failure's reason is chosen in order: locked by another run, then not a regular
    // file, then the system error.
    if (!file.open(path)) {
        return PictureFailure{path, "Datei \"" + path + "\" kann nicht erstellt werden. " +
                                        (file.isLockedByOther()
                                             ? "Sie wird gerade von einem anderen Lauf geschrieben."
                                         : file.isNotRegularFile() ? "Sie ist keine reguläre Datei."
                                                                   : systemReason(file.error()))};
    }
    const auto bytes = picture.encodePng();
    // If encodePng gives no bytes, the failure is reported with ENOMEM's reason.
    int error = ENOMEM;
    if (bytes && file.stream().write(bytes->data(), bytes->size())) {
        // A finish error after a complete write removes whatever file was kept under another name,
        // so only a file that finished without error remains.
        const OutputFile::Finished finished = file.finish(OutputEnd::Whole);
        if (finished.error == 0) {
            return std::nullopt;
        }
        error = finished.error;
        // A picture that failed at its rename or close is no picture: nothing of it stays.
        if (finished.keptPath != path) {
            ::unlink(finished.keptPath.c_str());
        }
    } else {
        // When the bytes exist but the write failed, the stream's own error replaces ENOMEM.
        if (bytes) {
            error = file.stream().error();
        }
        file.finish(OutputEnd::Nothing);
    }
    return PictureFailure{path, "Datei \"" + path + "\" kann nicht geschrieben werden. " +
                                    systemReason(error)};
}

// The file name alone, without its directories, goes into the facts. Each layout depends on the
// picture size and on a length (input frames or output samples), where 0 means unknown.
PictureRecorder::PictureRecorder(const PictureRequest& request, const std::string& inputPath,
                                 double inputRateHz, std::uint64_t inputFrames, double outputRateHz,
                                 std::uint64_t outputSamples)
    : request_(request), outputRateHz_(outputRateHz) {
    input_.fileName = std::filesystem::path(inputPath).filename().string();
    input_.sampleRateHz = inputRateHz;
    input_.centreFrequencyHz = request.centreFrequencyHz;
    input_.startUnixSeconds = request.startUnixSeconds;
    input_.isLocalTime = request.isLocalTime;
    waterfallLayout_ =
        pictures::layoutForPicture(request.size, pictures::PictureKind::Waterfall, inputFrames);
    spectrogramLayout_ =
        pictures::layoutForPicture(request.size, pictures::PictureKind::Spectrogram, outputSamples);
    if (request.waterfallPath) {
        waterfall_ = std::make_unique<dsp::SpectrumAccumulator>(waterfallLayout_);
    }
    if (request.spectrogramPath) {
        spectrogram_ = std::make_unique<dsp::SpectrumAccumulator>(spectrogramLayout_);
    }
}

// Empty when no waterfall was requested. The picture is drawn with the request's channel mark.
std::optional<pictures::SpectrumPicture> PictureRecorder::drawWaterfall() const {
    if (!waterfall_) {
        return std::nullopt;
    }
    return pictures::drawSpectrumPicture(waterfall_->result(), waterfallLayout_.fftSize, input_,
                                         pictures::PictureKind::Waterfall, request_.channel,
                                         request_.size);
}

std::vector<PictureFailure> PictureRecorder::finish() {
    std::vector<PictureFailure> failures;
    // Each picture is drawn and written on its own: one that cannot be made (Cairo out of
    // memory) is that picture's failure, and the run's other files end as they would.
    const auto make = [&](const std::string& path, const auto& draw) {
        try {
            if (auto failure = writePicture(draw(), path)) {
                failures.push_back(std::move(*failure));
            }
        } catch (const std::exception& error) {
            failures.push_back(notDrawn(path, error));
        }
    };
    if (waterfall_) {
        // waterfall_ is set here, so drawWaterfall holds a picture.
        make(*request_.waterfallPath, [&] { return *drawWaterfall(); });
    }
    if (spectrogram_) {
        make(*request_.spectrogramPath, [&] {
            // The spectrogram copies the input facts but takes the output rate and drops the
            // centre frequency. It is drawn without a channel mark.
            pictures::RecordingFacts output = input_;
            output.sampleRateHz = outputRateHz_;
            output.centreFrequencyHz.reset();
            return pictures::drawSpectrumPicture(spectrogram_->result(), spectrogramLayout_.fftSize,
                                                 output, pictures::PictureKind::Spectrogram,
                                                 std::nullopt, request_.size);
        });
    }
    return failures;
}

// A bad_alloc gets a fixed German phrase in place of what().
PictureFailure notDrawn(const std::string& path, const std::exception& error) {
    const bool isOutOfMemory = dynamic_cast<const std::bad_alloc*>(&error) != nullptr;
    return PictureFailure{path, "Datei \"" + path +
                                    "\" kann nicht geschrieben werden. Das Bild konnte nicht "
                                    "gezeichnet werden (" +
                                    (isOutOfMemory ? "zu wenig Arbeitsspeicher" : error.what()) +
                                    ")."};
}

} // namespace quarnel::conversion
