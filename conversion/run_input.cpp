/*
 * Opens a run's input, either a file through the recording readers or standard input as a
 * header-less kind, and inspects it. open() clears what a previous input showed, hands over to
 * openFile() or openStream(), and always ends in describe(), which fills the InputDescription and
 * passes it to the host. Refusals and failures go to the shared RunFailure. The exception is a
 * header refusal marked to be shown at once: it is shown right after the description and sets the
 * shared stop request. takeInspection() is the common step that keeps an accepted inspection or
 * records a refusal.
 */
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
    // Both return empty on acceptance, and open() returns that same value after describe() has
    // shown the outcome either way.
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
    RecordingChoices choices = recordingChoices();
    const auto problem = openRecording(input_, choices);
    // Taken before the problem is checked, so even a refusal is described with the kind
    // openRecording left in the choices.
    kind_ = choices.kind;
    if (problem) {
        fail(problem->path, problem->message);
        // The problem's own flag decides between Failed and Refused.
        return problem->isFailure ? RunOutcome::Failed : RunOutcome::Refused;
    }
    choices_.sigmfMetaText = choices.sigmfMetaText;
    // The rate label shows the front end's text before inspection. Later labels for the same line
    // replace it, since setLabel keeps one entry per line.
    if (kind_ == InputKind::Signed8Iq) {
        setLabel(InputLine::SampleRate, rateText_);
    }
    auto result = inspectOpenedRecording(input_, choices);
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
    // Every other kind, Wav included, is refused before standard input is opened.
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
        // Cu8 and Cf32 are inspected by the readers' raw-stream path and can be refused there.
        return takeInspection(inspectRawStream(recordingChoices()));
    }
    setLabel(InputLine::SampleRate, rateText_);
    // Raw16 and Signed8Iq are accepted without a refusal check, and this path shows no notes.
    inspection_ = inspectStream(kind_);
    isInspected_ = true;
    showLabels(inspection_.labels);
    return std::nullopt;
}

// Takes what the inspection found, or its refusal. Empty when accepted.
std::optional<RunOutcome>
RunInput::takeInspection(std::variant<InputInspection, InputRefusal> result) {
    if (auto* refusal = std::get_if<InputRefusal>(&result)) {
        showLabels(refusal->labels);
        // Kept aside rather than failed, so open() shows it after the description and RunFailure
        // stays untouched.
        if (refusal->isShownAtOnce) {
            atOnceMessage_ = refusal->message;
        } else {
            // A refusal without a path of its own is filed under the input path.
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

void RunInput::setLabel(InputLine label, const std::string& text) {
    // Removing first keeps each line at most once, and an empty text only removes it. For example,
    // setLabel(SampleRate, "") takes the rate line off the description.
    std::erase_if(description_.labels, [&](const auto& shown) { return shown.first == label; });
    if (!text.empty()) {
        description_.labels.emplace_back(label, text);
    }
}

void RunInput::showLabels(const std::vector<std::pair<InputLine, std::string>>& labels) {
    for (const auto& [label, text] : labels) {
        setLabel(label, text);
    }
}

void RunInput::describe(std::optional<RunOutcome> refused) {
    InputDescription& described = description_;
    described.outcome = refused.value_or(RunOutcome::Completed);
    described.kind = kind_;
    // A kept failure message takes precedence over an at-once message.
    if (refused && failure_.hasMessage()) {
        described.messagePath = failure_.path();
        described.message = failure_.message();
    } else if (refused && atOnceMessage_) {
        described.messagePath = inputPath_;
        described.message = *atOnceMessage_;
    }
    if (isInspected_) {
        // The frame layout's format is used when there is one. Otherwise Signed8Iq counts as S8
        // and every other kind as S16.
        described.sampleFormat = recording_files::sampleFormatName(
            inspection_.frameLayout         ? inspection_.frameLayout->format
            : kind_ == InputKind::Signed8Iq ? recording_files::SampleFormat::S8
                                            : recording_files::SampleFormat::S16);
        described.frames = inspection_.inputFrames;
        described.centreFrequencyHz = inspection_.centreFrequencyHz;
        described.startTime = inspection_.startTime;
    }
    // An uninspected stream still shows its rate text's value (0 when that text is not a valid
    // rate). An uninspected file shows 0.
    described.inputRate = isInspected_ ? rateNow()
                          : isStream_  ? recording_files::validSampleRate(rateText_).value_or(0)
                                       : 0;
    host_.showInput(described);
}

std::uint64_t RunInput::rateNow() const {
    // For Raw16 and Signed8Iq the rate text is read again on each call, so a change in the
    // window's field shows up in the next value.
    return usesRateText() ? recording_files::validSampleRate(rateText_).value_or(0)
                          : inspection_.inputRate;
}

} // namespace quarnel::conversion
