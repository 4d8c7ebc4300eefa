// Pictures of a signal's spectrum over time: the input's waterfall and the output's
// spectrogram. Time runs down, frequency across the whole band; colours come from viridis,
// scaled from the picture's noise floor to its strongest peak. Axes are labelled in absolute
// frequencies when the centre frequency is known (else offsets from the centre) and in time of
// day when the start time is known (else seconds from the start). The chosen channel is drawn
// as two white lines at its edges and a marker above its centre. Drawn with Cairo; the same
// picture goes to a PNG file or, as pixels, into the window.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dsp/spectrum_accumulator.h"

namespace quarnel::pictures {

// What is known about a recording beyond its samples. The sample rate is always known; the
// centre frequency and the start time only when the file states them.
struct RecordingFacts {
    std::string fileName;                    // shown in the title, without folders
    double sampleRateHz = 0.0;               // frames per second of the pictured signal
    std::optional<double> centreFrequencyHz; // the receiver's tuning (complex input only)
    std::optional<double> startUnixSeconds;  // UTC time of the first frame, seconds since 1970
    bool isLocalTime = false; // startUnixSeconds is a local clock's reading (its zone unknown)
};

// Seconds since 1970 (UTC) of a time text "YYYY-MM-DD HH:MM:SS[.fff][ UTC]", as the input side
// states a recording's start; empty for any other text.
std::optional<double> unixSecondsOf(const std::string& text);

// The channel the user chose: its centre as an offset from the band's centre (complex input)
// or as a frequency from 0 Hz (real signal), and its width.
struct ChannelMark {
    double offsetHz = 0.0;
    double bandwidthHz = 0.0;
};

// A transmission to outline on a waterfall: its band (offsets from the centre) and its time
// (seconds from the recording's start), with a label written beside its top left corner.
struct TransmissionBox {
    double lowHz = 0.0;
    double highHz = 0.0;
    double startSeconds = 0.0;
    double endSeconds = 0.0;
    std::string label;
    // A channel in which nothing was heard: outlined dashed over the whole time, so a quiet
    // channel can be told from one placed where nothing is.
    bool isQuietChannel = false;
};

enum class PictureKind {
    Waterfall,   // of the complex input: -rate/2 ... +rate/2 around the centre
    Spectrogram, // of the real output: 0 ... rate/2
};

struct PictureSize {
    int width = 1200;
    int height = 800;
};

// The picture's plot area in pixels and the frequencies it spans. The band's columns fill the
// area's width exactly: the left edge is half a column below the lowest column's frequency.
// Frequencies here are offsets from the centre (waterfall) or from 0 Hz (spectrogram).
struct PlotArea {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    double lowHz = 0.0;  // at the left edge of the area
    double highHz = 0.0; // at the right edge

    // Horizontal pixel position (fractional, from the picture's left edge) of a frequency.
    double xForFrequency(double hz) const {
        return left + (hz - lowHz) / (highHz - lowHz) * width;
    }
    // Frequency at a horizontal pixel position (fractional, pixel centres at x + 0.5).
    double frequencyAtX(double x) const {
        return lowHz + (x - left) / width * (highHz - lowHz);
    }
};

// The plot area of a picture of `size` showing a spectrum of `fftSize` at `sampleRateHz`.
PlotArea plotArea(PictureSize size, PictureKind kind, double sampleRateHz, std::size_t fftSize);

// The accumulator's layout that fits a picture: one row per pixel row of the plot area (at
// most), at least one FFT column per pixel column (a power of two; twice that for real).
dsp::SpectrumLayout layoutForPicture(PictureSize size, PictureKind kind,
                                     std::uint64_t expectedFrames);

// One drawn picture, in Cairo's 32-bit premultiplied ARGB in native byte order.
class SpectrumPicture {
public:
    ~SpectrumPicture();
    SpectrumPicture(SpectrumPicture&&) noexcept;
    SpectrumPicture& operator=(SpectrumPicture&&) noexcept;

    int width() const;
    int height() const;
    int stride() const; // bytes per pixel row
    const std::uint8_t* pixels() const;
    const PlotArea& plotArea() const { return plot_; }

    // Outlines each box on a waterfall of durationSeconds (pictures/transmission_outlines.cpp):
    // the activity map of a many-channel run.
    void outlineTransmissions(const std::vector<TransmissionBox>& boxes, double durationSeconds);

    // The picture as a PNG file's bytes (a few MB at most); empty when libpng fails (out of
    // memory). Writing them is the caller's: see conversion::writePicture.
    std::optional<std::vector<std::uint8_t>> encodePng() const;

private:
    friend SpectrumPicture drawSpectrumPicture(const dsp::SpectrumRows&, std::size_t,
                                               const RecordingFacts&, PictureKind,
                                               const std::optional<ChannelMark>&, PictureSize);
    SpectrumPicture() = default;
    void* surface_ = nullptr; // cairo_surface_t
    PlotArea plot_;
};

// Draws the rows (from an accumulator with FFT size `fftSize`) with axes, title, colour bar and
// the channel. Rows with no FFT (a signal shorter than one FFT) give the axes and a note.
// Throws std::runtime_error when Cairo cannot make the picture (out of memory).
SpectrumPicture drawSpectrumPicture(const dsp::SpectrumRows& rows, std::size_t fftSize,
                                    const RecordingFacts& facts, PictureKind kind,
                                    const std::optional<ChannelMark>& channel,
                                    PictureSize size = {});

// Checks before a run that `path` can be written (creating and removing it again when it did
// not exist); the German message naming the file otherwise.
std::optional<std::string> checkPicturePath(const std::string& path);

} // namespace quarnel::pictures
