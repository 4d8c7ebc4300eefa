#include "conversion/file_streams.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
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

namespace {

// How long one wait on a stream lasts before the stop request is asked again.
constexpr int kStopPollMilliseconds = 200;

// True when the descriptor is a stream (a pipe, a terminal, a socket) whose reads or writes
// may wait for the other side; regular files and devices such as /dev/null never do.
bool isWaitingKind(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        return false;
    }
    return S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode) || ::isatty(fd) != 0;
}

// Waits until `fd` is ready for `events` (or reports an error or hang-up, which the read or
// write that follows then reports). Each time it is not ready within the poll interval, or a
// signal interrupted the wait, `isStopped` is asked; 0 when ready, else ECANCELED or errno.
int waitUntilReady(int fd, short events, const StopCheck& isStopped) {
    for (;;) {
        pollfd wanted{fd, events, 0};
        const int ready = ::poll(&wanted, 1, kStopPollMilliseconds);
        if (ready > 0) {
            return 0;
        }
        if (ready < 0 && errno != EINTR) {
            return errno;
        }
        if (isStopped && isStopped()) {
            return ECANCELED;
        }
    }
}

// Bytes a write to the stream `fd`, which poll() found ready, takes without waiting: any ready
// stream takes PIPE_BUF bytes; an empty pipe (Linux: its unread bytes and its size are known)
// takes its whole size, whichever pages its earlier writes left partly filled. Fewer, larger
// writes to a reader that keeps up keep the system's share as small as unchecked writes had it.
std::size_t roomWithoutWaiting(int fd) {
    int unread = 0;
    if (::ioctl(fd, FIONREAD, &unread) != 0 || unread != 0) {
        return PIPE_BUF;
    }
    const int capacity = ::fcntl(fd, F_GETPIPE_SZ);
    return capacity > PIPE_BUF ? static_cast<std::size_t>(capacity) : PIPE_BUF;
}

} // namespace

bool InputStream::openStandardInput() {
    close();
    error_ = 0;
    size_ = 0;
    fd_ = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
    if (fd_ < 0) {
        error_ = errno;
        return false;
    }
    isStream_ = isWaitingKind(fd_);
    return true;
}

void InputStream::close() {
    isRegularFile_ = false;
    isStream_ = false;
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
        if (isStream_) {
            if (const int waitError = waitUntilReady(fd_, POLLIN, isStopped_)) {
                errno = waitError;
                return ssize_t{-1};
            }
        }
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
    isNotRegularFile_ = false;
    // A writer that finished between our opening and our lock has renamed its file away; the
    // name is then opened again (a few times at most: each retry follows a finished writer).
    for (int attempt = 0; attempt < 8; ++attempt) {
        // Not truncated at the opening: only the lock's holder may cut the file.
        constexpr int kFlags = O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW;
        fd_ = ::open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0666);
        wasCreated_ = fd_ >= 0;
        if (fd_ < 0 && errno == EEXIST) {
            fd_ = ::open(path.c_str(), kFlags);
        }
        if (fd_ < 0) {
            error_ = errno;
            isNotRegularFile_ = errno == ENXIO; // a FIFO without a reader
            return false;
        }
        struct stat info {};
        if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
            error_ = EINVAL;
            isNotRegularFile_ = true;
            close();
            return false;
        }
        // A file system without locks (some network mounts) is written unlocked, as before.
        if (::flock(fd_, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            error_ = errno;
            isLockedByOther_ = true;
            close();
            return false;
        }
        struct stat named {};
        if (::lstat(path.c_str(), &named) != 0 || named.st_dev != info.st_dev ||
            named.st_ino != info.st_ino) {
            close();
            continue;
        }
        const int flags = ::fcntl(fd_, F_GETFL);
        if (flags >= 0) {
            ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
        }
        if (info.st_size > 0 && ::ftruncate(fd_, 0) != 0) {
            error_ = errno;
            close();
            return false;
        }
        return true;
    }
    error_ = EAGAIN;
    return false;
}

bool OutputStream::openDevice(const std::string& path) {
    close();
    error_ = 0;
    written_ = 0;
    isLockedByOther_ = false;
    isNotRegularFile_ = false;
    wasCreated_ = false;
    fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) {
        error_ = errno;
        return false;
    }
    struct stat info {};
    if (::fstat(fd_, &info) != 0 || !S_ISCHR(info.st_mode)) {
        error_ = EINVAL;
        isNotRegularFile_ = true;
        close();
        return false;
    }
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags >= 0) {
        ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
    }
    isStream_ = isWaitingKind(fd_);
    return true;
}

bool OutputStream::openStandardOutput() {
    close();
    error_ = 0;
    written_ = 0;
    fd_ = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    if (fd_ < 0) {
        error_ = errno;
        return false;
    }
    isStream_ = isWaitingKind(fd_);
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
        if (!isStream_) {
            return ::write(fd_, in + offset, count);
        }
        if (const int waitError = waitUntilReady(fd_, POLLOUT, isStopped_)) {
            errno = waitError;
            return ssize_t{-1};
        }
        return ::write(fd_, in + offset, std::min(count, roomWithoutWaiting(fd_)));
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

bool OutputStream::truncate(std::uint64_t length) {
    if (::ftruncate(fd_, static_cast<off_t>(length)) != 0) {
        error_ = errno;
        return false;
    }
    return true;
}

bool OutputStream::close() {
    isStream_ = false;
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
