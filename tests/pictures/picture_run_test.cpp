// The pictures drawn in a conversion's pass and by the command line.

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "conversion/conversion_run.h"
#include "conversion/picture_recorder.h"
#include "conversion/scripted_host.h"
#include "conversion/waterfall_run.h"
#include "support/cli_runner.h"
#include "support/png_reader.h"
#include "support/wav_builder.h"

namespace quarnel::conversion {
namespace {

using test_support::TempDir;

using test_support::Png;
using test_support::readPng;

// Two tones (-9 kHz strong, +4 kHz weaker) over four and a half blocks at 48 kHz.
std::string writeTwoTones(const TempDir& dir) {
    const std::size_t frames = 140000;
    const auto low = test_support::complexTone(frames, -9000.0, 48000.0, 0.4);
    const auto high = test_support::complexTone(frames, 4000.0, 48000.0, 0.1);
    test_support::WavSpec spec;
    spec.samples.resize(low.size());
    for (std::size_t k = 0; k < low.size(); ++k) {
        spec.samples[k] = static_cast<std::int16_t>(low[k] + high[k]);
    }
    const std::string path = dir.file("two tones.wav");
    test_support::writeFile(path, test_support::buildWav(spec));
    return path;
}

RunResult convert(const ConversionRequest& request, ScriptedHost& host,
                  OutputMode mode = OutputMode::Real) {
    auto engine = std::make_unique<ConversionEngine>();
    Settings settings;
    settings.outputMode = mode;
    bool stopRequested = false;
    return runConversion(*engine, request, settings, host, stopRequested);
}

int brightestX(const Png& png, const pictures::PlotArea& plot, int y) {
    int best = plot.left;
    for (int x = plot.left; x < plot.left + plot.width; ++x) {
        if (png.brightness(x, y) > png.brightness(best, y)) {
            best = x;
        }
    }
    return best;
}

TEST(PicturesInTheConversionPass, SameWaterfallAsAloneAndTheOutputUnchanged) {
    const TempDir dir;
    ConversionRequest request;
    request.inputPath = writeTwoTones(dir);
    request.outputPath = dir.file("plain.wav");
    ScriptedHost plainHost;
    ASSERT_EQ(convert(request, plainHost).outcome, RunOutcome::Completed);

    request.outputPath = dir.file("with pictures.wav");
    request.pictures.waterfallPath = dir.file("w.png");
    request.pictures.spectrogramPath = dir.file("s.png");
    ScriptedHost host;
    ASSERT_EQ(convert(request, host).outcome, RunOutcome::Completed);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(test_support::readFile(dir.file("plain.wav")),
              test_support::readFile(dir.file("with pictures.wav")));

    // The observer saw every frame: the picture is the one the input alone gives.
    WaterfallRequest alone;
    alone.inputPath = request.inputPath;
    const WaterfallResult result = computeWaterfall(alone);
    ASSERT_TRUE(result.picture) << result.message;
    ASSERT_FALSE(writePicture(*result.picture, dir.file("alone.png")));
    const Png inPass = readPng(dir.file("w.png"));
    EXPECT_EQ(inPass.width, 1200);
    EXPECT_EQ(inPass.height, 800);
    EXPECT_TRUE(inPass.pixels == readPng(dir.file("alone.png")).pixels);

    // "Real" puts the band at twice the rate, its centre at a quarter of the new rate: the
    // -9 kHz tone appears at 24 - 9 = 15 kHz of the 96 kHz output.
    const Png spectrogram = readPng(dir.file("s.png"));
    const pictures::PlotArea plot = pictures::plotArea(
        {}, pictures::PictureKind::Spectrogram, 96000.0,
        pictures::layoutForPicture({}, pictures::PictureKind::Spectrogram, 0).fftSize);
    for (int y : {plot.top + 5, plot.top + plot.height / 2, plot.top + plot.height - 5}) {
        EXPECT_NEAR(brightestX(spectrogram, plot, y) + 0.5, plot.xForFrequency(15000.0), 1.0);
    }
}

// The waterfall alone reads what a conversion reads: a recording the chunk walker finds
// (a JUNK chunk before "fmt ", the samples split over two data chunks) and a raw cu8 file
// named with its rate show the tone in the same column as the plain 16-bit WAV of it.
TEST(PicturesAlone, EveryRecordingKindGivesTheSamePicture) {
    const TempDir dir;
    const std::size_t frames = 60000;
    const auto tone = test_support::complexTone(frames, -9000.0, 48000.0, 0.4);
    std::vector<std::int16_t> coarse(tone.size());
    for (std::size_t k = 0; k < tone.size(); ++k) {
        coarse[k] = static_cast<std::int16_t>(tone[k] / 256 * 256); // exact in 8 bits too
    }
    test_support::WavSpec spec;
    spec.samples = coarse;
    test_support::writeFile(dir.file("plain.wav"), test_support::buildWav(spec));
    const auto bytes = test_support::bytesOf(coarse);
    const std::size_t half = bytes.size() / 2 / 4 * 4;
    using test_support::chunk;
    test_support::writeFile(
        dir.file("walked.wav"),
        test_support::buildRiff(
            {chunk("JUNK", std::vector<std::uint8_t>(28, 0)),
             chunk("fmt ", test_support::fmtBody(1, 2, 48000, 16)),
             chunk("data", std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + half)),
             chunk("data", std::vector<std::uint8_t>(bytes.begin() + half, bytes.end()))}));
    std::vector<std::uint8_t> cu8;
    for (const std::int16_t v : coarse) {
        cu8.push_back(static_cast<std::uint8_t>((v >> 8) + 128));
    }
    test_support::writeFile(dir.file("rtl_433_100M_48k.cu8"), cu8);

