/*
 * Reads a SigMF JSON description into a FrameLayout and RecordingMetadata, and maps any SigMF path
 * to its data and meta file names. parseSigmfMeta checks bracket depth on the raw text, parses
 * with nlohmann::json without exceptions, then takes the datatype, channel count and sample rate
 * from "global" and the centre frequency and start time from the first capture. Each failure
 * returns as a FormatRefusal with a German message.
 */
#include "recording_files/sigmf_meta.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace quarnel::recording_files {

namespace {

using nlohmann::json;

// Rounds to whole hertz and keeps 1 to 1e15; NaN fails the first test because every comparison
// with it is false. Example: 2.4e6 gives 2400000, 0.4 rounds to 0 and gives nothing.
std::optional<std::uint64_t> positiveHertz(const json& value) {
    if (!value.is_number()) {
        return std::nullopt;
    }
    const double hertz = std::round(value.get<double>());
    if (!(hertz >= 1) || hertz > 1e15) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(hertz);
}

// Strips the first listed extension that matches; a path with none is kept whole, so "a/rec" gives
// "a/rec.sigmf-data" and "rec.sigmf-meta" gives "rec".
std::string stem(const std::string& path) {
    for (const char* extension : {".sigmf-meta", ".sigmf-data", ".sigmf"}) {
        const std::string_view e(extension);
        if (path.size() >= e.size() && path.compare(path.size() - e.size(), e.size(), e) == 0) {
            return path.substr(0, path.size() - e.size());
        }
    }
    return path;
}

} // namespace

std::string sigmfDataPath(const std::string& path) {
    return stem(path) + ".sigmf-data";
}
std::string sigmfMetaPath(const std::string& path) {
    return stem(path) + ".sigmf-meta";
}

namespace {

// Deeper than any description needs; a deeper one costs memory and stack out of proportion to
// its bytes when it is parsed and copied.
constexpr int kMaxSigmfDepth = 64;

// The deepest nesting of arrays and objects in `text`, brackets inside strings left out.
int nestingDepth(std::string_view text) {
    // Depth can go negative on unbalanced text; only the maximum is returned. Example: [{"a":[1]}]
    // gives 3.
    int depth = 0;
    int deepest = 0;
    bool isInString = false;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (isInString) {
            // A backslash in a string skips the next character, so an escaped quote does not end
            // the string.
            at += c == '\\' ? 1 : 0;
            isInString = c != '"';
        } else if (c == '"') {
            isInString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

} // namespace

std::variant<SigmfDescription, FormatRefusal> parseSigmfMeta(std::string_view text,
                                                             unsigned iqPair) {
    // Measured before parsing, so deeply nested text never reaches the parser.
    if (nestingDepth(text) > kMaxSigmfDepth) {
        return FormatRefusal{"die SigMF-Beschreibung ist tiefer verschachtelt als " +
                             std::to_string(kMaxSigmfDepth) + " Ebenen"};
    }
    // With exceptions off, invalid JSON yields a discarded value, which is not an object and so is
    // refused below.
    const json meta = json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (!meta.is_object() || !meta.contains("global") || !meta["global"].is_object()) {
        return FormatRefusal{"die SigMF-Beschreibung ist kein JSON-Objekt mit \"global\""};
    }
    // Each key is tested with contains before the const operator[] reads it.
    const json& global = meta["global"];
    SigmfDescription description;
    if (!global.contains("core:datatype") || !global["core:datatype"].is_string()) {
        return FormatRefusal{"die SigMF-Beschreibung nennt keinen Datentyp (core:datatype)"};
    }
    description.datatype = global["core:datatype"].get<std::string>();
    const std::string& type = description.datatype;
    // Types beginning with 'r' are real and get their own refusal; any other name, such as a
    // big-endian "_be" variant, gets the list of supported ones.
    if (type == "ci8") {
        description.layout.format = SampleFormat::S8;
    } else if (type == "cu8") {
        description.layout.format = SampleFormat::U8;
    } else if (type == "ci16_le") {
        description.layout.format = SampleFormat::S16;
    } else if (type == "ci32_le") {
        description.layout.format = SampleFormat::S32;
    } else if (type == "cf32_le") {
        description.layout.format = SampleFormat::F32;
    } else if (!type.empty() && type[0] == 'r') {
        return FormatRefusal{"der SigMF-Datentyp " + type +
                             " ist reell; eine I/Q-Aufnahme braucht I und Q (komplex)"};
    } else {
        return FormatRefusal{"der SigMF-Datentyp " + type +
                             " wird nicht unterstützt (möglich: ci8, cu8, ci16_le, ci32_le, "
                             "cf32_le)"};
    }
    // One SigMF channel is one I/Q pair, so layout.channels is twice the count and the count is
    // limited to kMaxChannels / 2, that is 16. Negative or fractional values fail
    // is_number_unsigned.
    std::uint64_t channels = 1;
    if (global.contains("core:num_channels")) {
        const json& value = global["core:num_channels"];
        if (!value.is_number_unsigned() || value.get<std::uint64_t>() < 1 ||
            value.get<std::uint64_t>() > kMaxChannels / 2) {
            return FormatRefusal{"die SigMF-Kanalzahl (core:num_channels) ist ungültig"};
        }
        channels = value.get<std::uint64_t>();
    }
    // Example: 2 channels with iqPair 2 is refused as "Kanal 3".
    if (iqPair >= channels) {
        return FormatRefusal{"die SigMF-Aufnahme hat " + std::to_string(channels) +
                             " Kanal/Kanäle; Kanal " + std::to_string(iqPair + 1) +
                             " gibt es nicht"};
    }
    description.layout.channels = static_cast<std::uint16_t>(2 * channels);
    description.layout.iqPair = static_cast<std::uint16_t>(iqPair);
    // A rate that positiveHertz rejects leaves sampleRateHz empty instead of refusing the file.
    if (global.contains("core:sample_rate")) {
        description.metadata.sampleRateHz = positiveHertz(global["core:sample_rate"]);
    }
    // Only captures[0] is read; the datetime is copied as the string stands.
    if (meta.contains("captures") && meta["captures"].is_array() && !meta["captures"].empty() &&
        meta["captures"][0].is_object()) {
        const json& capture = meta["captures"][0];
        if (capture.contains("core:frequency")) {
            description.metadata.centreHz = positiveHertz(capture["core:frequency"]);
        }
        if (capture.contains("core:datetime") && capture["core:datetime"].is_string()) {
            description.metadata.startTime = capture["core:datetime"].get<std::string>();
        }
    }
    return description;
}

} // namespace quarnel::recording_files
