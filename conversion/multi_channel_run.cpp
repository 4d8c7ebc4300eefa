/*
 * Converts one recording into several channel outputs in a single pass over its blocks.
 * runChannels first opens and inspects the input as the single run does, records its facts in the
 * result and plans the channels. It then routes each channel through the filter bank, through a
 * shared first-decimation group, or on its own, and builds one ChannelRecorder per channel.
 * ChannelPass reads each block once and hands it to the activity map, the bank, every shared group
 * and then every recorder. Afterwards the filters are flushed (only when no read error occurred),
 * files and transmissions are gathered, files get their final or partial names, and the activity
 * map is drawn.
 */
#include "conversion/multi_channel_run.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <map>
#include <memory>
#include <span>

#include "conversion/channel_bank.h"
#include "conversion/conversion_engine.h"
#include "conversion/file_streams.h"
#include "conversion/frame_source.h"
#include "conversion/helper_thread_splitter.h"
#include "conversion/input_inspection.h"
#include "conversion/picture_recorder.h"
#include "conversion/progress_display.h"
#include "conversion/run_failure.h"
#include "conversion/run_file_names.h"
#include "conversion/shared_decimation.h"
#include "dsp/channel_selector.h"
#include "pictures/spectrum_picture.h"
#include "recording_files/hertz_text.h"
#include "recording_files/recording_kind.h"
#include "recording_files/sigmf_meta.h"

namespace quarnel::conversion {

namespace {

using Clock = std::chrono::steady_clock;

// Keeps the trailing slash so the result can be put straight in front of a file name: "rec/a.wav"
// gives "rec/", while "a.wav" gives an empty folder.
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Takes the name after the last slash, then cuts a SigMF extension or else the last dot's
// extension: "dir/rec.sigmf-data" gives "rec" and "a.tar.gz" gives "a.tar".
std::string stemOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    for (const std::string_view extension : {".sigmf-meta", ".sigmf-data"}) {
        // The size test leaves a name that is only the extension, such as ".sigmf-meta", to the
        // dot rule below, which keeps it whole.
        if (name.size() > extension.size() && name.ends_with(extension)) {
            return name.substr(0, name.size() - extension.size());
        }
    }
    const std::size_t dot = name.rfind('.');
    // A dot at position 0 keeps a name like ".cfg" whole rather than giving an empty stem.
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// Gives the SigMF datatype of the input's frames. Without a frame layout (inputs read the old
// 16-bit way), signed 8-bit I/Q is "ci8" and everything else 16-bit little-endian.
std::string sigmfDatatypeOf(const std::optional<recording_files::FrameLayout>& layout,
                            InputKind kind) {
    using recording_files::SampleFormat;
    if (!layout) {
        return kind == InputKind::Signed8Iq ? "ci8" : "ci16_le";
    }
    switch (layout->format) {
    case SampleFormat::U8:
        return "cu8";
    case SampleFormat::S8:
        return "ci8";
    case SampleFormat::S16:
        return "ci16_le";
    case SampleFormat::S24:
        return "ci24_le";
    case SampleFormat::S32:
        return "ci32_le";
    case SampleFormat::F32:
        return "cf32_le";
    }
    // Reached only for a format value outside the enumerators listed above.
    return "ci16_le";
}

// The opened, inspected input: as the single run opens it.
struct OpenedInput {
    InputStream stream;
    // Starts as Auto; openInput replaces it with the kind openRecording settled on, even when
    // opening then fails.
    InputKind kind = InputKind::Auto;
    InputInspection inspection;
    // Filled only for SigMF inputs, where the stream holds the data file and this holds its
    // description.
    std::string sigmfMetaText;
};

// Opens and inspects as the single run does; a message for the host when it cannot.
std::optional<RunOutcome> openInput(const ConversionRequest& request, OpenedInput& opened,
                                    RunHost& host) {
    // Builds the recording choices from the request so that the multi-channel run opens and
    // inspects the file exactly like the single run. Returns empty when the input is ready.
    const std::string& path = request.inputPath;
    RecordingChoices choices;
    choices.path = path;
    choices.kind = request.inputKind;
    choices.isAnyWavFormat = request.isAnyWavFormat;
    choices.iqPair = request.iqPair;
    choices.rateText = request.rateText;
    choices.rateTextUse = request.rateTextUse;
    choices.centreHz = request.centreHz;
    choices.decimalSeparator = request.decimalSeparator;
    const auto problem = openRecording(opened.stream, choices);
    opened.kind = choices.kind;
    if (problem) {
        host.showFileMessage(problem->path, problem->message);
        return problem->isFailure ? RunOutcome::Failed : RunOutcome::Refused;
    }
    opened.sigmfMetaText = choices.sigmfMetaText;
    auto result = inspectOpenedRecording(opened.stream, choices);
    // The read error is checked before the variant, so a failed read counts as Failed even if the
    // inspection also produced a refusal.
    if (opened.stream.error() != 0) {
        host.showFileMessage(path, "Datei " + path + " kann nicht gelesen werden. " +
                                       systemReason(opened.stream.error()));
        return RunOutcome::Failed;
    }
    if (auto* refusal = std::get_if<InputRefusal>(&result)) {
        // An empty refusal path means the refusal is about the input itself.
        host.showFileMessage(refusal->path.empty() ? path : refusal->path, refusal->message);
        return RunOutcome::Refused;
    }
    opened.inspection = std::get<InputInspection>(std::move(result));
    // The inspection's notes reach the user before any channel is set up.
    for (const std::string& note : opened.inspection.notes) {
        host.showNote(note);
    }
    return std::nullopt;
}

// The block reader: the single run's frame source, its values once for every channel.
class BlockSource {
public:
    // Only one of the two buffers is sized, to kBlockValues entries: 16-bit inputs keep their raw
    // integers, all others are unpacked to doubles. The accessors below index whichever one
    // matches isUnpacked.
    explicit BlockSource(OpenedInput& input) : frames_(input.stream, input.inspection) {
        if (frames_.hasSixteenBitValues()) {
            raw16_.resize(kBlockValues);
        } else {
            values_.resize(kBlockValues);
        }
    }

