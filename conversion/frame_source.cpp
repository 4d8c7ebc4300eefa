/*
 * Reads an input's sample bytes through a SpanReader over its data spans and unpacks whole frames
 * with one of three kernels, chosen from the inspection. read advances the shared read position
 * one scratch-sized piece at a time through readPiece. Given a splitter and a regular file,
 * readPiece reads frame ranges in parallel at their own offsets through readJoined, then seeks the
 * span reader past what counted. readAt also goes through readJoined, but uses the caller's
 * scratch and never moves the read position.
 */
#include "conversion/frame_source.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>

#include "conversion/conversion_engine.h"
#include "dsp/unit_values.h"

namespace quarnel::conversion {

namespace {

// The data spans of an input: the readers' spans, or the one span of an old kind's samples
// (a stream's without end, the span reader reading on until it ends).
std::vector<recording_files::DataSpan> spansOf(const InputInspection& inspection) {
    if (inspection.frameLayout) {
        return inspection.dataSpans;
    }
    if (inspection.isStream) {
        // A stream's single span starts at byte 0 and has no end, so the reader runs until the
        // input ends.
        return {{0, std::numeric_limits<std::uint64_t>::max()}};
    }
    if (inspection.sampleDataBytes <= 0) {
        return {};
    }
    return {{inspection.dataOffset, static_cast<std::uint64_t>(inspection.sampleDataBytes)}};
}

} // namespace

// byteSource_ is declared before spans_, so it already exists when spans_ is built on it. By
// default frames use the Sixteen kernel at 4 bytes each.
FrameSource::FrameSource(InputStream& input, const InputInspection& inspection)
    : input_(input), byteSource_(input), spans_(byteSource_, spansOf(inspection)),
      isUnbounded_(inspection.isStream) {
    std::size_t pairBytes = 4;
    if (inspection.frameLayout) {
        kernel_ = Kernel::Unpacker;
        unpacker_.emplace(*inspection.frameLayout);
        frameBytes_ = inspection.frameLayout->bytesPerFrame();
        pairBytes = 2 * recording_files::bytesPerSample(inspection.frameLayout->format);
    } else if (inspection.kind == InputKind::Signed8Iq) {
        kernel_ = Kernel::Signed8;
        frameBytes_ = 2;
        pairBytes = 2;
    }
    // Whole frames of one block of one pair: the frame itself when it is one pair.
    const std::size_t pieceFrames =
        std::max<std::size_t>(1, kBlockFrames * pairBytes / frameBytes_);
    scratch_.resize(pieceFrames * frameBytes_);
}

std::size_t FrameSource::blockBytes() const {
    return static_cast<std::size_t>(kBlockFrames) * frameBytes_;
}

std::int64_t FrameSource::fullBlockCount() const {
    return static_cast<std::int64_t>(spans_.totalBytes() / blockBytes());
}

std::size_t FrameSource::restBlockBytes() const {
    const auto rest = static_cast<std::size_t>(spans_.totalBytes() % blockBytes());
    // Unpacker layouts drop a trailing partial frame from the rest block, while the other kernels
    // keep it: a 10-byte rest of 6-byte frames keeps 6 bytes for the unpacker and all 10
    // otherwise.
    return kernel_ == Kernel::Unpacker ? rest / frameBytes_ * frameBytes_ : rest;
}

void FrameSource::seek(std::uint64_t offset) {
    spans_.seek(offset);
}

void FrameSource::unpack(const std::uint8_t* bytes, std::size_t frames, FrameTargets targets,
                         std::size_t first) const {
    // Both targets are offset by two values per frame; an empty span becomes null and that output
    // is skipped.
    double* const unitIq = targets.unitIq.empty() ? nullptr : targets.unitIq.data() + 2 * first;
    std::int16_t* const values16 =
        targets.values16.empty() ? nullptr : targets.values16.data() + 2 * first;
    switch (kernel_) {
    case Kernel::Sixteen:
        if (values16 != nullptr) {
            // Copies the samples in as 16-bit values directly, four bytes per frame.
            std::memcpy(values16, bytes, 4 * frames);
        }
        if (unitIq != nullptr) {
            dsp::unitValuesOf16Bit(bytes, 2 * frames, unitIq);
        }
        break;
    case Kernel::Signed8: {
        const auto* const signed8 = reinterpret_cast<const std::int8_t*>(bytes);
        if (values16 != nullptr) {
            for (std::size_t k = 0; k < 2 * frames; ++k) {
                values16[k] = dsp::sixteenBitOfSigned8(signed8[k]);
            }
        }
        if (unitIq != nullptr) {
            dsp::unitValuesOfSigned8(signed8, 2 * frames, unitIq);
        }
        break;
    }
    case Kernel::Unpacker:
        // The unpacker fills only the unit values; hasSixteenBitValues() is false for it.
        if (unitIq != nullptr) {
            unpacker_->process(std::span<const std::uint8_t>(bytes, frames * frameBytes_),
                               std::span<double>(unitIq, 2 * frames));
        }
        break;
    }
}

std::size_t FrameSource::readJoined(std::uint64_t offset, std::uint8_t* buffer, std::size_t bytes,
                                    int& error) const {
    error = 0;
    std::size_t done = 0;
    spans_.forEachPiece(
        offset, bytes, [&](std::uint64_t fileOffset, std::size_t at, std::size_t count) {
            // Returning false stops forEachPiece at the first short piece, so `done` counts only
            // contiguous bytes from `offset`.
            const std::size_t got = input_.readAt(buffer + at, count, fileOffset, error);
            done += got;
            return got == count; // else the file ended early, or failed
        });
    return done;
}

FrameRead FrameSource::readPiece(std::size_t bytes, FrameTargets targets, std::size_t first,
                                 dsp::WorkSplitter* splitter) {
    FrameRead result;
    std::uint8_t* const buffer = scratch_.data();
    // Without a splitter, or for a non-regular input, reads in order through the span reader,
    // which advances the position itself.
    if (splitter == nullptr || !input_.isRegularFile()) {
        result.bytes = spans_.read(buffer, bytes);
        result.error = spans_.isFailed() ? spans_.sourceError() : 0;
        result.frames = result.bytes / frameBytes_;
        unpack(buffer, result.frames, targets, first);
        return result;
    }
    // Pieces of whole frames read at their own offsets on both threads, each unpacked while
    // it is still in its core's cache; bytes past the first short piece are not counted.
    const std::uint64_t start = spans_.totalBytes() - spans_.remainingBytes();
    // The lowest byte offset at which any piece stopped short. The compare-exchange loop only ever
    // lowers it, so bytes after a gap are dropped even if later pieces read them in full.
    std::atomic<std::size_t> firstShort{std::numeric_limits<std::size_t>::max()};
    std::atomic<int> failure{0};
    auto piece = [&](std::size_t beginFrame, std::size_t endFrame) {
        const std::size_t begin = beginFrame * frameBytes_;
        // The end is capped at `bytes`, since the frame count is rounded up and the last frame may
        // be partial.
        const std::size_t end = std::min(endFrame * frameBytes_, bytes);
        int error = 0;
        const std::size_t got = readJoined(start + begin, buffer + begin, end - begin, error);
        if (got < end - begin) {
            std::size_t seen = firstShort.load();
            while (begin + got < seen && !firstShort.compare_exchange_weak(seen, begin + got)) {
            }
            if (error != 0) {
                failure.store(error);
            }
        }
        unpack(buffer + begin, got / frameBytes_, targets, first + beginFrame);
    };
    // Rounds up, so the bytes of a trailing partial frame are still read.
    dsp::splitWork(splitter, (bytes + frameBytes_ - 1) / frameBytes_, piece);
    result.bytes = std::min(bytes, firstShort.load());
    result.error = failure.load();
    result.frames = result.bytes / frameBytes_;
    // readJoined does not move the span reader, so this seek sets the position just past the bytes
    // that counted.
    spans_.seek(start + result.bytes);
    return result;
}

FrameRead FrameSource::read(std::size_t bytes, FrameTargets targets, dsp::WorkSplitter* splitter) {
    FrameRead total;
    while (total.bytes < bytes) {
        const std::size_t want = std::min(bytes - total.bytes, scratch_.size());
        // Each piece unpacks from the frame index reached so far. The error kept is the last
        // piece's, and a short piece ends the loop.
        const FrameRead piece = readPiece(want, targets, total.frames, splitter);
        total.bytes += piece.bytes;
        total.frames += piece.frames;
        total.error = piece.error;
        if (piece.bytes < want) {
            break;
        }
    }
    return total;
}

FrameRead FrameSource::readAt(std::uint64_t offset, std::size_t bytes,
                              std::span<std::uint8_t> scratch, std::span<double> unitIq) const {
    FrameRead total;
    while (total.bytes < bytes) {
        const std::size_t want = std::min(bytes - total.bytes, scratch.size());
        int error = 0;
        const std::size_t got = readJoined(offset + total.bytes, scratch.data(), want, error);
        const std::size_t frames = got / frameBytes_;
        // Fills only the unit values, leaving the 16-bit span empty.
        unpack(scratch.data(), frames, FrameTargets{unitIq, {}}, total.frames);
        total.bytes += got;
        total.frames += frames;
        total.error = error;
        if (got < want) {
            break;
        }
    }
    return total;
}

} // namespace quarnel::conversion
