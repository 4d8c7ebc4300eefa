// IQ2R_Convert: turns the complex band into a real signal at twice the sample rate ("Real"),
// or the band mirrored about fs/2 ("Real inv."). Interpolation by two through the 65-tap
// low-pass IQ2Rcoeff, a shift up by a quarter of the output rate, the real part taken:
//   y[2n]   = s(n) * sum_{u=0..32} c[2u]   * Q[n-u]
//   y[2n+1] = s(n) * sum_{u=0..31} c[2u+1] * I[n-u]
// with s(n) = +1 for even n, -1 for odd n (n counted from the last reset), I and Q exchanged
// for "Real inv.". The results are those of products formed in extended precision (long double
// coefficient times double sample) with each partial sum rounded back to double, in the order
// above (the fast sums fall back to that evaluation where they could differ).
// A component at f lands at fs/2 + f ("Real") or fs/2 - f ("Real inv."); delay 32 outputs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "dsp/interpolator_coefficients.h"
#include "dsp/work_splitter.h"

namespace quarnel::dsp {

class IqToReal {
public:
    // Complex samples of history the sums reach back beyond the current one.
    static constexpr std::size_t kHistory = 32;
    // Most complex samples one call takes.
    static constexpr std::size_t kMaxFrames = 65536;

    IqToReal();

    // Clears the history and the sign phase (every run starts from a zero history).
    void reset();

    // iq: interleaved I, Q (even index I), full scale about +-1.0. Takes the first
    // min(iq.size() / 2, kMaxFrames, out.size() / 2) complex samples, writes two outputs for
    // each to out, through the quantiser with `gain`, and returns their number. History and
    // sign phase carry over, so any split into blocks gives the same output.
    std::size_t process(std::span<const double> iq, std::span<std::int16_t> out, bool inverted,
                        double gain);

    // Where the independent parts of a block (ranges of complex samples) may run; none: here.
    void setWorkSplitter(WorkSplitter* splitter) { workSplitter_ = splitter; }

    // Outputs computed on the extended path since construction (the few whose fast value lay
    // within its bound of an edge).
    std::size_t exactPathOutputs() const { return exactOutputs_; }

    // Complex samples each fast sum reaches: the taps of both phases side by side, (c[2t + 1],
    // c[2t]) for the sample t back, t <= 32 (c[65] taken as 0). c[0] and c[64] are zero, but
    // their products are formed all the same: NaN times zero is NaN, in the straightforward
    // sum as well.
    static constexpr std::size_t kPairTaps = 33;

private:
    // The latest kHistory complex samples of earlier calls (I, Q interleaved, oldest first),
    // followed by the first kHistory of the current call: the sums of the first outputs of a
    // call read across the border here, the rest straight from the caller's block, which is
    // never copied.
    std::array<double, 4 * kHistory> border_{};
    bool isOddSample_ = false; // parity of the next complex sample since the last reset
    // IQ2Rcoeff rounded to double for the fast sums, as the pairs (I tap, Q tap) of the
    // complex sample t back, twice for the two samples of a vector: for "Real" (I takes the
    // odd taps c[2t + 1], Q the even c[2t]) and for "Real inv." (exchanged).
    std::array<double, 4 * kPairTaps> realTaps_{};
    std::array<double, 4 * kPairTaps> invertedTaps_{};
    double coefficientMagnitudeSum_ = 0.0; // sum of |c| over both phases, for the error bound
    // Scratch of one call: the output places (2n or 2n + 1) whose fast value was undecided;
    // the part of complex samples [begin, end) keeps its own at 2 * begin onwards.
    std::vector<std::uint32_t> undecided_;
    WorkSplitter* workSplitter_ = nullptr;
    std::size_t exactOutputs_ = 0; // see exactPathOutputs
};

} // namespace quarnel::dsp