    std::size_t bytesPerFrame() const { return frames_.frameBytes(); }
    // The blocks as the frames come: full ones, then the rest.
    std::size_t blockBytes() const { return frames_.blockBytes(); }
    std::int64_t fullBlockCount() const { return frames_.fullBlockCount(); }
    std::size_t restBlockBytes() const { return frames_.restBlockBytes(); }
    bool isUnpacked() const { return !frames_.hasSixteenBitValues(); }

    // Reads up to `bytes`; returns the whole frames. readError: the errno of a short read.
    std::size_t read(std::size_t bytes, int& readError, std::size_t& got) {
        // Both buffers are passed; the frame source fills the one matching its format. `got`
        // receives the bytes read and `readError` the errno of a short read.
        const FrameRead read = frames_.read(bytes, FrameTargets{values_, raw16_}, nullptr);
        got = read.bytes;
        readError = read.error;
        return read.frames;
    }
    std::span<const double> values(std::size_t frames) const {
        return {values_.data(), 2 * frames};
    }
    std::span<const std::int16_t> raw(std::size_t frames) const {
        return {raw16_.data(), 2 * frames};
    }

private:
    FrameSource frames_;
    std::vector<double> values_;
    std::vector<std::int16_t> raw16_;
};

// The input's facts for the result (kind, rate, centre, start, SigMF layout); false, with the
// message shown, when the rate text of a header-less input is refused.
bool describeInput(const MultiChannelRequest& request, const Settings& settings,
                   const OpenedInput& input, MultiChannelResult& result, RunHost& host) {
    // Fills the result's input facts from the inspection. Request and settings values take
    // precedence over what the recording states.
    const InputInspection& inspection = input.inspection;
    result.kind = input.kind;
    result.inputRate = inspection.inputRate;
    // Header-less 16-bit and signed 8-bit inputs take their rate from the request's rate text. A
    // refusal is shown against the input path and ends the run.
    if (input.kind == InputKind::Raw16 || input.kind == InputKind::Signed8Iq) {
        const auto rate = recording_files::readSampleRate(request.input.rateText);
        if (const auto* refusal = std::get_if<recording_files::RateRefusal>(&rate)) {
            host.showFileMessage(request.input.inputPath, refusal->message);
            return false;
        }
        result.inputRate = std::get<std::uint64_t>(rate);
    }
    // A centre frequency set in the settings overrides the one in the recording's metadata.
    result.centreHz = settings.tuning.centreFrequencyHz ? settings.tuning.centreFrequencyHz
                                                        : inspection.centreFrequencyHz;
    // A start time given in the request overrides the recording's own start text.
    if (request.start) {
        result.start = request.start;
    } else if (inspection.startTime) {
        result.start = recording_files::startTimeOfRecordingText(*inspection.startTime);
    }
    result.sigmfDatatype = sigmfDatatypeOf(inspection.frameLayout, input.kind);
    result.sigmfMetaText = input.sigmfMetaText;
    result.dataSpans = inspection.dataSpans;
    // Inputs read the old way carry no spans, so one span is made from the first sample byte over
    // the bytes present: a WAV with data at 44 and 1000 bytes present gives {44, 1000}.
    if (result.dataSpans.empty()) {
        result.dataSpans.push_back(
            {inspection.dataOffset, static_cast<std::uint64_t>(inspection.presentDataBytes)});
    }
    if (inspection.frameLayout) {
        result.frameChannels = inspection.frameLayout->channels;
        result.frameBytes = inspection.frameLayout->bytesPerFrame();
    } else {
        // Without a layout, a frame is one I/Q pair: 2 bytes for signed 8-bit, 4 for 16-bit.
        // frameChannels keeps its default.
        result.frameBytes = input.kind == InputKind::Signed8Iq ? 2 : 4;
    }
    return true;
}

ChannelNaming namingFor(const MultiChannelRequest& request, const MultiChannelResult& result,
                        RunFileNames& names) {
    // Output names come from the input path: the directory is the request's one with a trailing
    // slash added, or the input's folder when none is given.
    const std::string& path = request.input.inputPath;
    ChannelNaming naming;
    naming.directory = request.outputDirectory;
    if (naming.directory.empty()) {
        naming.directory = folderOf(path);
    } else if (!naming.directory.ends_with('/')) {
        naming.directory += '/';
    }
    naming.stem = stemOf(path);
    // With no slash, find_last_of returns npos and npos + 1 wraps to 0, so the whole path is the
    // name.
    naming.inputName = path.substr(path.find_last_of('/') + 1);
    naming.start = result.start;
    naming.names = &names;
    return naming;
}

using Recorders = std::vector<std::unique_ptr<ChannelRecorder>>;

// How each channel is split out of the recording: by the filter bank, by a shared first
// decimation (sharedIndex: which one, and its place among that stage's channels), or on its own.
struct SharedPlace {
    // Which shared group carries the channel, and the channel's position among that group's
    // members.
    std::size_t group = 0;
    std::size_t index = 0;
};
struct ChannelRoutes {
    std::unique_ptr<ChannelBank> bank;
    std::vector<std::unique_ptr<SharedDecimation>> shared;
    // One entry per planned channel. It stays empty for channels the bank carries and for channels
    // processed on their own.
    std::vector<std::optional<SharedPlace>> sharedIndex;
};

// The bank for the channels on a raster, the shared decimation for the rest where it pays;
// neither with isShared off (each channel then its single run's bytes).
ChannelRoutes routesFor(const MultiChannelRequest& request, const MultiChannelResult& result) {
    // Plans the routes: first the bank, then repeated shared-decimation groups over the channels
    // the bank does not carry.
    ChannelRoutes routes;
    routes.sharedIndex.assign(result.channels.size(), std::nullopt);
    // With sharing off there is no bank and no group, so tuneChannels processes every channel from
    // the raw block.
    if (!request.isShared) {
        return routes;
    }
    const auto rate = static_cast<double>(result.inputRate);
    const auto block = static_cast<std::size_t>(kBlockFrames);
    // The plan may yield no bank; every channel is then left for the shared stages or processing
    // on its own.
    routes.bank = ChannelBank::plan(result.channels, rate, block);
    std::vector<PlannedChannel> rest;
    std::vector<std::size_t> restIndex;
    // restIndex keeps each leftover channel's position in result.channels, so group members can be
    // mapped back.
    for (std::size_t k = 0; k < result.channels.size(); ++k) {
        if (!routes.bank || !routes.bank->carries(k)) {
            rest.push_back(result.channels[k]);
            restIndex.push_back(k);
        }
    }
    // Group after group, each the largest of the channels left that shares a stage.
    while (auto shared = SharedDecimation::plan(rest, rate, block)) {
        const std::size_t group = routes.shared.size();
        std::vector<PlannedChannel> left;
        std::vector<std::size_t> leftIndex;
        const std::vector<std::size_t>& members = shared->members();
        // Merge walk that relies on members() listing positions in `rest` in ascending order. With
        // rest holding channels [1,3,4] and members [0,2], channel 1 gets {g,0}, channel 4 gets
        // {g,1}, and channel 3 stays for the next round.
        for (std::size_t j = 0, m = 0; j < rest.size(); ++j) {
            if (m < members.size() && members[m] == j) {
                routes.sharedIndex[restIndex[j]] = SharedPlace{group, m++};
            } else {
                left.push_back(rest[j]);
                leftIndex.push_back(restIndex[j]);
            }
        }
        routes.shared.push_back(std::move(shared));
        rest = std::move(left);
        restIndex = std::move(leftIndex);
    }
    return routes;
}

// One recorder a channel, tuning from the bank or the shared stage where it is carried by
// one; false, with the message shown, when a channel's stages refuse its plan.
bool makeRecorders(const MultiChannelRequest& request, const MultiChannelResult& result,
                   const ChannelRoutes& routes, Recorders& recorders, RunFileNames& names,
                   RunHost& host) {
    // Creates one recorder per channel, in channel order, so recorder k belongs to channel k
    // everywhere else.
    const ChannelNaming naming = namingFor(request, result, names);
    try {
        for (std::size_t k = 0; k < result.channels.size(); ++k) {
            // Defaults for a channel on its own: its own plan, a whole block per feed, and one
            // input frame per recorder frame.
            const PlannedChannel* tuned = &result.channels[k];
            auto maxFrames = static_cast<std::size_t>(kBlockFrames);
            std::size_t perFrame = 1;
            // A channel the bank carries is tuned as the bank retuned it and fed in the bank's
            // decimated frames; shared groups work the same way.
            if (routes.bank && routes.bank->carries(k)) {
                tuned = &routes.bank->tuned(k);
                maxFrames = routes.bank->maxFeedFrames();
                perFrame = routes.bank->factor();
            } else if (const auto& place = routes.sharedIndex[k]) {
                const SharedDecimation& shared = *routes.shared[place->group];
                tuned = &shared.tuned(place->index);
                maxFrames = shared.maxFeedFrames();
                perFrame = shared.factor();
            }
            recorders.push_back(std::make_unique<ChannelRecorder>(
                *tuned, k, request.squelch, naming, result.centreHz, maxFrames, perFrame,
                request.skipsQuietAudio));
        }
    } catch (const std::exception&) {
        host.showFileMessage(request.input.inputPath, "Die Kanäle lassen sich mit dieser "
                                                      "Abtastrate nicht empfangen.");
        return false;
    }
    return true;
}

// The blocks of the recording, read once, to every channel (and to the activity map).
class ChannelPass {
public:
    ChannelPass(OpenedInput& input, Recorders& recorders, ChannelRoutes& routes,
                PictureRecorder* map, bool usesHelperThread, double gain)
        : inspection_(input.inspection), source_(input), recorders_(recorders), routes_(routes),
          bank_(routes.bank.get()), map_(map), gain_(gain) {
        // The helper thread is only worth starting when it is requested and there is more than one
        // recorder to split.
        if (usesHelperThread && recorders.size() > 1) {
            // The shared stage stays on this thread: handing its short sums over cost more
            // than it saved (bench/channels.sh).
            helper_.emplace();
            if (bank_) {
                // The bank's outputs are long independent sums: worth both cores.
                bank_->setWorkSplitter(&*helper_);
            }
        }
    }

