// The output's life under its names. A file is written under its partial name beside the
// final one and locked there, so a crash or kill -9 leaves a file whose name says it is not
// finished (its header is still refreshed as it grows); finish() then gives it its final name,
// keeps it under the partial name, or removes it, as the run decides. Standard output and
// character devices (/dev/null, /dev/full) have no name to finish and are written as they are.
#pragma once

#include <cerrno>
#include <string>

#include "conversion/file_streams.h"

namespace quarnel::conversion {

enum class OutputEnd {
    Whole,   // complete for what it holds: renamed to its final name
    Partial, // ended early with samples written: kept under its partial name
    Nothing, // not a sample written: removed
};

// "<folder>/<stem>.partial<extension>" for "<folder>/<stem><extension>": the name an output
// file has until it is complete, in the same folder, so the rename never crosses file systems.
std::string partialPathOf(const std::string& path);

class OutputFile {
public:
    // Opens the output at `path`: a regular file (or a name not taken yet) under its partial
    // name, a character device as it is. False with error() set otherwise: a directory
    // (EISDIR), a file the user may not write (EACCES), a FIFO or socket (isNotRegularFile()), a
    // partial name locked by another run (isLockedByOther()).
    bool open(const std::string& path);
    bool openStandardOutput();

    OutputStream& stream() { return stream_; }
    bool isLockedByOther() const { return stream_.isLockedByOther(); }
    bool isNotRegularFile() const { return stream_.isNotRegularFile() || isNotRegular_; }
    int error() const {
        return isNotRegular_ ? EINVAL : openError_ != 0 ? openError_ : stream_.error();
    }
    // The name written under until finish(): the partial name of a file, else the path.
    const std::string& writtenPath() const { return writtenPath_; }

    struct Finished {
        std::string keptPath; // the file left behind; empty when nothing stays
        int error = 0;        // errno of a failed rename or close (the output is then partial)
    };
    // Ends the output as `end` says and closes it.
    Finished finish(OutputEnd end);

private:
    OutputStream stream_;
    std::string path_;        // the final name
    std::string writtenPath_; // the partial name, or path_ when it is written as it is
    bool isNotRegular_ = false;
    int openError_ = 0; // an existing output the user may not write
};

} // namespace quarnel::conversion
