// The rule for every file a call names beside its audio (the report, the SigMF description, the
// activity map), checked before anything is read, in single, channel and batch runs alike: never
// a folder, never a file the call reads (its inputs, a SigMF pair's other file, a channel plan;
// by device and inode, so hard and symbolic links count), never another output of the call, in a
// folder that exists (or is the -O folder the call makes) and may be written. A SigMF description
// that exists already is kept unless it is a ".sigmf-meta" Quarnel wrote of the same input (in a
// batch, decideOutput() replaces it with -y where Quarnel wrote it); a report or map is the call's
// own and replaces an earlier one. The files themselves are written whole under a temporary name
// and renamed, or not at all.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/batch_outputs.h"

namespace quarnel::cli {

struct NamedOutput {
    const char* what;           // "Bericht", "SigMF-Beschreibung", "Wasserfall"
    const char* pronoun;        // "Er", "Sie": for the reasons ("Er wäre ein Ordner.")
    bool keepsExisting = false; // an existing file is kept (-y, in a batch, decides otherwise)
};
inline constexpr NamedOutput kReportOutput{"Bericht", "Er"};
inline constexpr NamedOutput kAnnotationsOutput{"SigMF-Beschreibung", "Sie", true};
inline constexpr NamedOutput kActivityMapOutput{"Wasserfall", "Er"};

struct OutputRule {
    const CallInputs& inputs;
    std::optional<std::string> outputDir; // made by the call before anything is written
    // The one input of the call, whose own earlier description (its origin record names this
    // input) is replaced; empty in a batch, where decideOutput() decides.
    std::string ownInput;
};

// Why `path` may not be written as `kind`, or nothing. `others`: the call's other outputs.
std::optional<std::string> outputProblem(const std::string& path, const NamedOutput& kind,
                                         const OutputRule& rule,
                                         const std::vector<std::string>& others);

// Whether two names are one file: the same inode where both exist, else the same path once
// links in its existing part are resolved.
bool isSamePath(const std::string& first, const std::string& second);

} // namespace quarnel::cli