    std::vector<Png> pictures;
    for (const std::string name : {"plain.wav", "walked.wav", "rtl_433_100M_48k.cu8"}) {
        SCOPED_TRACE(name);
        WaterfallRequest request;
        request.inputPath = dir.file(name);
        request.kind = InputKind::Auto;
        const WaterfallResult result = computeWaterfall(request);
        ASSERT_TRUE(result.picture) << result.message;
        EXPECT_EQ(result.frames, frames);
        EXPECT_EQ(result.sampleRateHz, 48000.0);
        ASSERT_FALSE(writePicture(*result.picture, dir.file(name + ".png")));
        pictures.push_back(readPng(dir.file(name + ".png")));
        const pictures::PlotArea plot = result.picture->plotArea();
        EXPECT_NEAR(brightestX(pictures.back(), plot, plot.top + plot.height / 2) + 0.5,
                    plot.xForFrequency(-9000.0), 1.0);
    }
}

// A tuned run's spectrogram spans the audio it wrote, whether the audio rate lies above or
// below the recording's: a 1 kHz burst from 1.0 s to 2.0 s of a 4 s recording at 12 kHz
// (USB at the centre) is drawn between the rows of 1.0 s and 2.0 s.
TEST(PicturesInTheConversionPass, TunedSpectrogramShowsTheBurstAtItsTime) {
    const TempDir dir;
    const double inputRate = 12000.0;
    const std::size_t frames = 48000;
    const auto tone = test_support::complexTone(frames, 1000.0, inputRate, 0.25);
    test_support::WavSpec spec;
    spec.samplerate = 12000;
    spec.samples.assign(2 * frames, 0);
    for (std::size_t k = 2 * 12000; k < 2 * 24000; ++k) {
        spec.samples[k] = tone[k];
    }
    const std::string input = dir.file("burst.wav");
    test_support::writeFile(input, test_support::buildWav(spec));
    for (const double audioRate : {48000.0, 6000.0}) {
        SCOPED_TRACE(audioRate);
        ConversionRequest request;
        request.inputPath = input;
        request.outputPath = dir.file("burst audio.wav");
        request.pictures.spectrogramPath = dir.file("s.png");
        auto engine = std::make_unique<ConversionEngine>();
        Settings settings;
        settings.outputMode = OutputMode::USB;
        settings.tuning.offsetHz = 0.0;
        settings.tuning.audioRateHz = audioRate;
        ScriptedHost host;
        bool stopRequested = false;
        ASSERT_EQ(runConversion(*engine, request, settings, host, stopRequested).outcome,
                  RunOutcome::Completed);
        const Png picture = readPng(dir.file("s.png"));
        const std::size_t fftSize =
            pictures::layoutForPicture({}, pictures::PictureKind::Spectrogram, 0).fftSize;
        const pictures::PlotArea plot =
            pictures::plotArea({}, pictures::PictureKind::Spectrogram, audioRate, fftSize);
        const int x = static_cast<int>(plot.xForFrequency(1000.0));
        int brightest = 0;
        for (int y = plot.top; y < plot.top + plot.height; ++y) {
            brightest = std::max(brightest, picture.brightness(x, y));
        }
        int first = -1;
        int last = -1;
        for (int y = plot.top; y < plot.top + plot.height; ++y) {
            if (picture.brightness(x, y) > brightest / 2) {
                first = first < 0 ? y : first;
                last = y;
            }
        }
        ASSERT_GE(first, 0);
        // The picture spans the 4 s of the recording. The tolerance: a row holds the FFTs that
        // start in its time, and an FFT that only touches the burst already shows it (43 ms at
        // 48 kHz, 341 ms at 6 kHz), plus 50 ms for the channel filters and the resampler.
        const auto secondsAt = [&](int y) { return (y + 0.5 - plot.top) / plot.height * 4.0; };
        const double tolerance = static_cast<double>(fftSize) / audioRate + 0.05;
        EXPECT_NEAR(secondsAt(first), 1.0, tolerance);
        EXPECT_NEAR(secondsAt(last), 2.0, tolerance);
    }
}

TEST(PicturesInTheConversionPass, UnwritablePictureRefusesBeforeAnythingIsWritten) {
    const TempDir dir;
    ConversionRequest request;
    request.inputPath = writeTwoTones(dir);
    request.outputPath = dir.file("out.wav");
    request.pictures.waterfallPath = dir.file("w.png");
    request.pictures.spectrogramPath = dir.file("missing folder/s.png");
    ScriptedHost host;
    EXPECT_EQ(convert(request, host).outcome, RunOutcome::Refused);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_NE(host.messages[0].find(*request.pictures.spectrogramPath), std::string::npos)
        << host.messages[0];
    EXPECT_FALSE(std::filesystem::exists(request.outputPath));
    EXPECT_FALSE(std::filesystem::exists(dir.file("w.png")));
    EXPECT_TRUE(host.labels.empty()); // the input was not even inspected
}

using test_support::CliResult;
using test_support::runCli;

TEST(PicturesOnTheCommandLine, WaterfallAloneWritesOnlyThePicture) {
    const TempDir dir;
    const std::string input = writeTwoTones(dir);
    const std::string png = dir.file("look.png");
    const CliResult result = runCli("'" + input + "' --waterfall '" + png + "'", dir);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("Wasserfall: " + png), std::string::npos) << result.out;
    const Png picture = readPng(png);
    EXPECT_EQ(picture.width, 1200);
    EXPECT_EQ(picture.height, 800);
    // Nothing but the input, the picture and the captured streams.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              4);
}

