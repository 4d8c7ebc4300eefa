// Complex oscillator (numerically controlled) for frequency shifts: a phasor turned by a
// fixed step each frame, e^(j 2 pi f / fs) by complex multiplication (4 products, no sine per
// sample). The frames are taken in chunks of kChunk counted from the start: each chunk starts
// from its anchor (four frames at a time), and the anchors follow one another by a whole chunk's turn (cos and sin of
// it, computed once), each pulled back to magnitude 1 by one Newton step for 1/sqrt
// (x (3 - |z|^2) / 2). Rounding moves the magnitude by about 1e-16 per frame, so no chunk
// drifts, and a chunk's frames depend only on its anchor: the output does not depend on how
// the input is split into calls or how the chunks are shared out between threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "dsp/work_splitter.h"

namespace quarnel::dsp {

class Oscillator {
public:
    // frequencyFraction = f / fs, any value (negative shifts down); 0 leaves samples unchanged.
    explicit Oscillator(double frequencyFraction);

    // Multiplies the interleaved I, Q frames of iq in place by the phasor, frame by frame.
    void mix(std::span<double> iq);

    // Same as mix, reading from `in` and writing to `out` (at least as long as in); the float
    // form rounds the products to float.
    void mix(std::span<const double> in, std::span<double> out);
    void mix(std::span<const double> in, std::span<float> out);
    // Same, from 16-bit values taken times inputScale.
    void mix(std::span<const std::int16_t> in, double inputScale, std::span<float> out);

    // The chunks are independent: the splitter may share them out.
    void setWorkSplitter(WorkSplitter* splitter) { workSplitter_ = splitter; }

private:
    static constexpr std::size_t kChunk = 1024;

    struct Phasor {
        double re;
        double im;
    };
    // Four phasors turning by four steps each, for the frames 4m ... 4m + 3 of a chunk: the
    // four chains do not wait for one another. Lane j of group 0 is anchor x step^j.
    struct Lanes {
        double re[4];
        double im[4];
    };
    // The anchor `chunks` chunks after `anchor`.
    Phasor anchorAfter(Phasor anchor, std::size_t chunks) const;
    Lanes lanesAt(Phasor anchor) const;
    // Mixes frames first ... first + count - 1 of a chunk with the lanes of the group that
    // holds frame `first`; the lanes move on with the frames.
    template <class In, class Out>
    void mixRun(const In* in, double inputScale, Out* out, std::size_t first, std::size_t count,
                Lanes& lanes) const;
    template <class In, class Out>
    void mixInto(std::span<const In> in, double inputScale, std::span<Out> out);

    double stepRe_;
    double stepIm_;
    Phasor groupStep_;         // the turn of four frames
    Phasor chunkStep_;         // the turn of a whole chunk
    Phasor anchor_{1.0, 0.0};  // the anchor of the current chunk
    Lanes lanes_;              // the lanes of the group that holds the next frame
    std::size_t inChunk_ = 0;  // frames of the current chunk already turned
    bool isIdentity_;
    WorkSplitter* workSplitter_ = nullptr;
};

} // namespace quarnel::dsp
