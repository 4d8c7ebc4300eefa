// The run's two file streams on POSIX descriptors. Reads and writes report what they
// transferred and the system's reason when they fail, so the run can describe the output
// exactly and never report a failed write as success.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include "dsp/work_splitter.h"

namespace quarnel::conversion {

// The system's reason for errno value `error`.
std::string systemReason(int error);

// Asked, on whichever thread waits, while a read or write on a stream (a pipe, a terminal)
// waits for the other side: true ends the wait, and the read or write fails with ECANCELED.
// A stalled producer or consumer then cannot make the run deaf to a stop signal.
using StopCheck = std::function<bool()>;

class InputStream {
public:
    InputStream() = default;
    InputStream(const InputStream&) = delete;
    InputStream& operator=(const InputStream&) = delete;
    ~InputStream();

    // Opens a regular file for reading; false with error() set otherwise. Anything else (a
    // pipe, a FIFO, a device) is refused with isNotRegularFile(): its size says nothing about
    // what it will deliver, and a FIFO without a writer would block the run. The file is
    // opened without blocking, so the check comes before any wait.
    bool open(const std::string& path);
    bool isNotRegularFile() const { return isNotRegularFile_; }
    // Reads standard input (a copy of its descriptor); its size is unknown and reported as 0.
    bool openStandardInput();
    // Where a read waits on a stream, it asks `isStopped` between its waits (see StopCheck).
    void setStopCheck(StopCheck isStopped) { isStopped_ = std::move(isStopped); }
    void close();
    // Reads up to `bytes` bytes, retrying short reads; returns the count read (less only at
    // the end of the file or on an error, see error()).
    std::size_t read(void* buffer, std::size_t bytes);
    // Reads the next `bytes` bytes as read() does, in pieces of whole units of `unitBytes`
    // bytes that the splitter may read at the same time, each at its own offset. After a piece
    // is read, afterPiece(begin, end) (byte offsets in the buffer) runs on the same thread, so
    // the piece is worked on while it is still in that core's cache. Pieces past the first
    // short one (the end of the file) hold bytes that are not counted. Only a regular file is
    // read this way; a stream is read in one piece.
    template <class AfterPiece>
    std::size_t readInPieces(std::uint8_t* buffer, std::size_t bytes, std::size_t unitBytes,
                             dsp::WorkSplitter* splitter, AfterPiece& afterPiece);
    // Moves the read position to an absolute offset.
    bool seek(std::uint64_t position);
    // The read position (an offset from the file's start).
    std::uint64_t position() const;
    // Up to `bytes` bytes at `offset` without moving the read position, retrying short reads;
    // the count read, and errno in `error` when a read failed. Safe on several threads at once.
    std::size_t readAt(std::uint8_t* buffer, std::size_t bytes, std::uint64_t offset,
                       int& error) const;
    bool isRegularFile() const { return isRegularFile_; }
    std::int64_t size() const { return size_; }
    int error() const { return error_; }
    // Device and inode, to recognise the same file under another name.
    std::uint64_t device() const { return device_; }
    std::uint64_t inode() const { return inode_; }

private:
    int fd_ = -1;
    int error_ = 0;
    bool isNotRegularFile_ = false;
    bool isRegularFile_ = false;
    bool isStream_ = false; // standard input that is no regular file: reads may wait
    StopCheck isStopped_;
    std::int64_t size_ = 0;
    std::uint64_t device_ = 0;
    std::uint64_t inode_ = 0;
};

template <class AfterPiece>
std::size_t InputStream::readInPieces(std::uint8_t* buffer, std::size_t bytes,
                                      std::size_t unitBytes, dsp::WorkSplitter* splitter,
                                      AfterPiece& afterPiece) {
    if (splitter == nullptr || !isRegularFile_) {
        const std::size_t got = read(buffer, bytes);
        afterPiece(std::size_t{0}, got);
        return got;
    }
    const std::uint64_t start = position();
    std::atomic<std::size_t> firstShort{std::numeric_limits<std::size_t>::max()};
    std::atomic<int> failure{0};
    auto piece = [&](std::size_t beginUnit, std::size_t endUnit) {
        const std::size_t begin = beginUnit * unitBytes;
        const std::size_t end = std::min(endUnit * unitBytes, bytes);
        int error = 0;
        const std::size_t got = readAt(buffer + begin, end - begin, start + begin, error);
        if (got < end - begin) {
            std::size_t seen = firstShort.load();
            while (begin + got < seen && !firstShort.compare_exchange_weak(seen, begin + got)) {
            }
            if (error != 0) {
                failure.store(error);
            }
        }
        afterPiece(begin, begin + got);
    };
    dsp::splitWork(splitter, (bytes + unitBytes - 1) / unitBytes, piece);
    const std::size_t got = std::min(bytes, firstShort.load());
    if (failure.load() != 0) {
        error_ = failure.load();
    }
    seek(start + got);
    return got;
}

class OutputStream {
public:
    OutputStream() = default;
    OutputStream(const OutputStream&) = delete;
    OutputStream& operator=(const OutputStream&) = delete;
    ~OutputStream();

    // Opens the regular file at `path` for writing, creating it where it is missing, and holds
    // an exclusive lock on it until close(); false with error() set otherwise, with
    // isLockedByOther() when another writer holds the lock, with isNotRegularFile() when the
    // name holds anything but a regular file. A symbolic link at `path` is refused (ELOOP), so
    // nothing is written through it. The file is opened without blocking (a FIFO without a
    // reader cannot hold the run), locked before it is cut to nothing, so a refused second
    // writer leaves the first one's file intact, and checked to still be the file under `path`
    // once locked (a writer that finished meanwhile may have renamed it away).
    bool create(const std::string& path);
    // Opens the character device at `path` (/dev/null, /dev/full) for writing, as it is.
    bool openDevice(const std::string& path);
    bool isLockedByOther() const { return isLockedByOther_; }
    bool isNotRegularFile() const { return isNotRegularFile_; }
    // True when create() made the file, false when it took an existing one.
    bool wasCreated() const { return wasCreated_; }
    // Writes to standard output (a copy of its descriptor), which may be a pipe.
    bool openStandardOutput();
    // Where a write waits on a stream, it asks `isStopped` between its waits (see StopCheck).
    void setStopCheck(StopCheck isStopped) { isStopped_ = std::move(isStopped); }
    // Writes all bytes at the current position; false with error() set when the system
    // refused some of them (writtenBytes() then counts what did get written).
    bool write(const void* buffer, std::size_t bytes);
    // Writes at an absolute position without moving the current one.
    bool writeAt(std::uint64_t position, const void* buffer, std::size_t bytes);
    // Cuts the file to `length` bytes.
    bool truncate(std::uint64_t length);
    bool close();
    int error() const { return error_; }
    std::uint64_t writtenBytes() const { return written_; }

private:
    int fd_ = -1;
    int error_ = 0;
    bool isLockedByOther_ = false;
    bool isNotRegularFile_ = false;
    bool wasCreated_ = false;
    bool isStream_ = false; // standard output that is no regular file: writes may wait
    StopCheck isStopped_;
    std::uint64_t written_ = 0;
};

// True when `path` names an existing file that is the same file as `input` (also through a
// symbolic or hard link).
bool isSameFile(const std::string& path, const InputStream& input);

} // namespace quarnel::conversion
