#include "conversion/shared_decimation.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <numbers>
#include <type_traits>

namespace quarnel::conversion {

namespace {

// The shared stage's design: its ripple (about 10^(-A / 20)) is the one filter the single run
// does not pass, and its wide transition makes a deeper design cheap.
constexpr double kStageAttenuationDb = 100.0;

// The farthest any channel's stop edge lies from the shared stage's middle.
double reachOf(const std::vector<PlannedChannel>& channels, double middleHz) {
    double reach = 0.0;
    for (const PlannedChannel& channel : channels) {
        const auto& design = channel.plan.receiver.channel;
        reach = std::max(reach, std::fabs(design.filterCentreHz - middleHz) + design.stopHz);
    }
    return reach;
}

double centreOf(const PlannedChannel& channel) {
    return channel.plan.receiver.channel.filterCentreHz;
}

// The largest power of two D (4 ... 64) with rate / D >= 2.5 x twice the reach (so the shared
// filter's transition, from the reach to half the new rate, is at least a quarter of it wide)
// that divides every channel's decimation; 1 when there is none.
std::size_t factorFor(const std::vector<PlannedChannel>& channels, double rateHz,
                      double middleHz) {
    const double reach = reachOf(channels, middleHz);
    std::size_t factor = 1;
    while (factor < 64 && rateHz / static_cast<double>(2 * factor) >= 2.5 * reach) {
        factor *= 2;
    }
    for (; factor >= 4; factor /= 2) {
        const bool dividesAll =
            std::all_of(channels.begin(), channels.end(), [factor](const PlannedChannel& c) {
                return c.plan.channelFactor % factor == 0;
            });
        if (dividesAll) {
            return factor;
        }
    }
    return 1;
}

std::int64_t delayOf(const dsp::ChannelDesign& design) {
    return static_cast<std::int64_t>(dsp::ChannelSelector(design, 1).delayInputFrames());
}

} // namespace

SharedDecimation::Stage::Stage(const dsp::MultistageDesign& design, std::size_t zeros,
                               std::size_t maxBlockFrames)
    : decimator(design, maxBlockFrames), maxPassFrames(maxBlockFrames), zeroFrames(zeros),
      out(2 * (decimator.maxOutputFrames(maxBlockFrames) + decimator.maxOutputFrames(zeros))) {}

template <class In>
void SharedDecimation::Stage::filter(std::span<const In> iq, double inputScale) {
    const std::size_t frames = iq.size() / 2;
    for (std::size_t done = 0; done < frames;) {
        const std::size_t pass = std::min(frames - done, maxPassFrames);
        const std::span<float> area = decimator.inputArea(pass);
        if (shift && hasStarted) {
            // Turned from the first input frame on (the zeros ahead of it stay zeros).
            if constexpr (std::is_same_v<In, double>) {
                shift->mix(iq.subspan(2 * done, 2 * pass), area);
            } else {
                shift->mix(iq.subspan(2 * done, 2 * pass), inputScale, area);
            }
        } else {
            float* to = area.data();
            const In* from = iq.data() + 2 * done;
            for (std::size_t k = 0; k < 2 * pass; ++k) {
                to[k] = static_cast<float>(static_cast<double>(from[k]) * inputScale);
            }
        }
        outFrames += decimator.processInputArea(pass, std::span<float>(out).subspan(2 * outFrames));
        done += pass;
    }
}

SharedDecimation::SharedDecimation(std::size_t factor, std::size_t maxBlockFrames)
    : factor_(factor), maxBlockFrames_(maxBlockFrames), feedFrames_(maxBlockFrames / factor + 2) {}

std::unique_ptr<SharedDecimation>
SharedDecimation::plan(const std::vector<PlannedChannel>& channels, double inputRateHz,
                       std::size_t maxBlockFrames) {
    // The most channels whose band (stop edges included) a stage of D = 4 holds: a run of
    // them by frequency, at most rate / 5 wide (a reach of rate / 10 from its middle).
    std::vector<std::size_t> order(channels.size());
    for (std::size_t k = 0; k < order.size(); ++k) {
        order[k] = k;
    }
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return centreOf(channels[a]) < centreOf(channels[b]);
    });
    std::size_t bestFirst = 0, bestCount = 0;
    for (std::size_t first = 0, last = 0; first < order.size(); ++first) {
        last = std::max(last, first);
        auto widthTo = [&](std::size_t end) {
            const PlannedChannel& low = channels[order[first]];
            const PlannedChannel& high = channels[order[end]];
            return centreOf(high) + high.plan.receiver.channel.stopHz - centreOf(low) +
                   low.plan.receiver.channel.stopHz;
        };
        while (last + 1 < order.size() && widthTo(last + 1) <= inputRateHz / 5.0) {
            ++last;
        }
        if (last - first + 1 > bestCount && widthTo(last) <= inputRateHz / 5.0) {
            bestFirst = first;
            bestCount = last - first + 1;
        }
    }
    if (bestCount < 2) {
        return nullptr;
    }
    std::vector<std::size_t> members(order.begin() + static_cast<std::ptrdiff_t>(bestFirst),
                                     order.begin() +
                                         static_cast<std::ptrdiff_t>(bestFirst + bestCount));
    std::sort(members.begin(), members.end());
    std::vector<PlannedChannel> group;
    for (const std::size_t k : members) {
        group.push_back(channels[k]);
    }
    // Centred on the recording wherever that shares at all (no turn of the input, and the
    // factor the channels close to the centre always had), else on the group's middle.
    const double middle = (centreOf(channels[order[bestFirst]]) +
                           centreOf(channels[order[bestFirst + bestCount - 1]])) /
                          2.0;
    std::size_t factor = factorFor(group, inputRateHz, 0.0);
    double stageMiddle = 0.0;
    if (const std::size_t moved = factorFor(group, inputRateHz, middle); factor < 4) {
        factor = moved;
        stageMiddle = middle;
    }
    if (factor < 4) {
        return nullptr;
    }
    dsp::MultistageDesign design;
    design.inputRateHz = inputRateHz;
    design.passHz = reachOf(group, stageMiddle);
    design.stopHz = inputRateHz / static_cast<double>(2 * factor);
    design.factor = factor;
    design.attenuationDb = kStageAttenuationDb;
    design.channels = 2;
    try {
        auto shared = std::make_unique<SharedDecimation>(factor, maxBlockFrames);
        shared->middleHz_ = stageMiddle;
        shared->members_ = members;
        shared->channels_.reserve(group.size());
        shared->stageDelay_ =
            static_cast<std::int64_t>(dsp::FloatMultistageDecimator(design, 1).delayInputFrames());
        for (const PlannedChannel& channel : group) {
            shared->addChannel(channel, design);
        }
        return shared;
    } catch (const std::exception&) {
        return nullptr; // a design a stage refuses: the channels go the exact way
    }
}

