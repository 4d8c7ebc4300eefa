// SigMF recordings: a ".sigmf-meta" JSON file describing a ".sigmf-data" file of bare samples.
// Read: global "core:datatype" (ci8, cu8, ci16_le, ci32_le, cf32_le), "core:sample_rate",
// "core:num_channels", and the first capture's "core:frequency" and "core:datetime".
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "recording_files/recording_metadata.h"
#include "recording_files/sample_format.h"

namespace quarnel::recording_files {

struct SigmfDescription {
    std::string datatype; // as the file names it
    FrameLayout layout;
    RecordingMetadata metadata;
};

// Parses the meta file's text for I/Q pair `iqPair` (0 = the first channel). Refuses text that
// is no JSON object, a missing or unsupported datatype (naming it; real-valued data needs I and
// Q), a channel the recording does not have.
std::variant<SigmfDescription, FormatRefusal> parseSigmfMeta(std::string_view text,
                                                             unsigned iqPair);

// The data and meta file of a pair, from either name (or a bare "x.sigmf" archive stem).
std::string sigmfDataPath(const std::string& path);
std::string sigmfMetaPath(const std::string& path);

} // namespace quarnel::recording_files
