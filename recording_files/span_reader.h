// Reads the sample bytes of a recording as one stream across its data spans (several "data"
// chunks, or one span covering a raw file), in file order. A frame split across two chunks
// comes out whole, because the spans' bytes are simply joined.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "recording_files/byte_source.h"
#include "recording_files/riff_chunks.h"

namespace quarnel::recording_files {

class SpanReader {
public:
    SpanReader(ByteSource& source, std::vector<DataSpan> spans);

    // Reads up to `bytes` bytes of the joined spans into `buffer`; returns the count read.
    // Less than asked only at the end of the last span or when the source fails to deliver
    // (then isFailed() is true and source.error() says why).
    std::size_t read(void* buffer, std::size_t bytes);

    // Moves the read position to `joinedOffset` bytes into the joined spans (for a caller that
    // read blocks at their own offsets meanwhile, see forEachPiece).
    void seek(std::uint64_t joinedOffset);

    // The file's ranges that hold the joined bytes [offset, offset + bytes), in order:
    // piece(fileOffset, bufferOffset, count) for each, until it returns false. Reads nothing,
    // so callers on several threads may read the pieces themselves.
    template <class Piece>
    void forEachPiece(std::uint64_t offset, std::size_t bytes, Piece piece) const {
        std::size_t done = 0;
        std::uint64_t spanStart = 0;
        for (const DataSpan& span : spans_) {
            const std::uint64_t spanEnd = spanStart + span.bytes;
            if (done < bytes && offset + done < spanEnd) {
                const std::uint64_t inSpan = offset + done - spanStart;
                const auto count = static_cast<std::size_t>(
                    std::min<std::uint64_t>(bytes - done, span.bytes - inSpan));
                if (!piece(span.offset + inSpan, done, count)) {
                    return;
                }
                done += count;
            }
            spanStart = spanEnd;
        }
    }

    std::uint64_t totalBytes() const { return total_; }
    std::uint64_t remainingBytes() const { return total_ - consumed_; }
    bool isFailed() const { return isFailed_; }
    // The source's errno after a failed read (0: the file simply ended early).
    int sourceError() const { return source_.error(); }

private:
    ByteSource& source_;
    std::vector<DataSpan> spans_;
    std::uint64_t total_ = 0;
    std::uint64_t consumed_ = 0;
    bool isFailed_ = false;
};

} // namespace quarnel::recording_files
