/*
 * Decides whether a side file named by a call (report, SigMF description, map) may be written.
 * outputProblem runs five checks in a fixed order: folder or non-regular file, an input of the
 * call, another output, an existing kept file, then an unwritable folder. The first reason found
 * wins, and it is wrapped in one sentence naming the kind and the path. isSamePath is the
 * comparison that several of these checks share.
 */
#include "cli/output_rule.h"

#include <cerrno>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "conversion/file_streams.h"
#include "conversion/output_origin.h"

namespace quarnel::cli {

namespace {

namespace fs = std::filesystem;

using Reason = std::optional<std::string>;

// A missing path passes, because stat fails. stat follows links, and regular files and character
// devices such as /dev/null pass, while FIFOs, sockets and the like are refused.
Reason folderName(const std::string& path, const NamedOutput& kind) {
    std::error_code error;
    if (fs::is_directory(path, error)) {
        return std::string(kind.pronoun) + " wäre ein Ordner.";
    }
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISCHR(info.st_mode)) {
        return "Sie ist keine reguläre Datei.";
    }
    return std::nullopt;
}

Reason readByCall(const std::string& path, const NamedOutput& kind, const CallInputs& inputs) {
    if (const auto input = inputs.inputAt(path)) {
        // Both messages are possible: the path as named, or another name for the same file, in
        // which case the input's own name is given.
        return std::string(kind.pronoun) +
               (*input == path ? " wäre eine Eingabe dieses Aufrufs."
                               : " wäre die Eingabe " + *input + " dieses Aufrufs.");
    }
    return std::nullopt;
}

Reason anotherOutput(const std::string& path, const NamedOutput& kind,
                     const std::vector<std::string>& others) {
    // A symbolic link there is compared by where it points too, even where nothing is yet.
    std::vector<std::string> names{path};
    std::error_code error;
    if (fs::is_symlink(path, error)) {
        const fs::path target = fs::read_symlink(path, error);
        if (!error) {
            // A relative link target is read from the link's folder. An absolute target replaces
            // the whole path, because operator/ with an absolute right side yields it.
            names.push_back((fs::path(path).parent_path() / target).string());
        }
    }
    for (const auto& other : others) {
        for (const auto& name : names) {
            if (!other.empty() && isSamePath(name, other)) {
                return std::string(kind.pronoun) + " wäre die Ausgabe " + other +
                       " dieses Aufrufs.";
            }
        }
    }
    return std::nullopt;
}

Reason existingFile(const std::string& path, const NamedOutput& kind, const std::string& ownInput) {
    struct stat info {};
    // lstat is used, so even a dangling link counts as existing. Kinds without keepsExisting
    // replace the file.
    if (!kind.keepsExisting || ::lstat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    // This input's own earlier description: recorded as made from it, and named as one (its
    // channel files carry the same record).
    if (!ownInput.empty() && S_ISREG(info.st_mode) && path.ends_with(".sigmf-meta") &&
        conversion::recordedSource(path) == conversion::sourceName(ownInput)) {
        return std::nullopt;
    }
    return "Die Datei existiert bereits; sie wird nicht ersetzt.";
}

Reason unwritableFolder(const std::string& path, const std::optional<std::string>& outputDir) {
    fs::path folder = fs::path(path).parent_path();
    // A bare name such as "bericht.json" is checked against the current folder.
    if (folder.empty()) {
        folder = ".";
    }
    std::error_code error;
    if (outputDir && !fs::exists(folder, error) && isSamePath(folder, *outputDir)) {
        return std::nullopt; // made by the call before anything is written
    }
    // Needs write and search permission on the folder. errno from access becomes the reason.
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        return "Ordner " + folder.string() + ": " + conversion::systemReason(errno);
    }
    return std::nullopt;
}

} // namespace

bool isSamePath(const std::string& first, const std::string& second) {
    std::error_code error;
    // When both exist, they are compared by device and inode. Otherwise the canonical absolute
    // forms are compared, and any error counts as different.
    if (fs::exists(first, error) && fs::exists(second, error)) {
        return fs::equivalent(first, second, error);
    }
    std::error_code firstError;
    std::error_code secondError;
    const fs::path a = fs::weakly_canonical(fs::absolute(first), firstError);
    const fs::path b = fs::weakly_canonical(fs::absolute(second), secondError);
    return !firstError && !secondError && a == b;
}

std::optional<std::string> outputProblem(const std::string& path, const NamedOutput& kind,
                                         const OutputRule& rule,
                                         const std::vector<std::string>& others) {
    Reason reason = folderName(path, kind);
    reason = reason ? reason : readByCall(path, kind, rule.inputs);
    reason = reason ? reason : anotherOutput(path, kind, others);
    reason = reason ? reason : existingFile(path, kind, rule.ownInput);
    reason = reason ? reason : unwritableFolder(path, rule.outputDir);
    if (!reason) {
        return std::nullopt;
    }
    // For example: "Bericht out.json kann nicht geschrieben werden. Er wäre ein Ordner."
    return std::string(kind.what) + " " + path + " kann nicht geschrieben werden. " + *reason;
}

} // namespace quarnel::cli
