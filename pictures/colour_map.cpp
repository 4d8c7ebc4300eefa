/*
 * Builds the 256-colour table once, on first use. Entry k evaluates each channel's polynomial at t
 * = k/255, clamps the result to 0..1, scales it to 0..255 and packs it under an opaque alpha byte.
 */
#include "pictures/colour_map.h"

#include <algorithm>
#include <cmath>

namespace quarnel::pictures {

namespace {

// Degree-6 polynomial fit of matplotlib's viridis per channel (Matt Zucker's public-domain fit;
// within about 1 % of the table everywhere), evaluated by Horner's rule.
constexpr double kRed[] = {0.2777273272234177,  0.1050930431085774, -0.3308618287255563,
                           -4.634230498983486, 6.228269936347081,  4.776384997670288,
                           -5.435455855934631};
constexpr double kGreen[] = {0.005407344544966578, 1.404613529898575, 0.214847559468213,
                             -5.799100973351585,   14.17993336680509, -13.74514537774601,
                             4.645852612178535};
constexpr double kBlue[] = {0.3340998053353061, 1.384590162594685,  0.09509516302823659,
                            -19.33244095627987, 56.69055260068105,  -65.35303263337234,
                            26.3124352495832};

// Horner's rule runs from c[6] down to c[0]. Clamping before scaling keeps any overshoot of the
// fit inside one byte. At t = 0 only c[0] is left: red 0.2777 × 255 ≈ 70.8, which rounds to 71.
std::uint32_t channel(const double (&c)[7], double t) {
    double value = c[6];
    for (int k = 5; k >= 0; --k) {
        value = value * t + c[k];
    }
    return static_cast<std::uint32_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255.0));
}

std::array<std::uint32_t, 256> makeTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::size_t k = 0; k < table.size(); ++k) {
        const double t = static_cast<double>(k) / 255.0;
        // Red goes to bits 16..23, green to 8..15 and blue to 0..7, below the alpha byte 0xFF.
        table[k] = 0xFF000000u | channel(kRed, t) << 16 | channel(kGreen, t) << 8 |
                   channel(kBlue, t);
    }
    return table;
}

} // namespace

// A function-local static is initialised exactly once, even when the first calls arrive together.
// Later calls return the same table.
const std::array<std::uint32_t, 256>& viridisTable() {
    static const std::array<std::uint32_t, 256> table = makeTable();
    return table;
}

} // namespace quarnel::pictures
