/*
 * Replaces a file whole or not at all: the text goes to a freshly created hidden file beside the
 * target, reaches the disk, and is then renamed over the target; the errno of the first failing
 * step is returned, else 0.
 */
#include "conversion/whole_file.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace quarnel::conversion {

// See the header: a whole file or none under `path`.
int replaceFile(const std::string& path, const std::string& text) {
    const std::filesystem::path target(path);
    // For out/r.txt and process 42, the first name tried is out/.r.txt.42-0.tmp. It sits in the
    // target's own directory, so the rename stays within one file system.
    std::string hidden = ".";
    hidden += target.filename().string();
    hidden += '.';
    const std::string prefix = (target.parent_path() / hidden).string();
    int fd = -1;
    std::string temporary;
    // O_EXCL makes a leftover name fail with EEXIST, which moves on to the next attempt; any other
    // error returns at once.
    for (unsigned attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary = prefix + std::to_string(::getpid()) + "-" + std::to_string(attempt) + ".tmp";
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            return errno;
        }
    }
    if (fd < 0) {
        return EEXIST;
    }
    std::size_t written = 0;
    int error = 0;
    while (written < text.size() && error == 0) {
        const ssize_t bytes = ::write(fd, text.data() + written, text.size() - written);
        if (bytes < 0 && errno != EINTR) {
            error = errno;
        } else if (bytes > 0) {
            written += static_cast<std::size_t>(bytes);
        }
    }
    // On the disk before its name moves, so that even a power cut leaves one whole report.
    if (error == 0 && ::fsync(fd) != 0) {
        error = errno;
    }
    // A close error counts only when nothing failed before it, so the first error is the one
    // returned.
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) {
        error = errno;
    }
    // On any failure the temporary is removed, and the target keeps its old file.
    if (error != 0) {
        ::unlink(temporary.c_str());
    }
    return error;
}

} // namespace quarnel::conversion
