#include "cli/batch_report.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "conversion/file_streams.h"
#include "conversion/tuning.h"
#include "recording_files/utf8_text.h"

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
        std::snprintf(numbers, sizeof numbers, "%.2f s, %.1fx Echtzeit", record.seconds, multiple);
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

// See the header: a whole file or none under `path`.
int replaceFile(const std::string& path, const std::string& text) {
    const std::filesystem::path target(path);
    std::string hidden = ".";
    hidden += target.filename().string();
    hidden += '.';
    const std::string prefix = (target.parent_path() / hidden).string();
    int fd = -1;
    std::string temporary;
    for (unsigned attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary = prefix + std::to_string(::getpid()) + "-" + std::to_string(attempt) + ".tmp";
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            return errno;
        }
    }
    if (fd < 0) {
        return EEXIST;
    }
    std::size_t written = 0;
    int error = 0;
    while (written < text.size() && error == 0) {
        const ssize_t bytes = ::write(fd, text.data() + written, text.size() - written);
        if (bytes < 0 && errno != EINTR) {
            error = errno;
        } else if (bytes > 0) {
            written += static_cast<std::size_t>(bytes);
        }
    }
    // On the disk before its name moves, so that even a power cut leaves one whole report.
    if (error == 0 && ::fsync(fd) != 0) {
        error = errno;
    }
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlink(temporary.c_str());
    }
    return error;
}

std::string reportText(const std::string& bytes) {
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = recording_files::utf8SequenceLength(bytes, at);
        if (length == 0) {
            const auto byte = static_cast<unsigned char>(bytes[at]);
            text += "\\x";
            text += kHex[byte >> 4];
            text += kHex[byte & 0xF];
            ++at;
        } else if (bytes[at] == '\\') {
            text += "\\\\";
            ++at;
        } else {
            text.append(bytes, at, length);
            at += length;
        }
    }
    return text;
}

namespace {

// The "settings" object of every record: what shaped the output.
nlohmann::json reportSettings(const CliOptions& options) {
    const conversion::Settings used = settingsOf(options);
    nlohmann::json settings = {
        {"mode", options.mode},
        {"filter", options.filter},
        {"decimation", options.decimation},
        {"gain", used.outputGain},
        {"amHighPass", options.amHighPass},
        {"amAlpha", used.amHighPassAlpha},
        {"format", options.format.value_or(options.inputKind == "raw16" ? "bin" : "wav")},
        {"inputKind", options.inputKind},
        {"iqPair", options.iqPair},
        // The rate text counts where it was given, and for the header-less kinds that always
        // take it; the rate each input was read at stands in its record.
        {"rate", options.isRateGiven ? nlohmann::json(options.rate) : nlohmann::json(nullptr)},
        {"centreHz", used.tuning.centreFrequencyHz ? nlohmann::json(*used.tuning.centreFrequencyHz)
                                                   : nlohmann::json(nullptr)},
        {"tuning", nullptr},
    };
    const conversion::TuningSettings& tuning = used.tuning;
    if (tuning.isActive()) {
        const std::uint8_t mode = conversion::modeIndex(used.outputMode);
        const double bandwidth = tuning.bandwidthHz.value_or(conversion::defaultBandwidthHz(mode));
        const bool isBroadcastFm = used.outputMode == conversion::OutputMode::FM &&
                                   bandwidth >= conversion::kBroadcastFmMinBandwidthHz;
        std::string deemphasis = options.deemphasis.value_or(isBroadcastFm ? "50" : "none");
        if (used.outputMode != conversion::OutputMode::FM) {
            deemphasis = "none"; // FM only
        }
        const auto optional = [](const std::optional<double>& value) {
            return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
        };
        settings["tuning"] = {
            {"offsetHz", tuning.frequencyHz ? nlohmann::json(nullptr)
                                            : nlohmann::json(tuning.offsetHz.value_or(0.0))},
            {"frequencyHz", optional(tuning.frequencyHz)},
            {"bandwidthHz", bandwidth},
            {"deemphasis", deemphasis},
            {"agc", tuning.hasAgc},
            {"audioRateHz", tuning.audioRateHz.value_or(conversion::kDefaultAudioRateHz)},
        };
    }
    return settings;
}

} // namespace

std::string writeReport(const std::string& path, const std::vector<FileRecord>& records,
                        const CliOptions& options, std::optional<int> exitStatus) {
    const nlohmann::json settings = reportSettings(options);
    nlohmann::json files = nlohmann::json::array();
    for (const auto& record : records) {
        files.push_back({
            {"input", reportText(record.input)},
            {"output", reportText(record.output)},
            {"kind", record.kind.empty() ? options.inputKind : record.kind},
            {"rate", record.rate > 0 ? nlohmann::json(record.rate) : nlohmann::json(nullptr)},
            {"frames", record.frames},
            {"outputSamples", record.outputSamples},
            {"clippedSamples", record.clippedSamples},
            {"settings", settings},
            {"result", resultName(record.result)},
            {"message", reportText(record.message)},
            {"seconds", record.seconds},
        });
        if (record.channelRun.is_object()) {
            files.back()["output"] = nullptr;
            files.back().update(record.channelRun);
        }
    }
    const nlohmann::json report = {
        {"exitStatus", exitStatus ? nlohmann::json(*exitStatus) : nlohmann::json(nullptr)},
        {"files", files}};
    const int error = replaceFile(path, report.dump(2) + '\n');
    if (error != 0) {
        return "Bericht " + path + " kann nicht geschrieben werden. " +
               conversion::systemReason(error);
    }
    return {};
}

} // namespace quarnel::cli
