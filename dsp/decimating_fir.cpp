#include "dsp/decimating_fir.h"

#include <algorithm>
#include <stdexcept>

namespace quarnel::dsp {

DecimatingFir::DecimatingFir(std::vector<double> taps, std::size_t factor, std::size_t channels,
                             std::size_t maxPassFrames)
    : taps_(std::move(taps)), factor_(factor), channels_(channels), maxPassFrames_(maxPassFrames) {
    if (taps_.empty() || factor_ < 1 || (channels_ != 1 && channels_ != 2) || maxPassFrames_ < 1) {
        throw std::invalid_argument("DecimatingFir: bad taps, factor, channels or pass size");
    }
    buffer_.assign((taps_.size() - 1 + maxPassFrames_) * channels_, 0.0);
}

std::size_t DecimatingFir::process(std::span<const double> in, std::span<double> out) {
    const std::size_t frames = in.size() / channels_;
    const std::size_t history = taps_.size() - 1;
    const std::size_t tapCount = taps_.size();
    const double* const h = taps_.data();
    std::size_t written = 0;
    for (std::size_t done = 0; done < frames;) {
        const std::size_t pass = std::min(frames - done, maxPassFrames_);
        std::copy_n(in.data() + done * channels_, pass * channels_,
                    buffer_.data() + history * channels_);
        // The output whose newest input is pass frame i reads buffer frames i ... i + history.
        std::size_t i = skip_;
        if (channels_ == 2) {
            for (; i < pass; i += factor_) {
                const double* x = buffer_.data() + 2 * i;
                double sumI = 0.0;
                double sumQ = 0.0;
                for (std::size_t k = 0; k < tapCount; ++k) {
                    sumI += h[k] * x[2 * k];
                    sumQ += h[k] * x[2 * k + 1];
                }
                out[2 * written] = sumI;
                out[2 * written + 1] = sumQ;
                ++written;
            }
        } else {
            for (; i < pass; i += factor_) {
                const double* x = buffer_.data() + i;
                double sum = 0.0;
                for (std::size_t k = 0; k < tapCount; ++k) {
                    sum += h[k] * x[k];
                }
                out[written++] = sum;
            }
        }
        skip_ = i - pass;
        std::copy(buffer_.begin() + static_cast<std::ptrdiff_t>(pass * channels_),
                  buffer_.begin() + static_cast<std::ptrdiff_t>((pass + history) * channels_),
                  buffer_.begin());
        done += pass;
    }
    return written;
}

} // namespace quarnel::dsp
