#include "conversion/channel_bank.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <numbers>
#include <type_traits>
#include <utility>

#include "dsp/channel_selector.h"
#include "dsp/channelizer_prototype.h"
#include "dsp/multistage_decimator.h"

namespace quarnel::conversion {

namespace {

// A channel this close to its bin's centre (a raster step typed with fewer decimals than it
// has, e.g. 8.33333k) is taken as on it: its carrier is then this far off, far inside any
// receiver's tolerance and below anything the demodulators or the DC blocker pass.
constexpr double kOnBinHz = 1.0;
// The largest bank: FFT and line stay small next to a block.
constexpr std::size_t kMaxBins = 8192;

// Channels whose receivers differ in their filter's centre only.
bool isLike(const PlannedChannel& a, const PlannedChannel& b) {
    const dsp::TunedReceiverConfig& x = a.plan.receiver;
    const dsp::TunedReceiverConfig& y = b.plan.receiver;
    return x.mode == y.mode && a.plan.channelFactor == b.plan.channelFactor &&
           x.channel.passHz == y.channel.passHz && x.channel.stopHz == y.channel.stopHz &&
           x.channel.factor == y.channel.factor &&
           x.channel.carrierShiftHz == y.channel.carrierShiftHz &&
           x.channel.outputScale == y.channel.outputScale &&
           x.channel.attenuationDb == y.channel.attenuationDb && x.demodGain == y.demodGain &&
           x.levelFactor == y.levelFactor && x.deemphasisSeconds == y.deemphasisSeconds &&
           x.dcCornerHz == y.dcCornerHz && x.audioPassHz == y.audioPassHz &&
           x.audioStopHz == y.audioStopHz && x.audioFactor == y.audioFactor &&
           x.hasAgc == y.hasAgc && x.audioRateHz == y.audioRateHz && x.outputLevel == y.outputLevel;
}

// The largest group of like channels (indices into the plan).
std::vector<std::size_t> largestLikeGroup(const std::vector<PlannedChannel>& channels) {
    std::vector<std::vector<std::size_t>> groups;
    for (std::size_t k = 0; k < channels.size(); ++k) {
        auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) {
            return isLike(channels[g.front()], channels[k]);
        });
        if (group == groups.end()) {
            groups.push_back({k});
        } else {
            group->push_back(k);
        }
    }
    std::vector<std::size_t> largest;
    for (auto& group : groups) {
        if (group.size() > largest.size()) {
            largest = std::move(group);
        }
    }
    return largest;
}

double centreOf(const PlannedChannel& channel) {
    return channel.plan.receiver.channel.filterCentreHz;
}

// The largest step g (within kOnBinHz) of which every gap is a whole multiple; 0 for none.
double commonStep(const std::vector<double>& gaps) {
    double step = 0.0;
    for (double gap : gaps) {
        double a = std::max(step, gap), b = std::min(step, gap);
        while (b > kOnBinHz) {
            const double rest = std::fmod(a, b);
            a = b;
            b = rest > b - kOnBinHz ? 0.0 : rest;
        }
        step = a;
    }
    return step;
}

// The group's channels on one raster, sorted by frequency: the largest step every distance
// between them is a multiple of, where the rate holds at most kMaxBins of them; else the
// smallest distance between two, and the channels a whole number of it from the lowest.
std::vector<std::size_t> onRaster(std::vector<std::size_t> group,
                                  const std::vector<PlannedChannel>& channels, double inputRateHz,
                                  double& stepHz) {
    std::sort(group.begin(), group.end(), [&](std::size_t a, std::size_t b) {
        return centreOf(channels[a]) < centreOf(channels[b]);
    });
    std::vector<double> gaps;
    for (std::size_t k = 1; k < group.size(); ++k) {
        const double gap = centreOf(channels[group[k]]) - centreOf(channels[group[k - 1]]);
        if (gap > 0.0) {
            gaps.push_back(gap);
        }
    }
    if (gaps.empty()) {
        return {};
    }
    stepHz = commonStep(gaps);
    if (stepHz > kOnBinHz && inputRateHz / stepHz <= static_cast<double>(kMaxBins)) {
        return group;
    }
    stepHz = *std::min_element(gaps.begin(), gaps.end());
    std::vector<std::size_t> on;
    const double first = centreOf(channels[group.front()]);
    for (const std::size_t k : group) {
        const double steps = (centreOf(channels[k]) - first) / stepHz;
        if (std::fabs(steps - std::round(steps)) * stepHz <= kOnBinHz) {
            on.push_back(k);
        }
    }
    return on;
}

