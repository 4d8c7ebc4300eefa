// The refusal or failure a run keeps for after its return to idle, and the texts of the file
// failures every part of a run reports.
#pragma once

#include <string>
#include <utility>

namespace quarnel::conversion {

// The last refusal or failure of a run; shown when the run has returned to idle, as the
// platform's messages are.
class RunFailure {
public:
    // Keeps the message of a refusal or failure concerning the file at `path` (empty: the
    // settings).
    void fail(const std::string& path, std::string message) {
        path_ = path;
        message_ = std::move(message);
    }
    // Adds the sentence where a partial output stays to the message kept, or keeps it alone.
    void addKeptOutput(const std::string& outputPath, const std::string& keptPath);
    bool hasMessage() const { return !message_.empty(); }
    const std::string& message() const { return message_; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::string message_;
};

std::string openFailedMessage(const std::string& path, int error);
std::string createFailedMessage(const std::string& path, const std::string& reason);
// Without `error`: the sentence that says why follows.
std::string readFailedMessage(const std::string& path, int error);
std::string writeFailedMessage(const std::string& path, int error);

} // namespace quarnel::conversion
