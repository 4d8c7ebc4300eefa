/*
 * Decides which files a batch may write, by comparing file identities and the origin records kept
 * with outputs. CallInputs maps the (device, inode) pair of each file the call reads to the input
 * it belongs to, and inputAt looks a path up by the same identity. isTakenByAnother and
 * earlierChannelOutputs read the origin records so that later calls can recognize an input's own
 * earlier outputs. decideOutput applies the -y rules just before each write, and checkReportPath
 * vets the report path.
 */
#include "cli/batch_outputs.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/output_rule.h"
#include "conversion/file_streams.h"
#include "recording_files/recording_kind.h"
#include "recording_files/sigmf_meta.h"

namespace quarnel::cli {

namespace {

namespace fs = std::filesystem;

// Uses stat, which follows symbolic links, so a link and its target give the same pair; a path
// that cannot be stat'ed gives nullopt.
std::optional<std::pair<std::uint64_t, std::uint64_t>> identityOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return std::make_pair(static_cast<std::uint64_t>(info.st_dev),
                          static_cast<std::uint64_t>(info.st_ino));
}

} // namespace

void CallInputs::addRead(const std::string& path) {
    if (const auto identity = identityOf(path)) {
        // emplace keeps the first entry for an identity, so a plan file that is also an input
        // stays listed under that input.
        files_.emplace(*identity, path);
    }
}

void CallInputs::add(const std::string& inputPath) {
    std::vector<std::string> paths{inputPath};
    // For a SigMF input, its description and data files are added as well, and all three map to
    // the input path, so a message can name the input.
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

// Returns nullopt for a path that does not exist or that the call does not read.
std::optional<std::string> CallInputs::inputAt(const std::string& path) const {
    const auto identity = identityOf(path);
    if (!identity) {
        return std::nullopt;
    }
    const auto found = files_.find(*identity);
    return found == files_.end() ? std::nullopt : std::optional(found->second);
}

bool isTakenByAnother(const std::string& candidate, const std::string& input,
                      const CallInputs& inputs) {
    struct stat info {};
    // lstat sees a dangling link as existing too; only a name with nothing there is free.
    if (::lstat(candidate.c_str(), &info) != 0) {
        return false;
    }
    // A recorded origin decides the case: the name is free only if it was made from this same
    // input.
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
    // An empty directory means the current one; an error while listing ends the list early without
    // a message.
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
    // Nothing at the name, not even a dangling link, means Write.
    if (::lstat(output.c_str(), &info) != 0) {
        return {};
    }
    // Without -y any existing file is skipped, before any other check is made.
    if (!overwrite) {
        return {OutputAction::Skip, "Ausgabe " + output + " existiert bereits (-y ersetzt sie)."};
    }
    // Refuses an output that is a file the call reads. The message says "eine Eingabe" when the
    // path is the input itself, and names the input otherwise, for example when it is a SigMF data
    // file or a hard link.
    if (const auto input = inputs.inputAt(output)) {
        const std::string which = *input == output ? "eine Eingabe" : "die Eingabe " + *input;
        return {OutputAction::Refuse,
                "Ausgabe " + output + " ist " + which + " dieses Aufrufs; sie wird nicht ersetzt."};
    }
    // A regular file with no origin record is refused; links are checked after this and refused in
    // every case.
    if (!S_ISLNK(info.st_mode) && recordedSource(output).empty()) {
        return {OutputAction::Refuse, "Ausgabe " + output +
                                          " wurde nicht von Quarnel geschrieben; -y ersetzt sie "
                                          "nicht."};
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
    // Hands the check to outputProblem, with an OutputRule carrying the call's inputs and the -O
    // folder.
    return outputProblem(report, kReportOutput, OutputRule{inputs, outputDir, {}}, written);
}

} // namespace quarnel::cli
