/*
 * Implements the chunked complex oscillator. Each chunk of kChunk frames starts from an anchor
 * phasor, and four lanes (anchor x step^0 ... step^3) turn by four frames' step after each group
 * of four. Every I, Q frame is multiplied by its lane's phasor. mixInto first finishes a chunk
 * left open by the previous call, then shares out the remaining chunks; each piece rebuilds its
 * starting anchor with anchorAfter. At the end it stores the anchor, the lanes and the position
 * within the chunk for the next call. The float path sends whole groups to mixGroups, built
 * without contraction so that its clones round like the plain loop.
 */
#include "dsp/oscillator.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <type_traits>

#include "dsp/error_bounds.h"

namespace quarnel::dsp {

namespace {

// The unshifted 16-bit frames: each value times the scale, rounded to float (conversions and
// one product, no multiply-add to contract, so every build gives the same floats).
QUARNEL_CLONES
void scaleValues(const std::int16_t* in, double inputScale, float* out, std::size_t count) {
    for (std::size_t k = 0; k < count; ++k) {
        // The int16 value is widened to double, multiplied once and then rounded to float.
        out[k] = static_cast<float>(in[k] * inputScale);
    }
}

// Whole groups of four frames with the four lanes' phasors (re, im), turned by (stepRe,
// stepIm) after each group: the products and sums each rounded on their own (never contracted
// to multiply-adds), so the AVX2 build gives the same values as the plain one.
template <class In, class Out>
[[gnu::always_inline]] inline void mixGroupsOf(const In* in, double inputScale, Out* out,
                                               std::size_t groups, double* re, double* im,
                                               double stepRe, double stepIm) {
    for (std::size_t g = 0; g < groups; ++g) {
        for (int j = 0; j < 4; ++j) {
            // A group holds four frames of two values: frame j of group g starts at value 8g + 2j.
            const double i = in[8 * g + 2 * j] * inputScale;
            const double q = in[8 * g + 2 * j + 1] * inputScale;
            out[8 * g + 2 * j] = static_cast<Out>(i * re[j] - q * im[j]);
            out[8 * g + 2 * j + 1] = static_cast<Out>(i * im[j] + q * re[j]);
        }
        for (int j = 0; j < 4; ++j) {
            // The old re is still needed for im's update, so the new value waits in nextRe.
            const double nextRe = re[j] * stepRe - im[j] * stepIm;
            im[j] = re[j] * stepIm + im[j] * stepRe;
            re[j] = nextRe;
        }
    }
}

QUARNEL_CLONES [[gnu::optimize("fp-contract=off")]] void
mixGroups(const std::int16_t* in, double inputScale, float* out, std::size_t groups, double* re,
          double* im, double stepRe, double stepIm) {
    mixGroupsOf(in, inputScale, out, groups, re, im, stepRe, stepIm);
}

QUARNEL_CLONES [[gnu::optimize("fp-contract=off")]] void
mixGroups(const double* in, double inputScale, float* out, std::size_t groups, double* re,
          double* im, double stepRe, double stepIm) {
    mixGroupsOf(in, inputScale, out, groups, re, im, stepRe, stepIm);
}

double turnOf(double frequencyFraction, std::size_t frames) {
    // The fraction of a turn only: keeps the argument of cos and sin small and exact enough.
    const double turns = frequencyFraction * static_cast<double>(frames);
    // Only the fractional turn is kept: 0.3 over 4 frames is 1.2 turns, giving 0.2 turn (0.4 pi),
    // with the same cos and sin. -1.2 turns likewise gives -0.2.
    return 2.0 * std::numbers::pi * (turns - std::round(turns));
}

} // namespace

// lanes_ is built from anchor_ ({1, 0}) and stepRe_, stepIm_, which are all declared before it and
// so are already set.
Oscillator::Oscillator(double frequencyFraction)
    : stepRe_(std::cos(2.0 * std::numbers::pi * frequencyFraction)),
      stepIm_(std::sin(2.0 * std::numbers::pi * frequencyFraction)),
      groupStep_{std::cos(turnOf(frequencyFraction, 4)), std::sin(turnOf(frequencyFraction, 4))},
      chunkStep_{std::cos(turnOf(frequencyFraction, kChunk)),
                 std::sin(turnOf(frequencyFraction, kChunk))},
      lanes_(lanesAt(anchor_)), isIdentity_(frequencyFraction == 0.0) {}

// Costs one complex product per chunk skipped. The rescale (3 - |z|^2) / 2 cuts a magnitude error
// e in |z|^2 to about 0.75 e^2: 2e-6 becomes about 3e-12.
Oscillator::Phasor Oscillator::anchorAfter(Phasor anchor, std::size_t chunks) const {
    for (std::size_t c = 0; c < chunks; ++c) {
        const double re = anchor.re * chunkStep_.re - anchor.im * chunkStep_.im;
        const double im = anchor.re * chunkStep_.im + anchor.im * chunkStep_.re;
        const double scale = 0.5 * (3.0 - (re * re + im * im));
        anchor = {re * scale, im * scale};
    }
    return anchor;
}

Oscillator::Lanes Oscillator::lanesAt(Phasor anchor) const {
    // Lane 0 is exactly the anchor; lanes 1 to 3 follow by single-frame steps.
    Lanes lanes{};
    lanes.re[0] = anchor.re;
    lanes.im[0] = anchor.im;
    for (int j = 1; j < 4; ++j) {
        lanes.re[j] = lanes.re[j - 1] * stepRe_ - lanes.im[j - 1] * stepIm_;
        lanes.im[j] = lanes.re[j - 1] * stepIm_ + lanes.im[j - 1] * stepRe_;
    }
    return lanes;
}

template <class In, class Out>
void Oscillator::mixRun(const In* in, double inputScale, Out* out, std::size_t first,
                        std::size_t count, Lanes& lanes) const {
    // The lanes are worked on as locals and written back at the end, so a run that stops inside a
    // group resumes there on the next call.
    double re[4];
    double im[4];
    for (int j = 0; j < 4; ++j) {
        re[j] = lanes.re[j];
        im[j] = lanes.im[j];
    }
    auto turn = [&] {
        for (int j = 0; j < 4; ++j) {
            const double nextRe = re[j] * groupStep_.re - im[j] * groupStep_.im;
            im[j] = re[j] * groupStep_.im + im[j] * groupStep_.re;
            re[j] = nextRe;
        }
    };
    for (std::size_t n = 0; n < count;) {
        // Because kChunk is a multiple of 4, a frame's lane is its position in the chunk mod 4.
        // Example: first 2, count 7 takes frames 2 and 3 singly (turning after 3), then 4 ... 7 as
        // a group, then frame 8 alone.
        const std::size_t lane = (first + n) % 4;
        if constexpr (std::is_same_v<Out, float>) {
            // Only float output goes to the contraction-free group routine; it takes every whole
            // group left at once.
            if (lane == 0 && count - n >= 4) {
                const std::size_t groups = (count - n) / 4;
                mixGroups(in + 2 * n, inputScale, out + 2 * n, groups, re, im, groupStep_.re,
                          groupStep_.im);
                n += 4 * groups;
                continue;
            }
        }
        if (lane == 0 && count - n >= 4) {
            for (int j = 0; j < 4; ++j) {
                const double i = in[2 * (n + j)] * inputScale;
                const double q = in[2 * (n + j) + 1] * inputScale;
                out[2 * (n + j)] = static_cast<Out>(i * re[j] - q * im[j]);
                out[2 * (n + j) + 1] = static_cast<Out>(i * im[j] + q * re[j]);
            }
            turn();
            n += 4;
            continue;
        }
        const double i = in[2 * n] * inputScale;
        const double q = in[2 * n + 1] * inputScale;
        out[2 * n] = static_cast<Out>(i * re[lane] - q * im[lane]);
        out[2 * n + 1] = static_cast<Out>(i * im[lane] + q * re[lane]);
        // The lanes turn only after a group's last frame, so they always describe the group that
        // holds the next frame.
        if (lane == 3) {
            turn();
        }
        ++n;
    }
    for (int j = 0; j < 4; ++j) {
        lanes.re[j] = re[j];
        lanes.im[j] = im[j];
    }
}

void Oscillator::mix(std::span<double> iq) {
    // The same span is read and written, one frame at a time.
    mix(iq, iq);
}

void Oscillator::mix(std::span<const double> in, std::span<double> out) {
    mixInto(in, 1.0, out);
}

void Oscillator::mix(std::span<const double> in, std::span<float> out) {
    mixInto(in, 1.0, out);
}

void Oscillator::mix(std::span<const std::int16_t> in, double inputScale, std::span<float> out) {
    mixInto(in, inputScale, out);
}

// Scaling by 1.0 changes no double, so the double forms give the unscaled products.
template <class In, class Out>
void Oscillator::mixInto(std::span<const In> in, double inputScale, std::span<Out> out) {
    const std::size_t frames = in.size() / 2;
    if (isIdentity_) {
        // At frequency 0 the phasor stays 1: the input is only scaled and copied, and the anchor
        // and position never move.
        if (static_cast<const void*>(in.data()) != static_cast<const void*>(out.data())) {
            auto copy = [&](std::size_t begin, std::size_t end) {
                if constexpr (std::is_same_v<In, std::int16_t> && std::is_same_v<Out, float>) {
                    scaleValues(in.data() + begin, inputScale, out.data() + begin, end - begin);
                } else {
                    for (std::size_t k = begin; k < end; ++k) {
                        out[k] = static_cast<Out>(in[k] * inputScale);
                    }
                }
            };
            // copy receives ranges [begin, end) of the 2 x frames value indices.
            splitWork(workSplitter_, 2 * frames, copy);
        }
        return;
    }
    // The rest of the current chunk, then whole chunks (and a last part one) from their anchors.
    std::size_t done = 0;
    if (inChunk_ > 0) {
        // Example: 1000 frames already done in a chunk and 50 arriving: 24 close the chunk, the
        // anchor advances by one chunk and 26 are left.
        done = std::min(frames, kChunk - inChunk_);
        mixRun(in.data(), inputScale, out.data(), inChunk_, done, lanes_);
        inChunk_ += done;
        if (inChunk_ == kChunk) {
            anchor_ = anchorAfter(anchor_, 1);
            lanes_ = lanesAt(anchor_);
            inChunk_ = 0;
        }
    }
    const std::size_t rest = frames - done;
    if (rest == 0) {
        return;
    }
    // The chunks are rounded up; only the last can be partial: 26 frames make one partial chunk.
    const std::size_t chunks = (rest + kChunk - 1) / kChunk;
    const Phasor first = anchor_;
    // Only the piece that handles the partial final chunk writes last, so one writer at most.
    Lanes last = lanes_; // the lanes after the last part chunk, written by its piece
    auto turnChunks = [&](std::size_t begin, std::size_t end) {
        // Each piece derives its start from first by itself, so how the chunks are shared does not
        // change the output.
        Phasor anchor = anchorAfter(first, begin);
        for (std::size_t c = begin; c < end; ++c) {
            const std::size_t from = done + c * kChunk;
            const std::size_t count = std::min(kChunk, frames - from);
            Lanes lanes = lanesAt(anchor);
            mixRun(in.data() + 2 * from, inputScale, out.data() + 2 * from, 0, count, lanes);
            if (count < kChunk) {
                last = lanes;
            }
            anchor = anchorAfter(anchor, 1);
        }
    };
    splitWork(workSplitter_, chunks, turnChunks, 4 * kChunk);
    // Only whole chunks advance the anchor: with 26 frames left it stays, inChunk_ becomes 26, and
    // the partial chunk's lanes carry over.
    anchor_ = anchorAfter(first, rest / kChunk);
    inChunk_ = rest % kChunk;
    lanes_ = inChunk_ > 0 ? last : lanesAt(anchor_);
}

} // namespace quarnel::dsp
