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

    // Opens a regular file for reading; false with error() set otherwise.
    bool open(const std::string& path);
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

    // Creates (or replaces) the file; false with error() set otherwise.
    bool create(const std::string& path);
    // Writes to standard output (a copy of its descriptor), which may be a pipe.
    bool openStandardOutput();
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
    std::uint64_t written_ = 0;
};

// True when `path` names an existing file that is the same file as `input` (also through a
// symbolic or hard link).
bool isSameFile(const std::string& path, const InputStream& input);

} // namespace quarnel::conversion
