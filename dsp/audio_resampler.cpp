#include "dsp/audio_resampler.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include <soxr.h>

namespace quarnel::dsp {

namespace {

// Beyond the proportional share, what one call may add: soxr hands out its output in pieces
// of its internal block, so a call may release up to one such piece more than in * ratio.
constexpr std::size_t kOutputSlack = 8192;

} // namespace

AudioResampler::AudioResampler(double inputRateHz, double outputRateHz)
    : inputRateHz_(inputRateHz), outputRateHz_(outputRateHz) {
    if (!(inputRateHz > 0.0) || !(outputRateHz > 0.0)) {
        throw std::runtime_error("AudioResampler: rates must be positive");
    }
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT64_I, SOXR_FLOAT64_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1); // the block loop owns the cores
    soxr_error_t error = nullptr;
    soxr_ = soxr_create(inputRateHz, outputRateHz, 1, &error, &io, &quality, &runtime);
    if (error != nullptr || soxr_ == nullptr) {
        throw std::runtime_error(std::string("AudioResampler: ") + (error ? error : "no soxr"));
    }
}

AudioResampler::~AudioResampler() {
    soxr_delete(soxr_);
}

std::size_t AudioResampler::maxOutputFrames(std::size_t inputFrames) const {
    return static_cast<std::size_t>(std::ceil(static_cast<double>(inputFrames) * ratio())) +
           kOutputSlack;
}

std::size_t AudioResampler::process(std::span<const double> in, std::span<double> out) {
    std::size_t taken = 0;
    std::size_t written = 0;
    // soxr may stop early when out is full; the rest stays queued inside it for the next call.
    do {
        std::size_t inDone = 0;
        std::size_t outDone = 0;
        soxr_process(soxr_, in.data() + taken, in.size() - taken, &inDone, out.data() + written,
                     out.size() - written, &outDone);
        taken += inDone;
        written += outDone;
        if (inDone == 0 && outDone == 0) {
            break;
        }
    } while (taken < in.size() && written < out.size());
    return written;
}

std::size_t AudioResampler::flush(std::span<double> out) {
    std::size_t outDone = 0;
    soxr_process(soxr_, nullptr, 0, nullptr, out.data(), out.size(), &outDone);
    return outDone;
}

void AudioResampler::restart() {
    soxr_clear(soxr_);
}

} // namespace quarnel::dsp
