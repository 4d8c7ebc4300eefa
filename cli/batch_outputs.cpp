#include "cli/batch_outputs.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "conversion/file_streams.h"
#include "recording_files/recording_kind.h"
#include "recording_files/sigmf_meta.h"

namespace quarnel::cli {

namespace {

namespace fs = std::filesystem;

// The attribute that names an output's input. "user." is the namespace any owner may write.
constexpr const char* kSourceAttribute = "user.quarnel.input";

std::optional<std::pair<std::uint64_t, std::uint64_t>> identityOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return std::make_pair(static_cast<std::uint64_t>(info.st_dev),
                          static_cast<std::uint64_t>(info.st_ino));
}

// Whether two names are one file: the same inode where both exist, else the same path once
// links in its existing part are resolved.
bool isSamePath(const std::string& first, const std::string& second) {
    std::error_code error;
    if (fs::exists(first, error) && fs::exists(second, error)) {
        return fs::equivalent(first, second, error);
    }
    std::error_code firstError;
    std::error_code secondError;
    const fs::path a = fs::weakly_canonical(fs::absolute(first), firstError);
    const fs::path b = fs::weakly_canonical(fs::absolute(second), secondError);
    return !firstError && !secondError && a == b;
}

std::string reportRefused(const std::string& report, const std::string& reason) {
    return "Bericht " + report + " kann nicht geschrieben werden. " + reason;
}

} // namespace

void CallInputs::add(const std::string& inputPath) {
    std::vector<std::string> paths{inputPath};
    if (recording_files::kindFromExtension(inputPath) == recording_files::RecordingKind::Sigmf) {
        paths.push_back(recording_files::sigmfMetaPath(inputPath));
        paths.push_back(recording_files::sigmfDataPath(inputPath));
    }
    for (const auto& path : paths) {
        if (const auto identity = identityOf(path)) {
            files_.emplace(*identity, inputPath);
        }
    }
}

std::optional<std::string> CallInputs::inputAt(const std::string& path) const {
    const auto identity = identityOf(path);
    if (!identity) {
        return std::nullopt;
    }
    const auto found = files_.find(*identity);
    return found == files_.end() ? std::nullopt : std::optional(found->second);
}

std::string recordedSource(const std::string& output) {
    char value[4096];
    // The name's own attribute: a symbolic link holds none, whatever it points to.
    const ssize_t bytes = ::lgetxattr(output.c_str(), kSourceAttribute, value, sizeof value);
    return bytes > 0 ? std::string(value, static_cast<std::size_t>(bytes)) : std::string{};
}

void recordSource(const std::string& output, const std::string& input) {
    const std::string source = sourceName(input);
    ::lsetxattr(output.c_str(), kSourceAttribute, source.data(), source.size(), 0);
}

std::string sourceName(const std::string& input) {
    std::error_code error;
    const fs::path resolved = fs::weakly_canonical(fs::absolute(input), error);
    return error ? input : resolved.string();
}

bool isTakenByAnother(const std::string& candidate, const std::string& input,
                      const CallInputs& inputs) {
    struct stat info {};
    if (::lstat(candidate.c_str(), &info) != 0) {
        return false;
    }
    const std::string source = recordedSource(candidate);
    if (!source.empty()) {
        return source != sourceName(input);
    }
    // No record: of unknown origin, it is this input's name unless the call reads it.
    return inputs.inputAt(candidate).has_value();
}

std::vector<std::string> earlierChannelOutputs(const std::string& directory,
                                               const std::string& input) {
    const std::string source = sourceName(input);
    std::vector<std::string> outputs;
    std::error_code error;
    for (fs::directory_iterator entry(directory.empty() ? "." : directory, error), end;
         !error && entry != end; entry.increment(error)) {
        const std::string path = entry->path().string();
        if (entry->path().extension() == ".wav" && recordedSource(path) == source) {
            outputs.push_back(path);
        }
    }
    std::sort(outputs.begin(), outputs.end());
    return outputs;
}

OutputDecision decideOutput(const std::string& output, const CallInputs& inputs, bool overwrite) {
    struct stat info {};
    if (::lstat(output.c_str(), &info) != 0) {
        return {};
    }
    if (!overwrite) {
        return {OutputAction::Skip, "Ausgabe " + output + " existiert bereits (-y ersetzt sie)."};
    }
    if (const auto input = inputs.inputAt(output)) {
        const std::string which = *input == output ? "eine Eingabe" : "die Eingabe " + *input;
        return {OutputAction::Refuse,
                "Ausgabe " + output + " ist " + which + " dieses Aufrufs; sie wird nicht ersetzt."};
    }
    if (S_ISLNK(info.st_mode)) {
        return {OutputAction::Refuse,
                "Ausgabe " + output +
                    " ist ein symbolischer Link; -y ersetzt ihn nicht und schreibt nicht in die "
                    "Datei, auf die er zeigt."};
    }
    return {};
}

std::optional<std::string> checkReportPath(const std::string& report, const CallInputs& inputs,
                                           const std::vector<std::string>& written,
                                           const std::optional<std::string>& outputDir) {
    std::error_code error;
    if (fs::is_directory(report, error)) {
        return reportRefused(report, "Er wäre ein Ordner.");
    }
    if (const auto input = inputs.inputAt(report)) {
        return reportRefused(report, *input == report
                                         ? "Er wäre eine Eingabe dieses Aufrufs."
                                         : "Er wäre die Eingabe " + *input + " dieses Aufrufs.");
    }
    // A symbolic link there is compared by where it points too, even where nothing is yet.
    std::vector<std::string> names{report};
    if (fs::is_symlink(report, error)) {
        const fs::path target = fs::read_symlink(report, error);
        if (!error) {
            names.push_back((fs::path(report).parent_path() / target).string());
        }
    }
    for (const auto& path : written) {
        for (const auto& name : names) {
            if (!path.empty() && isSamePath(name, path)) {
                return reportRefused(report, "Er wäre die Ausgabe " + path + " dieses Aufrufs.");
            }
        }
    }
    fs::path folder = fs::path(report).parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    if (outputDir && !fs::exists(folder, error) && isSamePath(folder, *outputDir)) {
        return std::nullopt; // made by the call before anything is written
    }
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        return reportRefused(report,
                             "Ordner " + folder.string() + ": " + conversion::systemReason(errno));
    }
    return std::nullopt;
}

} // namespace quarnel::cli
