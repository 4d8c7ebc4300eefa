// The sideband transformer's sums over one block, direct against FFT convolution: how far an
// FFT could take "USB"/"LSB". The direct sums are the ones the demodulator uses (pairedSums,
// 128 non-zero taps, the antisymmetric pairs added first). The FFT side is FFTW's overlap-save
// in double precision, with the transformer split into its two phases (the taps at even
// offsets are zero, so even and odd outputs are each a 128-tap convolution of every second
// sample): the fastest FFT at hand, and one without a proven error bound. Items are outputs.
#include <complex>
#include <cstddef>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include "dsp/fast_sums.h"
#include "dsp/hilbert_coefficients.h"
#include "dsp/lowpass_coefficients.h"

namespace {

constexpr std::size_t kBlock = 31700;
constexpr std::size_t kHistory = 254;
constexpr std::size_t kPhaseTaps = 128;

std::vector<double> transformerTaps() {
    std::vector<double> taps(kPhaseTaps);
    const auto& coeff = quarnel::dsp::IQ2RHilb1Coeff();
    for (std::size_t j = 0; j < kPhaseTaps; ++j) {
        taps[j] = static_cast<double>(coeff[2 * j]);
    }
    return taps;
}

// The history and the block of Q values, a tone with some noise-like variation.
std::vector<double> qLine() {
    std::vector<double> q(kHistory + kBlock);
    unsigned state = 12345;
    for (std::size_t n = 0; n < q.size(); ++n) {
        state = state * 1103515245u + 12345u;
        q[n] = 0.4 * static_cast<double>(static_cast<int>(n % 37) - 18) / 18.0 +
               0.1 * static_cast<double>(state >> 16) / 65536.0;
    }
    return q;
}

void directSums(benchmark::State& state) {
    const std::vector<double> taps = transformerTaps();
    const std::vector<double> q = qLine();
    std::vector<double> sums(kBlock);
    for (auto _ : state) {
        quarnel::dsp::pairedSums(taps.data(), kPhaseTaps, -1.0, 2, q.data() + kHistory, kBlock,
                                 sums.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kBlock);
}
BENCHMARK(directSums);

// Overlap-save of one dense table: FFT size from the argument, N - taps + 1 new outputs per
// transform.
class OverlapSave {
public:
    OverlapSave(const std::vector<double>& taps, std::size_t size)
        : size(size), reach(taps.size() - 1), time(fftw_alloc_real(size)),
          spectrum(fftw_alloc_complex(size / 2 + 1)), filter(size / 2 + 1) {
        forward = fftw_plan_dft_r2c_1d(static_cast<int>(size), time, spectrum, FFTW_MEASURE);
        backward = fftw_plan_dft_c2r_1d(static_cast<int>(size), spectrum, time, FFTW_MEASURE);
        std::memset(time, 0, size * sizeof(double));
        for (std::size_t k = 0; k < taps.size(); ++k) {
            time[k] = taps[k] / static_cast<double>(size);
        }
        fftw_execute(forward);
        for (std::size_t k = 0; k < filter.size(); ++k) {
            filter[k] = {spectrum[k][0], spectrum[k][1]};
        }
    }
    ~OverlapSave() {
        fftw_destroy_plan(forward);
        fftw_destroy_plan(backward);
        fftw_free(time);
        fftw_free(spectrum);
    }
    OverlapSave(const OverlapSave&) = delete;
    OverlapSave& operator=(const OverlapSave&) = delete;

    // out[n] = sum over t of taps[t] * in[n - t], for n < count (taps - 1 samples before in).
    void run(const double* in, std::size_t count, double* out) {
        const std::size_t fresh = size - reach;
        for (std::size_t begin = 0; begin < count; begin += fresh) {
            const std::size_t take = std::min(fresh, count - begin);
            std::memcpy(time, in + begin - reach, (take + reach) * sizeof(double));
            std::memset(time + take + reach, 0, (fresh - take) * sizeof(double));
            fftw_execute(forward);
            for (std::size_t k = 0; k < filter.size(); ++k) {
                const std::complex<double> x{spectrum[k][0], spectrum[k][1]};
                const std::complex<double> y = x * filter[k];
                spectrum[k][0] = y.real();
                spectrum[k][1] = y.imag();
            }
            fftw_execute(backward);
            std::memcpy(out + begin, time + reach, take * sizeof(double));
        }
    }

private:
    std::size_t size;
    std::size_t reach; // samples before the first output that the table reaches back
    double* time;
    fftw_complex* spectrum;
    std::vector<std::complex<double>> filter;
    fftw_plan forward;
    fftw_plan backward;
};

void fftSums(benchmark::State& state) {
    const std::size_t size = static_cast<std::size_t>(state.range(0));
    const std::vector<double> taps = transformerTaps();
    const std::vector<double> q = qLine();
    OverlapSave convolver(taps, size);
    const std::size_t phaseLength = (kHistory + kBlock) / 2;
    std::vector<double> even(phaseLength);
    std::vector<double> odd(phaseLength);
    std::vector<double> evenSums(phaseLength);
    std::vector<double> oddSums(phaseLength);
    std::vector<double> sums(kBlock);
    const std::size_t phaseOutputs = kBlock / 2;
    for (auto _ : state) {
        // Split into the phases, convolve each, interleave the sums again: the work a
        // demodulator would have around the transforms.
        for (std::size_t k = 0; k < phaseLength; ++k) {
            even[k] = q[2 * k];
            odd[k] = q[2 * k + 1];
        }
        const std::size_t first = kHistory / 2;
        convolver.run(even.data() + first, phaseOutputs, evenSums.data());
        convolver.run(odd.data() + first, phaseOutputs, oddSums.data());
        for (std::size_t k = 0; k < phaseOutputs; ++k) {
            sums[2 * k] = evenSums[k];
            sums[2 * k + 1] = oddSums[k];
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kBlock);
    // How far the FFT's sums stray from the direct ones (the FFT's error, as measured here).
    std::vector<double> direct(kBlock);
    quarnel::dsp::pairedSums(taps.data(), kPhaseTaps, -1.0, 2, q.data() + kHistory, kBlock,
                             direct.data());
    double largest = 0.0;
    for (std::size_t n = 0; n < kBlock; ++n) {
        largest = std::max(largest, std::abs(direct[n] - sums[n]));
    }
    state.counters["largest_difference"] = largest;
}
BENCHMARK(fftSums)->ArgName("fft")->RangeMultiplier(2)->Range(256, 8192);

// The FIR bank's longest table (800 Hz, 121 symmetric taps) at full rate, as "FM" with that
// filter and no decimation runs it: the direct paired sums against the FFT.
std::vector<double> lowpassLine() {
    std::vector<double> line = qLine();
    return {line.begin() + (kHistory - 120), line.end()};
}

void directLowpassSums(benchmark::State& state) {
    const auto& table = quarnel::dsp::LP48coeff_800();
    const std::vector<double> line = lowpassLine();
    std::vector<double> sums(kBlock);
    for (auto _ : state) {
        quarnel::dsp::pairedSums(table.data(), table.size(), 1.0, 1, line.data() + 120, kBlock,
                                 sums.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kBlock);
}
BENCHMARK(directLowpassSums);

void fftLowpassSums(benchmark::State& state) {
    const auto& table = quarnel::dsp::LP48coeff_800();
    const std::vector<double> line = lowpassLine();
    OverlapSave convolver({table.begin(), table.end()}, static_cast<std::size_t>(state.range(0)));
    std::vector<double> sums(kBlock);
    for (auto _ : state) {
        convolver.run(line.data() + 120, kBlock, sums.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kBlock);
}
BENCHMARK(fftLowpassSums)->ArgName("fft")->RangeMultiplier(2)->Range(512, 4096);

} // namespace
