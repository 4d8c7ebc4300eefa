#include "conversion/multi_channel_run.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <memory>
#include <span>

#include "conversion/conversion_engine.h"
#include "conversion/file_streams.h"
#include "conversion/frame_source.h"
#include "conversion/input_inspection.h"
#include "conversion/progress_display.h"
#include "dsp/channel_selector.h"
#include "dsp/helper_thread_splitter.h"
#include "pictures/spectrum_picture.h"
#include "recording_files/hertz_text.h"
#include "recording_files/recording_kind.h"
#include "recording_files/sigmf_meta.h"

namespace quarnel::conversion {

namespace {

using Clock = std::chrono::steady_clock;

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string stemOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    for (const std::string_view extension : {".sigmf-meta", ".sigmf-data"}) {
        if (name.size() > extension.size() && name.ends_with(extension)) {
            return name.substr(0, name.size() - extension.size());
        }
    }
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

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
    return "ci16_le";
}

// The opened, inspected input: as the single run opens it.
struct OpenedInput {
    InputStream stream;
    InputKind kind = InputKind::Auto;
    InputInspection inspection;
    std::string sigmfMetaText;
};

// Opens and inspects as the single run does; a message for the host when it cannot.
std::optional<RunOutcome> openInput(const ConversionRequest& request, OpenedInput& opened,
                                    RunHost& host) {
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
    if (opened.stream.error() != 0) {
        host.showFileMessage(path, "Datei " + path + " kann nicht gelesen werden. " +
                                       systemReason(opened.stream.error()));
        return RunOutcome::Failed;
    }
    if (auto* refusal = std::get_if<InputRefusal>(&result)) {
        host.showFileMessage(refusal->path.empty() ? path : refusal->path, refusal->message);
        return RunOutcome::Refused;
    }
    opened.inspection = std::get<InputInspection>(std::move(result));
    for (const std::string& note : opened.inspection.notes) {
        host.showNote(note);
    }
    return std::nullopt;
}

// The block reader: the single run's frame source, its values once for every channel.
class BlockSource {
public:
    explicit BlockSource(OpenedInput& input) : frames_(input.stream, input.inspection) {
        if (frames_.hasSixteenBitValues()) {
            raw16_.resize(kBlockValues);
        } else {
            values_.resize(kBlockValues);
        }
    }

    std::size_t bytesPerFrame() const { return frames_.frameBytes(); }
    bool isUnpacked() const { return !frames_.hasSixteenBitValues(); }