void SharedDecimation::addChannel(const PlannedChannel& planned,
                                  const dsp::MultistageDesign& stageDesign) {
    Channel channel;
    channel.tuned = planned;
    channel.singleFactor = planned.plan.channelFactor;
    channel.framesPerChannel = channel.singleFactor / factor_;
    dsp::ChannelDesign& design = channel.tuned.plan.receiver.channel;
    design.inputRateHz = stageDesign.inputRateHz / static_cast<double>(factor_);
    design.filterCentreHz -= middleHz_;
    design.factor = channel.framesPerChannel;
    channel.tuned.plan.channelFactor = channel.framesPerChannel;
    // See the header: q D - P = A, q >= 0, 0 <= P (below D where q allows).
    const auto d = static_cast<std::int64_t>(factor_);
    const std::int64_t lead = d * delayOf(design) - delayOf(planned.plan.receiver.channel);
    const std::int64_t later = stageDelay_ + lead;
    std::int64_t zeros = ((-later) % d + d) % d;
    std::int64_t drop = (later + zeros) / d;
    if (drop < 0) {
        zeros -= drop * d;
        drop = 0;
    }
    channel.stage = &stageFor(static_cast<std::size_t>(zeros), stageDesign);
    channel.toDrop = static_cast<std::uint64_t>(drop);
    // The single run turns input frame n by -2 pi fc n / rate; the channel's oscillator counts
    // from its first frame, which stands for input frame `lead`.
    const double phase = -2.0 * std::numbers::pi * design.filterCentreHz *
                         static_cast<double>(lead) / stageDesign.inputRateHz;
    channel.turnRe = std::cos(phase);
    channel.turnIm = std::sin(phase);
    // A block's frames and those held back from before: at most a channel frame's worth, and
    // the frames the zeros ahead put in before the input's (a chain later than the single
    // run's, A < 0).
    const std::size_t heldRoom = channel.stage->out.size() / 2 + channel.framesPerChannel +
                                 channel.stage->zeroFrames / factor_ + 2;
    channel.held.assign(2 * heldRoom, 0.0);
    channels_.push_back(std::move(channel));
}

