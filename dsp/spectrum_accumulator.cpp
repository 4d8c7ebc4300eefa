/*
 * Cuts the fed samples into Hann-windowed FFTs, adds each FFT's bin powers into one of a bounded
 * set of rows, and turns the row averages into dB. Each process call scales its values and hands
 * them, with the pending buffer and its fill count, to gatherFrames. Its callback,
 * transformAndAdd, windows and transforms the frames, asks rowForNextFft for the row, adds the
 * powers there and keeps the overlap for the next FFT. Rows are either mapped onto a count fixed
 * in the constructor or merged pairwise as they fill. result only reads sums_ and counts_, so it
 * can be called at any point.
 */
#include "dsp/spectrum_accumulator.h"

#include "dsp/frame_gathering.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <stdexcept>

namespace quarnel::dsp {

namespace {

// Powers below this (-200 dB) are shown as this: log10(0) has no value.
constexpr double kSmallestPower = 1e-20;

} // namespace

SpectrumAccumulator::SpectrumAccumulator(const SpectrumLayout& layout)
    : layout_(layout), fftSize_(layout.fftSize) {
    // A power of two has one bit set, so n & (n - 1) is 0 for it: 1024 & 1023 is 0, while 1000 &
    // 999 is not.
    if (fftSize_ < 16 || fftSize_ > 65536 || (fftSize_ & (fftSize_ - 1)) != 0) {
        throw std::invalid_argument("FFT size must be a power of two, 16 ... 65536");
    }
    // The count must be even because unknown-length mode merges the rows in pairs.
    if (layout.maxRows < 2 || layout.maxRows > 100000 || layout.maxRows % 2 != 0) {
        throw std::invalid_argument("row count must be even, 2 ... 100000");
    }
    const bool isComplex = layout.input == SpectrumInput::Complex;
    // A real FFT of fftSize frames has fftSize / 2 + 1 distinct bins, from DC to half the rate;
    // 1024 frames give 513 bins.
    columns_ = isComplex ? fftSize_ : fftSize_ / 2 + 1;
    hop_ = fftSize_;
    // With no announced length, or one shorter than an FFT, hop stays fftSize (no overlap) and
    // fixedRows_ stays 0, which selects pairwise merging in rowForNextFft.
    if (layout.expectedFrames >= fftSize_) {
        // A short signal gets overlapping FFTs (down to a quarter of an FFT apart) so that it
        // still fills its rows; a long one gets every frame exactly once.
        hop_ = static_cast<std::size_t>(std::clamp<std::uint64_t>(
            layout.expectedFrames / layout.maxRows, fftSize_ / 4, fftSize_));
        // With fftSize 1024 and 700 rows, 100000 frames give 100000 / 700 = 142, clamped to a hop
        // of 256. That yields (100000 - 1024) / 256 + 1 = 387 FFTs and 387 rows. For 1000000
        // frames the hop is 1024, giving 976 FFTs and 700 rows.
        totalFfts_ = (layout.expectedFrames - fftSize_) / hop_ + 1;
        fixedRows_ = static_cast<std::size_t>(std::min<std::uint64_t>(layout.maxRows, totalFfts_));
    }

    window_.resize(fftSize_);
    for (std::size_t n = 0; n < fftSize_; ++n) {
        // The window is periodic: it divides by fftSize, not fftSize - 1. Its sum sets the
        // full-scale reference in result.
        window_[n] = static_cast<float>(
            0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(n) /
                                 static_cast<double>(fftSize_)));
        windowSum_ += window_[n];
    }
    const std::size_t valuesPerFrame = isComplex ? 2 : 1;
    pending_.assign(valuesPerFrame * fftSize_, 0.0F);
    sums_.assign(layout.maxRows * columns_, 0.0);
    counts_.assign(layout.maxRows, 0);

    fft_ = std::make_unique<FftPlan>(
        fftSize_, isComplex ? FftPlan::Kind::Complex : FftPlan::Kind::RealToComplex, columns_);
}

SpectrumAccumulator::~SpectrumAccumulator() = default;

void SpectrumAccumulator::processComplex(std::span<const double> iq) {
    feedComplex(iq, 1.0F);
}
void SpectrumAccumulator::processComplex(std::span<const std::int16_t> iq) {
    feedComplex(iq, 1.0F / 32767.0F);
}
void SpectrumAccumulator::processComplex(std::span<const std::int8_t> iq) {
    // Each signed byte counts as 256 steps of the 16-bit scale.
    feedComplex(iq, 256.0F / 32767.0F);
}
void SpectrumAccumulator::processReal(std::span<const double> samples) {
    feedReal(samples, 1.0F);
}
void SpectrumAccumulator::processReal(std::span<const std::int16_t> samples) {
    feedReal(samples, 1.0F / 32767.0F);
}

template <typename Value>
void SpectrumAccumulator::feedComplex(std::span<const Value> iq, float scale) {
    // Values fed to the wrong kind of layout are dropped without being counted in frames_.
    if (layout_.input != SpectrumInput::Complex) {
        return;
    }
    // An odd trailing value makes no frame and is not counted.
    const std::size_t frames = iq.size() / 2;
    gatherFrames(iq, 2, scale, pending_.data(), pendingFrames_, fftSize_,
                 [this] { transformAndAdd(); });
    frames_ += frames;
}

