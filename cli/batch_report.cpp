#include "cli/batch_report.h"

#include <cerrno>
#include <cstdio>
#include <fstream>

#include <nlohmann/json.hpp>

#include "conversion/file_streams.h"

namespace quarnel::cli {

const char* resultName(FileResult result) {
    switch (result) {
    case FileResult::Completed:
        return "completed";
    case FileResult::Skipped:
        return "skipped";
    case FileResult::Refused:
        return "refused";
    case FileResult::Failed:
        return "failed";
    case FileResult::Stopped:
        return "stopped";
    case FileResult::NotStarted:
        return "not-started";
    }
    return "failed";
}

std::string fileLine(const FileRecord& record) {
    char numbers[96];
    switch (record.result) {
    case FileResult::Completed:
    case FileResult::Stopped: {
        // Speed as a multiple of real time: the recording's duration over the wall time.
        const double recorded =
            record.rate > 0 ? static_cast<double>(record.frames) / static_cast<double>(record.rate)
                            : 0.0;
        const double multiple = record.seconds > 0 ? recorded / record.seconds : 0.0;
        std::snprintf(numbers, sizeof numbers, "%.2f s, %.1fx Echtzeit", record.seconds,
                      multiple);
        return record.input + " -> " + record.output + ": " +
               (record.result == FileResult::Completed ? "fertig, " : "abgebrochen, ") + numbers;
    }
    case FileResult::Skipped:
        return record.input + ": übersprungen, " + record.output + " existiert bereits";
    case FileResult::Refused:
        return record.input + ": abgelehnt";
    case FileResult::Failed:
        return record.input + ": fehlgeschlagen";
    case FileResult::NotStarted:
        return record.input + ": nicht begonnen";
    }
    return record.input;
}

std::string writeReport(const std::string& path, const std::vector<FileRecord>& records,
                        const CliOptions& options, int exitStatus) {
    const nlohmann::json settings = {
        {"mode", options.mode},
        {"filter", options.filter},
        {"decimation", options.decimation},
        {"gain", options.gain},
        {"amHighPass", options.amHighPass},
        {"amAlpha", options.amAlpha},
        {"format", options.format.value_or(options.inputKind == "raw16" ? "bin" : "wav")},
    };
    nlohmann::json files = nlohmann::json::array();
    for (const auto& record : records) {
        files.push_back({
            {"input", record.input},
            {"output", record.output},
            {"kind", record.kind.empty() ? options.inputKind : record.kind},
            {"rate", record.rate},
            {"frames", record.frames},
            {"settings", settings},
            {"result", resultName(record.result)},
            {"message", record.message},
            {"seconds", record.seconds},
        });
    }
    const nlohmann::json report = {{"exitStatus", exitStatus}, {"files", files}};
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // Names are bytes from the file system; ones that are not UTF-8 are kept readable.
    out << report.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    out.close();
    if (!out) {
        return "Bericht " + path + " kann nicht geschrieben werden. " +
               conversion::systemReason(errno != 0 ? errno : EIO);
    }
    return {};
}

} // namespace quarnel::cli
