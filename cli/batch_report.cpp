/*
 * Turns each input's FileRecord into a line for the terminal and into the JSON report. resultName
 * and fileLine format one record. reportText escapes file names so that arbitrary bytes survive as
 * UTF-8 text. writeReport builds the settings object once with reportSettings, attaches a copy to
 * every file entry, merges any many-channel additions and then replaces the report file in one
 * step.
 */
#include "cli/batch_report.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "conversion/file_streams.h"
#include "conversion/tuning.h"
#include "conversion/whole_file.h"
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
    // Reached only for a value outside the enumerators, which is then reported as "failed".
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
        // Speed worked through: a rate of 2,000,000 and 60,000,000 frames give 30 s of recording,
        // and over 1.25 s of wall time that is 24.0x. A rate or time of 0 shows 0.0x.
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

// Walks the bytes one UTF-8 sequence at a time and copies each valid sequence unchanged.
std::string reportText(const std::string& bytes) {
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = recording_files::utf8SequenceLength(bytes, at);
        // A length of 0 marks a byte that does not start a valid sequence: a lone 0xE9 becomes
        // "\xe9", and the walk moves on by one byte.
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
    // The numbers come from settingsOf, so they are the values the conversion used.
    const conversion::Settings used = settingsOf(options);
    // The format defaults to "bin" for raw16 and to "wav" otherwise. The rate is null unless one
    // was given, and "tuning" stays null unless the tuning is active.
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
        // De-emphasis defaults to "50" only for FM at or above the broadcast bandwidth, otherwise
        // to "none", and any mode other than FM always gets "none".
        std::string deemphasis = options.deemphasis.value_or(isBroadcastFm ? "50" : "none");
        if (used.outputMode != conversion::OutputMode::FM) {
            deemphasis = "none"; // FM only
        }
        const auto optional = [](const std::optional<double>& value) {
            return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
        };
        // offsetHz is null when an absolute frequency was given; otherwise it is the offset, or 0.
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
    // Built once and copied into every file entry, since all inputs of a call share the same
    // options.
    const nlohmann::json settings = reportSettings(options);
    nlohmann::json files = nlohmann::json::array();
    for (const auto& record : records) {
        // A record without a kind of its own reports the kind given on the command line.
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
        // A many-channel record gets a null "output", and update then adds its channel keys,
        // overwriting any key with the same name.
        if (record.channelRun.is_object()) {
            files.back()["output"] = nullptr;
            files.back().update(record.channelRun);
        }
    }
    const nlohmann::json report = {
        {"exitStatus", exitStatus ? nlohmann::json(*exitStatus) : nlohmann::json(nullptr)},
        {"files", files}};
    // Dumped with an indent of 2 and a trailing newline. A nonzero code from replaceFile becomes
    // the returned message; success returns an empty string.
    const int error = conversion::replaceFile(path, report.dump(2) + '\n');
    if (error != 0) {
        return "Bericht " + path + " kann nicht geschrieben werden. " +
               conversion::systemReason(error);
    }
    return {};
}

} // namespace quarnel::cli
