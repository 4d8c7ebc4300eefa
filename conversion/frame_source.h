// The one way an input's frames come in, whatever its kind, file or stream: the data spans of
// the opened input, read in order (or at a block's own offset, for the second engine) and
// unpacked to I, Q values on the 16-bit scale. The header-less 16-bit and complex16s inputs and
// the plain 16-bit WAV are one span each, unpacked by the fast kernels of dsp/unit_values.h;
// every other layout by SampleUnpacker. Both give the same values for the same samples.
// A frame wider than one I/Q pair (a WAV of many channels) is read a piece of a block at a
// time, so the bytes held follow one I/Q pair, not the width the header declares.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "conversion/file_streams.h"
#include "conversion/input_inspection.h"
#include "dsp/work_splitter.h"
#include "recording_files/sample_unpacker.h"
#include "recording_files/span_reader.h"

namespace quarnel::conversion {

struct FrameRead {
    std::size_t bytes = 0;  // input bytes read
    std::size_t frames = 0; // whole frames unpacked; a partial trailing frame is not used
    int error = 0;          // errno of a failed read; 0 also when the input simply ended
};

// Where read frames go; an empty span is not filled.
struct FrameTargets {
    std::span<double> unitIq; // I, Q / 32767, two per frame
    // The 16-bit values (a complex16s byte b as b x 256), two per frame: only where
    // hasSixteenBitValues(), for the tuned path and the pictures, which take them as they are.
    std::span<std::int16_t> values16;
};

class FrameSource {
public:
    // The frames `inspection` describes in `input`, which stays open while this is used.
    FrameSource(InputStream& input, const InputInspection& inspection);
    FrameSource(const FrameSource&) = delete;
    FrameSource& operator=(const FrameSource&) = delete;

    std::size_t frameBytes() const { return frameBytes_; }
    std::size_t blockBytes() const;
    // An input of unknown length (a stream): read in full blocks until one comes back short.
    bool isUnbounded() const { return isUnbounded_; }
    bool isRegularFile() const { return input_.isRegularFile(); }
    // Full blocks of the sample bytes, and the bytes of the shorter rest block after them.
    // The header-less 16-bit and complex16s inputs and the plain 16-bit WAV read a partial
    // frame at the end with the rest block, as they always have; the other layouts only
    // whole frames.
    std::int64_t fullBlockCount() const;
    std::size_t restBlockBytes() const;
    // The frames are 16-bit values or complex16s bytes (see FrameTargets::values16).
    bool hasSixteenBitValues() const { return kernel_ != Kernel::Unpacker; }

    // Reads up to `bytes` input bytes from the read position on and unpacks their whole
    // frames into `targets` (room for bytes / frameBytes() frames). Less than asked only at
    // the end of the input or on a failure. With a splitter, a regular file is read and
    // unpacked in pieces on both threads.
    FrameRead read(std::size_t bytes, FrameTargets targets, dsp::WorkSplitter* splitter);
    // Reads `bytes` input bytes from `offset` bytes into the sample data and unpacks them to
    // unit values, without moving the read position. `scratch` holds scratchBytes(); safe on
    // several threads at once, each with its own scratch. Regular files only.
    FrameRead readAt(std::uint64_t offset, std::size_t bytes, std::span<std::uint8_t> scratch,
                     std::span<double> unitIq) const;
    // Moves the read position to `offset` bytes into the sample data.
    void seek(std::uint64_t offset);
    // The bytes read at a time: one block of one I/Q pair, whatever the frame's width.
    std::size_t scratchBytes() const { return scratch_.size(); }

private:
    enum class Kernel { Sixteen, Signed8, Unpacker };

    // Unpacks `frames` whole frames at `bytes` into the targets, from frame `first` on.
    void unpack(const std::uint8_t* bytes, std::size_t frames, FrameTargets targets,
                std::size_t first) const;
    // Reads the sample bytes [offset, offset + bytes) of a regular file; stops at the first
    // short piece.
    std::size_t readJoined(std::uint64_t offset, std::uint8_t* buffer, std::size_t bytes,
                           int& error) const;
    // One piece (at most scratchBytes()) from the read position into the targets from frame
    // `first` on.
    FrameRead readPiece(std::size_t bytes, FrameTargets targets, std::size_t first,
                        dsp::WorkSplitter* splitter);

    InputStream& input_;
    InputByteSource byteSource_;
    recording_files::SpanReader spans_;
    std::optional<recording_files::SampleUnpacker> unpacker_;
    Kernel kernel_ = Kernel::Sixteen;
    std::size_t frameBytes_ = 4;
    bool isUnbounded_ = false;
    std::vector<std::uint8_t> scratch_;
};

} // namespace quarnel::conversion
