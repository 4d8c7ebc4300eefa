// What a batch call did with each input: the record behind the per-file line and the JSON
// report.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/cli_options.h"

namespace quarnel::cli {

enum class FileResult {
    Completed,  // converted in full
    Skipped,    // the output existed and -y was not given
    Refused,    // the input or a setting was refused; no output
    Failed,     // opening, reading or writing failed
    Stopped,    // a stop signal ended it early; the output holds what was converted
    NotStarted, // a stop signal came before its turn
};

struct FileRecord {
    std::string input;
    std::string output;
    std::string kind;         // the input's kind, as given or as found
    std::uint64_t rate = 0;   // complex samples per second of the input; 0: never known
    std::uint64_t frames = 0; // complex samples converted
    std::uint64_t clippedSamples = 0; // output samples at either rail
    std::uint64_t outputSamples = 0;  // 16-bit samples written
    std::uint64_t inputBytes = 0;
    FileResult result = FileResult::NotStarted;
    std::string message;
    double seconds = 0.0;
    // A many-channel run's additions to the record (conversion/channel_report.h); null otherwise.
    nlohmann::json channelRun;
};

// "completed", "skipped", ...: the result as the report names it.
const char* resultName(FileResult result);

// The per-file line: "<input> -> <output>: fertig, 1.25 s, 38.4x Echtzeit", or the result in
// German for the others.
std::string fileLine(const FileRecord& record);

// A file name (or a message naming files) as the report's UTF-8 text, one to one: a byte that is
// not part of valid UTF-8 becomes "\xHH" (two lower-case hex digits) and a backslash "\\", so
// two names never become one and each can be read back.
std::string reportText(const std::string& bytes);

// Writes the report: {"exitStatus", "files": [{input, output, kind, rate, frames,
// outputSamples, clippedSamples, settings, result, message, seconds}]}; exitStatus null while
// the call has not finished. A many-channel input's record has "output" null and instead the
// files it wrote, its channels and its transmissions (channelRunRecord), and with --waterfall or
// --annotate "waterfall" and "annotations" (the path, null where none was written). The rate is null where
// it was never known (an input refused before its rate was read); the settings are those the
// conversion used (numbers as kept within their ranges, the tuning's defaults filled in; the
// tuning null for an untuned run). The report is written under a temporary name in its folder
// and renamed, so the name holds a whole report at every moment (a symbolic link there is
// replaced, not written through). Empty on success, else the reason.
std::string writeReport(const std::string& path, const std::vector<FileRecord>& records,
                        const CliOptions& options, std::optional<int> exitStatus);

} // namespace quarnel::cli