std::int64_t delayOf(const dsp::ChannelDesign& design) {
    return static_cast<std::int64_t>(dsp::ChannelSelector(design, 1).delayInputFrames());
}

double residualOf(double hertz, double binHz) {
    return hertz - std::round(hertz / binHz) * binHz;
}

// The channel's own filter keeps the single run's last stages (the smallest prime factors of
// F, the cascade's last): as few as leave the bank room between the channel's band, moved by up
// to `widest`, and what would fold onto it (at least the channel's own transition wide). The
// bank is flat across that band and stops what would fold onto it. Their factor and the rate
// they start from; none where even all of them leave no room.
std::optional<std::pair<std::size_t, double>> ownStagesOf(std::size_t singleFactor,
                                                          double inputRateHz, double widest,
                                                          const dsp::ChannelDesign& single) {
    const std::vector<std::size_t> primes = dsp::MultistageDecimator::primeFactors(singleFactor);
    std::size_t fine = 1;
    for (auto prime = primes.rbegin(); prime != primes.rend(); ++prime) {
        fine *= *prime;
        const double rate =
            inputRateHz * static_cast<double>(fine) / static_cast<double>(singleFactor);
        if (rate >= 2.0 * (widest + single.stopHz) + (single.stopHz - single.passHz)) {
            return std::pair{fine, rate};
        }
    }
    return std::nullopt;
}

} // namespace

ChannelBank::ChannelBank(std::size_t bins, std::size_t factor, std::size_t singleFactor,
                         std::size_t fineFactor, double originHz, double inputRateHz)
    : bins_(bins), factor_(factor), singleFactor_(singleFactor), fineFactor_(fineFactor) {
    if (originHz != 0.0) {
        origin_.emplace(-originHz / inputRateHz);
    }
}

std::unique_ptr<ChannelBank> ChannelBank::plan(const std::vector<PlannedChannel>& channels,
                                               double inputRateHz, std::size_t maxBlockFrames) {
    double stepHz = 0.0;
    const std::vector<std::size_t> members =
        onRaster(largestLikeGroup(channels), channels, inputRateHz, stepHz);
    if (members.size() < kMinBankChannels) {
        return nullptr;
    }
    const double binsReal = std::round(inputRateHz / stepHz);
    if (binsReal < 2.0 || binsReal > static_cast<double>(kMaxBins)) {
        return nullptr;
    }
    const auto bins = static_cast<std::size_t>(binsReal);
    const double binHz = inputRateHz / binsReal;
    double origin = residualOf(centreOf(channels[members.front()]), binHz);
    if (std::fabs(origin) <= kOnBinHz) {
        origin = 0.0;
    }
    double widest = 0.0; // the largest distance from a bin's centre
    for (const std::size_t k : members) {
        widest = std::max(widest, std::fabs(residualOf(centreOf(channels[k]) - origin, binHz)));
    }
    const PlannedChannel& model = channels[members.front()];
    const dsp::ChannelDesign& single = model.plan.receiver.channel;
    const std::size_t singleFactor = model.plan.channelFactor;
    const bool isOnBins = widest <= kOnBinHz;
    if (isOnBins) {
        widest = 0.0;
    }
    const auto own = ownStagesOf(singleFactor, inputRateHz, widest, single);
    if (!own) {
        return nullptr;
    }
    const auto [fine, rate] = *own;
    dsp::ChannelizerPrototypeDesign prototypeDesign;
    prototypeDesign.inputRateHz = inputRateHz;
    prototypeDesign.passHz = widest + single.stopHz;
    prototypeDesign.stopHz = std::min(rate - widest - single.stopHz, inputRateHz / 2.0);
    prototypeDesign.attenuationDb = single.attenuationDb;
    prototypeDesign.bins = bins;
    const std::size_t factor = singleFactor / fine;
    prototypeDesign.minLength = factor;
    try {
        const dsp::ChannelizerPrototype prototype =
            dsp::designChannelizerPrototype(prototypeDesign);
        auto bank =
            std::make_unique<ChannelBank>(bins, factor, singleFactor, fine, origin, inputRateHz);
        bank->maxBlockFrames_ = maxBlockFrames;
        bank->slotOf_.assign(channels.size(), std::nullopt);
        dsp::ChannelizerDesign design;
        design.bins = bins;
        design.factor = factor;
        design.prototype = prototype.taps;
        const double bankRate = inputRateHz / static_cast<double>(factor);
        std::int64_t selectorDelay = 0;
        for (const std::size_t k : members) {
            const double fromOrigin = centreOf(channels[k]) - origin;
            const double rest = residualOf(fromOrigin, binHz);
            const auto bin = static_cast<std::int64_t>(std::llround((fromOrigin - rest) / binHz));
            const auto binCount = static_cast<std::int64_t>(bins);
            design.wantedBins.push_back(
                static_cast<std::size_t>((bin % binCount + binCount) % binCount));
            Slot slot;
            slot.channel = k;
            slot.tuned = channels[k];
            dsp::ChannelDesign& tuned = slot.tuned.plan.receiver.channel;
            tuned.inputRateHz = bankRate;
            tuned.filterCentreHz = isOnBins ? 0.0 : rest;
            tuned.factor = fine;
            slot.tuned.plan.channelFactor = fine;
            selectorDelay = delayOf(tuned);
            bank->slotOf_[k] = bank->slots_.size();
            bank->slots_.push_back(std::move(slot));
        }
        // See the header: output m stands for t0 + m D - G; the channel's own filter adds its
        // delay in bank frames.
        const auto prototypeDelay = static_cast<std::int64_t>(prototype.delayFrames);
        const std::int64_t lead =
            static_cast<std::int64_t>(factor) * selectorDelay + prototypeDelay - delayOf(single);
        design.firstOutputFrame = lead;
        for (Slot& slot : bank->slots_) {
            // The fine tuning counts its phase from bank frame 0, which stands for input frame
            // lead - G: turned back to the single run's phase there.
            const double phase = -2.0 * std::numbers::pi *
                                 slot.tuned.plan.receiver.channel.filterCentreHz *
                                 static_cast<double>(lead - prototypeDelay) / inputRateHz;
            slot.turnRe = std::cos(phase);
            slot.turnIm = std::sin(phase);
        }
        bank->channelizer_ = std::make_unique<dsp::PolyphaseChannelizer>(design, maxBlockFrames);
        for (Slot& slot : bank->slots_) {
            slot.frames.assign(2 * bank->channelizer_->maxOutputFrames(), 0.0);
        }
        return bank;
    } catch (const std::exception&) {
        return nullptr; // a design a stage refuses: the channels go today's ways
    }
}

