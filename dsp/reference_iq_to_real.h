// ReferenceIqToReal: the straightforward IQ2R_Convert, kept as the definition that the fast
// IqToReal (iq_to_real.h) must reproduce byte for byte.
// IQ2R_Convert: turns the complex band into a real signal at twice the sample rate ("Real"),
// or the band mirrored about fs/2 ("Real inv."). Interpolation by two through the 65-tap
// low-pass IQ2Rcoeff, a shift up by a quarter of the output rate, the real part taken:
//   y[2n]   = s(n) * sum_{u=0..32} c[2u]   * Q[n-u]
//   y[2n+1] = s(n) * sum_{u=0..31} c[2u+1] * I[n-u]
// with s(n) = +1 for even n, -1 for odd n (n counted from the last reset), I and Q exchanged
// for "Real inv.". Products are formed in extended precision (long double coefficient times
// double sample) and each partial sum is rounded back to double, in the order above.
// A component at f lands at fs/2 + f ("Real") or fs/2 - f ("Real inv."); delay 32 outputs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "dsp/iq_to_real.h"

namespace quarnel::dsp {

class ReferenceIqToReal {
public:
    // Complex samples of history the sums reach back beyond the current one.
    static constexpr std::size_t kHistory = 32;
    // Most complex samples one call takes.
    static constexpr std::size_t kMaxFrames = 65536;

    ReferenceIqToReal();

    // Clears the history and the sign phase (every run starts from a zero history).
    void reset();

    // The fast interpolator's process (iq_to_real.h), the same arguments, limits and output.
    std::size_t process(std::span<const double> iq, std::span<std::int16_t> out, bool inverted,
                        double gain);

private:
    // First kHistory places: the latest samples of earlier calls (oldest first); then the
    // current block. Separate lines for the even ("Q") and odd ("I") phase inputs.
    std::array<double, kHistory + kMaxFrames> evenPhaseLine_{};
    std::array<double, kHistory + kMaxFrames> oddPhaseLine_{};
    bool isOddSample_ = false; // parity of the next complex sample since the last reset
};

} // namespace quarnel::dsp
