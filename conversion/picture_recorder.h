// The pictures of a run: the waterfall of the input frames and the spectrogram of the output
// samples, fed block by block in the same pass as the conversion (the input is read once).
// Memory is fixed when the recorder is made, whatever the length of the recording.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "conversion/picture_request.h"
#include "dsp/spectrum_accumulator.h"
#include "pictures/spectrum_picture.h"

namespace quarnel::conversion {

// A picture that cannot be made: its file, and the German message that names it.
struct PictureFailure {
    std::string path;
    std::string message;
};

// Checks that every picture path can be written and names none of the run's other files (the
// input, the output, the other picture), before anything else happens; the first file that
// cannot be used. `outputPath` may be empty (no output).
std::optional<PictureFailure> checkPicturePaths(const PictureRequest& request,
                                                const std::string& inputPath,
                                                const std::string& outputPath);

// Writes the picture as PNG to `path` the way outputs are written: under its partial name
// beside it, renamed when complete, so a picture that fails (a full disk, a file size limit)
// leaves nothing under its final name. A character device (/dev/null) is written as it is.
std::optional<PictureFailure> writePicture(const pictures::SpectrumPicture& picture,
                                           const std::string& path);

// The failure of a picture that could not be drawn (`error` from the drawing, out of memory).
PictureFailure notDrawn(const std::string& path, const std::exception& error);

// The look of a waterfall drawn in a pass of its own, which its caller writes: `look` without
// paths, with the recording's centre and start (as its inspection found them) where the look
// names none.
PictureRequest waterfallLookOf(PictureRequest look, std::optional<double> centreHz,
                               const std::optional<std::string>& startTime);

class PictureRecorder {
public:
    // `inputPath`, `inputRateHz`: the recording's; `inputFrames`: its length in frames (0:
    // unknown); `outputRateHz`, `outputSamples`: the output's sample rate and expected length
    // (0: unknown) for the spectrogram. A length that turns out wrong (settings changed during
    // the run) only makes the spectrogram's rows uneven in time.
    PictureRecorder(const PictureRequest& request, const std::string& inputPath, double inputRateHz,
                    std::uint64_t inputFrames, double outputRateHz,
                    std::uint64_t outputSamples = 0);

    // Once per block; never allocate.
    void inputBlock(std::span<const double> iq) {
        if (waterfall_) {
            waterfall_->processComplex(iq);
        }
    }
    void inputBlock(std::span<const std::int16_t> iq) {
        if (waterfall_) {
            waterfall_->processComplex(iq);
        }
    }
    void inputBlock(std::span<const std::int8_t> iq) {
        if (waterfall_) {
            waterfall_->processComplex(iq);
        }
    }
    void outputBlock(std::span<const std::int16_t> samples) {
        if (spectrogram_) {
            spectrogram_->processReal(samples);
        }
    }

    bool wantsInput() const { return waterfall_ != nullptr; }
    bool wantsOutput() const { return spectrogram_ != nullptr; }

    // Draws the pictures and writes them; those that could not be written.
    std::vector<PictureFailure> finish();
    // The waterfall as drawn (for the window), without writing a file.
    std::optional<pictures::SpectrumPicture> drawWaterfall() const;

private:
    PictureRequest request_;
    pictures::RecordingFacts input_;
    double outputRateHz_;
    dsp::SpectrumLayout waterfallLayout_;
    dsp::SpectrumLayout spectrogramLayout_;
    std::unique_ptr<dsp::SpectrumAccumulator> waterfall_;
    std::unique_ptr<dsp::SpectrumAccumulator> spectrogram_;
};

} // namespace quarnel::conversion
