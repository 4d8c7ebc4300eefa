// Reads the sample bytes of a recording as one stream across its data spans (several "data"
// chunks, or one span covering a raw file), in file order. A frame split across two chunks
// comes out whole, because the spans' bytes are simply joined.
#pragma once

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
    // read blocks at their own offsets meanwhile, see spans()).
    void seek(std::uint64_t joinedOffset);
    const std::vector<DataSpan>& spans() const { return spans_; }

    std::uint64_t totalBytes() const { return total_; }
    std::uint64_t remainingBytes() const { return total_ - consumed_; }
    bool isFailed() const { return isFailed_; }
    // The source's errno after a failed read (0: the file simply ended early).
    int sourceError() const { return source_.error(); }

private:
    ByteSource& source_;
    std::vector<DataSpan> spans_;
    std::size_t span_ = 0;     // current span
    std::uint64_t inSpan_ = 0; // bytes of it already read
    std::uint64_t total_ = 0;
    std::uint64_t consumed_ = 0;
    bool isFailed_ = false;
};

} // namespace quarnel::recording_files
