// Per-sample demodulator IQ_DemodF: "FM", "AM", "USB" and "LSB", one 16-bit output sample per
// complex input sample. The results are those of the evaluation in extended precision (long
// double, 80-bit on x86-64); the memories below carry over between calls, blocks and runs and
// are never reset.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "dsp/scratch_buffer.h"
#include "dsp/uncleared_allocator.h"
#include "dsp/work_splitter.h"

namespace quarnel::dsp {

// Mode indices as the mode selector numbers them.
inline constexpr std::uint8_t kModeReal = 0;
inline constexpr std::uint8_t kModeRealInv = 1;
inline constexpr std::uint8_t kModeFm = 2;
inline constexpr std::uint8_t kModeAm = 3;
inline constexpr std::uint8_t kModeUsb = 4;
inline constexpr std::uint8_t kModeLsb = 5;

// FM: magnitudes below this are raised to it, so (0, 0) normalises to (0, 0) instead of
// dividing by zero. A 16-bit input never comes closer to zero than 1/32767 otherwise.
inline constexpr long double kFmMagnitudeFloor = 0.000001L;

// Settings read once per block (they can only change between blocks).
struct DemodSettings {
    double gain = 1.0;              // output gain, linear, applied by the quantiser
    bool hasAmHighPass = false;     // AM DC high-pass on
    double amHighPassAlpha = 0.999; // AM high-pass coefficient
};

// The block path computes in double precision and falls back to the extended-precision
// evaluation for the rare sample whose double result could quantise differently (see
// demodulator.cpp for the error bounds); its output is byte-identical to
// ReferenceDemodulator, the straightforward evaluation.
class Demodulator {
public:
    // Most complex samples one call takes.
    static constexpr std::size_t kMaxFrames = 65536;
    // Most complex samples handled in one pass (the scratch is sized for it); a call is taken
    // in passes of this size.
    static constexpr std::size_t kChunk = 32768;

    Demodulator();

    // A block: iq holds interleaved I, Q (even index I), full scale about +-1.0. Takes the
    // first min(iq.size() / 2, kMaxFrames, out.size()) complex samples, writes one output for
    // each to out and returns their number (0 for a mode outside 2..5).
    std::size_t process(std::span<const double> iq, std::span<std::int16_t> out, std::uint8_t Modus,
                        const DemodSettings& settings);

    // Where the independent parts of a pass (per-sample values, sums) may run; none: here.
    void setWorkSplitter(WorkSplitter* splitter) { workSplitter = splitter; }

    // The value behind the latest result, before quantisation (for measuring the demodulated
    // signal at full floating resolution). Always the extended-precision value.
    long double lastValue() const { return u15; }
    // Replaces the latest value with NaN, which no demodulated sample has: FM repeats the
    // latest value only where its arcsine step fails, so a NaN still there after further
    // samples shows that none of their steps succeeded (the value is then not known).
    void forgetLastValue() { u15 = std::numeric_limits<long double>::quiet_NaN(); }

    // Outputs computed on the extended path since construction: the few whose fast value lay
    // within its bound of an edge, and for AM with the high-pass those whose memory step the
    // double-precision test could not prove (fast_demod_values.h).
    std::size_t exactPathOutputs() const { return exactOutputs; }

private:
    static constexpr std::size_t kHilbertNonZero = 128; // non-zero taps of the transformer
    static constexpr std::size_t kQHistory = 254;       // Q samples the transformer reaches back
    static constexpr std::size_t kIHistory = 127;       // delay of the I path

    void fmChunk(const double* iq, std::int16_t* out, std::size_t count, double gain);
    void amChunk(const double* iq, std::int16_t* out, std::size_t count,
                 const DemodSettings& settings);
    void sidebandChunk(const double* iq, std::int16_t* out, std::size_t count, double gain,
                       bool isUpper);

    // FM memory: the previous FM sample, normalised to unit length (extended precision).
    long double u9 = 0.0L;
    long double u10 = 0.0L;
    // The input sample behind u9, u10 (the fast path's previous sample); (0, 0) at start,
    // which, like any sample the fast path does not take, sends the next one the exact way.
    double fmPreviousI = 0.0;
    double fmPreviousQ = 0.0;
    // Latest demodulated value before quantisation, shared by all four modes; a failed
    // arcsine step in FM repeats it. Exact (extended) at the end of every call.
    long double u15 = 0.0L;
    // AM DC high-pass memory (the previous internal value).
    double am_z1 = 0.0;
    // Sideband delay lines, shared by "USB" and "LSB", zero at start and never cleared; the
    // values are doubles from the input, so storing them as doubles loses nothing.
    // IQ2Rhilb1x, the Q line: places 0 ... 253 hold Q of 254 ... 1 samples before the current
    // pass (oldest first), the pass's samples follow. IQ2Rhilb1y, the I line, likewise with
    // 127 places of history, so I of 127 samples before sample n of a pass is at place n.
    // Their room after the history is written before it is read: left uncleared, so a
    // channel of another mode (many of them in a many-channel run) never touches its pages.
    std::vector<double, UnclearedAllocator<double>> IQ2Rhilb1x;
    std::vector<double, UnclearedAllocator<double>> IQ2Rhilb1y;
    // Scratch of one pass for the double-precision path: each sample's value and error bound
    // (all modes) and the sidebands' transformer sums.
    ScratchBuffer<double> valueScratch;
    ScratchBuffer<double> boundScratch;
    ScratchBuffer<double> hilbertSums;
    // AM with the high-pass: the envelopes in double-double with their size (amEnvelopes), and
    // the memories after each sample, place 0 holding the one from before the pass.
    ScratchBuffer<double> envelopeHigh;
    ScratchBuffer<double> envelopeLow;
    ScratchBuffer<double> envelopeSize;
    ScratchBuffer<double> highPassMemories;
    ScratchBuffer<std::uint8_t> undecidedScratch; // 1 where the exact path must decide
    WorkSplitter* workSplitter = nullptr;
    std::size_t exactOutputs = 0; // see exactPathOutputs
    // The non-zero taps of IQ2RHilb1Coeff (even n, odd offset from the centre), in the order
    // of n; the zero taps add nothing to the sum and are skipped. Extended for the exact path,
    // rounded to double for the fast one, with the sum of their magnitudes for its bound.
    std::array<long double, kHilbertNonZero> hilbertTaps{};
    std::array<double, kHilbertNonZero> hilbertTapsDouble{};
    double hilbertMagnitudeSum = 0.0;
    double hilbertAsymmetry = 0.0; // sum |h_j + h_127-j|: how far from antisymmetric they are
};

} // namespace quarnel::dsp