    // Every block until the end, a read error or a stop request.
    RunOutcome run(RunHost& host, bool& stopRequested) {
        // The progress display counts down from the inspection's block total.
        ProgressDisplay progress(host, inspection_.remainingBlocksAtStart);
        for (std::int64_t n = 0; n < source_.fullBlockCount(); ++n) {
            // A short or failed block ends the pass as Completed. runChannels then tells the cases
            // apart through readError and isCutShort.
            if (!doBlock(source_.blockBytes(), progress, host)) {
                return RunOutcome::Completed;
            }
            // The stop request is checked only after a full block has reached every channel, so a
            // stop never leaves channels at different points.
            if (stopRequested) {
                return RunOutcome::Stopped;
            }
        }
        // The rest block runs without a stop check and its result is ignored, because nothing
        // follows it.
        if (source_.restBlockBytes() > 0) {
            doBlock(source_.restBlockBytes(), progress, host);
        }
        return RunOutcome::Completed;
    }

    // The audio still inside the filters (none after a read error), the files finished.
    void finish() {
        // After a read error the audio still inside the bank and shared filters is dropped.
        // Recorders are still finished, told that the input was not whole.
        const bool isWhole = readError_ == 0;
        if (bank_ && isWhole) {
            bank_->finish(recorders_, gain_);
        }
        for (std::size_t group = 0; isWhole && group < routes_.shared.size(); ++group) {
            // Members are collected in ascending channel order, which is also their order in the
            // group, so position m here matches SharedPlace::index m.
            std::vector<ChannelRecorder*> members;
            for (std::size_t k = 0; k < recorders_.size(); ++k) {
                if (routes_.sharedIndex[k] && routes_.sharedIndex[k]->group == group) {
                    members.push_back(recorders_[k].get());
                }
            }
            routes_.shared[group]->finish(members, gain_);
        }
        for (auto& recorder : recorders_) {
            recorder->finish(gain_, isWhole);
        }
    }

