// Turns frames of any supported sample format into the interleaved I, Q values the processing
// chain takes. Every format enters on one scale, the 16-bit one, so the same signal gives the
// same output level whatever format it was recorded in:
//   16-bit v           -> v / 32767
//   8-bit signed b     -> (b * 256) / 32767          (HackRF complex16s)
//   8-bit unsigned b   -> ((b - 128) * 256) / 32767  (rtl_sdr cu8, 8-bit WAV)
//   24-bit v           -> (v / 256) / 32767          (full scale 2^23 -> 32768)
//   32-bit v           -> (v / 65536) / 32767        (full scale 2^31 -> 32768)
//   float f            -> (f * 32768) / 32767        (full scale 1.0 -> 32768; NaN and
//                         infinity -> 0, |f| held at 65536 so every sum stays finite)
// The divisions by powers of two are exact, so a 16-bit signal widened to 24 or 32 bits or
// written as float v / 32768 gives bit for bit the values of the 16-bit file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "recording_files/sample_format.h"

namespace quarnel::recording_files {

class SampleUnpacker {
public:
    explicit SampleUnpacker(const FrameLayout& layout);

    // Unpacks the whole frames of `bytes` (at most out.size() / 2 of them) into out as
    // I0, Q0, I1, Q1 ...; returns the number of frames. A partial trailing frame is not used.
    // Nothing carries over between calls.
    std::size_t process(std::span<const std::uint8_t> bytes, std::span<double> out) const;

    const FrameLayout& layout() const { return layout_; }

private:
    FrameLayout layout_;
    std::size_t frameBytes_;
    std::size_t iOffset_; // byte offset of the I sample inside a frame
    std::size_t sampleBytes_;
};

} // namespace quarnel::recording_files
