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
    consumed_ = std::min(joinedOffset, total_);
    isFailed_ = false;
    span_ = 0;
    inSpan_ = consumed_;
    while (span_ < spans_.size() && inSpan_ >= spans_[span_].bytes) {
        inSpan_ -= spans_[span_].bytes;
        ++span_;
    }
}

std::size_t SpanReader::read(void* buffer, std::size_t bytes) {
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::size_t done = 0;
    while (done < bytes && span_ < spans_.size() && !isFailed_) {
        const DataSpan& span = spans_[span_];
        const std::size_t want = std::min<std::uint64_t>(bytes - done, span.bytes - inSpan_);
        const std::size_t got = source_.readAt(span.offset + inSpan_, out + done, want);
        done += got;
        inSpan_ += got;
        consumed_ += got;
        if (got < want) {
            isFailed_ = true; // the file ended early or the system failed to read
        }
        if (inSpan_ == span.bytes) {
            ++span_;
            inSpan_ = 0;
        }
    }
    return done;
}

} // namespace quarnel::recording_files