    std::uint64_t frames() const { return frames_; }
    int readError() const { return readError_; }
    // The input ended before the frames its inspection counted: it shrank while it was read.
    bool isCutShort() const { return isCutShort_; }

private:
    // One block to every channel; false when the input ended or failed.
    bool doBlock(std::size_t bytes, ProgressDisplay& progress, RunHost& host) {
        // Times the whole block, reading included, for the progress display's remaining-time
        // estimate.
        const auto started = Clock::now();
        std::size_t got = 0;
        // readError_ is overwritten each block; the pass stops at the first nonzero value, so it
        // keeps that error.
        blockFrames_ = source_.read(bytes, readError_, got);
        frames_ += blockFrames_;
        // The map, the bank and every shared stage process the block before any recorder is fed,
        // because tuneChannels feeds recorders from their outputs.
        if (map_) {
            source_.isUnpacked() ? map_->inputBlock(source_.values(blockFrames_))
                                 : map_->inputBlock(source_.raw(blockFrames_));
        }
        if (bank_) {
            source_.isUnpacked() ? bank_->process(source_.values(blockFrames_))
                                 : bank_->process(source_.raw(blockFrames_), kRawScale);
        }
        for (const auto& shared : routes_.shared) {
            source_.isUnpacked() ? shared->process(source_.values(blockFrames_))
                                 : shared->process(source_.raw(blockFrames_), kRawScale);
        }
        auto work = [this](std::size_t begin, std::size_t end) { tuneChannels(begin, end); };
        // A channel's block costs about a million multiply-adds: always worth a piece.
        dsp::splitWork(helper_ ? &*helper_ : nullptr, recorders_.size(), work, 1000000);
        progress.blockDone(Clock::now() - started);
        host.processPendingMessages();
        // Fewer bytes than asked without an error means the file ended early. Once set, the flag
        // stays set.
        isCutShort_ = isCutShort_ || (got < bytes && readError_ == 0);
        return got == bytes && readError_ == 0;
    }

