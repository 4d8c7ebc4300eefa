// Throughput of the tuned path's stages over full blocks of 31700 complex samples at 2 MS/s,
// as the block loop feeds them: the channel selector alone (shift, decimating cascade) and the
// whole tuned receiver for broadcast FM and AM. Items are complex input samples.
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include <benchmark/benchmark.h>

#include "conversion/tuning.h"
#include "dsp/channel_selector.h"
#include "dsp/tuned_receiver.h"

namespace {

using quarnel::conversion::planTuning;
using quarnel::conversion::TuningSettings;

constexpr std::size_t kBlock = 31700;
constexpr double kRate = 2e6;

// A broadcast FM station 300 kHz above the centre: 1 kHz at 75 kHz deviation.
std::vector<double> testBlock() {
    std::vector<double> iq(2 * kBlock);
    for (std::size_t n = 0; n < kBlock; ++n) {
        const double t = static_cast<double>(n) / kRate;
        const double phase = 2.0 * std::numbers::pi * 300e3 * t +
                             75.0 * std::sin(2.0 * std::numbers::pi * 1000.0 * t);
        iq[2 * n] = 0.4 * std::cos(phase);
        iq[2 * n + 1] = 0.4 * std::sin(phase);
    }
    return iq;
}

quarnel::conversion::TuningPlan plan(std::uint8_t mode) {
    TuningSettings settings;
    settings.offsetHz = 300e3;
    return *planTuning(settings, mode, kRate, std::nullopt).plan;
}

void channelSelector(benchmark::State& state, std::uint8_t mode) {
    const std::vector<double> iq = testBlock();
    const auto p = plan(mode);
    quarnel::dsp::ChannelSelector selector(p.receiver.channel, kBlock);
    std::vector<double> out(2 * selector.maxOutputFrames(kBlock));
    for (auto _ : state) {
        benchmark::DoNotOptimize(selector.process(iq, out));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kBlock);
    state.counters["mults_per_frame"] = selector.multipliesPerInputFrame();
}

void tunedReceiver(benchmark::State& state, std::uint8_t mode) {
    const std::vector<double> iq = testBlock();
    quarnel::dsp::TunedReceiver receiver(plan(mode).receiver, kBlock);
    std::vector<std::int16_t> out(receiver.maxOutputFrames(kBlock));
    for (auto _ : state) {
        benchmark::DoNotOptimize(receiver.process(iq, out, 1.0));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kBlock);
}

BENCHMARK_CAPTURE(channelSelector, FM_broadcast, quarnel::dsp::kModeFm);
BENCHMARK_CAPTURE(channelSelector, AM, quarnel::dsp::kModeAm);
BENCHMARK_CAPTURE(tunedReceiver, FM_broadcast_to_48k, quarnel::dsp::kModeFm);
BENCHMARK_CAPTURE(tunedReceiver, AM_to_48k, quarnel::dsp::kModeAm);
BENCHMARK_CAPTURE(tunedReceiver, USB_to_48k, quarnel::dsp::kModeUsb);

} // namespace
