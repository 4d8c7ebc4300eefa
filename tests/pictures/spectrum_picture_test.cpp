/*
 * Tests the drawing of waterfall and spectrogram pictures end to end. A synthetic 16-bit I/Q WAV
 * of tones plus weak noise is written to a temporary folder, run through computeWaterfall, saved
 * with writePicture and read back as PNG pixels. Tone positions are checked by finding the
 * brightest pixel columns of plot rows and comparing them with the plot area's frequency-to-x
 * mapping, so the axis and the pixels are tested against each other. Further tests cover the
 * channel marks, recordings too short for one FFT, a real-input spectrogram drawn from a
 * SpectrumAccumulator, start-time texts and the output path check.
 */
#include "pictures/spectrum_picture.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "conversion/picture_recorder.h"
#include "conversion/waterfall_run.h"
#include "support/png_reader.h"
#include "support/wav_builder.h"

namespace quarnel::pictures {
namespace {

using test_support::TempDir;

using test_support::Png;
using test_support::readPng;

// A 16-bit I/Q WAV of `frames` frames: the sum of tones at the given offsets plus weak noise.
std::string writeToneRecording(const TempDir& dir, std::size_t frames, double rateHz,
                               const std::vector<double>& offsetsHz) {
    // Interleaved values, two per frame, summed over all tones; each tone is indexed with the same
    // k, so every tone must supply at least 2 * frames values.
    std::vector<double> iq(2 * frames, 0.0);
    for (double offset : offsetsHz) {
        const auto tone = test_support::complexTone(frames, offset, rateHz, 0.2);
        for (std::size_t k = 0; k < iq.size(); ++k) {
            iq[k] += tone[k];
        }
    }
    const auto noise = test_support::noise(frames);
    test_support::WavSpec spec;
    spec.samplerate = static_cast<std::uint32_t>(rateHz);
    spec.samples.resize(iq.size());
    for (std::size_t k = 0; k < iq.size(); ++k) {
        // The noise is divided by 3000 before rounding, so it only nudges the tones; the cast to
        // int16 has no clamping, so the summed tones must stay within its range.
        spec.samples[k] = static_cast<std::int16_t>(std::lround(iq[k] + noise[k] / 3000.0));
    }
    const std::string path = dir.file("tones.wav");
    test_support::writeFile(path, test_support::buildWav(spec));
    return path;
}

// The `count` brightest pixel columns of a pixel row of the plot, strongest first, each at
// least 4 pixels from the others (a carrier between two columns lights both).
std::vector<int> brightestColumns(const Png& png, const PlotArea& plot, int y, std::size_t count) {
    std::vector<int> xs;
    for (int x = plot.left; x < plot.left + plot.width; ++x) {
        xs.push_back(x);
    }
    // stable_sort keeps columns of equal brightness in left-to-right order, so ties go to the
    // leftmost column and the result repeats from run to run.
    std::stable_sort(xs.begin(), xs.end(),
                     [&](int a, int b) { return png.brightness(a, y) > png.brightness(b, y); });
    std::vector<int> found;
    for (int x : xs) {
        if (found.size() == count) {
            break;
        }
        // A column closer than 4 pixels to one already found counts as the same tone: with 512
        // found, columns 509 to 515 are skipped and 516 is taken.
        if (std::none_of(found.begin(), found.end(), [x](int f) { return std::abs(f - x) < 4; })) {
            found.push_back(x);
        }
    }
    return found;
}

TEST(WaterfallPicture, TonesAppearAtTheirOffsetsInAPictureOfTheSizePromised) {
    // Offsets off the FFT's bin centres (46.875 Hz per column), and at several picture sizes:
    // the brightest columns must sit where the axis puts the offsets.
    struct Case {
        PictureSize size;
        std::size_t frames;
    };
    const double rate = 48000.0;
    const std::vector<double> offsets = {-15000.0, 3210.0, 17777.0};
    for (const Case c :
         {Case{{1200, 800}, 200000}, Case{{900, 500}, 30000}, Case{{1600, 1000}, 3000000}}) {
        SCOPED_TRACE(testing::Message() << c.size.width << "x" << c.size.height);
        const TempDir dir;
        conversion::WaterfallRequest request;
        request.inputPath = writeToneRecording(dir, c.frames, rate, offsets);
        request.look.size = c.size;
        const auto result = conversion::computeWaterfall(request);
        ASSERT_TRUE(result.picture) << result.message;
        const std::string png = dir.file("waterfall.png");
        // writePicture gives a false result on success, so ASSERT_FALSE stops the case when the
        // PNG was not written.
        ASSERT_FALSE(conversion::writePicture(*result.picture, png));

        const Png picture = readPng(png);
        EXPECT_EQ(picture.width, c.size.width);
        EXPECT_EQ(picture.height, c.size.height);
        const PlotArea& plot = result.picture->plotArea();
        if (c.size.width == 1200) {
            // The default: a 1024-pixel band, one column of the 1024-point FFT per pixel,
            // -rate/2 at the left edge's pixel centre.
            EXPECT_EQ(plot.width, 1024);
            // 46.875 Hz is 48000 / 1024. For 3210 Hz: 512.5 + 3210 / 46.875 = 512.5 + 68.48 =
            // 580.98 pixels right of plot.left; -24000 Hz would give 0.5, the centre of the first
            // pixel.
            EXPECT_NEAR(plot.xForFrequency(3210.0), plot.left + 512.5 + 3210.0 / 46.875, 1e-9);
        }
        // Rows near the top, in the middle and near the bottom, so the tones must show at their
        // columns over the whole recording.
        for (int y : {plot.top + 2, plot.top + plot.height / 2, plot.top + plot.height - 2}) {
            std::vector<int> found = brightestColumns(picture, plot, y, 3);
            // Found columns come strongest first; sorting them by x pairs them with the offsets,
            // which are listed in ascending order.
            std::sort(found.begin(), found.end());
            for (std::size_t k = 0; k < offsets.size(); ++k) {
                // Pixel x spans x ... x + 1.
                EXPECT_NEAR(found[k] + 0.5, plot.xForFrequency(offsets[k]), 1.0)
                    << "tone " << offsets[k] << " Hz, row " << y;
            }
        }
    }
}

TEST(WaterfallPicture, ChannelIsMarkedAtItsEdgesAndCentre) {
    const TempDir dir;
    conversion::WaterfallRequest request;
    request.inputPath = writeToneRecording(dir, 100000, 48000.0, {5000.0});
    // The checked edges, -11000 and -5000 Hz, lie 3000 Hz on each side of -8000, half of 6000.
    request.look.channel = ChannelMark{-8000.0, 6000.0};
    const auto result = conversion::computeWaterfall(request);
    ASSERT_TRUE(result.picture) << result.message;
    const std::string path = dir.file("channel.png");
    ASSERT_FALSE(conversion::writePicture(*result.picture, path));
    const Png png = readPng(path);
    const PlotArea& plot = result.picture->plotArea();
    const auto column = [&](double hz) {
        // floor turns the axis position into the index of the pixel column that contains the
        // frequency.
        return static_cast<int>(std::floor(plot.xForFrequency(hz)));
    };
    for (double edge : {-11000.0, -5000.0}) {
        // Every 37th row from the plot's top samples the edge lines over the whole height; each
        // sample must be pure white.
        for (int y = plot.top; y < plot.top + plot.height; y += 37) {
            EXPECT_EQ(png.at(column(edge), y), 0xFFFFFFu) << edge << " Hz, row " << y;
        }
    }
    // Inside the channel and next to its edges the waterfall shows through.
    EXPECT_NE(png.at(column(-8000.0), plot.top + 100), 0xFFFFFFu);
    // Two columns right of the left edge the line has ended, so the marks stay narrow enough not
    // to hide the signal.
    EXPECT_NE(png.at(column(-11000.0) + 2, plot.top + 100), 0xFFFFFFu);
    // The marker above the plot points at the centre, red; not above the edges.
    const std::uint32_t marker = png.at(column(-8000.0), plot.top - 5);
    // Pixels read as 0xRRGGBB: red above 180 with green below 80 makes the centre marker red.
    EXPECT_GT((marker >> 16) & 0xFF, 180u);
    EXPECT_LT((marker >> 8) & 0xFF, 80u);
    EXPECT_EQ(png.at(column(-11000.0), plot.top - 5), 0xFFFFFFu);
}

TEST(WaterfallPicture, RecordingShorterThanOneFftGivesAPictureWithANote) {
    // 0, 1 and 1023 frames all fall short of the 1024-point FFT, including the empty recording.
    for (std::size_t frames : {std::size_t{0}, std::size_t{1}, std::size_t{1023}}) {
        SCOPED_TRACE(frames);
        const TempDir dir;
        conversion::WaterfallRequest request;
        request.inputPath = writeToneRecording(dir, frames, 48000.0, {1000.0});
        const auto result = conversion::computeWaterfall(request);
        ASSERT_TRUE(result.picture) << result.message;
        // The frame count is still reported when no spectrum row could be computed.
        EXPECT_EQ(result.frames, frames);
        const std::string path = dir.file("short.png");
        ASSERT_FALSE(conversion::writePicture(*result.picture, path));
        const Png png = readPng(path);
        // No look.size is set, so the default 1200 by 800 picture is expected even without data.
        EXPECT_EQ(png.width, 1200);
        EXPECT_EQ(png.height, 800);
        // The note is light text in the middle of the empty plot.
        const PlotArea& plot = result.picture->plotArea();
        const int middle = plot.top + plot.height / 2;
        int lightPixels = 0;
        for (int y = middle - 10; y <= middle + 10; ++y) {
            for (int x = plot.left; x < plot.left + plot.width; ++x) {
                // Brightness above 400 counts as light; more than 100 such pixels in a 21-row band
                // across the plot's middle stand for the note's text.
                lightPixels += png.brightness(x, y) > 400 ? 1 : 0;
            }
        }
        EXPECT_GT(lightPixels, 100);
    }
}

TEST(SpectrogramPicture, RealToneAtItsFrequency) {
    const double rate = 16000.0;
    // Built from the same default spectrogram layout as the drawing below, so the accumulated rows
    // match layout.fftSize.
    dsp::SpectrumAccumulator accumulator(layoutForPicture({}, PictureKind::Spectrogram, 0));
    std::vector<std::int16_t> samples(160000);
    for (std::size_t n = 0; n < samples.size(); ++n) {
        samples[n] = static_cast<std::int16_t>(
            std::lround(8000.0 * std::cos(2 * std::numbers::pi * 2500.0 * n / rate)));
    }
    accumulator.processReal(samples);
    const RecordingFacts facts{"out.wav", rate, std::nullopt, std::nullopt};
    const auto layout = layoutForPicture({}, PictureKind::Spectrogram, 0);
    const SpectrumPicture picture = drawSpectrumPicture(accumulator.result(), layout.fftSize, facts,
                                                        PictureKind::Spectrogram, std::nullopt);
    const TempDir dir;
    ASSERT_FALSE(conversion::writePicture(picture, dir.file("s.png")));
    const Png png = readPng(dir.file("s.png"));
    const PlotArea& plot = picture.plotArea();
    // A real input shows only 0 to rate/2; both ends may be off by one bin, 16000 / fftSize Hz.
    EXPECT_NEAR(plot.lowHz, 0.0, rate / layout.fftSize);
    EXPECT_NEAR(plot.highHz, rate / 2, rate / layout.fftSize);
    EXPECT_NEAR(brightestColumns(png, plot, plot.top + 300, 1)[0] + 0.5, plot.xForFrequency(2500.0),
                1.0);
}

TEST(StartTime, TextsOfTheInputSideBecomeUnixSeconds) {
    // A missing zone and "UTC" are both read as UTC; a fraction of a second is kept.
    EXPECT_EQ(unixSecondsOf("1970-01-01 00:00:00"), 0.0);
    EXPECT_EQ(unixSecondsOf("2023-05-15 07:23:59 UTC"), 1684135439.0);
    EXPECT_NEAR(*unixSecondsOf("2023-05-15 07:23:59.475"), 1684135439.475, 1e-6);
    // Refused: empty text, month 13, a date without a time, a zone other than UTC and day-first
    // order.
    for (const char* bad : {"", "2023-13-15 07:23:59", "2023-05-15", "2023-05-15 07:23:59 CET",
                            "15.05.2023 07:23:59"}) {
        EXPECT_FALSE(unixSecondsOf(bad)) << bad;
    }
}

TEST(PicturePath, UnwritablePathIsRefusedWithItsName) {
    const TempDir dir;
    const std::string missingFolder = dir.file("no-such-folder/w.png");
    const auto message = checkPicturePath(missingFolder);
    // A refusal comes back as a message, and that message must contain the full path.
    ASSERT_TRUE(message);
    EXPECT_NE(message->find(missingFolder), std::string::npos) << *message;
    // A writable path is accepted and not left behind.
    const std::string fine = dir.file("w.png");
    // An accepted path gives no message; the exists check shows the probe leaves no file behind.
    EXPECT_FALSE(checkPicturePath(fine));
    EXPECT_FALSE(std::filesystem::exists(fine));
}

} // namespace
} // namespace quarnel::pictures