    // For each recorder in [begin, end): feed from the bank if it carries the channel, else from
    // its shared group, else from the block itself.
    void tuneChannels(std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k) {
            if (bank_ && bank_->carries(k)) {
                bank_->feed(k, *recorders_[k], gain_);
            } else if (const auto& place = routes_.sharedIndex[k]) {
                routes_.shared[place->group]->feed(place->index, *recorders_[k], gain_);
            } else if (source_.isUnpacked()) {
                recorders_[k]->process(source_.values(blockFrames_), gain_);
            } else {
                recorders_[k]->process(source_.raw(blockFrames_), kRawScale, gain_);
            }
        }
    }

    // The same scale as the single run's, as a product.
    static constexpr double kRawScale = 1.0 / 32767.0;

    // A reference into the opened input, which must outlive the pass; runChannels keeps both alive
    // until the end.
    const InputInspection& inspection_;
    BlockSource source_;
    Recorders& recorders_;
    const ChannelRoutes& routes_;
    // A non-const copy of routes.bank, because the pass drives the bank through routes_, which is
    // held const.
    ChannelBank* bank_;
    PictureRecorder* map_;
    double gain_;
    std::optional<HelperThreadSplitter> helper_;
    std::size_t blockFrames_ = 0; // of the latest block
    std::uint64_t frames_ = 0;
    int readError_ = 0;
    bool isCutShort_ = false;
};

// The activity map's accumulator: the recording's waterfall, fed by the pass.
std::optional<PictureRecorder> activityMapFor(const MultiChannelRequest& request,
                                              const MultiChannelResult& result,
                                              const InputInspection& inspection) {
    // With no map path there is no accumulator, and ChannelPass gets a null map.
    if (!request.activityMapPath) {
        return std::nullopt;
    }
    PictureRequest look =
        waterfallLookOf(request.input.pictures, inspection.centreFrequencyHz, inspection.startTime);
    // The result's start, which may come from the request, replaces the one derived from the
    // metadata.
    if (result.start) {
        look.startUnixSeconds = result.start->seconds;
        look.isLocalTime = !result.start->isUtc;
    }
    const auto rate = static_cast<double>(result.inputRate);
    return std::optional<PictureRecorder>(std::in_place, look, request.input.inputPath, rate,
                                          inspection.inputFrames, rate);
}

// The waterfall with each transmission outlined and labelled.
std::optional<pictures::SpectrumPicture> drawActivityMap(const PictureRecorder& map,
                                                         const MultiChannelResult& result) {
    // Draws nothing more when the waterfall cannot be drawn; the empty result is passed on.
    std::optional<pictures::SpectrumPicture> picture = map.drawWaterfall();
    if (!picture) {
        return picture;
    }
    std::vector<pictures::TransmissionBox> boxes;
    // Each transmission gets a box over its time span, labelled with its label or else its
    // frequency. A channel with no transmission gets one flagged box over the whole recording.
    std::vector<bool> isHeard(result.channels.size(), false);
    for (const Transmission& transmission : result.transmissions) {
        const PlannedChannel& channel = result.channels[transmission.channel];
        isHeard[transmission.channel] = true;
        boxes.push_back(
            {channel.lowerEdgeHz, channel.upperEdgeHz, transmission.startSeconds,
             transmission.startSeconds + transmission.durationSeconds,
             transmission.label.empty() ? transmission.frequencyText : transmission.label});
    }
    const double rate = static_cast<double>(result.inputRate);
    // Recording length in seconds: 2,400,000 frames at 2,400,000 Hz give 1 s. A zero rate gives 0
    // rather than a division.
    const double seconds = rate > 0 ? static_cast<double>(result.frames) / rate : 0;
    for (std::size_t k = 0; k < result.channels.size(); ++k) {
        if (!isHeard[k]) {
            const PlannedChannel& channel = result.channels[k];
            // Falls back to an empty name when there are fewer names than channels, so the label
            // is just " (still)".
            const std::string& name = k < result.channelNames.size() ? result.channelNames[k] : "";
            boxes.push_back(
                {channel.lowerEdgeHz, channel.upperEdgeHz, 0.0, seconds, name + " (still)", true});
        }
    }
    picture->outlineTransmissions(boxes, seconds);
    return picture;
}

// A failure after the run began: shown, kept for the report, the run failed.
void failRun(MultiChannelResult& result, RunHost& host, const std::string& path,
             const std::string& message) {
    // Messages pile up joined by spaces, and the outcome becomes Failed even after a stop;
    // settleFiles puts Stopped back.
    host.showFileMessage(path, message);
    result.message += (result.message.empty() ? "" : " ") + message;
    result.outcome = RunOutcome::Failed;
}

// The files' final names when the run is complete, else their partial names kept, in the
// result's files and transmissions.
void settleFiles(RunFileNames& names, MultiChannelResult& result, RunHost& host,
                 const std::string& path, bool isComplete) {
    // settled.files is parallel to result.files, so old and new names pair up by index.
    // Transmissions are then renamed through that pairing.
    const RunFileNames::Settled settled = names.settle(result.files, isComplete, path);
    std::map<std::string, std::string> nameNow;
    for (std::size_t k = 0; k < result.files.size(); ++k) {
        nameNow.emplace(result.files[k], settled.files[k]);
    }
    for (Transmission& transmission : result.transmissions) {
        if (const auto found = nameNow.find(transmission.file); found != nameNow.end()) {
            transmission.file = found->second;
        }
    }
    result.files = settled.files;
    if (!settled.problem.empty()) {
        const RunOutcome outcome = result.outcome;
        failRun(result, host, path, settled.problem);
        // A naming problem after a stop keeps the outcome Stopped, with the message still shown
        // and recorded.
        if (outcome == RunOutcome::Stopped) {
            result.outcome = outcome; // stopped, not failed: the message says what stays
        }
    }
}

// The recorders' files and transmissions into the result, their failures shown.
void collectRecorders(const Recorders& recorders, MultiChannelResult& result, RunHost& host,
                      const std::string& path) {
    // The per-channel lists (clipping, names) are filled in recorder order, which is channel
    // order.
    for (const auto& recorder : recorders) {
        if (recorder->hasFailed()) {
            failRun(result, host, path, recorder->failure());
        }
        result.files.insert(result.files.end(), recorder->files().begin(), recorder->files().end());
        result.outputSamples += recorder->outputSamples();
        result.clippedSamples += recorder->clippedSamples();
        result.channelClippedSamples.push_back(recorder->clippedSamples());
        result.channelNames.push_back(recorder->displayName());
        result.quietFramesSkipped += recorder->quietFramesSkipped();
        result.transmissions.insert(result.transmissions.end(), recorder->transmissions().begin(),
                                    recorder->transmissions().end());
    }
    // The stable sort orders transmissions by start and keeps channel order among equal starts.
    std::stable_sort(result.transmissions.begin(), result.transmissions.end(),
                     [](const Transmission& a, const Transmission& b) {
                         return a.startSeconds < b.startSeconds;
                     });
    // Clipping is reported only when some output was written.
    if (result.outputSamples > 0) {
        host.showClipping(result.clippedSamples, result.outputSamples);
    }
}

// The input described and the channels planned; false, with the message shown, when refused.
bool prepare(const MultiChannelRequest& request, const Settings& settings, OpenedInput& input,
             MultiChannelResult& result, RunHost& host) {
    const std::string& path = request.input.inputPath;
    // Standard input is refused before anything is opened.
    if (request.input.isInputStream) {
        host.showFileMessage(path, "Mehrere Kanäle werden nur aus Dateien gelesen, nicht von "
                                   "der Standardeingabe.");
        return false;
    }
    // Only an opening problem sets the outcome; refusals from describing or planning leave the
    // result's default outcome.
    if (const auto refused = openInput(request.input, input, host)) {
        result.outcome = *refused;
        return false;
    }
    if (!describeInput(request, settings, input, result, host)) {
        return false;
    }
    // Channels are planned against the input rate and the centre the recording's inspection found.
    auto planned = planChannels(request.channels, settings, static_cast<double>(result.inputRate),
                                input.inspection.centreFrequencyHz);
    if (auto* problem = std::get_if<ChannelProblem>(&planned)) {
        host.showFileMessage(path, problem->message);
        result.isChannelRefusal = true;
        return false;
    }
    result.channels = std::get<std::vector<PlannedChannel>>(std::move(planned));
    return true;
}

} // namespace

