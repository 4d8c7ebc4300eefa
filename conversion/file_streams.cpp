#include "conversion/file_streams.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quarnel::conversion {

std::string systemReason(int error) {
    return std::strerror(error);
}

InputStream::~InputStream() {
    close();
}

bool InputStream::open(const std::string& path) {
    close();
    error_ = 0;
    isNotRegularFile_ = false;
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) {
        error_ = errno;
        return false;
    }
    struct stat info {};
    if (::fstat(fd_, &info) != 0) {
        error_ = errno;
        close();
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        error_ = EISDIR;
        close();
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        error_ = EINVAL;
        isNotRegularFile_ = true;
        close();
        return false;
    }
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags >= 0) {
        ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
    }
    isRegularFile_ = true;
    size_ = info.st_size;
    device_ = info.st_dev;
    inode_ = info.st_ino;
    return true;
}

bool InputStream::openStandardInput() {
    close();
    error_ = 0;
    size_ = 0;
    fd_ = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
    if (fd_ < 0) {
        error_ = errno;
        return false;
    }
    return true;
}

void InputStream::close() {
    isRegularFile_ = false;
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

namespace {

// Reads through readSome(offset, count) until `bytes` are read or the source ends, retrying
// short reads and interruptions; returns 0 or the errno of the failure. `done` counts what was
// read.
template <class ReadSome>
int readAll(std::size_t bytes, std::size_t& done, ReadSome&& readSome) {
    while (done < bytes) {
        const ssize_t n = readSome(done, bytes - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (n == 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

} // namespace

std::size_t InputStream::read(void* buffer, std::size_t bytes) {
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::size_t done = 0;
    if (fd_ < 0) {
        return 0;
    }
    const int error = readAll(bytes, done, [&](std::size_t offset, std::size_t count) {
        return ::read(fd_, out + offset, count);
    });
    if (error != 0) {
        error_ = error;
    }
    return done;
}

std::size_t InputStream::readAt(std::uint8_t* buffer, std::size_t bytes, std::uint64_t offset,
                               int& error) const {
    std::size_t done = 0;
    const int failure = readAll(bytes, done, [&](std::size_t at, std::size_t count) {
        return ::pread(fd_, buffer + at, count, static_cast<off_t>(offset + at));
    });
    if (failure != 0) {
        error = failure;
    }
    return done;
}

std::uint64_t InputStream::position() const {
    const off_t at = ::lseek(fd_, 0, SEEK_CUR);
    return at < 0 ? 0 : static_cast<std::uint64_t>(at);
}

bool InputStream::seek(std::uint64_t position) {
    if (::lseek(fd_, static_cast<off_t>(position), SEEK_SET) < 0) {
        error_ = errno;
        return false;
    }
    return true;
}

OutputStream::~OutputStream() {
    close();
}

bool OutputStream::create(const std::string& path) {
    close();
    error_ = 0;
    written_ = 0;
    isLockedByOther_ = false;
    // Not truncated at the opening: only the lock's holder may cut the file.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    wasCreated_ = fd_ >= 0;
    if (fd_ < 0 && errno == EEXIST) {
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    }
    if (fd_ < 0) {
        error_ = errno;
        return false;
    }
    // A file system without locks (some network mounts) is written unlocked, as before.
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        error_ = errno;
        isLockedByOther_ = true;
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    struct stat info {};
    // Devices such as /dev/full cannot be cut and need not be.
    if (::fstat(fd_, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
        ::ftruncate(fd_, 0) != 0) {
        error_ = errno;
        close();
        return false;
    }
    return true;
}

bool OutputStream::openStandardOutput() {
    error_ = 0;
    written_ = 0;
    fd_ = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    if (fd_ < 0) {
        error_ = errno;
        return false;
    }
    return true;
}

namespace {

// Calls writeSome(offset, remaining) until all `bytes` are written, retrying short writes and
// interruptions; returns 0 or the errno of the failure. `done` counts what was written.
template <class WriteSome>
int writeAll(std::size_t bytes, std::size_t& done, WriteSome&& writeSome) {
    while (done < bytes) {
        const ssize_t n = writeSome(done, bytes - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

} // namespace

bool OutputStream::write(const void* buffer, std::size_t bytes) {
    const auto* in = static_cast<const std::uint8_t*>(buffer);
    std::size_t done = 0;
    const int error = writeAll(bytes, done, [&](std::size_t offset, std::size_t count) {
        return ::write(fd_, in + offset, count);
    });
    written_ += done;
    if (error != 0) {
        error_ = error;
        return false;
    }
    return true;
}

bool OutputStream::writeAt(std::uint64_t position, const void* buffer, std::size_t bytes) {
    const auto* in = static_cast<const std::uint8_t*>(buffer);
    std::size_t done = 0;
    const int error = writeAll(bytes, done, [&](std::size_t offset, std::size_t count) {
        return ::pwrite(fd_, in + offset, count, static_cast<off_t>(position + offset));
    });
    if (error != 0) {
        error_ = error;
        return false;
    }
    return true;
}

void OutputStream::removeIfCreated(const std::string& path) {
    if (wasCreated_ && fd_ >= 0) {
        ::unlink(path.c_str());
        wasCreated_ = false;
    }
}

bool OutputStream::truncate(std::uint64_t length) {
    if (::ftruncate(fd_, static_cast<off_t>(length)) != 0) {
        error_ = errno;
        return false;
    }
    return true;
}

bool OutputStream::close() {
    if (fd_ < 0) {
        return true;
    }
    const int result = ::close(fd_);
    fd_ = -1;
    if (result != 0 && error_ == 0) {
        error_ = errno;
        return false;
    }
    return result == 0;
}

bool isSameFile(const std::string& path, const InputStream& input) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return false;
    }
    return static_cast<std::uint64_t>(info.st_dev) == input.device() &&
           static_cast<std::uint64_t>(info.st_ino) == input.inode();
}

} // namespace quarnel::conversion
