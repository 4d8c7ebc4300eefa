// A many-channel run: the recording is read and unpacked once, block by block, and every block
// goes to each channel's recorder (conversion/channel_recorder.h), which tunes it as a single
// tuned run would. The recorders run side by side on the helper thread's core.
//
// By default each recorder takes the same blocks as the single run (the same block sizes, the
// same 16-bit or unpacked values), so each channel's audio is that channel's single run,
// sample for sample.
// Shared first decimation (isShared, where it pays: two channels or more within a fifth of the
// band): one channel stage, centred on the recording, keeps the part of the band the channels
// lie in (flat to the outermost channel's stop edge, 80 dB down from half the new rate) at the
// rate / D, D = 4 ... 64; every channel is then planned at that rate and tunes from there. Its
// audio is then no longer the single run's sample for sample: it comes later by the shared
// filter's delay (its taps' half length at each stage, well under a millisecond) and passes one
// more flat filter (80 dB design, ripple far below a 16-bit step); the level and the content
// are the same (tests/cli/cli_channels_test.cpp measures both).
//
// Before any output exists the input is opened and inspected like the single run's, and the
// channels are planned (conversion/channel_plan.h); a channel that cannot be received refuses
// the run. A stop request ends the blocks early; every file written is then finished (header,
// rename) like at the end of the input, and the result lists them all.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "conversion/channel_plan.h"
#include "conversion/channel_recorder.h"
#include "conversion/conversion_request.h"
#include "conversion/conversion_run.h"
#include "conversion/run_host.h"
#include "conversion/settings.h"

namespace quarnel::conversion {

struct MultiChannelRequest {
    ConversionRequest input; // the input, its kind, rate text, centre; outputPath is unused
    std::vector<ChannelSpec> channels;
    SquelchChoice squelch;
    std::string outputDirectory; // empty: the input's folder
    bool isShared = false;       // a shared first decimation where it pays (see above)
};

struct MultiChannelResult {
    RunOutcome outcome = RunOutcome::Refused;
    bool isChannelRefusal = false; // refused for the channels (a usage error)
    std::vector<std::string> files;
    std::vector<Transmission> transmissions;
    std::vector<PlannedChannel> channels;
    InputKind kind = InputKind::Auto;
    std::uint64_t inputRate = 0;
    std::uint64_t frames = 0;
    std::size_t sharedFactor = 1; // the shared first decimation, 1: none
    std::optional<double> centreHz;
    std::optional<double> startUnixSeconds;
    // The inspection's frame layout name for a SigMF description ("cu8", "ci16_le" ...), and the
    // SigMF input's own description when the input was one.
    std::string sigmfDatatype;
    std::string sigmfMetaText;
};

// Runs the request with the settings (gain, mode, bandwidth and the tuning defaults of the
// channels). Messages go to the host as the single run's do.
MultiChannelResult runChannels(const MultiChannelRequest& request, const Settings& settings,
                               RunHost& host, bool& stopRequested);

} // namespace quarnel::conversion
