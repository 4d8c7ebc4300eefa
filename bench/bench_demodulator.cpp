// Throughput of the demodulators and of the FIR low-pass bank over full blocks of 31700
// complex samples, as the block loop feeds them. Items are complex input samples.
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include <benchmark/benchmark.h>

#include "dsp/demodulator.h"
#include "dsp/fir_lowpass_bank.h"

namespace {

using quarnel::dsp::DemodSettings;
using quarnel::dsp::Demodulator;
using quarnel::dsp::FirLowpassBank;

constexpr std::size_t kBlock = 31700;

// A 48 kHz recording's worth of block: a 1.3 kHz tone at 0.4 with a slow amplitude
// modulation, so that every mode has real work (no zero taps of input, no saturation).
std::vector<double> testBlock() {
    std::vector<double> iq(2 * kBlock);
    for (std::size_t n = 0; n < kBlock; ++n) {
        const double t = static_cast<double>(n) / 48000.0;
        const double envelope = 0.4 * (1.0 + 0.3 * std::sin(2.0 * std::numbers::pi * 3.0 * t));
        const double phase = 2.0 * std::numbers::pi * 1300.0 * t;
        iq[2 * n] = envelope * std::cos(phase);
        iq[2 * n + 1] = envelope * std::sin(phase);
    }
    return iq;
}

// alpha: the AM high-pass coefficient (near 0.9 its memory steps are harder to prove).
void demodulate(benchmark::State& state, std::uint8_t mode, bool highPass, double alpha = 0.999) {
    const std::vector<double> iq = testBlock();
    std::vector<std::int16_t> out(kBlock);
    Demodulator demod;
    const DemodSettings settings{1.0, highPass, alpha};
    for (auto _ : state) {
        benchmark::DoNotOptimize(demod.process(iq, out, mode, settings));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kBlock);
    // Share of the outputs that took the extended-precision path.
    state.counters["exact_share"] = static_cast<double>(demod.exactPathOutputs()) /
                                    static_cast<double>(state.iterations() * kBlock);
}

BENCHMARK_CAPTURE(demodulate, FM, quarnel::dsp::kModeFm, false);
BENCHMARK_CAPTURE(demodulate, AM, quarnel::dsp::kModeAm, false);
BENCHMARK_CAPTURE(demodulate, AM_highpass, quarnel::dsp::kModeAm, true);
BENCHMARK_CAPTURE(demodulate, AM_highpass_alpha_0_9, quarnel::dsp::kModeAm, true, 0.9);
BENCHMARK_CAPTURE(demodulate, USB, quarnel::dsp::kModeUsb, false);
BENCHMARK_CAPTURE(demodulate, LSB, quarnel::dsp::kModeLsb, false);

// Arguments: filter index 1 ... 5, decimation factor.
void lowpass(benchmark::State& state) {
    const int filter = static_cast<int>(state.range(0));
    const int decimation = static_cast<int>(state.range(1));
    const std::vector<double> iq = testBlock();
    std::vector<std::int16_t> demodulated(kBlock);
    Demodulator demod;
    demod.process(iq, demodulated, quarnel::dsp::kModeUsb, {});
    std::vector<std::int16_t> out(kBlock);
    FirLowpassBank bank;
    for (auto _ : state) {
        benchmark::DoNotOptimize(bank.process(demodulated, out, filter, decimation, 1.0));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kBlock);
    state.counters["exact_share"] =
        static_cast<double>(bank.exactPathOutputs()) /
        static_cast<double>(state.iterations() * (kBlock / static_cast<std::size_t>(decimation)));
}

BENCHMARK(lowpass)->ArgNames({"filter", "dez"})->ArgsProduct({{1, 2, 3, 4, 5}, {1, 2, 4, 6}});

} // namespace
