#include "dsp/multistage_decimator.h"

#include <algorithm>
#include <stdexcept>

#include "dsp/kaiser_lowpass.h"

namespace quarnel::dsp {

std::vector<std::size_t> MultistageDecimator::primeFactors(std::size_t n) {
    std::vector<std::size_t> factors;
    for (std::size_t p = 2; p * p <= n; ++p) {
        while (n % p == 0) {
            factors.push_back(p);
            n /= p;
        }
    }
    if (n > 1) {
        factors.push_back(n);
    }
    std::sort(factors.rbegin(), factors.rend());
    return factors;
}

MultistageDecimator::MultistageDecimator(const MultistageDesign& design, std::size_t maxPassFrames)
    : factor_(design.factor), channels_(design.channels), maxPassFrames_(maxPassFrames) {
    const double outputRate = design.inputRateHz / static_cast<double>(design.factor);
    if (design.factor < 1 || !(design.inputRateHz > 0.0) || !(design.passHz > 0.0) ||
        !(design.passHz < design.stopHz) || design.stopHz > outputRate / 2.0 || maxPassFrames < 1) {
        throw std::invalid_argument("MultistageDecimator: design out of range");
    }
    std::vector<std::size_t> factors = primeFactors(design.factor);
    if (factors.empty()) {
        factors.push_back(1); // no decimation: the low-pass alone
    }
    double rate = design.inputRateHz;
    std::size_t passFrames = maxPassFrames;
    for (std::size_t k = 0; k < factors.size(); ++k) {
        const std::size_t d = factors[k];
        const bool isLast = k + 1 == factors.size();
        const double stop = isLast ? design.stopHz : std::min(rate / d - design.stopHz, rate / 2);
        stages_.emplace_back(
            designKaiserLowpass(design.passHz / rate, stop / rate, design.attenuationDb), d,
            channels_, passFrames);
        passFrames = passFrames / d + 1;
        rate /= static_cast<double>(d);
    }
    // Stage k > 0 reads at most the previous stage's output of one pass.
    const std::size_t scratchFrames = maxPassFrames / factors.front() + 1;
    scratch_[0].assign(scratchFrames * channels_, 0.0);
    scratch_[1].assign(scratchFrames * channels_, 0.0);
}

std::size_t MultistageDecimator::process(std::span<const double> in, std::span<double> out) {
    const std::size_t frames = in.size() / channels_;
    std::size_t written = 0;
    for (std::size_t done = 0; done < frames;) {
        const std::size_t pass = std::min(frames - done, maxPassFrames_);
        std::span<const double> stageIn = in.subspan(done * channels_, pass * channels_);
        for (std::size_t k = 0; k < stages_.size(); ++k) {
            const bool isLast = k + 1 == stages_.size();
            std::span<double> stageOut =
                isLast ? out.subspan(written * channels_) : std::span<double>(scratch_[k % 2]);
            const std::size_t produced = stages_[k].process(stageIn, stageOut);
            if (isLast) {
                written += produced;
            } else {
                stageIn = stageOut.first(produced * channels_);
            }
        }
        done += pass;
    }
    return written;
}

std::vector<std::size_t> MultistageDecimator::stageFactors() const {
    std::vector<std::size_t> factors;
    for (const auto& stage : stages_) {
        factors.push_back(stage.factor());
    }
    return factors;
}

double MultistageDecimator::multipliesPerInputFrame() const {
    double perFrame = 0.0;
    double rateShare = 1.0; // stage input rate / cascade input rate
    for (const auto& stage : stages_) {
        perFrame += rateShare * static_cast<double>(stage.tapCount() * channels_) /
                    static_cast<double>(stage.factor());
        rateShare /= static_cast<double>(stage.factor());
    }
    return perFrame;
}

} // namespace quarnel::dsp
