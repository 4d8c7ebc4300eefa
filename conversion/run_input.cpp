#include "conversion/run_input.h"

#include "recording_files/hertz_text.h"
#include "recording_files/recording_kind.h"
#include "recording_files/sample_format.h"
#include "recording_files/sigmf_meta.h"

namespace quarnel::conversion {

std::optional<RunOutcome> RunInput::open(const std::string& path, InputKind kind, bool isStream) {
    inputPath_ = path;
    kind_ = kind;
    isStream_ = isStream;
    description_ = {}; // nothing of a previous input stays on show, whatever becomes of this one
    atOnceMessage_.reset();
    const auto refused = isStream ? openStream() : openFile();
    describe(refused);
    if (atOnceMessage_) {
        host_.showFileMessage(inputPath_, *atOnceMessage_);
        stopRequested_ = true;
    }
    return refused;
}

void RunInput::showNone() {
    description_ = {};
    host_.showInput(description_);
}

std::optional<RunOutcome> RunInput::openFile() {
    if (kind_ == InputKind::Auto &&
        recording_files::kindFromExtension(inputPath_) == recording_files::RecordingKind::Sigmf) {
        kind_ = InputKind::Sigmf;
    }
    std::string openedPath = inputPath_;
    if (kind_ == InputKind::Sigmf) {
        if (const auto refused = readSigmfMeta()) {
            return refused;
        }
        openedPath = recording_files::sigmfDataPath(inputPath_);
    }
    if (!input_.open(openedPath)) {
        fail(openedPath, input_.isNotRegularFile() ? notRegularFileMessage(openedPath)
                                                   : openFailedMessage(openedPath, input_.error()));
        return RunOutcome::Failed;
    }
    if (kind_ == InputKind::Auto) {
        auto detected = detectInputKind(input_, inputPath_);
        if (auto* problem = std::get_if<RecordingProblem>(&detected)) {
            fail(problem->path, problem->message);
            // What could not be read failed; what says nothing of its kind is refused.
            return input_.error() != 0 ? RunOutcome::Failed : RunOutcome::Refused;
        }
        kind_ = std::get<InputKind>(detected);
    }
    const bool isOldKind = kind_ == InputKind::Raw16 ||
                           (kind_ == InputKind::Signed8Iq && input_.size() <= kMaxSigned8Bytes);
    if (kind_ == InputKind::Signed8Iq) {
        setLabel(InfoLabel::Samplerate, rateText_);
    }
    RecordingChoices choices = recordingChoices();
    if (kind_ == InputKind::Signed8Iq) {
        choices.rateTextUse = RateTextUse::Override; // its rate is the text, as always
    }
    auto result = isOldKind ? inspectInput(input_, kind_, decimalSeparator_)
                            : inspectRecording(input_, choices);
    if (input_.error() != 0) {
        // What could not be read is no judgement on the file's header.
        fail(inputPath_, readFailedMessage(inputPath_, input_.error()));
        return RunOutcome::Failed;
    }
    return takeInspection(std::move(result));
}

// Standard input: a header-less kind, read until it ends.
std::optional<RunOutcome> RunInput::openStream() {
    // The same sample formats under their other names.
    if (kind_ == InputKind::Cs16) {
        kind_ = InputKind::Raw16;
    } else if (kind_ == InputKind::Cs8) {
        kind_ = InputKind::Signed8Iq;
    }
    // The raw kinds of the recording readers come in through their unpacking.
    const bool isReadersKind = kind_ == InputKind::Cu8 || kind_ == InputKind::Cf32;
    if (kind_ != InputKind::Raw16 && kind_ != InputKind::Signed8Iq && !isReadersKind) {
        fail(inputPath_, "Von der Standardeingabe werden nur Rohdaten gelesen (raw16, complex16s, "
                         "cu8, cs8, cs16, cf32), keine WAV-Datei.");
        return RunOutcome::Refused;
    }
    if (!input_.openStandardInput()) {
        fail(inputPath_, openFailedMessage(inputPath_, input_.error()));
        return RunOutcome::Failed;
    }
    if (isReadersKind) {
        return takeInspection(inspectRawStream(recordingChoices()));
    }
    setLabel(InfoLabel::Samplerate, rateText_);
    inspection_ = inspectStream(kind_);
    isInspected_ = true;
    showLabels(inspection_.labels);
    return std::nullopt;
}

// Reads the SigMF meta file named by (or next to) the input path. Empty when read.
std::optional<RunOutcome> RunInput::readSigmfMeta() {
    auto description = readSigmfDescription(inputPath_);
    if (auto* problem = std::get_if<RecordingProblem>(&description)) {
        fail(problem->path, problem->message);
        return RunOutcome::Refused;
    }
    choices_.sigmfMetaText = std::move(std::get<std::string>(description));
    return std::nullopt;
}

// Takes what the inspection found, or its refusal. Empty when accepted.
std::optional<RunOutcome>
RunInput::takeInspection(std::variant<InputInspection, InputRefusal> result) {
    if (auto* refusal = std::get_if<InputRefusal>(&result)) {
        showLabels(refusal->labels);
        if (refusal->isShownAtOnce) {
            atOnceMessage_ = refusal->message;
        } else {
            fail(refusal->path.empty() ? inputPath_ : refusal->path, refusal->message);
        }
        return RunOutcome::Refused;
    }
    inspection_ = std::get<InputInspection>(std::move(result));
    isInspected_ = true;
    showLabels(inspection_.labels);
    for (const std::string& note : inspection_.notes) {
        host_.showNote(note);
        description_.notes.push_back(note);
    }
    return std::nullopt;
}

RecordingChoices RunInput::recordingChoices() const {
    RecordingChoices choices = choices_;
    choices.path = inputPath_;
    choices.kind = kind_;
    choices.rateText = rateText_;
    choices.decimalSeparator = decimalSeparator_;
    return choices;
}

void RunInput::setLabel(InfoLabel label, const std::string& text) {
    std::erase_if(description_.labels, [&](const auto& shown) { return shown.first == label; });
    if (!text.empty()) {
        description_.labels.emplace_back(label, text);
    }
}

void RunInput::showLabels(const std::vector<std::pair<InfoLabel, std::string>>& labels) {
    for (const auto& [label, text] : labels) {
        setLabel(label, text);
    }
}

void RunInput::describe(std::optional<RunOutcome> refused) {
    InputDescription& described = description_;
    described.outcome = refused.value_or(RunOutcome::Completed);
    described.kind = kind_;
    if (refused && failure_.hasMessage()) {
        described.messagePath = failure_.path();
        described.message = failure_.message();
    } else if (refused && atOnceMessage_) {
        described.messagePath = inputPath_;
        described.message = *atOnceMessage_;
    }
    if (isInspected_) {
        described.sampleFormat = recording_files::sampleFormatName(
            inspection_.frameLayout         ? inspection_.frameLayout->format
            : kind_ == InputKind::Signed8Iq ? recording_files::SampleFormat::S8
                                            : recording_files::SampleFormat::S16);
        described.frames = inspection_.inputFrames;
        described.centreFrequencyHz = inspection_.centreFrequencyHz;
        described.startTime = inspection_.startTime;
    }
    described.inputRate = isInspected_ ? rateNow()
                          : isStream_  ? recording_files::validSampleRate(rateText_).value_or(0)
                                       : 0;
    host_.showInput(described);
}

std::uint64_t RunInput::rateNow() const {
    return usesRateText() ? recording_files::validSampleRate(rateText_).value_or(0)
                          : inspection_.inputRate;
}

} // namespace quarnel::conversion