TEST(PicturesOnTheCommandLine, ExitStatusAndTheFileNamed) {
    const TempDir dir;
    const std::string input = writeTwoTones(dir);
    const std::string unwritable = dir.file("no folder/w.png");
    struct Case {
        std::string arguments;
        std::string named;
    };
    const Case cases[] = {
        {"--waterfall '" + unwritable + "'", unwritable},
        {"-o '" + dir.file("out.wav") + "' --spectrogram '" + unwritable + "'", unwritable},
        {"--waterfall '" + dir.file("w.png") + "' --mode usb", "w.png"}, // no -o: picture only
        {"--waterfall '" + dir.file("w.png") + "' --input-kind raw16 --rate x", "'x'"},
        // A picture over the recording or the output would destroy it.
        {"--waterfall '" + input + "'", "Die Bilddatei ist die Eingabedatei."},
        {"-o '" + dir.file("out.wav") + "' --spectrogram '" + dir.file("out.wav") + "'",
         "Die Bilddatei ist die Ausgabedatei."},
        {"-o '" + dir.file("o.wav") + "' --waterfall '" + dir.file("p.png") + "' --spectrogram '" +
             dir.file(".") + "/p.png'",
         "dieselbe Datei"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const CliResult result = runCli("'" + input + "' " + c.arguments, dir);
        if (c.named == "w.png") {
            EXPECT_EQ(result.status, 0) << result.err;
            EXPECT_NE(result.out.find(c.named), std::string::npos) << result.out;
        } else {
            // An invalid --rate is a usage error; a picture that cannot be made a failed run.
            EXPECT_EQ(result.status, c.named == "'x'" ? 2 : 1);
            EXPECT_NE(result.err.find(c.named), std::string::npos) << result.err;
        }
        EXPECT_FALSE(std::filesystem::exists(dir.file("out.wav")));
        EXPECT_FALSE(std::filesystem::exists(dir.file("o.wav")));
    }
    EXPECT_EQ(test_support::readFile(input).size(), 44 + 4 * 140000u); // the recording intact
}

} // namespace
} // namespace quarnel::conversion
