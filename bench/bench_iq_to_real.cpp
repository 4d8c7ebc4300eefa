// Quantiser and complex-to-real conversion, in complex samples per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "dsp/iq_to_real.h"
#include "dsp/quantiser.h"
#include "dsp/quantiser_interval.h"

namespace {

constexpr std::size_t kBlockFrames = 31700;

// Fills the block from a linear congruential generator with a fixed seed, so every run sees the
// same values: the top 16 bits are taken as a signed 16-bit value and divided by 32767, which
// gives values from -32768/32767 (just below -1) up to 1.
std::vector<double> noiseBlock() {
    std::vector<double> iq(2 * kBlockFrames);
    std::uint32_t seed = 1;
    for (auto& v : iq) {
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<std::int16_t>(seed >> 16) / 32767.0;
    }
    return iq;
}

// Runs the scalar conversion once per value, with the gain from the argument (1 or 10); its items
// are single values, 2 x kBlockFrames per iteration.
void BM_Quantiser(benchmark::State& state) {
    const auto values = noiseBlock();
    std::vector<std::int16_t> out(values.size());
    const double gain = static_cast<double>(state.range(0));
    for (auto _ : state) {
        for (std::size_t k = 0; k < values.size(); ++k) {
            out[k] = quarnel::dsp::ConvertSamples_32BitFTo16(values[k], gain);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * values.size()));
}
BENCHMARK(BM_Quantiser)->Arg(1)->Arg(10);

// The interval form the fast kernels use, into consecutive places, with a bound like theirs.
void BM_QuantiseValues(benchmark::State& state) {
    const auto values = noiseBlock();
    // Every value gets the same error bound, 1e-14.
    const std::vector<double> bounds(values.size(), 1e-14);
    std::vector<std::int16_t> out(values.size());
    // One flag per value, written by quantiseValues.
    std::vector<std::uint8_t> undecided(values.size());
    const double gain = static_cast<double>(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(quarnel::dsp::quantiseValues(
            values.data(), bounds.data(), values.size(), gain, out.data(), 1, undecided.data()));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * values.size()));
}
BENCHMARK(BM_QuantiseValues)->Arg(1)->Arg(10);

void BM_IQ2R_Convert(benchmark::State& state) {
    const auto iq = noiseBlock();
    std::vector<std::int16_t> out(iq.size());
    // The stage is kept across iterations, so exactPathOutputs counts over all of them and the
    // share below divides by the total number of outputs.
    auto stage = std::make_unique<quarnel::dsp::IqToReal>();
    const bool inverted = state.range(0) != 0;
    // The argument is the gain times 10: 10 gives 1.0 and 375 gives 37.5.
    const double gain = static_cast<double>(state.range(1)) / 10.0;
    for (auto _ : state) {
        stage->process(iq, out, inverted, gain);
        benchmark::DoNotOptimize(out.data());
    }
    // Items here are complex samples, kBlockFrames per iteration, although each one yields two
    // outputs.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kBlockFrames));
    // Share of the outputs (two per complex sample) that took the extended-precision path.
    state.counters["exact_share"] = static_cast<double>(stage->exactPathOutputs()) /
                                    static_cast<double>(2 * state.iterations() * kBlockFrames);
}
// Args: "Real inv." (1) or "Real" (0); gain times 10 (375: many saturated outputs).
BENCHMARK(BM_IQ2R_Convert)->Args({0, 10})->Args({1, 10})->Args({0, 375});

} // namespace
