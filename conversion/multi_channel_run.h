// A many-channel run: the recording is read and unpacked once, block by block, and every block
// goes to each channel's recorder (conversion/channel_recorder.h), which tunes it as a single
// tuned run would. The recorders run side by side on the helper thread's core.
//
// By default channels that lie close together (two or more within a fifth of the band, whose
// channel decimations a power of two 4 ... 64 divides) share a first decimation and tune from
// there, lined up with their single runs (conversion/shared_decimation.h): each channel's audio
// is its single run's sample for sample within a few 16-bit steps (the two filter chains'
// difference, near their 80 dB design; tests/cli/cli_channels_test.cpp states the bound). Other
// channels, or every channel with isShared off (--exact), take the same blocks as the single
// run (the same block sizes, the same 16-bit or unpacked values): each channel's audio is then
// that channel's single run, byte for byte.
//
// The activity map (activityMapPath): the blocks the run reads also go to the waterfall's
// accumulator, and once the channels are done each transmission is outlined on it.
//
// Before any output exists the input is opened and inspected like the single run's, and the
// channels are planned (conversion/channel_plan.h); a channel that cannot be received refuses
// the run. The files are written under their partial names and get their final names, with the
// record of their input, only when every block was read and written (conversion/run_file_names.h):
// a stop signal, a read or write error or an input cut short while it is read leaves every file
// complete for what it holds under its partial name, and the result lists them all.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "conversion/channel_plan.h"
#include "conversion/channel_recorder.h"
#include "conversion/conversion_request.h"
#include "conversion/conversion_run.h"
#include "conversion/picture_recorder.h"
#include "conversion/run_host.h"
#include "conversion/settings.h"
#include "recording_files/riff_chunks.h"
#include "recording_files/start_time.h"

namespace quarnel::conversion {

struct MultiChannelRequest {
    ConversionRequest input; // the input, its kind, rate text, centre; outputPath is unused
    std::vector<ChannelSpec> channels;
    SquelchChoice squelch;
    std::string outputDirectory; // empty: the input's folder
    bool isShared = true;        // a shared first decimation where it pays (see above)
    bool skipsQuietAudio = true; // a closed squelch's channel skips its audio stages
    // Draw the activity map (written by the caller to this path; the path names failures).
    std::optional<std::string> activityMapPath;
    // The call's other outputs (report, description, map): no channel file takes their names.
    std::vector<std::string> reservedPaths;
    // The recording's start as the user gives it (sets or corrects the recording's own).
    std::optional<recording_files::StartTime> start;
};

struct MultiChannelResult {
    RunOutcome outcome = RunOutcome::Refused;
    bool isChannelRefusal = false; // refused for the channels (a usage error)
    std::vector<std::string> files;
    std::vector<Transmission> transmissions;
    std::vector<PlannedChannel> channels;
    // Audio samples written and those at either rail, in all and per channel (as planned).
    std::uint64_t outputSamples = 0;
    std::uint64_t clippedSamples = 0;
    std::vector<std::uint64_t> channelClippedSamples;
    std::vector<std::string> channelNames; // its label, else its frequency text
    InputKind kind = InputKind::Auto;
    std::uint64_t inputRate = 0;
    std::uint64_t frames = 0;
    std::size_t sharedFactor = 1; // the shared first decimation, 1: none
    std::size_t bankBins = 0;     // the filter bank's bins (conversion/channel_bank.h), 0: none
    std::uint64_t quietFramesSkipped = 0; // channel frames no audio stage ran on (all channels)
    std::optional<double> centreHz;
    std::optional<recording_files::StartTime> start; // the recording's, or --start-time
    // The inspection's frame layout name for a SigMF description ("cu8", "ci16_le" ...), and the
    // SigMF input's own description when the input was one.
    std::string sigmfDatatype;
    std::string sigmfMetaText;
    // Where the samples lie in the input file, for a description that opens with it: each
    // stretch of sample bytes (one, or several between a WAV's interleaved chunks), and the
    // channels of a frame (2: one I/Q pair).
    std::vector<recording_files::DataSpan> dataSpans;
    std::uint16_t frameChannels = 2;
    std::uint64_t frameBytes = 4;
    // The activity map, when asked for and the blocks were read; or why it was not drawn.
    std::optional<pictures::SpectrumPicture> activityMap;
    std::optional<PictureFailure> activityMapFailure;
    // The messages of a run that failed after it began (read and write errors, an input cut
    // short, the files kept under their partial names), as shown to the host.
    std::string message;
};

// Runs the request with the settings (gain, mode, bandwidth and the tuning defaults of the
// channels). Messages go to the host as the single run's do.
MultiChannelResult runChannels(const MultiChannelRequest& request, const Settings& settings,
                               RunHost& host, bool& stopRequested);

} // namespace quarnel::conversion