MultiChannelResult runChannels(const MultiChannelRequest& request, const Settings& settings,
                               RunHost& host, bool& stopRequested) {
    MultiChannelResult result;
    OpenedInput input;
    if (!prepare(request, settings, input, result, host)) {
        return result;
    }
    ChannelRoutes routes = routesFor(request, result);
    // Reports the first shared group's factor only, or 1 when there is none.
    result.sharedFactor = routes.shared.empty() ? 1 : routes.shared.front()->factor();
    result.bankBins = routes.bank ? routes.bank->bins() : 0;
    Recorders recorders;
    RunFileNames names(request.reservedPaths);
    if (!makeRecorders(request, result, routes, recorders, names, host)) {
        result.isChannelRefusal = true;
        return result;
    }
    std::optional<PictureRecorder> map = activityMapFor(request, result, input.inspection);
    host.setWorking(true);
    // Cleared before the pass so that an earlier stop does not end this run at once.
    stopRequested = false;
    ChannelPass pass(input, recorders, routes, map ? &*map : nullptr,
                     request.input.usesHelperThread, settings.outputGain);
    result.outcome = pass.run(host, stopRequested);
    result.frames = pass.frames();
    const std::string& path = request.input.inputPath;
    // A read error takes precedence; the cut-short message is shown only when the read itself did
    // not fail.
    if (pass.readError() != 0) {
        failRun(result, host, path,
                "Datei " + path + " kann nicht gelesen werden. " + systemReason(pass.readError()));
    } else if (pass.isCutShort()) {
        failRun(result, host, path,
                readFailedMessage(path, 0) + "Sie ist während des Umsetzens kürzer geworden: " +
                    std::to_string(pass.frames()) + " von " +
                    std::to_string(input.inspection.inputFrames) + " I/Q-Samples gelesen.");
    }
    // Finishing comes before collecting, so the flushed audio is in the recorders' counts, files
    // and transmissions.
    pass.finish();
    collectRecorders(recorders, result, host, path);
    // What the window's Stop leaves is complete for what it holds; a stop signal's files are not.
    const bool isComplete = result.outcome == RunOutcome::Completed ||
                            (result.outcome == RunOutcome::Stopped && !host.hasStopSignal());
    settleFiles(names, result, host, path, isComplete);
    // Drawn last, after the transmissions are collected and the frame count is known. A drawing
    // error is recorded separately and does not fail the run.
    if (map) {
        try {
            result.activityMap = drawActivityMap(*map, result);
        } catch (const std::exception& error) {
            result.activityMapFailure = notDrawn(*request.activityMapPath, error);
        }
    }
    // The input is closed only here, after every step that reads it or its inspection.
    input.stream.close();
    host.setWorking(false);
    return result;
}

} // namespace quarnel::conversion
