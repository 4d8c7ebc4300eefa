// One channel of a many-channel run, from the recording's I, Q to its files: the tuned path
// (dsp::TunedReceiver), the squelch on the channel's I, Q (dsp::Squelch) and the gate that
// lets through, mutes or drops the audio and starts a file per transmission. The audio leaves
// the gate only once the squelch has decided about it and about the pre-roll after it, so
// the gate holds back about pre-roll + minimum length + one window of audio.
// Quiet channels cost little (skipsQuietAudio, with a squelch that drops the closed audio,
// without AGC): the squelch
// decides on the channel's I, Q before the audio stages run, and while it stays closed (and
// every transmission's audio is out) the demodulator, audio filter and resampler are left
// out; the latest channel frames are kept in a ring. Once a transmission may begin (the
// squelch has a window above its level), the audio stages restart (TunedReceiver::
// restartAudio) on the ring's frames from the pre-roll's start less kWarmUpSeconds, on a
// whole audio period, so that by the pre-roll's first sample their memories have faded and
// each sample lies where the uninterrupted stages put it: what the files hold is the same
// (tests/conversion/quiet_channels_test.cpp), only the audio nobody writes is not made.
// Times: the squelch counts channel frames, the audio its own samples; the resampler keeps
// the audio in step with the input, so sample a belongs to channel frame a x rate ratio (the
// filters' delays, a few milliseconds, lie well inside the pre-roll).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "conversion/channel_plan.h"
#include "conversion/described_wav_file.h"
#include "conversion/run_file_names.h"
#include "dsp/squelch.h"
#include "dsp/tuned_receiver.h"
#include "recording_files/start_time.h"

namespace quarnel::conversion {

enum class SquelchKind { Off, Auto, Level };
enum class ClosedSquelch { Drop, Mute }; // what becomes of the audio outside transmissions

struct SquelchChoice {
    SquelchKind kind = SquelchKind::Off;
    double levelDb = -60.0;        // Level: dB relative to a full-scale carrier
    double openAboveFloorDb = 8.0; // Auto
    double hangSeconds = 0.5;
    double minSeconds = 0.2;
    double preRollSeconds = 0.2; // --split: audio kept before each transmission
    bool isSplit = false;        // a file per transmission
    ClosedSquelch closed = ClosedSquelch::Drop;
};

// Where and how the files are named: <directory>/<stem>_<time>_<frequency>_<MODE>.wav with
// the time of the file's first sample when the recording's start is known ("20250520T113340.2Z"
// in UTC, "20250520T113340.2" in local time), else its offset into the recording ("+12.500s").
struct ChannelNaming {
    std::string directory; // with a trailing '/' or empty (the working folder)
    std::string stem;
    std::string inputName; // for the files' descriptions
    std::optional<recording_files::StartTime> start;
    RunFileNames* names = nullptr; // the run's, shared by its recorders
};

// What was heard: one transmission (or, without a squelch, the channel's whole audio).
struct Transmission {
    std::size_t channel = 0; // index in the plan
    std::string label;
    std::string frequencyText;                   // "118.100 MHz" or "+250 kHz"
    std::string mode;                            // "am" ...
    double lowerEdgeHz = 0.0, upperEdgeHz = 0.0; // absolute when the centre is known
    std::uint64_t firstInputFrame = 0, inputFrames = 0;
    double startSeconds = 0.0; // into the recording
    double durationSeconds = 0.0;
    bool hasLevels = false; // peak, mean and SNR known (with a squelch)
    // Channel power in dB relative to a full-scale carrier: the peak and mean of the squelch's
    // windows and the noise floor; the SNR as the squelch defines it (dsp/squelch.h).
    double peakDb = 0.0, meanDb = 0.0, floorDb = 0.0, snrDb = 0.0;
    std::uint64_t clippedSamples = 0; // of its audio written, at either rail
    std::string file;
};

class ChannelRecorder {
public:
    // Throws what the receiver's stages throw for a design they refuse.
    // inputFramesPerFrame: recording frames per frame given (a shared first decimation's
    // factor), for the transmissions' sample positions.
    ChannelRecorder(const PlannedChannel& channel, std::size_t index, const SquelchChoice& squelch,
                    const ChannelNaming& naming, std::optional<double> centreHz,
                    std::size_t maxBlockFrames, std::size_t inputFramesPerFrame = 1,
                    bool skipsQuietAudio = true);

