#include "conversion/output_plan.h"

#include <algorithm>
#include <string_view>

#include "conversion/output_file.h"
#include "recording_files/hertz_text.h"
#include "recording_files/output_header.h"

namespace quarnel::conversion {

namespace {

// Largest complex rate whose output rate and byte rate fit the header's 32-bit fields in
// every mode ("Real" doubles it, the byte rate doubles it again).
constexpr std::uint64_t kMaxInputRate = 0xFFFFFFFFull / 4;

// The open dialog's entry "I/Q-Aufnahmen (alle Formate)".
constexpr int kAllRecordingsEntry = 5;

// The path without its extension (".sigmf-meta" and ".sigmf-data" taken off whole).
std::string withoutExtension(const std::string& path) {
    for (const std::string_view extension : {".sigmf-meta", ".sigmf-data"}) {
        if (path.size() > extension.size() && path.ends_with(extension)) {
            return path.substr(0, path.size() - extension.size());
        }
    }
    const std::size_t slash = path.find_last_of('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = path.rfind('.');
    return dot == std::string::npos || dot <= nameStart ? path : path.substr(0, dot);
}

// Output sample bytes a whole run produces in `mode` from `frames` complex samples, at most.
std::uint64_t expectedSampleBytes(std::uint64_t frames, OutputMode mode) {
    return isRealMode(mode) ? 4 * frames : 2 * frames;
}

// The same for a tuned run: the audio rate's share, and a margin for the resampler's pieces.
std::uint64_t expectedTunedSampleBytes(std::uint64_t frames, const TuningPlan& plan,
                                       std::uint64_t inputRate) {
    const double audio =
        static_cast<double>(frames) * plan.audioRateHz / static_cast<double>(inputRate);
    return 2 * (static_cast<std::uint64_t>(audio) + 16384);
}

// The channel in the proposed name: the absolute frequency where known, else the offset.
std::string channelTag(const TuningPlan& plan) {
    std::string tag = "_";
    if (!plan.carrierFrequencyHz && plan.carrierOffsetHz >= 0.0) {
        tag += '+';
    }
    tag += formatHertz(plan.carrierFrequencyHz.value_or(plan.carrierOffsetHz));
    tag += "Hz";
    return tag;
}

} // namespace

bool OutputPlan::propose(int openDialogEntry, recording_files::SaveDialogState& saveDialog) {
    const OutputMode mode = format_.mode;
    const InputInspection& inspection = input_.inspection();
    const std::uint64_t rate = isRealMode(mode) ? 2 * inspection.inputRate : inspection.inputRate;
    recording_files::ProposalInput proposal;
    proposal.inputPath = input_.path();
    if (input_.isNewKind() || openDialogEntry == kAllRecordingsEntry) {
        // Named as a WAV of the same stem would be: the new kinds' extensions have other
        // lengths than the four characters the proposal takes off.
        proposal.inputPath = withoutExtension(input_.path()) + ".wav";
        openDialogEntry = 1;
    }
    proposal.isSigned8Input = input_.kind() == InputKind::Signed8Iq;
    proposal.openDialogEntry = openDialogEntry;
    proposal.modeIndex = modeIndex(mode) <= 5 ? modeIndex(mode) : -1;
    proposal.sampleRate = static_cast<std::uint32_t>(std::min<std::uint64_t>(rate, 0xFFFFFFFF));
    // A tuned run names its audio rate and its channel; a plan refused here is refused
    // again, with its message, when the output is chosen.
    if (settings_.tuning.isActive()) {
        const TuningPlanResult planned =
            planTuning(settings_.tuning, modeIndex(mode), static_cast<double>(input_.rateNow()),
                       inspection.centreFrequencyHz);
        if (planned.plan) {
            proposal.sampleRate = static_cast<std::uint32_t>(planned.plan->audioRateHz);
            proposal.channelTag = channelTag(*planned.plan);
        }
    }
    isProposed_ = modeIndex(mode) <= 5 && (proposal.isSigned8Input || openDialogEntry != 4);
    return recording_files::proposeOutputName(proposal, saveDialog);
}

std::optional<RunOutcome> OutputPlan::choose(const std::string& path, OutputFormat format,
                                             bool isOutputStream) {
    outputPath_ = path;
    isOutputStream_ = isOutputStream;
    isWavOutput_ = format == OutputFormat::Wav;
    inputRate_ = input_.inspection().inputRate;
    for (const auto step : {&OutputPlan::chooseRate, &OutputPlan::planTuned,
                            &OutputPlan::planWavSizes, &OutputPlan::checkNotInput}) {
        if (const auto refused = (this->*step)()) {
            return refused;
        }
    }
    return std::nullopt;
}

// The rate text counts for a WAV header, and for a tuned run, whose filters need it.
std::optional<RunOutcome> OutputPlan::chooseRate() {
    if ((isWavOutput_ || settings_.tuning.isActive()) && input_.usesRateText()) {
        const auto rate = recording_files::readSampleRate(input_.rateText());
        if (const auto* refusal = std::get_if<recording_files::RateRefusal>(&rate)) {
            failure_.fail(input_.path(), refusal->message);
            return RunOutcome::Refused;
        }
        inputRate_ = std::get<std::uint64_t>(rate);
    }
    return std::nullopt;
}

std::optional<RunOutcome> OutputPlan::planTuned() {
    tuning_.reset();
    if (settings_.tuning.isActive()) {
        TuningPlanResult planned =
            planTuning(settings_.tuning, modeIndex(format_.mode), static_cast<double>(inputRate_),
                       input_.inspection().centreFrequencyHz);
        if (!planned.plan) {
            failure_.fail(input_.path(), planned.refusal);
            return RunOutcome::Refused;
        }
        tuning_ = std::move(planned.plan);
    }
    return std::nullopt;
}

// A WAV output's rate must fit its header, and its size decides between RIFF and RF64.
std::optional<RunOutcome> OutputPlan::planWavSizes() {
    if (!isWavOutput_) {
        return std::nullopt;
    }
    if (inputRate_ > kMaxInputRate) {
        failure_.fail(input_.path(), "die Samplerate " + std::to_string(inputRate_) +
                                         " Hz ist für ein Wavefile zu groß !");
        return RunOutcome::Refused;
    }
    // A rate below the decimation would leave the output at 0 Hz, which no player can read.
    const auto outputRate = outputRateNow(inputRate_);
    if (outputRate && *outputRate == 0) {
        failure_.fail(input_.path(), "die Samplerate " + std::to_string(inputRate_) +
                                         " Hz ergibt mit der Dezimierung " +
                                         std::to_string(decimationFactor(format_.decimation)) +
                                         " eine Ausgabe-Samplerate von 0 Hz !");
        return RunOutcome::Refused;
    }
    headerBytes_ = headerOf(0).size(); // its length does not depend on the sizes
    const std::uint64_t limit = 0xFFFFFFFFull - (headerBytes_ - 8);
    outputLimitBytes_ = limit & ~std::uint64_t{1};
    const std::uint64_t frames = input_.inspection().inputFrames;
    const std::uint64_t expected = tuning_ ? expectedTunedSampleBytes(frames, *tuning_, inputRate_)
                                           : expectedSampleBytes(frames, format_.mode);
    // An output that will pass what 32-bit sizes hold is RF64 from its first byte.
    isRf64Output_ = expected > outputLimitBytes_;
    if (isRf64Output_) {
        headerBytes_ = headerOf(0).size();
        outputLimitBytes_ = 0;
    }
    return std::nullopt;
}

// Neither the output nor the name it has until it is complete may be the input.
std::optional<RunOutcome> OutputPlan::checkNotInput() {
    if (isOutputStream_) {
        return std::nullopt;
    }
    if (isSameFile(outputPath_, input_.stream())) {
        failure_.fail(outputPath_,
                      createFailedMessage(outputPath_, "Die Ausgabedatei ist die Eingabedatei."));
        return RunOutcome::Refused;
    }
    if (const std::string partial = partialPathOf(outputPath_);
        isSameFile(partial, input_.stream())) {
        failure_.fail(outputPath_,
                      createFailedMessage(outputPath_, "Ihr vorläufiger Name \"" + partial +
                                                           "\" ist die Eingabedatei."));
        return RunOutcome::Refused;
    }
    return std::nullopt;
}

std::vector<std::uint8_t> OutputPlan::header(std::uint64_t sampleBytes) const {
    std::uint64_t rate = inputRate_;
    if (input_.usesRateText()) {
        // The rate field as it is now, if it still holds a valid rate: one that leaves
        // the output a rate above 0 Hz, which every player needs.
        const std::uint64_t now = input_.rateNow();
        if (now > 0 && now <= kMaxInputRate && outputRateNow(now).value_or(0) > 0) {
            rate = now;
        }
    }
    std::vector<std::uint8_t> header = headerOf(sampleBytes, rate);
    if (isOutputStream_) {
        recording_files::markStreamingSizes(header);
    }
    return header;
}

// The output header for `sampleBytes` of samples at input rate `rate` (0: the chosen one).
// The recording readers' inputs and every RF64 output get a header of their own; the old
// kinds the header they always had.
std::vector<std::uint8_t> OutputPlan::headerOf(std::uint64_t sampleBytes,
                                               std::uint64_t rate) const {
    const InputInspection& inspection = input_.inspection();
    const auto outputRate = outputRateNow(rate != 0 ? rate : inputRate_);
    if (inspection.frameLayout || isRf64Output_) {
        return recording_files::buildRecordingOutputHeader(outputRate.value_or(0), sampleBytes,
                                                           inspection.keptChunks, isRf64Output_);
    }
    const auto dataBytes = static_cast<std::uint32_t>(sampleBytes);
    return inspection.wavHeader
               ? recording_files::buildWavOutputHeader(*inspection.wavHeader,
                                                       outputRate.value_or(0), dataBytes)
               : recording_files::buildStandardOutputHeader(outputRate.value_or(0), dataBytes);
}

std::optional<std::uint32_t> OutputPlan::outputRateNow(std::uint64_t inputRate) const {
    if (tuning_) {
        return static_cast<std::uint32_t>(tuning_->audioRateHz); // a whole number of Hz
    }
    return recording_files::outputSampleRate(inputRate, isRealMode(format_.mode),
                                             filterIndex(format_.filter),
                                             decimationFactor(format_.decimation));
}

// A tuned run gives its audio rate's share, above or below the input's rate.
std::uint64_t OutputPlan::expectedOutputSamples() const {
    const std::uint64_t frames = input_.inspection().inputFrames;
    if (tuning_) {
        const double inputRate = static_cast<double>(input_.rateNow());
        return inputRate > 0.0 ? static_cast<std::uint64_t>(static_cast<double>(frames) *
                                                            tuning_->audioRateHz / inputRate)
                               : 0;
    }
    if (isRealMode(settings_.outputMode)) {
        return 2 * frames;
    }
    if (settings_.lowpassFilter == LowpassFilter::None) {
        return frames;
    }
    return frames / static_cast<std::uint64_t>(decimationFactor(settings_.decimation));
}

} // namespace quarnel::conversion
