/*
 * The constructor sums the span sizes into total_; read asks forEachPiece for the file ranges from
 * consumed_ onward and reads each from the source, and seek moves consumed_ and clears a failure.
 */
#include "recording_files/span_reader.h"

#include <algorithm>

namespace quarnel::recording_files {

SpanReader::SpanReader(ByteSource& source, std::vector<DataSpan> spans)
    : source_(source), spans_(std::move(spans)) {
    for (const DataSpan& span : spans_) {
        total_ += span.bytes;
    }
}

void SpanReader::seek(std::uint64_t joinedOffset) {
    // Clamped so remainingBytes() cannot wrap below zero.
    consumed_ = std::min(joinedOffset, total_);
    isFailed_ = false;
}

std::size_t SpanReader::read(void* buffer, std::size_t bytes) {
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::size_t done = 0;
    if (isFailed_) {
        return 0;
    }
    forEachPiece(consumed_, bytes, [&](std::uint64_t fileOffset, std::size_t at, std::size_t want) {
        const std::size_t got = source_.readAt(fileOffset, out + at, want);
        done += got;
        if (got < want) {
            isFailed_ = true; // the file ended early or the system failed to read
        }
        // False stops forEachPiece, so no piece after a short one is read.
        return !isFailed_;
    });
    consumed_ += done;
    return done;
}

} // namespace quarnel::recording_files