    // One block of the recording's I, Q (at most maxBlockFrames frames), as the single run
    // hands it to its tuned path: 16-bit values times inputScale, or unpacked values.
    void process(std::span<const std::int16_t> iq, double inputScale, double gain);
    void process(std::span<const double> iq, double gain);
    // The input has ended (or the run stops): the audio held back, the transmission in
    // progress and every file are finished. flushReceiver: the resampler's tail too.
    void finish(double gain, bool flushReceiver);

    bool hasFailed() const { return !failure_.empty(); }
    const std::string& failure() const { return failure_; }
    const std::vector<std::string>& files() const { return files_; }
    const std::vector<Transmission>& transmissions() const { return transmissions_; }
    const PlannedChannel& channel() const { return channel_; }
    // The channel as a person names it: its label, else its frequency ("118.100 MHz").
    const std::string& displayName() const {
        return transmissionTemplate_.label.empty() ? transmissionTemplate_.frequencyText
                                                   : transmissionTemplate_.label;
    }
    // The audio samples written to the files (silence of a muted squelch too), and those of
    // them at either rail (dsp::countClippedCodes).
    std::uint64_t outputSamples() const { return outputSamples_; }
    std::uint64_t clippedSamples() const { return clippedSamples_; }
    // Channel frames whose audio stages were left out (see above).
    std::uint64_t quietFramesSkipped() const { return quiet_ ? quiet_->skipped : 0; }

private:
    struct Segment {
        std::uint64_t startSample = 0;        // of the audio, first in the transmission's file
        std::uint64_t endSample = UINT64_MAX; // past the last; MAX: still open
        std::size_t transmission = 0;
    };
    void afterReceiver(std::size_t audioCount, bool hasNewChannelIq);
    // The squelch first, then the audio stages unless the channel is quiet.
    void processQuietly(std::span<const double> channelIq, double gain);
    bool mayIdle() const;
    void wake(double gain);
    void appendAudio(std::size_t count);
    void takeEvent(const dsp::SquelchEvent& event);
    void release(std::uint64_t upTo);
    void writeIn(const Segment& segment, std::uint64_t firstSample,
                 std::span<const std::int16_t> samples);
    void writeOut(std::uint64_t firstSample, std::uint64_t count);
    // Opens the file whose first sample is audio sample firstSample; false with failure_ set.
    bool openFile(std::uint64_t firstSample);
    // Finishes the open file and notes it for its transmission(s).
    void closeFile();
    std::uint64_t audioSampleOf(double channelFrame) const;

    PlannedChannel channel_;
    std::size_t index_;
    SquelchChoice choice_;
    ChannelNaming naming_;
    std::optional<double> centreHz_;
    dsp::TunedReceiver receiver_;
    std::optional<dsp::Squelch> squelch_;
    double audioPerChannelFrame_;
    std::uint64_t preRollFrames_ = 0; // channel frames
    std::vector<std::int16_t> audio_;
    std::vector<dsp::SquelchEvent> events_;
    // The gate: audio not yet released, from absolute sample pendingStart_ on.
    std::deque<std::int16_t> pending_;
    std::uint64_t pendingStart_ = 0;
    std::uint64_t channelFrames_ = 0; // given to the squelch so far
    std::deque<Segment> segments_;
    std::optional<std::size_t> segmentFileOf_; // the transmission whose file is open (split)
    std::unique_ptr<DescribedWavFile> file_;   // the open file
    recording_files::OutputDescription fileDescription_; // its description as opened
    std::vector<std::int16_t> zeros_;
    std::vector<std::int16_t> run_;
    Transmission transmissionTemplate_; // the channel's facts, for each new transmission
    std::uint64_t openStartFrame_ = 0;  // channel frame of the open transmission's start
    std::uint64_t inputFrames_ = 0;     // frames given
    std::uint64_t inputFramesPerFrame_ = 1;
    std::vector<std::string> files_;
    std::vector<Transmission> transmissions_;
    std::uint64_t outputSamples_ = 0;
    std::uint64_t clippedSamples_ = 0;
    std::string failure_;
    struct QuietSkip {
        bool isIdle = false;
        std::uint64_t idleSince = 0;  // the channel frame where the audio stages stopped
        std::uint64_t skipped = 0;    // channel frames the audio stages never ran on
        std::size_t periodFrames = 0; // TunedReceiver::audioPeriodFrames
        std::uint64_t warmUpFrames = 0;
        std::vector<double> held;    // ring of the latest channel frames (frame f at f mod size)
        std::vector<double> scratch; // a pass of them in order
    };
    std::optional<QuietSkip> quiet_;
};

} // namespace quarnel::conversion
