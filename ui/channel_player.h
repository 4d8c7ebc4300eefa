// Listening to the tuned channel: the recording from a chosen time on, through the conversion
// engine's tuned path (ConversionEngine::startRun with the run's own plan, convertRawBlock or
// convertBlock per block, finishRun at the end), so what is heard is what a tuned conversion of
// the recording from that time writes, sample for sample. The samples are pulled by whoever
// plays them (the sound device, a test's recording sink), a block of the recording at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "conversion/conversion_engine.h"
#include "conversion/conversion_run.h"
#include "conversion/frame_source.h"
#include "conversion/settings.h"
#include "conversion/tuning.h"
#include "recording_files/riff_chunks.h"
#include "ui/converter_state.h"
#include "ui/window_run.h"

namespace quarnel::ui {

class ChannelPlayer {
public:
    // Opens `input` as the window's run reads it (the state's input kind and rate text), plans
    // the state's tuning and starts at `startSeconds` into the recording (clamped to it). A
    // German message when the recording or the channel is refused.
    static std::variant<std::unique_ptr<ChannelPlayer>, std::string>
    open(const ConverterState& state, const InputChoice& input, double startSeconds);
    ~ChannelPlayer();

    // The next audio samples, up to out.size() (16-bit, mono, audioRateHz()); 0 once the
    // recording and the filters' rest are played. The gain is the settings' as they are now.
    std::size_t pull(std::span<std::int16_t> out, const conversion::Settings& settings);
    double audioRateHz() const { return plan_.audioRateHz; }
    // Seconds into the recording of the audio handed out so far.
    double positionSeconds() const;
    double startSeconds() const { return startSeconds_; }

private:
    ChannelPlayer(const ConverterState& state, conversion::TuningPlan plan);
    // Converts the next block into pending_; false at the end.
    bool convertNextBlock(const conversion::Settings& settings);

    conversion::Settings settings_; // as the player started: the channel's plan was made of them
    bool stopRequested_ = false;
    std::string rateText_;
    std::string decimalSeparator_;
    conversion::SilentHost host_;
    conversion::ConversionRun run_;
    conversion::ConversionEngine engine_;
    conversion::TuningPlan plan_;
    std::unique_ptr<conversion::FrameSource> frames_;
    double inputRateHz_ = 0.0;
    double startSeconds_ = 0.0;
    std::uint64_t bytesLeft_ = 0; // of the recording's samples, from the start on
    bool isFlushed_ = false;
    std::vector<std::int16_t> pending_;
    std::size_t pendingTaken_ = 0;
    std::uint64_t samplesHandedOut_ = 0;
};

// A written 16-bit mono WAV (a transmission's file), pulled as the channel is: what the
// transmissions table plays.
class FilePlayer {
public:
    // A German message when the file is no 16-bit mono WAV or cannot be read.
    static std::variant<std::unique_ptr<FilePlayer>, std::string> open(const std::string& path);
    ~FilePlayer();

    std::size_t pull(std::span<std::int16_t> out);
    int rateHz() const { return rateHz_; }

private:
    FilePlayer() = default;

    conversion::InputStream file_;
    std::vector<recording_files::DataSpan> spans_;
    std::size_t span_ = 0;       // the span read from
    std::uint64_t spanDone_ = 0; // bytes of it read
    int rateHz_ = 0;
};

} // namespace quarnel::ui
