#include "recording_files/sample_unpacker.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace quarnel::recording_files {

namespace {

constexpr double kFloatLimit = 65536.0;

// One sample at `p` on the 16-bit scale (before the division by 32767).
template <SampleFormat F> double value16(const std::uint8_t* p) {
    if constexpr (F == SampleFormat::U8) {
        return (static_cast<int>(p[0]) - 128) * 256;
    } else if constexpr (F == SampleFormat::S8) {
        return static_cast<std::int8_t>(p[0]) * 256;
    } else if constexpr (F == SampleFormat::S16) {
        return static_cast<std::int16_t>(p[0] | (p[1] << 8));
    } else if constexpr (F == SampleFormat::S24) {
        // Sign-extend from the top byte: shifting the 24 bits into the top of 32 and back.
        const auto raw = static_cast<std::uint32_t>(p[0] << 8 | p[1] << 16 | p[2] << 24);
        return static_cast<std::int32_t>(raw) / 256 / 256.0;
    } else if constexpr (F == SampleFormat::S32) {
        std::int32_t v;
        std::memcpy(&v, p, 4);
        return v / 65536.0;
    } else {
        float f;
        std::memcpy(&f, p, 4);
        // NaN and infinity carry no signal, and values past kFloatLimit (65536 times full
        // scale, which no recorder writes) are held there: the chain's sums stay finite.
        // Written without branches, so that the loop can work on several samples at once.
        const double d = f;
        const bool isFinite = std::abs(d) <= std::numeric_limits<double>::max(); // no NaN, inf
        const double held = std::clamp(d, -kFloatLimit, kFloatLimit) * 32768.0;
        return isFinite ? held : 0.0;
    }
}

template <SampleFormat F>
void unpack(const std::uint8_t* first, std::size_t frames, std::size_t frameBytes,
            std::size_t sampleBytes, double* out) {
    for (std::size_t n = 0; n < frames; ++n) {
        const std::uint8_t* p = first + n * frameBytes;
        out[2 * n] = value16<F>(p) / 32767.0;
        out[2 * n + 1] = value16<F>(p + sampleBytes) / 32767.0;
    }
}

} // namespace

SampleUnpacker::SampleUnpacker(const FrameLayout& layout)
    : layout_(layout), frameBytes_(layout.bytesPerFrame()),
      iOffset_(2 * layout.iqPair * bytesPerSample(layout.format)),
      sampleBytes_(bytesPerSample(layout.format)) {}

std::size_t SampleUnpacker::process(std::span<const std::uint8_t> bytes,
                                    std::span<double> out) const {
    const std::size_t frames = std::min(bytes.size() / frameBytes_, out.size() / 2);
    const std::uint8_t* first = bytes.data() + iOffset_;
    switch (layout_.format) {
    case SampleFormat::U8:
        unpack<SampleFormat::U8>(first, frames, frameBytes_, sampleBytes_, out.data());
        break;
    case SampleFormat::S8:
        unpack<SampleFormat::S8>(first, frames, frameBytes_, sampleBytes_, out.data());
        break;
    case SampleFormat::S16:
        unpack<SampleFormat::S16>(first, frames, frameBytes_, sampleBytes_, out.data());
        break;
    case SampleFormat::S24:
        unpack<SampleFormat::S24>(first, frames, frameBytes_, sampleBytes_, out.data());
        break;
    case SampleFormat::S32:
        unpack<SampleFormat::S32>(first, frames, frameBytes_, sampleBytes_, out.data());
        break;
    case SampleFormat::F32:
        unpack<SampleFormat::F32>(first, frames, frameBytes_, sampleBytes_, out.data());
        break;
    }
    return frames;
}

} // namespace quarnel::recording_files