SharedDecimation::Stage& SharedDecimation::stageFor(std::size_t zeroFrames,
                                                    const dsp::MultistageDesign& design) {
    for (auto& stage : stages_) {
        if (stage->zeroFrames == zeroFrames) {
            return *stage;
        }
    }
    stages_.push_back(std::make_unique<Stage>(design, zeroFrames, maxBlockFrames_));
    if (middleHz_ != 0.0) {
        stages_.back()->shift.emplace(-middleHz_ / design.inputRateHz);
    }
    return *stages_.back();
}

void SharedDecimation::process(std::span<const double> iq) {
    processAny(iq, 1.0);
}

void SharedDecimation::process(std::span<const std::int16_t> iq, double inputScale) {
    processAny(iq, inputScale);
}

template <class In> void SharedDecimation::processAny(std::span<const In> iq, double inputScale) {
    inputFrames_ += iq.size() / 2;
    for (auto& stage : stages_) {
        stage->outFrames = 0;
        if (!stage->hasStarted) {
            const std::vector<double> zeros(2 * stage->zeroFrames, 0.0);
            stage->filter(std::span<const double>(zeros), 1.0);
            stage->hasStarted = true;
        }
        stage->filter(iq, inputScale);
    }
}

std::uint64_t SharedDecimation::allowedFrames(const Channel& channel) const {
    if (inputFrames_ == 0) {
        return 0;
    }
    // The single run's channel frames so far: those whose newest input frame has come.
    const std::uint64_t channelFrames = (inputFrames_ - 1) / channel.singleFactor + 1;
    return channelFrames * channel.framesPerChannel;
}

void SharedDecimation::feed(std::size_t index, ChannelRecorder& recorder, double gain) {
    Channel& channel = channels_[index];
    const Stage& stage = *channel.stage;
    const std::size_t dropped =
        static_cast<std::size_t>(std::min<std::uint64_t>(channel.toDrop, stage.outFrames));
    channel.toDrop -= dropped;
    // Turned into the held frames (held.size() stays the capacity; heldFrames counts them).
    const std::size_t fresh = stage.outFrames - dropped;
    const float* from = stage.out.data() + 2 * dropped;
    double* to = channel.held.data() + 2 * channel.heldFrames;
    for (std::size_t k = 0; k < 2 * fresh; k += 2) {
        to[k] = from[k] * channel.turnRe - from[k + 1] * channel.turnIm;
        to[k + 1] = from[k] * channel.turnIm + from[k + 1] * channel.turnRe;
    }
    channel.heldFrames += fresh;
    const std::uint64_t allowed = allowedFrames(channel) - channel.given;
    const std::size_t count =
        static_cast<std::size_t>(std::min<std::uint64_t>(allowed, channel.heldFrames));
    giveFrames(channel, std::span<const double>(channel.held.data(), 2 * count), recorder, gain);
    std::copy(channel.held.begin() + static_cast<std::ptrdiff_t>(2 * count),
              channel.held.begin() + static_cast<std::ptrdiff_t>(2 * channel.heldFrames),
              channel.held.begin());
    channel.heldFrames -= count;
}

void SharedDecimation::giveFrames(Channel& channel, std::span<const double> iq,
                                  ChannelRecorder& recorder, double gain) {
    for (std::size_t done = 0; done < iq.size();) {
        const std::size_t piece = std::min(iq.size() - done, 2 * feedFrames_);
        recorder.process(iq.subspan(done, piece), gain);
        done += piece;
    }
    channel.given += iq.size() / 2;
}

void SharedDecimation::finish(const std::vector<ChannelRecorder*>& recorders, double gain) {
    // Enough for the last channel frame of each: (frames - 1) x F / D + 1 shared frames.
    auto isShort = [this](const Channel& channel) {
        const std::uint64_t allowed = allowedFrames(channel);
        return allowed > 0 && channel.given < allowed - channel.framesPerChannel + 1;
    };
    const std::vector<double> zeros(2 * maxBlockFrames_, 0.0);
    // The shared filter's tail is far shorter than a block; the bound only guards the loop.
    for (int round = 0; round < 64 && std::any_of(channels_.begin(), channels_.end(), isShort);
         ++round) {
        const std::uint64_t frames = inputFrames_;
        process(zeros);
        inputFrames_ = frames; // zeros are no input: the frames called for stay
        for (std::size_t k = 0; k < channels_.size(); ++k) {
            feed(k, *recorders[k], gain);
        }
    }
}

} // namespace quarnel::conversion
