/*
 * Turns the result of a many-channel run into the files that describe it: a JSON report of the
 * run, its channels and its transmissions; a SigMF description carrying one annotation per
 * transmission; and the activity picture. channelRunRecord builds the outputs, channels and
 * transmissions that writeChannelReport places in its report. sigmfAnnotations extends the
 * recording's own SigMF text when it parses as an object, else builds a description of the
 * recording file itself. Every writer returns an empty string on success and a message otherwise.
 */
#include "conversion/channel_report.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "conversion/file_streams.h"
#include "conversion/picture_recorder.h"
#include "conversion/whole_file.h"
#include "recording_files/info_chunk.h"
#include "recording_files/sigmf_meta.h"

namespace quarnel::conversion {

namespace {

using nlohmann::json;

const char* outcomeName(RunOutcome outcome) {
    switch (outcome) {
    case RunOutcome::Completed:
        return "completed";
    case RunOutcome::Stopped:
        return "stopped";
    case RunOutcome::Failed:
        return "failed";
    // Any outcome other than the three named ones is reported as refused.
    default:
        return "refused";
    }
}

// The report and the SigMF description are written like the batch's report: whole or not at all.
std::string writeWhole(const std::string& path, const std::string& text, const char* what) {
    // Zero means the whole text is in place; any other code becomes a message naming the file and
    // the reason for that code.
    const int error = replaceFile(path, text);
    return error == 0 ? std::string{}
                      : std::string(what) + " " + path + " kann nicht geschrieben werden. " +
                            systemReason(error);
}

// Report numbers rounded to what they mean: times to the millisecond, levels to 0.1 dB.
double millisecondsOf(double seconds) {
    // For example 12.34567 s becomes 12345.67, rounds to 12346, and is written as 12.346.
    return std::round(seconds * 1000.0) / 1000.0;
}
double tenthOf(double db) {
    // For example -47.26 dB becomes -472.6, rounds to -473, and is written as -47.3.
    return std::round(db * 10.0) / 10.0;
}

json transmissionRecord(const Transmission& transmission, const MultiChannelResult& result) {
    // Channels are numbered from 1 here, while Transmission::channel is a zero-based index into
    // the plan.
    json record = {
        {"channel", transmission.channel + 1},
        {"label", transmission.label},
        {"frequency", transmission.frequencyText},
        {"mode", transmission.mode},
        {"startSeconds", millisecondsOf(transmission.startSeconds)},
        {"durationSeconds", millisecondsOf(transmission.durationSeconds)},
        {"file", transmission.file},
        {"clippedSamples", transmission.clippedSamples},
    };
    // A local start is written as local, under its own name.
    const bool isLocal = result.start && !result.start->isUtc;
    // Without a known start the key is startUtc with the value null.
    record[isLocal ? "startLocal" : "startUtc"] =
        result.start ? json(recording_files::isoStartText(*result.start, transmission.startSeconds))
                     : json(nullptr);
    // Without levels, which happens without a squelch, these four keys are left out rather than
    // written as zero.
    if (transmission.hasLevels) {
        record["peakDb"] = tenthOf(transmission.peakDb);
        record["meanDb"] = tenthOf(transmission.meanDb);
        record["noiseFloorDb"] = tenthOf(transmission.floorDb);
        record["snrDb"] = tenthOf(transmission.snrDb);
    }
    return record;
}

json annotation(const Transmission& transmission) {
    // snprintf cuts a mode and frequency text longer than the buffer instead of writing past it.
    char comment[160];
    std::snprintf(comment, sizeof comment, "%s %s", transmission.mode.c_str(),
                  transmission.frequencyText.c_str());
    std::string text = comment;
    if (transmission.hasLevels) {
        // The buffer is reused for the SNR part, which is appended to the text already copied out
        // of it.
        std::snprintf(comment, sizeof comment, ", SNR %.1f dB", transmission.snrDb);
        text += comment;
    }
    // Sample start and count are in the recording's frames, so the annotation lines up with the
    // dataset's samples.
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

// A description beside a WAV or raw recording, which SigMF readers open with it as a
// non-conforming dataset: core:dataset names the recording's file, the datatype is the samples'
// as stored, and each stretch of sample bytes is a capture whose core:header_bytes are the
// bytes before it (the WAV header, or a chunk between two stretches).
json datasetDescription(const std::string& inputPath, const MultiChannelResult& result) {
    // Without a slash the whole path is the file name.
    const std::size_t slash = inputPath.find_last_of('/');
    json global = {
        {"core:datatype", result.sigmfDatatype},
        {"core:sample_rate", result.inputRate},
        {"core:version", "1.2.0"},
        {"core:dataset", slash == std::string::npos ? inputPath : inputPath.substr(slash + 1)},
        {"core:description", "Übertragungen in " + inputPath},
        {"core:recorder", "Quarnel"},
    };
    if (result.frameChannels > 2) {
        global["core:num_channels"] = result.frameChannels / 2;
    }
    // At least 1, so a zero frame size cannot divide by zero below.
    const std::uint64_t frameBytes = std::max<std::uint64_t>(1, result.frameBytes);
    json captures = json::array();
    std::uint64_t end = 0, frames = 0;
    for (const auto& span : result.dataSpans) {
        // The header bytes are the gap since the previous stretch ended: a stretch at offset 44
        // after none gives 44; after one ending at 1044, a stretch at offset 1052 gives 8; min
        // keeps an overlap from wrapping below zero.
        json capture = {{"core:sample_start", frames},
                        {"core:header_bytes", span.offset - std::min(span.offset, end)}};
        if (result.centreHz) {
            capture["core:frequency"] = *result.centreHz;
        }
        // Only the first capture gets the datetime, and only for a UTC start, since a local time
        // has no place in core:datetime.
        if (captures.empty() && result.start && result.start->isUtc) {
            capture["core:datetime"] = recording_files::isoStartText(*result.start, 0.0);
        }
        captures.push_back(capture);
        end = span.offset + span.bytes;
        // Integer division: the bytes of a trailing partial frame are not counted as a sample.
        frames += span.bytes / frameBytes;
    }
    return {{"global", global}, {"captures", captures}};
}

} // namespace

json channelRunRecord(const MultiChannelResult& result) {
    json transmissions = json::array();
    for (const auto& transmission : result.transmissions) {
        transmissions.push_back(transmissionRecord(transmission, result));
    }
    json channels = json::array();
    for (std::size_t k = 0; k < result.channels.size(); ++k) {
        const auto& channel = result.channels[k];
        // A channel without a clipped count of its own is reported with 0.
        channels.push_back({
            {"clippedSamples",
             k < result.channelClippedSamples.size() ? result.channelClippedSamples[k] : 0},
            {"label", channel.spec.label},
            {"offsetHz", channel.plan.carrierOffsetHz},
            {"frequencyHz", channel.plan.carrierFrequencyHz ? json(*channel.plan.carrierFrequencyHz)
                                                            : json(nullptr)},
            {"mode", modeName(channel.mode)},
            {"bandwidthHz", channel.plan.bandwidthHz},
        });
    }
    return {{"outputs", result.files},
            {"sharedDecimation", result.sharedFactor},
            {"channels", channels},
            {"transmissions", transmissions}};
}

std::string writeChannelReport(const std::string& path, const std::string& inputPath,
                               const MultiChannelResult& result, int exitStatus, double seconds,
                               const std::string& message) {
    // Built once, and its outputs, channels and transmissions are placed into the report below.
    json run = channelRunRecord(result);
    json file = {
        {"input", inputPath},
        {"outputs", run["outputs"]},
        {"kind", inputKindName(result.kind)},
        {"rate", result.inputRate},
        {"frames", result.frames},
        {"outputSamples", result.outputSamples},
        {"clippedSamples", result.clippedSamples},
        {"sharedDecimation", result.sharedFactor},
        {"result", outcomeName(result.outcome)},
        {"message", message.empty() ? json(nullptr) : json(message)},
        {"seconds", millisecondsOf(seconds)},
        {"channels", run["channels"]},
    };
    // The result's own message replaces the one the caller gave.
    if (!result.message.empty()) {
        file["message"] = result.message;
    }
    const json report = {{"exitStatus", exitStatus},
                         {"files", json::array({file})},
                         {"transmissions", run["transmissions"]}};
    // Indented by 2; text that is not valid UTF-8 is replaced rather than making dump throw.
    return writeWhole(path, report.dump(2, ' ', false, json::error_handler_t::replace) + "\n",
                      "Bericht");
}

std::string sigmfAnnotations(const std::string& inputPath, const MultiChannelResult& result) {
    json meta;
    if (!result.sigmfMetaText.empty()) {
        // Parsed without exceptions: bad text yields a discarded value, which is not an object and
        // so falls back to a new description.
        meta = json::parse(result.sigmfMetaText, nullptr, false);
    }
    if (!meta.is_object()) {
        meta = datasetDescription(inputPath, result);
    } else if (meta["global"].is_object() && !meta["global"].contains("core:dataset")) {
        // The copy has a name of its own: it names the recording's samples so that it opens
        // with them.
        const std::string data = recording_files::sigmfDataPath(inputPath);
        // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is
        // kept.
        meta["global"]["core:dataset"] = data.substr(data.find_last_of('/') + 1);
    }
    // operator[] creates a missing key as null, which the check below turns into an empty array,
    // as it does any other value that is not an array.
    json& annotations = meta["annotations"];
    if (!annotations.is_array()) {
        annotations = json::array();
    }
    // Added after any annotations the copied description already had.
    for (const auto& transmission : result.transmissions) {
        annotations.push_back(annotation(transmission));
    }
    // Compact: a copied description's nesting would otherwise multiply its indentation.
    return meta.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

std::string writeAnnotations(const std::string& path, const std::string& inputPath,
                             const MultiChannelResult& result) {
    return writeWhole(path, sigmfAnnotations(inputPath, result), "SigMF-Beschreibung");
}

std::string writeActivityMap(const std::string& path, const MultiChannelResult& result) {
    // A failure noted during the run is reported before any attempt to write.
    if (result.activityMapFailure) {
        return result.activityMapFailure->message;
    }
    // Neither a map nor a failure: the picture was never made, so nothing can be written.
    if (!result.activityMap) {
        return "Datei \"" + path + "\" kann nicht geschrieben werden.";
    }
    const auto failure = writePicture(*result.activityMap, path);
    // An empty optional means the picture was written.
    return failure ? failure->message : std::string{};
}

} // namespace quarnel::conversion
