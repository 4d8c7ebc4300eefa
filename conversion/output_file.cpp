#include "conversion/output_file.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace quarnel::conversion {

std::string partialPathOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = path.rfind('.');
    // A name that starts with its only dot (".wav") has no extension.
    if (dot == std::string::npos || dot <= nameStart) {
        return path + ".partial";
    }
    std::string partial = path;
    partial.insert(dot, ".partial");
    return partial;
}

bool OutputFile::open(const std::string& path) {
    path_ = path;
    writtenPath_ = path;
    isNotRegular_ = false;
    openError_ = 0;
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        if (S_ISCHR(info.st_mode)) {
            return stream_.openDevice(path);
        }
        if (S_ISDIR(info.st_mode)) {
            // As opening it for writing would say.
            stream_.create(path);
            return false;
        }
        if (!S_ISREG(info.st_mode)) {
            isNotRegular_ = true; // a FIFO would block or feed a stranger; a socket takes no file
            return false;
        }
        // The rename would replace a file its owner protected from writing: refused, as
        // opening it for writing is.
        if (::access(path.c_str(), W_OK) != 0) {
            openError_ = errno;
            return false;
        }
    }
    writtenPath_ = partialPathOf(path);
    return stream_.create(writtenPath_);
}

bool OutputFile::openStandardOutput() {
    path_ = std::string(1, '-');
    writtenPath_ = path_;
    return stream_.openStandardOutput();
}

OutputFile::Finished OutputFile::finish(OutputEnd end) {
    Finished finished;
    if (writtenPath_ == path_) {
        finished.keptPath = path_;
        finished.error = stream_.close() ? 0 : stream_.error();
        return finished;
    }
    // The name is changed while the lock is held: no other run can take the file meanwhile.
    switch (end) {
    case OutputEnd::Nothing:
        ::unlink(writtenPath_.c_str());
        stream_.close();
        return finished;
    case OutputEnd::Partial:
        finished.keptPath = writtenPath_;
        finished.error = stream_.close() ? 0 : stream_.error();
        return finished;
    case OutputEnd::Whole:
        break;
    }
    if (std::rename(writtenPath_.c_str(), path_.c_str()) != 0) {
        finished.error = errno;
        stream_.close();
        finished.keptPath = writtenPath_;
        return finished;
    }
    finished.keptPath = path_;
    if (!stream_.close()) {
        // What the system could not write is no complete output.
        finished.error = stream_.error();
        if (std::rename(path_.c_str(), writtenPath_.c_str()) == 0) {
            finished.keptPath = writtenPath_;
        }
    }
    return finished;
}

} // namespace quarnel::conversion
