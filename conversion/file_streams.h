// The run's two file streams on POSIX descriptors. Reads and writes report what they
// transferred and the system's reason when they fail, so the run can describe the output
// exactly and never report a failed write as success.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quarnel::conversion {

// The system's reason for errno value `error`.
std::string systemReason(int error);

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
    void close();
    // Reads up to `bytes` bytes, retrying short reads; returns the count read (less only at
    // the end of the file or on an error, see error()).
    std::size_t read(void* buffer, std::size_t bytes);
    // Moves the read position to an absolute offset.
    bool seek(std::uint64_t position);
    std::int64_t size() const { return size_; }
    int error() const { return error_; }
    // Device and inode, to recognise the same file under another name.
    std::uint64_t device() const { return device_; }
    std::uint64_t inode() const { return inode_; }

private:
    int fd_ = -1;
    int error_ = 0;
    bool isNotRegularFile_ = false;
    std::int64_t size_ = 0;
    std::uint64_t device_ = 0;
    std::uint64_t inode_ = 0;
};

class OutputStream {
public:
    OutputStream() = default;
    OutputStream(const OutputStream&) = delete;
    OutputStream& operator=(const OutputStream&) = delete;
    ~OutputStream();

    // Creates (or replaces) the file and holds an exclusive lock on it until close(); false
    // with error() set otherwise, or with isLockedByOther() when another writer holds the lock.
    // The lock is taken before an existing file is cut to nothing, so a refused second writer
    // leaves the first one's output intact.
    bool create(const std::string& path);
    bool isLockedByOther() const { return isLockedByOther_; }
    // True when create() made the file, false when it replaced an existing one.
    bool wasCreated() const { return wasCreated_; }
    // Writes to standard output (a copy of its descriptor), which may be a pipe.
    bool openStandardOutput();
    // Writes all bytes at the current position; false with error() set when the system
    // refused some of them (writtenBytes() then counts what did get written).
    bool write(const void* buffer, std::size_t bytes);
    // Writes at an absolute position without moving the current one.
    bool writeAt(std::uint64_t position, const void* buffer, std::size_t bytes);
    // Removes the file at `path` again if create() made it; the lock is still held, so no
    // other writer's file is removed.
    void removeIfCreated(const std::string& path);
    // Cuts the file to `length` bytes.
    bool truncate(std::uint64_t length);
    bool close();
    int error() const { return error_; }
    std::uint64_t writtenBytes() const { return written_; }

private:
    int fd_ = -1;
    int error_ = 0;
    bool isLockedByOther_ = false;
    bool wasCreated_ = false;
    std::uint64_t written_ = 0;
};

// True when `path` names an existing file that is the same file as `input` (also through a
// symbolic or hard link).
bool isSameFile(const std::string& path, const InputStream& input);

} // namespace quarnel::conversion
