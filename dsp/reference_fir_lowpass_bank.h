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
    static constexpr std::size_t kMaxBlock = 65536;
    // Longest filter ("800 Hz"): 121 taps.
    static constexpr std::size_t kMaxTaps = 121;

    ReferenceFirLowpassBank();

    // Filters one block of demodulated 16-bit samples with the filter of index
    // IQConversionFirFilter (1 "800 Hz" ... 5 "14400 Hz") and computes only the outputs at
    // positions 0, D, 2D ... of the block (D = dezRX1: 1, 2, 4 or 6; the grid restarts at
    // every block). Each output passes through the quantiser with the gain. Returns the number
    // of output samples, in.size() div D. The history (FirInputArray) carries over between
    // calls, runs and changes of filter. A filter index outside 1..5 does nothing, returns 0.
    // Limits: at most kMaxBlock samples of `in` are taken, at most out.size() outputs are
    // written, and dezRX1 below 1 does nothing and returns 0.
    std::size_t process(std::span<const std::int16_t> in, int IQConversionFirFilter, int dezRX1,
                        double gain, std::span<std::int16_t> out);

    // The five routines of the bank by name, the same as process with index 1 ... 5.
    std::size_t FirLP48_800(std::span<const std::int16_t> in, int dezRX1, double gain,
                            std::span<std::int16_t> out);
    std::size_t FirLP48_1600(std::span<const std::int16_t> in, int dezRX1, double gain,
                             std::span<std::int16_t> out);
    std::size_t FirLP48_3200(std::span<const std::int16_t> in, int dezRX1, double gain,
                             std::span<std::int16_t> out);
    std::size_t FirLP48_7200(std::span<const std::int16_t> in, int dezRX1, double gain,
                             std::span<std::int16_t> out);
    std::size_t FirLP48_14400(std::span<const std::int16_t> in, int dezRX1, double gain,
                              std::span<std::int16_t> out);

private:
    std::size_t filter(std::span<const double> h, std::span<const std::int16_t> in, int dezRX1,
                       double gain, std::span<std::int16_t> out);

    // FirInputArray: places 0 ... N-2 hold the last N-1 inputs (divided by 32768) of the
    // previous block, followed by the current block. One line serves all five filters, so
    // after a change of filter the new one reads the first N-1 places the old one left
    // (older samples when the new filter is the shorter one): a short transient, by design.
    // Sized kMaxBlock + kMaxTaps in the constructor; zero at start, never cleared.
    std::vector<double> FirInputArray;
};

} // namespace quarnel::dsp
