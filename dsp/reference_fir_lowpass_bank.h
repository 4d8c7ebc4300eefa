// ReferenceFirLowpassBank: the straightforward bank, kept as the definition that the fast
// FirLowpassBank (fir_lowpass_bank.h) must reproduce byte for byte.
// The low-pass bank of the demodulating modes: five linear-phase FIR filters ("800 Hz" ...
// "14400 Hz", named for 48 kHz; tables in lowpass_coefficients.h) with decimation by plain
// sub-sampling. Accumulation in extended precision (long double) over double taps and
// samples.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quarnel::dsp {

class ReferenceFirLowpassBank {
public:
    // Most samples one call takes.
    static constexpr std::size_t kMaxFrames = 65536;
    // Longest filter ("800 Hz"): 121 taps.
    static constexpr std::size_t kMaxTaps = 121;

    ReferenceFirLowpassBank();

    // The fast bank's process (fir_lowpass_bank.h), the same arguments, limits and output.
    std::size_t process(std::span<const std::int16_t> in, std::span<std::int16_t> out,
                        int IQConversionFirFilter, int dezRX1, double gain);

private:
    std::size_t filter(std::span<const double> h, std::span<const std::int16_t> in,
                       std::span<std::int16_t> out, std::size_t step, double gain);

    // FirInputArray: places 0 ... N-2 hold the last N-1 inputs (divided by 32768) of the
    // previous block, followed by the current block. One line serves all five filters, so
    // after a change of filter the new one reads the first N-1 places the old one left
    // (older samples when the new filter is the shorter one): a short transient, by design.
    // Sized kMaxFrames + kMaxTaps in the constructor; zero at start, never cleared.
    std::vector<double> FirInputArray;
};

} // namespace quarnel::dsp
