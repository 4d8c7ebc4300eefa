// Which files a batch call may write. An output is never a file the same call reads (compared
// by device and inode, so hard and symbolic links count), never written through a symbolic
// link at its name, and an existing one is replaced only with -y and only where Quarnel wrote it
// (its origin record, conversion/output_origin.h). What each output was made
// from is kept with it (an extended attribute), so that a later call tells an input's own earlier
// output from another input's and names neither after the order of the inputs.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "conversion/output_origin.h"

namespace quarnel::cli {

// The files a call reads: every input and, of a SigMF pair, the data file as well.
class CallInputs {
public:
    void add(const std::string& inputPath);
    // A file the call reads besides its inputs (a channel plan).
    void addRead(const std::string& path);
    // The input of the call that `path` is (following links), or empty.
    std::optional<std::string> inputAt(const std::string& path) const;

private:
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::string> files_; // (device, inode)
};

// What each output was made from (kept with the file): conversion/output_origin.h.
using conversion::recordedSource;
using conversion::recordSource;
using conversion::sourceName;

// True when the name `candidate` may not be given to `input`'s output: an existing file made from
// another input, or an input of the call that is not `input`'s own earlier output.
bool isTakenByAnother(const std::string& candidate, const std::string& input,
                      const CallInputs& inputs);

// The files a many-channel run of `input` wrote into `directory` in an earlier call (recorded by
// recordSource), in name order. The channel files' names depend on what was heard, so an input's
// earlier outputs are known by their record, not by a name proposed now.
std::vector<std::string> earlierChannelOutputs(const std::string& directory,
                                               const std::string& input);

enum class OutputAction {
    Write,  // nothing stands at the name, or -y replaces what does
    Skip,   // an existing file, kept without -y
    Refuse, // under -y: an input of the call, a file Quarnel did not write, a symbolic link
};
struct OutputDecision {
    OutputAction action = OutputAction::Write;
    std::string message; // German, for the report and stderr; empty for Write
};

// What the batch does about the file at `output` just before it converts an input.
OutputDecision decideOutput(const std::string& output, const CallInputs& inputs, bool overwrite);

// The report's path checked before anything runs: not a folder, not an input of the call,
// not one of the files it writes (`written`), in a folder that exists and may be written (or is
// `outputDir`, made by the call). Empty when fine, else the message.
std::optional<std::string> checkReportPath(const std::string& report, const CallInputs& inputs,
                                           const std::vector<std::string>& written,
                                           const std::optional<std::string>& outputDir);

} // namespace quarnel::cli
