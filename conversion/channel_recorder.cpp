/*
 * Turns one channel's input, from the recording or from a channel bank, into audio files and a
 * list of transmissions. Each block goes through the receiver, and its audio waits in pending_,
 * indexed by absolute sample from pendingStart_, until the squelch has decided that stretch.
 * release then writes it into the segment of its transmission or, outside segments, as silence or
 * not at all; takeEvent turns the squelch's open and close events into segments. With quiet
 * skipping, only the channel filter and squelch run while closed, the channel I/Q goes into a
 * ring, and wake replays it through restarted audio stages. process runs once per block and finish
 * once at the end.
 */
#include "conversion/channel_recorder.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "dsp/quantiser.h"

namespace quarnel::conversion {

namespace {

// "118.100" / "118.10833": MHz with three decimals, more where the frequency needs them.
std::string megahertzText(double hertz) {
    char text[48];
    // Six decimals are printed, then zeros are dropped while more than three remain: 118100000 Hz
    // gives "118.100000" and then "118.100", and 118108330 Hz gives "118.10833".
    std::snprintf(text, sizeof text, "%.6f", hertz / 1e6);
    std::string result = text;
    while (result.size() > 1 && result.back() == '0' && result.size() - result.find('.') > 4) {
        result.pop_back();
    }
    return result;
}

std::string kilohertzOffsetText(double hertz) {
    char text[48];
    // The sign is always printed, so 250000 gives "+250.000" and reads as an offset, never as an
    // absolute frequency.
    std::snprintf(text, sizeof text, "%+.3f", hertz / 1e3);
    return text;
}

// An absolute frequency in the unit a person reads it in: "118.100 MHz", below 1 MHz
// "77.500 kHz" (not "0.0775 MHz").
std::string absoluteFrequencyText(double hertz) {
    // The magnitude decides the unit, so 77500 Hz gives "77.500 kHz".
    if (std::abs(hertz) >= 1e6) {
        return megahertzText(hertz) + " MHz";
    }
    char text[48];
    std::snprintf(text, sizeof text, "%.3f", hertz / 1e3);
    return std::string(text) + " kHz";
}

// Numbers in the texts a person reads (title, comment) with the German decimal comma.
std::string withDecimalComma(std::string text) {
    // Every '.' is replaced, not only decimal points.
    std::replace(text.begin(), text.end(), '.', ',');
    return text;
}

// A transmission file's SNR in its comment: a field of fixed width, so the header written when
// the file opens (before the SNR is known) keeps its length when the SNR is filled in.
constexpr const char* kSnrUnknown = "SNR     ? dB";
// This field and kSnrUnknown are both twelve characters when the value fits in five: 12.34 gives
// "SNR  12,3 dB". 1234.5 gives a longer text, which closeFile does not put in.
std::string snrField(double snrDb) {
    char text[32];
    std::snprintf(text, sizeof text, "SNR %5.1f dB", snrDb);
    return withDecimalComma(text);
}

// The audio stages run this long before the first sample a restart must give exactly: the
// DC blocker's memory fades by e^-31, the filters' and resampler's lines are long past.
constexpr double kWarmUpSeconds = 0.25;

// Each char is cast to unsigned char before toupper, since a negative value other than EOF is
// undefined for it.
std::string upper(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

} // namespace

ChannelRecorder::ChannelRecorder(const PlannedChannel& channel, std::size_t index,
                                 const SquelchChoice& squelch, const ChannelNaming& naming,
                                 std::optional<double> centreHz, std::size_t maxBlockFrames,
                                 std::size_t inputFramesPerFrame, bool skipsQuietAudio)
    : channel_(channel), index_(index), choice_(squelch), naming_(naming), centreHz_(centreHz),
      receiver_(channel.plan.receiver, maxBlockFrames),
      audioPerChannelFrame_(channel.plan.audioRateHz / receiver_.channelRateHz()),
      inputFramesPerFrame_(inputFramesPerFrame) {
    // audio_ takes one block's receiver output. zeros_ has the same size and is what writeOut
    // writes muted stretches from.
    audio_.assign(receiver_.maxOutputFrames(maxBlockFrames), 0);
    zeros_.assign(audio_.size(), 0);
    // The template holds what every transmission of this channel shares; takeEvent copies it at
    // each opening.
    Transmission whole;
    whole.channel = index;
    whole.label = channel.spec.label;
    const double carrier = channel.plan.carrierOffsetHz;
    // With a known carrier frequency the text is absolute ("118.100 MHz"); otherwise it is a
    // kilohertz offset ("+250.000 kHz").
    whole.frequencyText = channel.plan.carrierFrequencyHz
                              ? absoluteFrequencyText(*channel.plan.carrierFrequencyHz)
                              : kilohertzOffsetText(carrier) + " kHz";
    whole.mode = modeName(channel.mode);
    // Without a known centre, the edges stay relative to the recording's centre.
    whole.lowerEdgeHz = centreHz.value_or(0.0) + channel.lowerEdgeHz;
    whole.upperEdgeHz = centreHz.value_or(0.0) + channel.upperEdgeHz;
    transmissionTemplate_ = whole;
    // Without a squelch, one transmission and one segment from sample 0 to UINT64_MAX cover all
    // audio, so release writes everything into one file.
    if (squelch.kind == SquelchKind::Off) {
        transmissions_.push_back(whole);
        segments_.push_back(Segment{0, UINT64_MAX, 0});
        return;
    }
    dsp::SquelchDesign design;
    design.rateHz = receiver_.channelRateHz();
    const double scale = channel.plan.receiver.channel.outputScale;
    // The reference is the square of the channel filter's output scale, so the squelch's dB levels
    // are relative to that scale.
    design.powerReference = scale * scale;
    if (squelch.kind == SquelchKind::Level) {
        design.levelDb = squelch.levelDb;
    }
    design.openAboveFloorDb = squelch.openAboveFloorDb;
    design.hangSeconds = squelch.hangSeconds;
    design.minSeconds = squelch.minSeconds;
    squelch_.emplace(design);
    // events_ must hold the most events that either one block or finish can produce, since both
    // write into it.
    events_.resize(
        std::max(squelch_->maxEvents(receiver_.channel().maxOutputFrames(maxBlockFrames)),
                 squelch_->maxFinishEvents()));
    if (squelch.isSplit) {
        // The pre-roll is counted in channel frames: 0.5 s at a 25 kHz channel rate is 12500
        // frames kept before each opening, in split mode only.
        preRollFrames_ = static_cast<std::uint64_t>(
            std::llround(squelch.preRollSeconds * receiver_.channelRateHz()));
    }
    const std::size_t period = receiver_.audioPeriodFrames();
    // A muted file holds every sample (silence where closed): its length needs them all.
    const bool isMuted = squelch.closed == ClosedSquelch::Mute && !squelch.isSplit;
    // Skipping needs a nonzero audio period, because wake restarts only on whole periods; with
    // AGC, or for a muted file, the audio stages always run.
    if (skipsQuietAudio && period > 0 && !channel.plan.receiver.hasAgc && !isMuted) {
        // From a value: clang does not take the nested struct for default-constructible.
        QuietSkip& quiet = quiet_.emplace(QuietSkip{});
        quiet.periodFrames = period;
        quiet.warmUpFrames =
            static_cast<std::uint64_t>(std::ceil(kWarmUpSeconds * receiver_.channelRateHz()));
        const std::size_t pass = receiver_.maxChannelFrames();
        // The ring reaches back over the squelch's decision lag as well: a transmission it
        // finds at the end of its look-ahead restarts the stages from there.
        const std::size_t ring = static_cast<std::size_t>(preRollFrames_ + quiet.warmUpFrames +
                                                          squelch_->decisionLagFrames()) +
                                 2 * squelch_->windowFrames() + 2 * pass + period;
        quiet.held.assign(2 * ring, 0.0);
        quiet.scratch.assign(2 * pass, 0.0);
    }
}

// A negative frame, from a pre-roll that reaches before the start, clamps to sample 0. With 8 kHz
// audio from a 25 kHz channel the ratio is 0.32, so frame 12500 maps to sample 4000.
std::uint64_t ChannelRecorder::audioSampleOf(double channelFrame) const {
    return static_cast<std::uint64_t>(
        std::max(0.0, std::floor(channelFrame * audioPerChannelFrame_)));
}

void ChannelRecorder::process(std::span<const std::int16_t> iq, double inputScale, double gain) {
    inputFrames_ += iq.size() / 2;
    if (quiet_) {
        // With quiet skipping, only the channel filter runs here, and processQuietly decides
        // whether the audio stages run.
        processQuietly(receiver_.selectChannel(iq, inputScale), gain);
        return;
    }
    const std::size_t count = receiver_.process(iq, inputScale, audio_, gain);
    afterReceiver(count, iq.size() >= 2);
}

void ChannelRecorder::process(std::span<const double> iq, double gain) {
    inputFrames_ += iq.size() / 2;
    if (quiet_) {
        processQuietly(receiver_.selectChannel(iq), gain);
        return;
    }
    const std::size_t count = receiver_.process(iq, audio_, gain);
    afterReceiver(count, iq.size() >= 2);
}

void ChannelRecorder::afterReceiver(std::size_t audioCount, bool hasNewChannelIq) {
    // Audio is appended at sample pendingStart_ + pending_.size(), so pending_ always holds one
    // contiguous stretch starting at pendingStart_.
    pending_.insert(pending_.end(), audio_.begin(),
                    audio_.begin() + static_cast<std::ptrdiff_t>(audioCount));
    if (!squelch_) {
        // Without a squelch, all audio produced is decided and is released at once.
        release(pendingStart_ + pending_.size());
        return;
    }
    // Without input frames the receiver made no pass: its latest channel I, Q are old.
    const std::span<const double> iq =
        hasNewChannelIq ? receiver_.lastChannelIq() : std::span<const double>();
    const std::size_t count = squelch_->process(iq, events_);
    // channelFrames_ advances by exactly the frames the squelch saw, so event frames and
    // channelFrames_ count alike.
    channelFrames_ += iq.size() / 2;
    for (std::size_t k = 0; k < count; ++k) {
        takeEvent(events_[k]);
    }
    const std::uint64_t undecided = squelch_->undecidedFrom();
    // Audio before undecidedFrom minus the pre-roll can no longer be claimed by a later opening,
    // so it is released. With undecided 20000, pre-roll 12500 and ratio 0.32, the samples below
    // 2400 go out.
    release(undecided > preRollFrames_
                ? audioSampleOf(static_cast<double>(undecided - preRollFrames_))
                : 0);
}

void ChannelRecorder::appendAudio(std::size_t count) {
    pending_.insert(pending_.end(), audio_.begin(),
                    audio_.begin() + static_cast<std::ptrdiff_t>(count));
}

void ChannelRecorder::processQuietly(std::span<const double> channelIq, double gain) {
    QuietSkip& quiet = *quiet_;
    // The squelch sees every frame, idle or not, so its events do not depend on whether audio is
    // skipped.
    const std::size_t count = squelch_->process(channelIq, events_);
    const std::size_t ring = quiet.held.size() / 2;
    // The slot is the absolute frame modulo the ring size, so wake finds frame n at n % ring as
    // long as it is less than ring frames old.
    auto at = static_cast<std::size_t>(channelFrames_ % ring);
    for (std::size_t k = 0; k < channelIq.size(); k += 2) {
        quiet.held[2 * at] = channelIq[k];
        quiet.held[2 * at + 1] = channelIq[k + 1];
        at = at + 1 == ring ? 0 : at + 1;
    }
    channelFrames_ += channelIq.size() / 2;
    // Events are taken before deciding to idle or wake, so a transmission opened in this block is
    // already a segment.
    for (std::size_t k = 0; k < count; ++k) {
        takeEvent(events_[k]);
    }
    // While running, the audio stages process this block. Once mayIdle holds, they stop, and
    // idleSince marks the first frame they did not run.
    if (!quiet.isIdle) {
        appendAudio(receiver_.channelAudio(channelIq, audio_, gain));
        if (mayIdle()) {
            quiet.isIdle = true;
            quiet.idleSince = channelFrames_;
        }
    } else if (!mayIdle()) {
        wake(gain);
    }
    const std::uint64_t undecided = squelch_->undecidedFrom();
    release(undecided > preRollFrames_
                ? audioSampleOf(static_cast<double>(undecided - preRollFrames_))
                : 0);
}

bool ChannelRecorder::mayIdle() const {
    // Closed up to the look-ahead (no window above the level pending), and every
    // transmission's audio made.
    const bool isClosed =
        channelFrames_ - squelch_->undecidedFrom() <= squelch_->decisionLagFrames();
    const bool isWritten =
        segments_.empty() || segments_.back().endSample <= pendingStart_ + pending_.size();
    return isClosed && isWritten;
}

void ChannelRecorder::wake(double gain) {
    QuietSkip& quiet = *quiet_;
    const std::uint64_t ring = quiet.held.size() / 2;
    // The first frame whose audio may be written: a transmission's (or its pre-roll's) start,
    // one that opened and maybe closed within the latest block included.
    const std::uint64_t undecided = squelch_->undecidedFrom();
    // needed starts at the release bound. An unwritten segment may pull it earlier, converted from
    // audio samples back to channel frames by dividing by the ratio.
    std::uint64_t needed = undecided > preRollFrames_ ? undecided - preRollFrames_ : 0;
    for (const Segment& segment : segments_) {
        if (segment.endSample > pendingStart_ + pending_.size()) {
            needed = std::min(
                needed, static_cast<std::uint64_t>(std::floor(
                            static_cast<double>(segment.startSample) / audioPerChannelFrame_)));
        }
    }
    // The restart begins warmUpFrames earlier so the stages settle, but never before the frames
    // already run (idleSince), nor further back than the ring holds.
    std::uint64_t from = needed > quiet.warmUpFrames ? needed - quiet.warmUpFrames : 0;
    from = std::max({from, quiet.idleSince, channelFrames_ > ring ? channelFrames_ - ring : 0});
    const std::uint64_t period = quiet.periodFrames;
    // Rounded up to a whole period so that its audio sample is whole: with a period of 25 frames
    // and a ratio of 0.32, frame 1010 becomes 1025, which is sample 328.
    from = (from + period - 1) / period * period;
    // Where the stages' next sample belongs; the samples of the gap are never written (no
    // transmission lies there) and stand in as silence.
    // (from is a whole number of periods: its sample is whole, rounding only hides the ratio's)
    const auto sample =
        static_cast<std::uint64_t>(std::llround(static_cast<double>(from) * audioPerChannelFrame_));
    // pending_ is padded with zeros up to the restart's sample, which keeps it indexed by absolute
    // sample.
    while (pendingStart_ + pending_.size() < sample) {
        pending_.push_back(0);
    }
    // skipped counts the frames the audio stages never processed.
    quiet.skipped += from - quiet.idleSince;
    receiver_.restartAudio();
    const std::size_t pass = quiet.scratch.size() / 2;
    // The stretch up to the current frame is replayed in passes of at most scratch's size, each
    // copied out of the ring.
    for (std::uint64_t frame = from; frame < channelFrames_;) {
        const std::size_t frames =
            static_cast<std::size_t>(std::min<std::uint64_t>(pass, channelFrames_ - frame));
        for (std::size_t k = 0; k < frames; ++k) {
            const std::size_t at = static_cast<std::size_t>((frame + k) % ring);
            quiet.scratch[2 * k] = quiet.held[2 * at];
            quiet.scratch[2 * k + 1] = quiet.held[2 * at + 1];
        }
        appendAudio(receiver_.channelAudio(
            std::span<const double>(quiet.scratch.data(), 2 * frames), audio_, gain));
        frame += frames;
    }
    quiet.isIdle = false;
}

void ChannelRecorder::takeEvent(const dsp::SquelchEvent& event) {
    const double channelRate = receiver_.channelRateHz();
    // factor turns channel frames into recording frames: the channel's decimation times
    // inputFramesPerFrame_.
    const auto factor =
        static_cast<std::uint64_t>(channel_.plan.channelFactor) * inputFramesPerFrame_;
    if (event.kind == dsp::SquelchEvent::Kind::Open) {
        Transmission transmission = transmissionTemplate_;
        transmission.firstInputFrame = event.frame * factor;
        transmission.startSeconds = static_cast<double>(event.frame) / channelRate;
        transmissions_.push_back(transmission);
        openStartFrame_ = event.frame;
        const double from = static_cast<double>(event.frame) - static_cast<double>(preRollFrames_);
        // A segment never starts before audio already released, nor inside the previous segment,
        // so segments stay ordered and disjoint even when a pre-roll reaches back.
        std::uint64_t start = std::max(audioSampleOf(from), pendingStart_);
        if (!segments_.empty()) {
            start = std::max(start, segments_.back().endSample);
        }
        segments_.push_back(Segment{start, UINT64_MAX, transmissions_.size() - 1});
        return;
    }
    // A close with no open segment is ignored.
    if (segments_.empty() || segments_.back().endSample != UINT64_MAX) {
        return;
    }
    Segment& segment = segments_.back();
    // The end includes the hang, and max keeps the segment from ending before it starts.
    segment.endSample =
        std::max(segment.startSample,
                 audioSampleOf(static_cast<double>(event.frame + squelch_->hangFrames())));
    Transmission& transmission = transmissions_[segment.transmission];
    // The duration runs from the open frame to the close frame without the hang, in channel frames
    // and, through factor, in recording frames.
    const std::uint64_t frames = event.frame - openStartFrame_;
    transmission.inputFrames = frames * factor;
    transmission.durationSeconds = static_cast<double>(frames) / channelRate;
    transmission.hasLevels = true;
    transmission.peakDb = event.peakDb;
    transmission.meanDb = event.meanDb;
    transmission.floorDb = event.floorDb;
    transmission.snrDb = event.snrDb;
}

void ChannelRecorder::release(std::uint64_t upTo) {
    // upTo is clamped to the audio actually made.
    upTo = std::min<std::uint64_t>(upTo, pendingStart_ + pending_.size());
    std::uint64_t at = pendingStart_;
    // Segments that have ended are dropped as the walk passes them, and the file is closed when it
    // belongs to that transmission.
    auto dropEnded = [this](std::uint64_t sample) {
        while (!segments_.empty() && segments_.front().endSample <= sample) {
            if (segmentFileOf_ == segments_.front().transmission) {
                closeFile();
            }
            segments_.pop_front();
        }
    };
    while (at < upTo) {
        dropEnded(at);
        // Inside a segment, samples up to its end or upTo go into its file. Outside, writeOut
        // covers the gap up to the next segment's start.
        if (!segments_.empty() && segments_.front().startSample <= at) {
            const std::uint64_t end = std::min(upTo, segments_.front().endSample);
            run_.assign(pending_.begin() + static_cast<std::ptrdiff_t>(at - pendingStart_),
                        pending_.begin() + static_cast<std::ptrdiff_t>(end - pendingStart_));
            writeIn(segments_.front(), at, run_);
            at = end;
        } else {
            const std::uint64_t end =
                segments_.empty() ? upTo : std::min(upTo, segments_.front().startSample);
            writeOut(at, end - at);
            at = end;
        }
    }
    dropEnded(upTo);
    // Released samples leave pending_, and pendingStart_ moves with them, which keeps the index
    // rule.
    pending_.erase(pending_.begin(),
                   pending_.begin() + static_cast<std::ptrdiff_t>(upTo - pendingStart_));
    pendingStart_ = upTo;
}

bool ChannelRecorder::openFile(std::uint64_t firstSample) {
    const double audioRate = channel_.plan.audioRateHz;
    const double offsetSeconds = static_cast<double>(firstSample) / audioRate;
    std::string when;
    recording_files::OutputDescription description;
    if (naming_.start) {
        // With a known start, the name carries the clock time of the file's first sample;
        // otherwise it carries the offset, as in "+12.345s".
        when = recording_files::compactStartText(*naming_.start, offsetSeconds);
        // The header's date and time are the clock's reading, UTC or local as the start is.
        description.startUnixSeconds = naming_.start->seconds + offsetSeconds;
    } else {
        char text[32];
        std::snprintf(text, sizeof text, "+%.3fs", offsetSeconds);
        when = text;
    }
    // A muted channel's file begins with the recording, before anything was heard: it is
    // described by the channel, as every transmission of it is.
    const Transmission& about =
        transmissions_.empty() ? transmissionTemplate_ : transmissions_.front();
    std::string frequency = about.frequencyText;
    // Spaces are removed for the path, so "118.100 MHz" becomes "118.100MHz" in a name such as
    // stem_when_118.100MHz_AM.wav.
    frequency.erase(std::remove(frequency.begin(), frequency.end(), ' '), frequency.end());
    const std::string path = naming_.directory + naming_.stem + "_" + when + "_" + frequency + "_" +
                             upper(about.mode) + ".wav";
    description.title = withDecimalComma(about.frequencyText) + " " + upper(about.mode) +
                        (about.label.empty() ? "" : " " + about.label);
    char offsetText[48];
    std::snprintf(offsetText, sizeof offsetText, "%.3f s", offsetSeconds);
    // In split mode the comment ends with the fixed-width SNR placeholder, which closeFile fills
    // in once the transmission's levels are known.
    description.comment =
        "Kanal " + withDecimalComma(about.frequencyText) + ", Modus " + upper(about.mode) +
        ", Bandbreite " + withDecimalComma(formatHertz(channel_.plan.bandwidthHz)) + "Hz" +
        (naming_.start
             ? ", Beginn " + recording_files::isoStartText(*naming_.start, offsetSeconds) +
                   (naming_.start->isUtc ? "" : " Ortszeit")
             : std::string()) +
        ", " + withDecimalComma(offsetText) + " nach dem Beginn von " + naming_.inputName +
        (choice_.isSplit ? std::string(", ") + kSnrUnknown : std::string());
    file_ = std::make_unique<DescribedWavFile>();
    fileDescription_ = description;
    // On failure, failure_ keeps the message and no file stays open; later writes see failure_ and
    // write nothing.
    if (!file_->open(path, static_cast<std::uint32_t>(audioRate), description, *naming_.names)) {
        failure_ = file_->message();
        file_.reset();
        return false;
    }
    return true;
}

void ChannelRecorder::closeFile() {
    // With no file open, only the segment mark is cleared.
    if (!file_) {
        segmentFileOf_.reset();
        return;
    }
    if (segmentFileOf_ && transmissions_[*segmentFileOf_].hasLevels) {
        // The transmission's SNR, as the report and the annotations give it. A value too wide
        // for the field (beyond -99.9 ... 999.9 dB) keeps the placeholder.
        auto described = fileDescription_;
        // The copy is changed, so fileDescription_ keeps the placeholder.
        const std::string field = snrField(transmissions_[*segmentFileOf_].snrDb);
        const std::size_t at = described.comment.rfind(kSnrUnknown);
        if (at != std::string::npos && field.size() == std::string(kSnrUnknown).size()) {
            described.comment.replace(at, field.size(), field);
            file_->redescribe(described);
        }
    }
    const bool isFinished = file_->finish();
    // failure_ keeps the first failure; a later error from finish does not replace it.
    if (!isFinished && failure_.empty()) {
        failure_ = file_->message();
    }
    if (!file_->path().empty()) {
        files_.push_back(file_->path());
    }
    // In split mode the file belongs to one transmission; otherwise every transmission of the
    // channel is recorded in this one file.
    if (segmentFileOf_) {
        transmissions_[*segmentFileOf_].file = file_->path();
    } else {
        for (Transmission& transmission : transmissions_) {
            transmission.file = file_->path();
        }
    }
    file_.reset();
    segmentFileOf_.reset();
}

void ChannelRecorder::writeIn(const Segment& segment, std::uint64_t firstSample,
                              std::span<const std::int16_t> samples) {
    // After any failure nothing more is written.
    if (!failure_.empty()) {
        return;
    }
    // Split mode opens a new file whenever the segment's transmission differs from the current
    // file's.
    if (choice_.isSplit && segmentFileOf_ != segment.transmission) {
        closeFile();
        if (!openFile(firstSample)) {
            return;
        }
        segmentFileOf_ = segment.transmission;
    } else if (!file_ && !openFile(firstSample)) {
        return;
    }
    if (!file_->write(samples)) {
        failure_ = file_->message();
        return;
    }
    // Clipped samples are counted in total and per transmission.
    const std::uint64_t clipped = dsp::countClippedCodes(samples);
    outputSamples_ += samples.size();
    clippedSamples_ += clipped;
    transmissions_[segment.transmission].clippedSamples += clipped;
}

void ChannelRecorder::writeOut(std::uint64_t firstSample, std::uint64_t count) {
    // Only a muted, unsplit recording writes closed stretches, as zeros; in every other case they
    // are left out.
    if (choice_.isSplit || choice_.closed != ClosedSquelch::Mute || !failure_.empty()) {
        return;
    }
    if (!file_ && !openFile(firstSample)) {
        return;
    }
    while (count > 0) {
        // Zeros go out in pieces of zeros_.size(), so a long gap needs no larger buffer.
        const std::size_t piece =
            static_cast<std::size_t>(std::min<std::uint64_t>(count, zeros_.size()));
        if (!file_->write(std::span<const std::int16_t>(zeros_.data(), piece))) {
            failure_ = file_->message();
            return;
        }
        outputSamples_ += piece;
        count -= piece;
    }
}

void ChannelRecorder::finish(double gain, bool flushReceiver) {
    // The look-ahead's last windows are decided first: a transmission among them wakes quiet
    // stages before the receiver's tail is taken.
    const std::size_t count = squelch_ ? squelch_->finish(events_) : 0;
    for (std::size_t k = 0; k < count; ++k) {
        takeEvent(events_[k]);
    }
    // An idle recorder either wakes to make audio that a transmission still needs or, if none
    // does, counts the rest as skipped and leaves out the receiver's tail.
    if (quiet_ && quiet_->isIdle) {
        if (!mayIdle()) {
            wake(gain);
        } else {
            // The resampler's tail belongs to the audio before the quiet stretch: none is
            // written.
            quiet_->skipped += channelFrames_ - quiet_->idleSince;
            flushReceiver = false;
        }
    }
    if (flushReceiver) {
        // flush is called until it returns no more audio.
        for (std::size_t count = receiver_.flush(audio_, gain); count > 0;
             count = receiver_.flush(audio_, gain)) {
            pending_.insert(pending_.end(), audio_.begin(),
                            audio_.begin() + static_cast<std::ptrdiff_t>(count));
        }
    }
    if (!squelch_) {
        // Without a squelch, the single transmission spans the whole input: the frames this
        // recorder got times inputFramesPerFrame_, and seconds at the receiver's input rate.
        transmissions_.front().inputFrames = inputFrames_ * inputFramesPerFrame_;
        transmissions_.front().durationSeconds =
            static_cast<double>(inputFrames_) / channel_.plan.receiver.channel.inputRateHz;
    }
    // All remaining audio is released and then the last file is closed, so finish must be the last
    // call.
    release(pendingStart_ + pending_.size());
    closeFile();
}

} // namespace quarnel::conversion
