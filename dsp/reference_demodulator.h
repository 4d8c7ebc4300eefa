// ReferenceDemodulator: the straightforward IQ_DemodF, one sample at a time, kept as the
// definition that the fast Demodulator (demodulator.h, where the modes are described) must
// reproduce byte for byte. All arithmetic runs in extended precision (long double, 80-bit on
// x86-64); the memories below carry over between calls, blocks and runs and are never reset.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "dsp/demodulator.h"

namespace quarnel::dsp {

class ReferenceDemodulator {
public:
    ReferenceDemodulator();

    // One complex sample (full scale about +-1.0) in, one quantised sample out. Modus 2..5;
    // any other value computes nothing and returns 0.
    std::int16_t IQ_DemodF(double I_Data, double Q_Data, std::uint8_t Modus,
                           const DemodSettings& settings);

    // The fast demodulator's process (demodulator.h), the same arguments, limits and output.
    std::size_t process(std::span<const double> iq, std::span<std::int16_t> out, std::uint8_t Modus,
                        const DemodSettings& settings);

    // As Demodulator::lastValue.
    long double lastValue() const { return u15; }

private:
    static constexpr std::size_t kLineQ = 255; // Hilbert transformer taps
    static constexpr std::size_t kLineI = 128; // I delay of 127 samples, plus the current one

    long double sidebandValue(double I_Data, double Q_Data, bool isUpper);

    // The memories of Demodulator (demodulator.h says what each holds and how long).
    long double u9 = 0.0L;
    long double u10 = 0.0L;
    long double u15 = 0.0L;
    double am_z1 = 0.0;
    // Sideband delay lines, shared by "USB" and "LSB", zero at start and never cleared.
    // IQ2Rhilb1x, the Q line: entry k (Q of k samples ago, k = 0 ... 254) is
    // IQ2Rhilb1x[qNewest + k]. Every value is stored twice, at i and i + 255, so the 255
    // entries are always one contiguous run and the line moves by stepping qNewest back one
    // place instead of moving 254 values per sample.
    std::array<long double, 2 * kLineQ> IQ2Rhilb1x{};
    std::size_t qNewest = 0;
    // IQ2Rhilb1y, the I line, a ring of 128: the current I goes to iNewest, and the place
    // after it holds I of 127 samples ago, which lines up with the transformer's centre tap.
    std::array<long double, kLineI> IQ2Rhilb1y{};
    std::size_t iNewest = 0;
    // The non-zero taps of IQ2RHilb1Coeff (even n, odd offset from the centre), in the order
    // of n; the zero taps add nothing to the sum and are skipped.
    std::array<long double, (kLineQ + 1) / 2> hilbertTaps{};
};

} // namespace quarnel::dsp
