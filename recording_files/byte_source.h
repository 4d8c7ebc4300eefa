// Random access to the bytes of an input file, so the chunk walker and the span reader can
// jump from chunk to chunk without knowing whether the bytes come from a file or memory.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace quarnel::recording_files {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t size() const = 0;
    // Copies up to `bytes` bytes from `offset`; returns the count copied (less at the end of
    // the source or on a read error, see error()).
    virtual std::size_t readAt(std::uint64_t offset, void* buffer, std::size_t bytes) = 0;
    // The system's errno of the last failed read, 0 when none failed.
    virtual int error() const { return 0; }
};

// Bytes already in memory (tests, fuzz targets, the first bytes of a file).
class MemoryByteSource final : public ByteSource {
public:
    explicit MemoryByteSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::uint64_t size() const override { return bytes_.size(); }
    std::size_t readAt(std::uint64_t offset, void* buffer, std::size_t bytes) override {
        if (offset >= bytes_.size() || bytes == 0) {
            return 0;
        }
        const std::size_t count = std::min<std::uint64_t>(bytes, bytes_.size() - offset);
        std::memcpy(buffer, bytes_.data() + offset, count);
        return count;
    }

private:
    std::span<const std::uint8_t> bytes_;
};

} // namespace quarnel::recording_files
