// ReferenceFirLowpassBank: the straightforward bank (fir_lowpass_bank.h describes the filters,
// the decimation and the history), each output summed in extended precision in tap order,
// kept as the definition that the fast FirLowpassBank must reproduce byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "dsp/fir_lowpass_bank.h"

namespace quarnel::dsp {

class ReferenceFirLowpassBank {
public:
    static constexpr std::size_t kMaxFrames = FirLowpassBank::kMaxFrames;
    static constexpr std::size_t kMaxTaps = FirLowpassBank::kMaxTaps;

    ReferenceFirLowpassBank();

    // As FirLowpassBank::process: the same arguments, limits and output.
    std::size_t process(std::span<const std::int16_t> in, std::span<std::int16_t> out,
                        int lowpassFilter, int decimation, double gain);

private:
    std::size_t filter(std::span<const double> h, std::span<const std::int16_t> in,
                       std::span<std::int16_t> out, std::size_t step, double gain);

    // Laid out and kept as the fast bank's FirInputArray (one line for all five filters).
    std::vector<double> FirInputArray;
};

} // namespace quarnel::dsp
