// Short-time power spectra averaged into a bounded number of rows: the data of the input's
// waterfall and of the output's spectrogram. However long the signal, the accumulator keeps
// at most `maxRows` rows of `columns()` powers, so memory stays fixed.
//
// Frames are cut into Hann-windowed FFTs of `fftSize` frames, `hopFrames()` apart. When the
// total length is known beforehand, FFT k goes to row k * rows / totalFfts (every row averages
// the same number of FFTs, give or take one). When it is not, FFTs are collected one per row,
// and whenever the rows are full neighbouring rows are merged pairwise and each row takes
// twice as many FFTs from then on. Either way a row is the average power of all FFTs in its
// stretch of time; nothing is skipped.
#pragma once

#include <memory>

#include "dsp/fft_plan.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quarnel::dsp {

enum class SpectrumInput {
    Complex, // interleaved I, Q: columns cover -rate/2 ... +rate/2
    Real,    // real samples: columns cover 0 ... rate/2
};

struct SpectrumLayout {
    SpectrumInput input = SpectrumInput::Complex;
    std::size_t fftSize = 1024;       // a power of two, 16 ... 65536
    std::size_t maxRows = 700;        // an even number, 2 ... 100000
    std::uint64_t expectedFrames = 0; // total frames to come; 0: unknown (pairwise merging)
};

// The averaged rows, ready to draw.
struct SpectrumRows {
    std::size_t columns = 0;
    std::size_t rows = 0;
    // rows x columns powers in dB relative to full scale (a full-scale tone reads 0 dB),
    // row-major, row 0 the earliest, each row from the lowest frequency up (for complex input
    // column c is (c - fftSize/2) * rate / fftSize).
    std::vector<float> powerDb;
    std::uint64_t fftCount = 0; // FFTs averaged in all (0: shorter than one FFT)
    std::uint64_t frames = 0;   // frames fed in
};

class SpectrumAccumulator {
public:
    // Throws std::invalid_argument for a layout outside the ranges above. Makes the FFT plan
    // and every buffer here; feeding never allocates.
    explicit SpectrumAccumulator(const SpectrumLayout& layout);
    ~SpectrumAccumulator();
    SpectrumAccumulator(const SpectrumAccumulator&) = delete;
    SpectrumAccumulator& operator=(const SpectrumAccumulator&) = delete;

    // Feeds interleaved I, Q values (full scale 1.0; an odd last value is ignored). Complex
    // layouts only. Any split of the signal into calls gives the same rows.
    void processComplex(std::span<const double> iq);
    // The same for 16-bit I, Q values (full scale 32767).
    void processComplex(std::span<const std::int16_t> iq);
    // The same for complex16s bytes, each worth 256 sixteen-bit steps.
    void processComplex(std::span<const std::int8_t> iq);
    // Feeds real samples (full scale 1.0, or 32767 for 16-bit). Real layouts only.
    void processReal(std::span<const double> samples);
    void processReal(std::span<const std::int16_t> samples);

    // The rows so far (allocates; call after the run). Frames after the last whole FFT, and
    // a signal shorter than one FFT, leave no trace but the frame count.
    SpectrumRows result() const;

    std::size_t columns() const { return columns_; }
    std::size_t hopFrames() const { return hop_; }
    std::uint64_t fftCount() const { return fftCount_; }

private:
    template <typename Value> void feedComplex(std::span<const Value> iq, float scale);
    template <typename Value> void feedReal(std::span<const Value> samples, float scale);
    void transformAndAdd();
    std::size_t rowForNextFft();

    SpectrumLayout layout_;
    std::size_t fftSize_;
    std::size_t columns_;
    std::size_t hop_;             // frames from one FFT's start to the next
    std::uint64_t totalFfts_ = 0; // known length: FFTs the whole signal gives
    std::size_t fixedRows_ = 0;   // known length: rows used
    std::size_t fftsPerRow_ = 1;  // unknown length: FFTs a row takes now

    std::vector<float> window_; // Hann, periodic
    float windowSum_ = 0.0F;
    // Frames of the FFT being filled (interleaved for complex input); carries over between
    // calls. Holds fftSize_ frames; after an FFT the last fftSize_ - hop_ stay.
    std::vector<float> pending_;
    std::size_t pendingFrames_ = 0;
    std::unique_ptr<FftPlan> fft_; // its buffers hold the windowed frames and their spectrum

    std::vector<double> sums_;          // maxRows x columns power sums, in FFT bin order
    std::vector<std::uint64_t> counts_; // FFTs in each row
    std::size_t usedRows_ = 0;
    std::uint64_t fftCount_ = 0;
    std::uint64_t frames_ = 0;
};

} // namespace quarnel::dsp