template <typename Value>
void SpectrumAccumulator::feedReal(std::span<const Value> samples, float scale) {
    if (layout_.input != SpectrumInput::Real) {
        return;
    }
    gatherFrames(samples, 1, scale, pending_.data(), pendingFrames_, fftSize_,
                 [this] { transformAndAdd(); });
    frames_ += samples.size();
}

void SpectrumAccumulator::transformAndAdd() {
    float* fftIn = fft_->input();
    const float* fftOut = fft_->output();
    const bool isComplex = layout_.input == SpectrumInput::Complex;
    if (isComplex) {
        for (std::size_t n = 0; n < fftSize_; ++n) {
            fftIn[2 * n] = pending_[2 * n] * window_[n];
            fftIn[2 * n + 1] = pending_[2 * n + 1] * window_[n];
        }
    } else {
        for (std::size_t n = 0; n < fftSize_; ++n) {
            fftIn[n] = pending_[n] * window_[n];
        }
    }
    fft_->execute();
    // The row is chosen before fftCount_ is incremented, so rowForNextFft sees the number of FFTs
    // that came before this one.
    double* sum = sums_.data() + rowForNextFft() * columns_;
    for (std::size_t k = 0; k < columns_; ++k) {
        const double re = fftOut[2 * k];
        const double im = fftOut[2 * k + 1];
        // Powers are summed in double and stored in FFT bin order; result does the reordering and
        // scaling.
        sum[k] += re * re + im * im;
    }
    ++fftCount_;
    // The overlap stays for the next FFT.
    const std::size_t kept = fftSize_ - hop_;
    // With a hop of 256 and an FFT of 1024, 768 frames stay. memmove is used because the source
    // and destination overlap.
    if (kept > 0) {
        const std::size_t valuesPerFrame = isComplex ? 2 : 1;
        std::memmove(pending_.data(), pending_.data() + valuesPerFrame * hop_,
                     valuesPerFrame * kept * sizeof(float));
    }
    pendingFrames_ = kept;
}

std::size_t SpectrumAccumulator::rowForNextFft() {
    std::size_t row = 0;
    if (fixedRows_ > 0) {
        // Known length; a signal longer than announced piles its surplus into the last row.
        row = static_cast<std::size_t>(
            std::min<std::uint64_t>(fftCount_ * fixedRows_ / totalFfts_, fixedRows_ - 1));
    } else {
        row = static_cast<std::size_t>(fftCount_ / fftsPerRow_);
        // With 4 rows, FFTs 0 to 3 fill rows 0 to 3. FFT 4 reaches row 4, so rows 0 and 1 merge
        // into row 0 and rows 2 and 3 into row 1. Each row then takes 2 FFTs, and FFT 4 goes to
        // row 4 / 2 = 2.
        if (row == layout_.maxRows) {
            // Rows full: neighbours merge, and each row takes twice as many FFTs from now on.
            const std::size_t half = layout_.maxRows / 2;
            for (std::size_t r = 0; r < half; ++r) {
                double* to = sums_.data() + r * columns_;
                const double* first = sums_.data() + 2 * r * columns_;
                const double* second = first + columns_;
                for (std::size_t k = 0; k < columns_; ++k) {
                    to[k] = first[k] + second[k];
                }
                counts_[r] = counts_[2 * r] + counts_[2 * r + 1];
            }
            std::fill(sums_.begin() + static_cast<std::ptrdiff_t>(half * columns_), sums_.end(),
                      0.0);
            std::fill(counts_.begin() + static_cast<std::ptrdiff_t>(half), counts_.end(), 0);
            fftsPerRow_ *= 2;
            row = static_cast<std::size_t>(fftCount_ / fftsPerRow_);
        }
    }
    ++counts_[row];
    // Rows fill in order; only a merge moves the end back.
    usedRows_ = fixedRows_ > 0 ? std::max(usedRows_, row + 1) : row + 1;
    return row;
}

SpectrumRows SpectrumAccumulator::result() const {
    SpectrumRows rows;
    rows.columns = columns_;
    rows.rows = usedRows_;
    rows.fftCount = fftCount_;
    rows.frames = frames_;
    rows.powerDb.resize(usedRows_ * columns_);
    const bool isComplex = layout_.input == SpectrumInput::Complex;
    // A full-scale tone of amplitude 1 gives |X| = windowSum at its bin (complex), or
    // windowSum / 2 (real, one side of two): scaled so both read 0 dB.
    const double fullScale = static_cast<double>(windowSum_) * windowSum_;
    for (std::size_t r = 0; r < usedRows_; ++r) {
        const double* sum = sums_.data() + r * columns_;
        float* out = rows.powerDb.data() + r * columns_;
        // A row with no FFT has zero sums and reads -200 dB instead of dividing by zero.
        const double count = static_cast<double>(std::max<std::uint64_t>(counts_[r], 1));
        for (std::size_t c = 0; c < columns_; ++c) {
            // Complex: bins from fftSize/2 on are the negative frequencies, shown first.
            const std::size_t bin = isComplex ? (c + fftSize_ / 2) % fftSize_ : c;
            double power = sum[bin] / count / fullScale;
            if (!isComplex && bin != 0 && bin != fftSize_ / 2) {
                // In a real spectrum, a tone's power is split between the positive and negative
                // bins. Its positive bin holds (windowSum / 2) squared, so the factor 4 brings it
                // to 0 dB. DC and half the rate have no mirrored twin.
                power *= 4.0;
            }
            out[c] = static_cast<float>(10.0 * std::log10(std::max(power, kSmallestPower)));
        }
    }
    return rows;
}

} // namespace quarnel::dsp
