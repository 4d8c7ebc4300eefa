// What a many-channel run heard, written down: the JSON report (--report: the input's record
// as the batch report has it, the files written, and one record per transmission), the
// SigMF description (--annotate: the recording's description with one annotation per
// transmission; for a SigMF input a copy of its own description, which is never replaced) and
// the activity map. The command line and the window write the same files with them.
#pragma once

#include <string>

#include <nlohmann/json_fwd.hpp>

#include "conversion/multi_channel_run.h"

namespace quarnel::conversion {

// Empty on success, else the reason (German, naming the file).
// message: what the run said about the input (a refusal's or failure's reason), "" for none.
std::string writeChannelReport(const std::string& path, const std::string& inputPath,
                               const MultiChannelResult& result, int exitStatus, double seconds,
                               const std::string& message);

// What one input's many-channel run adds to its record in a batch report: "outputs" (the files
// written), "sharedDecimation", "channels" (as planned) and "transmissions" (one record each).
nlohmann::json channelRunRecord(const MultiChannelResult& result);

// The SigMF description as text. Empty when a SigMF input's own description cannot be read
// as JSON (then a new one is made).
std::string sigmfAnnotations(const std::string& inputPath, const MultiChannelResult& result);

// Writes it to `path` (under a temporary name beside it, then renamed). Empty on success.
std::string writeAnnotations(const std::string& path, const std::string& inputPath,
                             const MultiChannelResult& result);

// Writes the activity map (--waterfall) the run drew when it was asked for one
// (MultiChannelRequest::activityMapPath): the waterfall of the blocks it read, each
// transmission outlined and labelled. Empty on success, else the message. The batch writes each
// input's with it too.
std::string writeActivityMap(const std::string& path, const MultiChannelResult& result);

} // namespace quarnel::conversion
