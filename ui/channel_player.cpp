/*
 * Plays audio by pull in two ways: ChannelPlayer runs a recording through the conversion engine's
 * tuned path, and FilePlayer reads the samples of a 16-bit mono WAV. A ChannelPlayer exists only
 * once open has planned the channel and seeked. pull then drains pending_, which convertNextBlock
 * refills one converted block at a time while bytesLeft_ lasts, and afterwards from finishRun
 * until that returns nothing. FilePlayer walks the file's RIFF data spans in order, keeping the
 * current span and the bytes read from it between pulls.
 */
#include "ui/channel_player.h"

#include <algorithm>
#include <cmath>

#include "recording_files/hertz_text.h"
#include "recording_files/sample_format.h"

namespace quarnel::ui {

// run_ is given members declared before it (settings_, stopRequested_, host_, rateText_,
// decimalSeparator_), so they are already built; moving run_ above them in the class would hand it
// members not yet constructed.
ChannelPlayer::ChannelPlayer(const ConverterState& state, conversion::TuningPlan plan)
    : settings_(state.settings), rateText_(state.headerlessRateText),
      decimalSeparator_(state.decimalSeparator),
      run_(nullptr, settings_, host_, stopRequested_, rateText_, decimalSeparator_),
      plan_(std::move(plan)) {}

ChannelPlayer::~ChannelPlayer() {
    // frames_ reads from the run input's stream, so it is dropped before that stream is closed.
    frames_.reset();
    run_.input().close();
}

std::variant<std::unique_ptr<ChannelPlayer>, std::string>
ChannelPlayer::open(const ConverterState& state, const InputChoice& input, double startSeconds) {
    // Only a tuned run in a demodulating mode has a channel to hear, so anything else is refused
    // before the file is touched.
    if (!state.settings.tuning.isActive() ||
        !conversion::isDemodulatingMode(state.settings.outputMode)) {
        return std::string("Anhören braucht einen Kanal: \"Empfang\" in FM, AM, USB oder LSB.");
    }
    // The recording opened as the window's run opens it; its refusal is the run's message.
    std::unique_ptr<ChannelPlayer> player(new ChannelPlayer(state, conversion::TuningPlan{}));
    conversion::RunInput& opened = player->run_.input();
    opened.setRecordingChoices(windowRecordingChoices(input.filterIndex));
    // A true result means the open failed; the run's own failure text is preferred, and the
    // generic one is used only when that text is empty.
    if (opened.open(input.path, inputKindOf(state.isSigned8Input, input.filterIndex))) {
        const std::string message = player->run_.failure().message();
        return message.empty() ? "Die Aufnahme " + input.path + " kann nicht gelesen werden."
                               : message;
    }
    const double rate = static_cast<double>(opened.rateNow());
    // Written as !(rate > 0) so a NaN rate is refused along with zero and negative ones.
    if (!(rate > 0)) {
        return std::string("Die Samplerate der Aufnahme ist nicht bekannt.");
    }
    conversion::TuningPlanResult planned = conversion::planTuning(
        state.settings.tuning, conversion::modeIndex(state.settings.outputMode), rate,
        opened.inspection().centreFrequencyHz);
    if (!planned.plan) {
        return planned.refusal;
    }
    player->plan_ = std::move(*planned.plan);
    player->inputRateHz_ = rate;
    // startRun keeps a pointer to plan_, which stays put because the player lives on the heap and
    // plan_ is not reassigned afterwards.
    player->engine_.startRun(&player->plan_);
    player->frames_ =
        std::make_unique<conversion::FrameSource>(opened.stream(), opened.inspection());
    conversion::FrameSource& frames = *player->frames_;
    // The recording's sample bytes: the full blocks plus the shorter last one.
    const std::uint64_t totalBytes =
        static_cast<std::uint64_t>(frames.fullBlockCount()) * frames.blockBytes() +
        frames.restBlockBytes();
    const std::uint64_t totalFrames = totalBytes / frames.frameBytes();
    // At startSeconds 2.5 and 48000 Hz the first frame is 120000. Negative times start at frame 0,
    // and times past the end clamp to totalFrames. That leaves bytesLeft_ at 0, so the first pull
    // goes straight to the filters' rest.
    const auto first = static_cast<std::uint64_t>(std::clamp(
        std::floor(std::max(startSeconds, 0.0) * rate), 0.0, static_cast<double>(totalFrames)));
    frames.seek(first * frames.frameBytes());
    player->bytesLeft_ = totalBytes - first * frames.frameBytes();
    // The time of the frame actually reached, after flooring, not the time that was asked for.
    player->startSeconds_ = static_cast<double>(first) / rate;
    return player;
}

bool ChannelPlayer::convertNextBlock(const conversion::Settings& settings) {
    // Each call replaces pending_; pull calls it only once every pending sample has been copied
    // out.
    pending_.clear();
    pendingTaken_ = 0;
    // Everything but the gain stays as the channel was planned, so a changed control cannot
    // disturb the running plan.
    conversion::Settings live = settings_;
    live.outputGain = settings.outputGain; // the gain acts from the next block, as in a run
    conversion::FrameSource& frames = *frames_;
    if (bytesLeft_ > 0) {
        const std::size_t bytes =
            static_cast<std::size_t>(std::min<std::uint64_t>(bytesLeft_, frames.blockBytes()));
        const bool isRaw = frames.hasSixteenBitValues();
        conversion::FrameTargets targets;
        if (isRaw) {
            targets.values16 = engine_.rawValues16;
        } else {
            targets.unitIq = engine_.unitIq;
        }
        const conversion::FrameRead read = frames.read(bytes, targets, nullptr);
        // A short read ends the recording here, even if bytes were left by the count.
        bytesLeft_ = read.bytes < bytes ? 0 : bytesLeft_ - bytes;
        const auto samples = isRaw ? engine_.convertRawBlock(read.frames, live)
                                   : engine_.convertBlock(read.frames, live);
        pending_.assign(samples.begin(), samples.end());
        return true;
    }
    if (isFlushed_) {
        return false;
    }
    // finishRun is asked again after each non-empty rest; the player ends only once a rest comes
    // back empty.
    const auto rest = engine_.finishRun(live);
    if (rest.empty()) {
        isFlushed_ = true;
        return false;
    }
    pending_.assign(rest.begin(), rest.end());
    return true;
}

std::size_t ChannelPlayer::pull(std::span<std::int16_t> out, const conversion::Settings& settings) {
    std::size_t written = 0;
    while (written < out.size()) {
        // A block that converts to no samples leaves count at 0, and the loop simply asks for the
        // next block.
        if (pendingTaken_ == pending_.size() && !convertNextBlock(settings)) {
            break;
        }
        const std::size_t count = std::min(out.size() - written, pending_.size() - pendingTaken_);
        std::copy_n(pending_.begin() + static_cast<std::ptrdiff_t>(pendingTaken_), count,
                    out.begin() + static_cast<std::ptrdiff_t>(written));
        pendingTaken_ += count;
        written += count;
    }
    samplesHandedOut_ += written;
    return written;
}

double ChannelPlayer::positionSeconds() const {
    // For example, a start at 10 s with 24000 samples handed out at 12000 Hz gives 12 s.
    return startSeconds_ + static_cast<double>(samplesHandedOut_) / plan_.audioRateHz;
}

std::variant<std::unique_ptr<FilePlayer>, std::string> FilePlayer::open(const std::string& path) {
    std::unique_ptr<FilePlayer> player(new FilePlayer);
    const std::string unreadable = "Die Datei " + path + " lässt sich nicht abspielen.";
    if (!player->file_.open(path)) {
        return unreadable;
    }
    conversion::InputByteSource source(player->file_);
    const auto walked = recording_files::walkRiffChunks(source, path);
    const auto* layout = std::get_if<recording_files::RiffLayout>(&walked);
    if (layout == nullptr) {
        return unreadable;
    }
    // PCM (1), one channel, 16 bits: the format the runs write.
    const recording_files::WavFormatFields format =
        recording_files::decodeWavFormat(layout->fmtBody);
    // The decoded fields are used only when the fmt body holds at least its 16 standard bytes.
    if (layout->fmtBody.size() < 16 || format.formatTag != 1 || format.channels != 1 ||
        format.bitsPerSample != 16 || format.sampleRate == 0) {
        return unreadable;
    }
    player->rateHz_ = static_cast<int>(format.sampleRate);
    player->spans_ = layout->dataSpans;
    return player;
}

FilePlayer::~FilePlayer() {
    file_.close();
}

std::size_t FilePlayer::pull(std::span<std::int16_t> out) {
    std::size_t written = 0;
    conversion::InputByteSource source(file_);
    while (written < out.size() && span_ < spans_.size()) {
        const recording_files::DataSpan& span = spans_[span_];
        // The bytes left are counted in whole 16-bit samples, so an odd last byte of a span is
        // skipped and the next span begins.
        const std::uint64_t left = (span.bytes - spanDone_) / 2;
        if (left == 0) {
            ++span_;
            spanDone_ = 0;
            continue;
        }
        const auto count =
            static_cast<std::size_t>(std::min<std::uint64_t>(left, out.size() - written));
        // A byte count read back below 2 * count marks a read error or an early end of the file.
        const std::size_t got =
            source.readAt(span.offset + spanDone_, out.data() + written, 2 * count) / 2;
        written += got;
        spanDone_ += 2 * got;
        if (got < count) {
            // Setting span_ past the last span makes every later pull return 0.
            span_ = spans_.size(); // a read error ends the file here
        }
    }
    return written;
}

} // namespace quarnel::ui
