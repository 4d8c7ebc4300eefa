// ReferenceIqToReal: the straightforward IQ2R_Convert (iq_to_real.h states the formula and
// the order of evaluation), one output after the other, kept as the definition that the fast
// IqToReal must reproduce byte for byte.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "dsp/iq_to_real.h"

namespace quarnel::dsp {

class ReferenceIqToReal {
public:
    static constexpr std::size_t kHistory = IqToReal::kHistory;
    static constexpr std::size_t kMaxFrames = IqToReal::kMaxFrames;

    ReferenceIqToReal();

    // As IqToReal: reset, and process with the same arguments, limits and output.
    void reset();
    std::size_t process(std::span<const double> iq, std::span<std::int16_t> out, bool inverted,
                        double gain);

private:
    // Laid out as IqToReal's lines: kHistory samples of earlier calls, then the block.
    std::array<double, kHistory + kMaxFrames> evenPhaseLine_{};
    std::array<double, kHistory + kMaxFrames> oddPhaseLine_{};
    bool isOddSample_ = false; // parity of the next complex sample since the last reset
};

} // namespace quarnel::dsp