std::uint64_t ChannelBank::framesCalledFor(std::uint64_t inputFrames) const {
    // The single run's channel frames so far (those whose newest input frame has come), and
    // the bank frames the channel's own filter needs for them.
    if (inputFrames == 0) {
        return 0;
    }
    return (inputFrames - 1) / singleFactor_ * fineFactor_ + 1;
}

void ChannelBank::process(std::span<const double> iq) {
    processAny(iq, 1.0);
}

void ChannelBank::process(std::span<const std::int16_t> iq, double inputScale) {
    processAny(iq, inputScale);
}

template <class In> void ChannelBank::processAny(std::span<const In> iq, double inputScale) {
    const std::size_t frames = std::min(iq.size() / 2, maxBlockFrames_);
    inputFrames_ += frames;
    const std::span<float> area = channelizer_->inputArea(frames);
    if (origin_) {
        if constexpr (std::is_same_v<In, double>) {
            origin_->mix(iq.first(2 * frames), area);
        } else {
            origin_->mix(iq.first(2 * frames), inputScale, area);
        }
    } else {
        for (std::size_t k = 0; k < 2 * frames; ++k) {
            area[k] = static_cast<float>(static_cast<double>(iq[k]) * inputScale);
        }
    }
    channelizer_->setOutputLimit(framesCalledFor(inputFrames_));
    channelizer_->processInputArea(frames);
}

void ChannelBank::feed(std::size_t channel, ChannelRecorder& recorder, double gain) {
    Slot& slot = slots_[*slotOf_[channel]];
    const std::span<const float> out = channelizer_->output(*slotOf_[channel]);
    for (std::size_t k = 0; k < out.size(); k += 2) {
        slot.frames[k] = out[k] * slot.turnRe - out[k + 1] * slot.turnIm;
        slot.frames[k + 1] = out[k] * slot.turnIm + out[k + 1] * slot.turnRe;
    }
    recorder.process(std::span<const double>(slot.frames.data(), out.size()), gain);
}

void ChannelBank::finish(std::vector<std::unique_ptr<ChannelRecorder>>& recorders, double gain) {
    const std::uint64_t target = framesCalledFor(inputFrames_);
    // The prototype's tail is a few blocks at most; the bound only guards the loop.
    for (int round = 0; round < 64 && channelizer_->outputsSoFar() < target; ++round) {
        const std::span<float> area = channelizer_->inputArea(maxBlockFrames_);
        std::fill(area.begin(), area.end(), 0.0f);
        channelizer_->processInputArea(area.size() / 2);
        for (const Slot& slot : slots_) {
            feed(slot.channel, *recorders[slot.channel], gain);
        }
    }
}

} // namespace quarnel::conversion
