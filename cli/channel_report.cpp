/*
 * Writes a many-channel run's results as JSON. channelRunRecord collects the output files, the
 * channels and one record per transmission. writeChannelReport places these in a one-input report
 * next to the exit status. sigmfAnnotations extends the recording's own SigMF description if it
 * can be parsed, or else builds a minimal one, and appends one annotation per transmission. Both
 * files go through writeWhole, so a failed write leaves no partial file and returns a message
 * instead.
 */
#include "cli/channel_report.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "cli/batch_report.h"
#include "conversion/file_streams.h"
#include "recording_files/info_chunk.h"

namespace quarnel::cli {

namespace {

using nlohmann::json;

// Any outcome without its own case, such as a refused input, is reported as "refused".
const char* outcomeName(conversion::RunOutcome outcome) {
    switch (outcome) {
    case conversion::RunOutcome::Completed:
        return "completed";
    case conversion::RunOutcome::Stopped:
        return "stopped";
    case conversion::RunOutcome::Failed:
        return "failed";
    default:
        return "refused";
    }
}

// The report and the SigMF description are written like the batch's report: whole or not at all.
std::string writeWhole(const std::string& path, const std::string& text, const char* what) {
    // replaceFile returns 0 on success or an error number, which systemReason turns into text. An
    // empty result means the file was written.
    const int error = replaceFile(path, text);
    return error == 0 ? std::string{}
                      : std::string(what) + " " + path + " kann nicht geschrieben werden. " +
                            conversion::systemReason(error);
}

json transmissionRecord(const conversion::Transmission& transmission,
                        const conversion::MultiChannelResult& result) {
    // The zero-based channel index is reported one-based, so the first channel appears as 1,
    // matching the grid names 1 to COUNT.
    json record = {
        {"channel", transmission.channel + 1},
        {"label", transmission.label},
        {"frequency", transmission.frequencyText},
        {"mode", transmission.mode},
        {"startSeconds", transmission.startSeconds},
        {"durationSeconds", transmission.durationSeconds},
        {"file", transmission.file},
    };
    // Adds the transmission's offset to the recording's start: a start of 1000 s and a
    // transmission at 12.5 s give the time for 1012.5 s. The value is null when the start is
    // unknown.
    record["startUtc"] = result.startUnixSeconds
                             ? json(recording_files::isoUtcText(*result.startUnixSeconds +
                                                                transmission.startSeconds))
                             : json(nullptr);
    // Level fields are present only when levels were measured, so records of one report can differ
    // in their keys.
    if (transmission.hasLevels) {
        record["peakDb"] = transmission.peakDb;
        record["meanDb"] = transmission.meanDb;
        record["snrDb"] = transmission.snrDb;
    }
    return record;
}

json annotation(const conversion::Transmission& transmission) {
    // snprintf cuts anything longer than 159 characters. The comment is the mode, then the
    // frequency text, then the SNR with one decimal when levels exist.
    char comment[160];
    std::snprintf(comment, sizeof comment, "%s %s", transmission.mode.c_str(),
                  transmission.frequencyText.c_str());
    std::string text = comment;
    if (transmission.hasLevels) {
        std::snprintf(comment, sizeof comment, ", SNR %.1f dB", transmission.snrDb);
        text += comment;
    }
    // Start and count are in input frames, so each annotation addresses the recording's own
    // samples. An empty label falls back to the frequency text.
    return {
        {"core:sample_start", transmission.firstInputFrame},
        {"core:sample_count", transmission.inputFrames},
        {"core:freq_lower_edge", transmission.lowerEdgeHz},
        {"core:freq_upper_edge", transmission.upperEdgeHz},
        {"core:label",
         transmission.label.empty() ? transmission.frequencyText : transmission.label},
        {"core:comment", text},
    };
}

} // namespace

json channelRunRecord(const conversion::MultiChannelResult& result) {
    json transmissions = json::array();
    for (const auto& transmission : result.transmissions) {
        transmissions.push_back(transmissionRecord(transmission, result));
    }
    json channels = json::array();
    for (const auto& channel : result.channels) {
        channels.push_back({
            {"label", channel.spec.label},
            {"offsetHz", channel.plan.carrierOffsetHz},
            {"frequencyHz", channel.plan.carrierFrequencyHz ? json(*channel.plan.carrierFrequencyHz)
                                                            : json(nullptr)},
            {"mode", conversion::modeName(channel.mode)},
            {"bandwidthHz", channel.plan.bandwidthHz},
        });
    }
    // sharedDecimation holds the run's shared first decimation factor as the result reports it.
    return {{"outputs", result.files},
            {"sharedDecimation", result.sharedFactor},
            {"channels", channels},
            {"transmissions", transmissions}};
}

// Shapes the report like the batch report: a files array with this single input, and the
// transmissions at the top level.
std::string writeChannelReport(const std::string& path, const std::string& inputPath,
                               const conversion::MultiChannelResult& result, int exitStatus,
                               double seconds) {
    json run = channelRunRecord(result);
    json file = {
        {"input", inputPath},
        {"outputs", run["outputs"]},
        {"kind", conversion::inputKindName(result.kind)},
        {"rate", result.inputRate},
        {"frames", result.frames},
        {"sharedDecimation", result.sharedFactor},
        {"result", outcomeName(result.outcome)},
        {"seconds", seconds},
        {"channels", run["channels"]},
    };
    if (!result.message.empty()) {
        file["message"] = result.message;
    }
    const json report = {{"exitStatus", exitStatus},
                         {"files", json::array({file})},
                         {"transmissions", run["transmissions"]}};
    // The replace handler writes invalid UTF-8 in paths or labels as replacement characters
    // instead of throwing during the dump.
    return writeWhole(path, report.dump(2, ' ', false, json::error_handler_t::replace) + "\n",
                      "Bericht");
}

std::string sigmfAnnotations(const std::string& inputPath,
                             const conversion::MultiChannelResult& result) {
    json meta;
    if (!result.sigmfMetaText.empty()) {
        // With exceptions off, unreadable text yields a discarded value. That value is not an
        // object, so a fresh description is built instead.
        meta = json::parse(result.sigmfMetaText, nullptr, false);
    }
    // The fresh description is also used when the parsed text is valid JSON but not an object, for
    // example an array.
    if (!meta.is_object()) {
        json global = {
            {"core:datatype", result.sigmfDatatype},
            {"core:sample_rate", result.inputRate},
            {"core:version", "1.0.0"},
            {"core:description", "Übertragungen in " + inputPath},
            {"core:recorder", "Quarnel"},
        };
        json capture = {{"core:sample_start", 0}};
        if (result.centreHz) {
            capture["core:frequency"] = *result.centreHz;
        }
        if (result.startUnixSeconds) {
            capture["core:datetime"] = recording_files::isoUtcText(*result.startUnixSeconds);
        }
        meta = {{"global", global}, {"captures", json::array({capture})}};
    }
    // operator[] creates a missing "annotations" entry as null, which is then replaced by an
    // array. Annotations the recording already had are kept, and the new ones are appended after
    // them.
    json& annotations = meta["annotations"];
    if (!annotations.is_array()) {
        annotations = json::array();
    }
    for (const auto& transmission : result.transmissions) {
        annotations.push_back(annotation(transmission));
    }
    // Compact: a copied description's nesting would otherwise multiply its indentation.
    return meta.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

std::string writeAnnotations(const std::string& path, const std::string& inputPath,
                             const conversion::MultiChannelResult& result) {
    return writeWhole(path, sigmfAnnotations(inputPath, result), "SigMF-Beschreibung");
}

} // namespace quarnel::cli