    // Reads up to `bytes`; returns the whole frames. readError: the errno of a short read.
    std::size_t read(std::size_t bytes, int& readError, std::size_t& got) {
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

// The recording's start in seconds since 1970: the readers' "YYYY-MM-DD HH:MM:SS[.fff] UTC",
// or SigMF's ISO 8601 "YYYY-MM-DDTHH:MM:SS[.fff]Z" as the description states it.
std::optional<double> startSecondsOf(const std::string& text) {
    if (const auto seconds = pictures::unixSecondsOf(text)) {
        return seconds;
    }
    std::string iso = text;
    if (iso.size() > 10 && iso[10] == 'T') {
        iso[10] = ' ';
    }
    if (!iso.empty() && iso.back() == 'Z') {
        iso.pop_back();
    }
    return pictures::unixSecondsOf(iso);
}

// The shared first decimation that pays for these channels: the largest power of two D
// (4 ... 64) with rate / D >= 2.5 x the outermost channel's stop edge (so the shared filter's
// transition, from that edge to half the new rate, is at least a quarter of it wide); 1 when
// there is none, or for a single channel, which gains nothing.
std::size_t sharedFactorFor(const std::vector<PlannedChannel>& channels, double rateHz) {
    if (channels.size() < 2) {
        return 1;
    }
    double reach = 0.0;
    for (const PlannedChannel& channel : channels) {
        const auto& design = channel.plan.receiver.channel;
        reach = std::max(reach, std::fabs(design.filterCentreHz) + design.stopHz);
    }
    std::size_t factor = 1;
    while (factor < 64 && rateHz / static_cast<double>(2 * factor) >= 2.5 * reach) {
        factor *= 2;
    }
    return factor >= 4 ? factor : 1;
}

// The shared channel stage for `factor`: centred on the recording, flat to `reach`.
dsp::ChannelDesign sharedDesign(const std::vector<PlannedChannel>& channels, double rateHz,
                                std::size_t factor) {
    double reach = 0.0;
    for (const PlannedChannel& channel : channels) {
        const auto& design = channel.plan.receiver.channel;
        reach = std::max(reach, std::fabs(design.filterCentreHz) + design.stopHz);
    }
    dsp::ChannelDesign design;
    design.inputRateHz = rateHz;
    design.passHz = reach;
    design.stopHz = rateHz / static_cast<double>(2 * factor);
    design.factor = factor;
    return design;
}

} // namespace

MultiChannelResult runChannels(const MultiChannelRequest& request, const Settings& settings,
                               RunHost& host, bool& stopRequested) {
    MultiChannelResult result;
    const std::string& path = request.input.inputPath;
    if (request.input.isInputStream) {
        host.showFileMessage(path, "Mehrere Kanäle werden nur aus Dateien gelesen, nicht von "
                                   "der Standardeingabe.");
        return result;
    }
    OpenedInput input;
    if (const auto refused = openInput(request.input, input, host)) {
        result.outcome = *refused;
        return result;
    }
    const InputInspection& inspection = input.inspection;
    result.kind = input.kind;
    std::uint64_t inputRate = inspection.inputRate;
    if (input.kind == InputKind::Raw16 || input.kind == InputKind::Signed8Iq) {
        const auto rate = recording_files::readSampleRate(request.input.rateText);
        if (const auto* refusal = std::get_if<recording_files::RateRefusal>(&rate)) {
            host.showFileMessage(path, refusal->message);
            return result;
        }
        inputRate = std::get<std::uint64_t>(rate);
    }
    result.inputRate = inputRate;
    result.centreHz = settings.tuning.centreFrequencyHz ? settings.tuning.centreFrequencyHz
                                                        : inspection.centreFrequencyHz;
    if (inspection.startTime) {
        result.startUnixSeconds = startSecondsOf(*inspection.startTime);
    }
    result.sigmfDatatype = sigmfDatatypeOf(inspection.frameLayout, input.kind);
    result.sigmfMetaText = input.sigmfMetaText;

    auto planned = planChannels(request.channels, settings, static_cast<double>(inputRate),
                                inspection.centreFrequencyHz);
    if (auto* problem = std::get_if<ChannelProblem>(&planned)) {
        host.showFileMessage(path, problem->message);
        result.isChannelRefusal = true;
        return result;
    }
    result.channels = std::get<std::vector<PlannedChannel>>(std::move(planned));
    // The channels as the recorders tune them: from the shared stage's rate where there is one.
    std::vector<PlannedChannel> tuned = result.channels;
    std::optional<dsp::ChannelSelector> shared;
    std::vector<double> sharedIq;
    const std::size_t factor =
        !request.isShared ? 1 : sharedFactorFor(result.channels, static_cast<double>(inputRate));
    if (factor > 1) {
        auto replanned = planChannels(request.channels, settings,
                                      static_cast<double>(inputRate) / static_cast<double>(factor),
                                      inspection.centreFrequencyHz);
        auto* channels = std::get_if<std::vector<PlannedChannel>>(&replanned);
        try {
            if (channels) {
                shared.emplace(
                    sharedDesign(result.channels, static_cast<double>(inputRate), factor),
                    static_cast<std::size_t>(kBlockFrames));
                tuned = std::move(*channels);
                sharedIq.resize(2 * shared->maxOutputFrames(kBlockFrames));
                result.sharedFactor = factor;
            }
        } catch (const std::exception&) {
            shared.reset(); // the channels go the exact way
        }
    }

    ChannelNaming naming;
    naming.directory = request.outputDirectory;
    if (naming.directory.empty()) {
        naming.directory = folderOf(path);
    } else if (!naming.directory.ends_with('/')) {
        naming.directory += '/';
    }
    naming.stem = stemOf(path);
    naming.inputName = path.substr(path.find_last_of('/') + 1);
    naming.startUnixSeconds = result.startUnixSeconds;
    std::vector<std::unique_ptr<ChannelRecorder>> recorders;
    try {
        for (std::size_t k = 0; k < result.channels.size(); ++k) {
            recorders.push_back(std::make_unique<ChannelRecorder>(
                tuned[k], k, request.squelch, naming, result.centreHz,
                shared ? shared->maxOutputFrames(kBlockFrames)
                       : static_cast<std::size_t>(kBlockFrames),
                result.sharedFactor));
        }
    } catch (const std::exception&) {
        host.showFileMessage(path, "Die Kanäle lassen sich mit dieser Abtastrate nicht "
                                   "empfangen.");
        result.isChannelRefusal = true;
        return result;
    }

    host.setWorking(true);
    stopRequested = false;
    BlockSource source(input);
    std::optional<dsp::HelperThreadSplitter> helper;
    if (request.input.usesHelperThread && recorders.size() > 1) {
        helper.emplace();
    }
    dsp::WorkSplitter* splitter = helper ? &*helper : nullptr;
    ProgressDisplay progress(host, inspection.remainingBlocksAtStart);
    const double gain = settings.outputGain;
    bool isStopped = false;
    int readError = 0;
    // One block to every channel; false when the input ended or failed.
    auto doBlock = [&](std::size_t bytes) {
        const auto started = Clock::now();
        std::size_t got = 0;
        const std::size_t frames = source.read(bytes, readError, got);
        result.frames += frames;
        std::size_t sharedFrames = 0;
        if (shared) {
            sharedFrames = source.isUnpacked()
                               ? shared->process(source.values(frames), sharedIq)
                               : shared->process(source.raw(frames), 1.0 / 32767.0, sharedIq);
        }
        auto work = [&](std::size_t begin, std::size_t end) {
            for (std::size_t k = begin; k < end; ++k) {
                if (shared) {
                    recorders[k]->process(
                        std::span<const double>(sharedIq.data(), 2 * sharedFrames), gain);
                } else if (source.isUnpacked()) {
                    recorders[k]->process(source.values(frames), gain);
                } else {
                    // The same scale as the single run's, as a product.
                    recorders[k]->process(source.raw(frames), 1.0 / 32767.0, gain);
                }
            }
        };
        // A channel's block costs about a million multiply-adds: always worth a piece.
        dsp::splitWork(splitter, recorders.size(), work, 1000000);
        progress.blockDone(Clock::now() - started);
        host.processPendingMessages();
        return got == bytes && readError == 0;
    };
    const std::size_t blockBytes = kBlockFrames * source.bytesPerFrame();
    bool hasEnded = false;
    for (std::int32_t n = 0; n < inspection.fullBlockCount; ++n) {
        if (!doBlock(blockBytes)) {
            hasEnded = true;
            break;
        }
        if (stopRequested) {
            isStopped = true;
            break;
        }
    }
    if (!hasEnded && !isStopped && inspection.restBlockBytes > 0) {
        doBlock(static_cast<std::size_t>(inspection.restBlockBytes));
    }
    result.outcome = isStopped ? RunOutcome::Stopped : RunOutcome::Completed;
    if (readError != 0) {
        host.showFileMessage(path, "Datei " + path + " kann nicht gelesen werden. " +
                                       systemReason(readError));
        result.outcome = RunOutcome::Failed;
    }
    for (auto& recorder : recorders) {
        recorder->finish(gain, readError == 0);
        if (recorder->hasFailed()) {
            host.showFileMessage(path, recorder->failure());
            result.outcome = RunOutcome::Failed;
        }
        result.files.insert(result.files.end(), recorder->files().begin(), recorder->files().end());
        result.transmissions.insert(result.transmissions.end(), recorder->transmissions().begin(),
                                    recorder->transmissions().end());
    }
    std::stable_sort(result.transmissions.begin(), result.transmissions.end(),
                     [](const Transmission& a, const Transmission& b) {
                         return a.startSeconds < b.startSeconds;
                     });
    input.stream.close();
    host.setWorking(false);
    return result;
}

} // namespace quarnel::conversion
