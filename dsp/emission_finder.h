// Finds the emissions of a complex recording in one pass: every signal that stands above the
// noise floor somewhere in the recording, a carrier on for a minute as well as a burst of 10 ms.
//
// While the frames stream in, Hann-windowed FFTs of `fftSize()` frames (bins of about 500 Hz)
// are averaged K at a time into frames of about 4 ms. Each frame goes into a bounded time x bin
// table of rows (at most `rowLimit()` rows; when they are full, neighbouring rows merge pairwise
// and each row takes twice as many frames): the average power of the row's frames and the
// highest frame power in it. Memory is fixed when the finder is made, whatever the length of the
// recording.
//
// survey() then takes each bin's noise floor (a low percentile of its rows over time, or the
// floor of the bins around it where a signal is on the whole time), marks the cells that stand
// above it (a frame's peak, a row's mean, or a row's mean over 2.5 or 10 kHz, each at a
// false-alarm rate of about one in 10^9 cells), groups neighbouring marked bins into emissions
// (split where the spectrum falls 10 dB into a gap between two peaks; a far weaker piece on only
// while a strong neighbour is on joined to it as its sidelobe, or left out as its splatter), and
// measures each: its band (99 % of its power), its carrier or middle, its level, its
// signal-to-noise ratio in its band, when it was on, and the shape its spectrum and its course
// in time show. Steady lines no wider than a few bins that are on all the time, lines that come
// and go over the whole recording far more often than the bins beside them, and a narrow line
// at 0 Hz, are receiver spurs and listed apart; the outer 2.5 % of the band either side is not
// searched.
#pragma once

#include <memory>

#include "dsp/fft_plan.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quarnel::dsp {

// What an emission's spectrum and its course in time look like.
enum class EmissionShape {
    Carrier,     // one narrow line, steady
    OnOff,       // a carrier keyed on and off (OOK/ASK bursts): received as AM
    Am,          // a carrier with symmetric sidebands that follow it
    NarrowFm,    // a band up to 40 kHz without a steady carrier, symmetric
    Usb,         // up to 4 kHz, no carrier, its energy towards its lower edge
    Lsb,         // the same towards its upper edge
    BroadcastFm, // 80 kHz and wider
    Unclear,     // none of these
};

struct Emission {
    // All frequencies from the recording's centre, in Hz.
    double carrierHz = 0.0; // AM, on/off, carrier: the carrier; USB/LSB: the suppressed
                            // carrier at the band's edge; else the middle of the band
    double lowHz = 0.0;     // the band holding 99 % of its power
    double highHz = 0.0;
    double bandwidthHz = 0.0; // the channel to receive it in: the band rounded up to a raster
    EmissionShape shape = EmissionShape::Unclear;
    double levelDb = 0.0;      // its power while on, in dB relative to full scale
    double snrDb = 0.0;        // that power over the noise in its band
    double firstSeconds = 0.0; // first and last time it was on, from the start
    double lastSeconds = 0.0;
    double activeShare = 0.0; // share of the recording it was on, 0 ... 1
};

// A receiver's own line: constant, very narrow (or at 0 Hz).
struct Spur {
    double offsetHz = 0.0;
    double levelDb = 0.0;
};

struct EmissionSurvey {
    std::vector<Emission> emissions; // from the lowest frequency up
    std::vector<Spur> spurs;
    double binHz = 0.0;         // frequency resolution
    double seconds = 0.0;       // time covered by whole FFTs
    std::uint64_t frames = 0;   // frames fed in
    std::uint64_t fftCount = 0; // whole FFTs (0: shorter than one FFT, nothing found)
};

class EmissionFinder {
public:
    // `sampleRateHz` above 0 (std::invalid_argument otherwise). Makes the FFT plan and every
    // table here; feeding never allocates.
    explicit EmissionFinder(double sampleRateHz);
    ~EmissionFinder();
    EmissionFinder(const EmissionFinder&) = delete;
    EmissionFinder& operator=(const EmissionFinder&) = delete;

    // Interleaved I, Q values: full scale 1.0, 32767 (16-bit) or 127 (8-bit). An odd last
    // value is ignored. Any split of the signal into calls finds the same.
    void processComplex(std::span<const double> iq);
    void processComplex(std::span<const float> iq);
    void processComplex(std::span<const std::int16_t> iq);
    void processComplex(std::span<const std::int8_t> iq);

    // What the frames so far hold (allocates; call after the pass).
    EmissionSurvey survey() const;

    std::size_t fftSize() const { return fftSize_; }
    std::size_t rowLimit() const { return maxRows_; }
    std::uint64_t fftCount() const { return fftCount_; }
    // Frames of the recording one FFT needs: less than this finds nothing.
    std::size_t shortestFrames() const { return fftSize_; }

private:
    template <typename Value> void feed(std::span<const Value> iq, float scale);
    void transformAndAdd();
    void addFrame();

    double rateHz_;
    std::size_t fftSize_;
    std::size_t fftsPerFrame_; // K: FFTs averaged into one frame of about 4 ms
    std::size_t maxRows_;

    std::vector<float> window_; // Hann, periodic
    float powerScale_ = 1.0F;   // 1 / windowSum^2: a full-scale tone reads 1 at its bin
    // Frames of the FFT being filled (interleaved); carries over between calls.
    std::vector<float> pending_;
    std::size_t pendingFrames_ = 0;
    std::unique_ptr<FftPlan> fft_; // its buffers hold the windowed frames and their spectrum

    std::vector<float> framePower_; // sum of the frame's FFTs so far, in FFT bin order
    std::size_t frameFfts_ = 0;     // FFTs in it so far; carries over between calls
    std::vector<float> rowSum_;     // maxRows x fftSize: sum of the row's frame powers
    std::vector<float> rowMax_;     // maxRows x fftSize: the row's highest frame power
    std::vector<float> rowBurst_;   // the same of the frame's power over 5 bins around
    std::vector<std::uint32_t> rowFrames_;
    std::size_t framesPerRow_ = 1;
    std::uint64_t frameCount_ = 0;
    std::uint64_t fftCount_ = 0;
    std::uint64_t frames_ = 0;
};

// Quantiles of the average of `shape` independent exponential powers of mean 1 (a Gamma
// distribution of that shape and mean 1): the statistics of a noise bin's power averaged over
// `shape` FFTs. `upperTail` returns x with P(X > x) = p; `lowerQuantile` x with P(X <= x) = p.
double gammaUpperTail(double shape, double p);
double gammaLowerQuantile(double shape, double p);

// "OOK", "AM", "FM", "USB" ... : the word for a shape in the lists and the report.
const char* shapeWord(EmissionShape shape);

} // namespace quarnel::dsp
