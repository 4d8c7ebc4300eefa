#include "conversion/conversion_run.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "conversion/block_loop.h"
#include "conversion/file_streams.h"
#include "conversion/number_format.h"
#include "recording_files/output_header.h"
#include "recording_files/output_naming.h"
#include "recording_files/wav_input_header.h"

namespace quarnel::conversion {

namespace {

using recording_files::WavInputHeader;

enum class InputKind { Wav, Complex16s, Raw16 };

// Largest complex rate whose output rate and byte rate fit the header's 32-bit fields in
// every mode ("Real" doubles it, the byte rate doubles it again).
constexpr std::uint64_t kMaxInputRate = 0xFFFFFFFFull / 4;
// complex16s sizes are taken as signed 32-bit numbers.
constexpr std::int64_t kMaxComplex16sBytes = 2147483647;

std::string openFailedMessage(const std::string& path, int error) {
    return "Datei " + path + " kann nicht geöffnet werden. " + systemReason(error);
}
std::string createFailedMessage(const std::string& path, const std::string& reason) {
    return "Datei \"" + path + "\" kann nicht erstellt werden. " + reason;
}
std::string notAnIntegerMessage(const std::string& text) {
    return "'" + text + "' ist kein gültiger Integerwert";
}

bool isRealMode(std::uint8_t mode) { return mode == 0 || mode == 1; }

// Output sample bytes a whole run produces in `mode` from `frames` complex samples, at most.
std::uint64_t expectedSampleBytes(std::uint64_t frames, std::uint8_t mode) {
    return isRealMode(mode) ? 4 * frames : 2 * frames;
}

// The run's per-call values: the files and what the inspection found.
class Run {
public:
    Run(ConverterState& state, RunHost& host) : state_(state), host_(host) {}

    RunOutcome execute() {
        if (state_.isRunning) {
            return RunOutcome::Cancelled; // no second run inside the first
        }
        state_.isRunning = true;
        host_.setRunning(true);
        state_.SR_vorhanden = false;
        const RunOutcome outcome = chooseAndConvert();
        input_.close();
        state_.isRunning = false;
        host_.setRunning(false);
        if (!pendingMessage_.empty()) {
            host_.showMessage(pendingMessage_); // platform messages come after the return to idle
        }
        return outcome;
    }

private:
    RunOutcome chooseAndConvert() {
        const auto inputChoice =
            host_.chooseInput(state_.openDialogFilterIndex, state_.openDialogFileName);
        if (!inputChoice) {
            return RunOutcome::Cancelled;
        }
        state_.openDialogFilterIndex = inputChoice->filterIndex;
        state_.openDialogFileName = inputChoice->path;
        inputPath_ = inputChoice->path;
        // The input kind of this run, whatever the check box does meanwhile.
        kind_ = state_.Complex16sFile       ? InputKind::Complex16s
                : inputChoice->filterIndex == 1 ? InputKind::Wav
                                                : InputKind::Raw16;
        if (!input_.open(inputPath_)) {
            pendingMessage_ = openFailedMessage(inputPath_, input_.error());
            return RunOutcome::Failed;
        }
        if (const auto refused = inspectInput()) {
            return *refused;
        }
        proposeOutput(inputChoice->filterIndex);
        OutputProposal proposal{state_.saveDialog.fileName, state_.saveDialog.filterIndex,
                                state_.saveDialog.defaultExtension, isProposed_};
        const auto outputChoice = host_.chooseOutput(proposal);
        if (!outputChoice) {
            return RunOutcome::Cancelled;
        }
        state_.saveDialog.fileName = outputChoice->path;
        state_.saveDialog.filterIndex = outputChoice->filterIndex;
        outputPath_ = outputChoice->path;
        isWavOutput_ = outputChoice->filterIndex == 1;
        if (const auto refused = checkBeforeCreating()) {
            return *refused;
        }
        return convert();
    }

    // Reads or sizes the input; sets the labels and the block counts. Empty when accepted.
    std::optional<RunOutcome> inspectInput() {
        switch (kind_) {
        case InputKind::Complex16s: {
            const std::int64_t fileSize = input_.size();
            host_.setLabel(InfoLabel::Samplerate, state_.EditSamplerateCpx16s);
            host_.setLabel(InfoLabel::WaveLength, std::to_string(fileSize));
            if (fileSize > kMaxComplex16sBytes) {
                pendingMessage_ = notAnIntegerMessage(std::to_string(fileSize));
                return RunOutcome::Refused;
            }
            state_.Complex16sFileSize = static_cast<std::uint32_t>(fileSize);
            host_.setLabel(InfoLabel::Wavetyp, "Cpx 2x 8bit");
            state_.IQ2RReadCountsfull = static_cast<std::int32_t>(fileSize / kBlockBytes8);
            state_.IQ2RReadCountsRest = static_cast<std::int32_t>(fileSize % kBlockBytes8);
            sampleDataBytes_ = fileSize;
            presentDataBytes_ = fileSize;
            inputFrames_ = static_cast<std::uint64_t>(fileSize) / 2;
            remainingBlocksAtStart_ = fileSize / kBlockValues + 1;
            return std::nullopt;
        }
        case InputKind::Wav: {
            std::vector<std::uint8_t> start(recording_files::kWavHeaderProbeBytes);
            start.resize(input_.read(start.data(), start.size()));
            auto result = recording_files::readWavInputHeader(start);
            if (auto* refusal = std::get_if<recording_files::WavRefusal>(&result)) {
                host_.showMessage(refusal->message);
                state_.Abbruch = true;
                return RunOutcome::Refused;
            }
            wavHeader_ = std::get<WavInputHeader>(std::move(result));
            const WavInputHeader& header = *wavHeader_;
            host_.setLabel(InfoLabel::Wavetyp, recording_files::wavetypLabel(header));
            host_.setLabel(InfoLabel::Chunk, "");
            state_.IQ2RReadCountsfull =
                static_cast<std::int32_t>(header.waveblocklength / kBlockBytes16);
            state_.IQ2RReadCountsRest =
                static_cast<std::int32_t>(header.waveblocklength % kBlockBytes16);
            host_.setLabel(InfoLabel::Samplerate, recording_files::samplerateLabel(header));
            host_.setLabel(InfoLabel::WaveLength, recording_files::waveLengthLabel(header));
            host_.setLabel(InfoLabel::Dauer,
                           "Länge: " +
                               formatFixed(recording_files::durationSeconds(header), 8, 3,
                                           state_.decimalSeparator) +
                               " Sek.");
            input_.seek(header.headerBytes());
            inputRate_ = header.samplerate;
            sampleDataBytes_ = header.waveblocklength;
            // A recording cut off (or whose size field was never filled in) declares more
            // than the file holds: what is there is converted, and the user is told.
            presentDataBytes_ = std::clamp<std::int64_t>(
                input_.size() - static_cast<std::int64_t>(header.headerBytes()), 0,
                header.waveblocklength);
            inputFrames_ = static_cast<std::uint64_t>(presentDataBytes_) / 4;
            remainingBlocksAtStart_ =
                (input_.size() / 2 - static_cast<std::int64_t>(header.headerBytes())) /
                    kBlockValues +
                1;
            return std::nullopt;
        }
        case InputKind::Raw16: {
            // No header: the block counts come from the file's size.
            const std::int64_t fileSize = input_.size();
            state_.IQ2RReadCountsfull = static_cast<std::int32_t>(fileSize / kBlockBytes16);
            state_.IQ2RReadCountsRest = static_cast<std::int32_t>(fileSize % kBlockBytes16);
            sampleDataBytes_ = fileSize;
            presentDataBytes_ = fileSize;
            inputFrames_ = static_cast<std::uint64_t>(fileSize) / 4;
            remainingBlocksAtStart_ = fileSize / 2 / kBlockValues + 1;
            return std::nullopt;
        }
        }
        return std::nullopt;
    }

    void proposeOutput(int openDialogEntry) {
        const std::uint8_t mode = state_.IQConversionAusgabemode;
        const std::uint64_t rate = isRealMode(mode) ? 2 * inputRate_ : inputRate_;
        recording_files::ProposalInput proposal;
        proposal.inputPath = inputPath_;
        proposal.Complex16sFile = kind_ == InputKind::Complex16s;
        proposal.openDialogEntry = openDialogEntry;
        proposal.modeIndex = mode <= 5 ? mode : -1;
        proposal.sampleRate = static_cast<std::uint32_t>(std::min<std::uint64_t>(rate, 0xFFFFFFFF));
        state_.SR_vorhanden = recording_files::proposeOutputName(proposal, state_.saveDialog);
        isProposed_ = mode <= 5 && (proposal.Complex16sFile || openDialogEntry != 4);
    }

    // Everything that could make the output wrong is refused before the output exists.
    std::optional<RunOutcome> checkBeforeCreating() {
        if (isWavOutput_ && kind_ != InputKind::Wav) {
            const auto rate = parseWholeNumber(state_.EditSamplerateCpx16s);
            if (!rate) {
                pendingMessage_ = notAnIntegerMessage(state_.EditSamplerateCpx16s);
                return RunOutcome::Refused;
            }
            if (*rate <= 0) {
                pendingMessage_ = "die Samplerate " + state_.EditSamplerateCpx16s +
                                  " ist ungültig, sie muss größer als 0 sein !";
                return RunOutcome::Refused;
            }
            inputRate_ = static_cast<std::uint64_t>(*rate);
        }
        if (isWavOutput_) {
            if (inputRate_ > kMaxInputRate) {
                pendingMessage_ = "die Samplerate " + std::to_string(inputRate_) +
                                  " Hz ist für ein Wavefile zu groß !";
                return RunOutcome::Refused;
            }
            // A rate below the decimation would leave the output at 0 Hz, which no player
            // can read.
            const auto outputRate = recording_files::outputSampleRate(
                inputRate_, isRealMode(state_.IQConversionAusgabemode),
                state_.IQConversionFirFilter, state_.dezRX1);
            if (outputRate && *outputRate == 0) {
                pendingMessage_ = "die Samplerate " + std::to_string(inputRate_) +
                                  " Hz ergibt mit der Dezimierung " +
                                  std::to_string(state_.dezRX1) +
                                  " eine Ausgabe-Samplerate von 0 Hz !";
                return RunOutcome::Refused;
            }
            headerBytes_ = wavHeader_ ? wavHeader_->headerBytes()
                                      : recording_files::kStandardHeaderBytes;
            const std::uint64_t limit = 0xFFFFFFFFull - (headerBytes_ - 8);
            outputLimitBytes_ = limit & ~std::uint64_t{1};
            if (expectedSampleBytes(inputFrames_, state_.IQConversionAusgabemode) >
                outputLimitBytes_) {
                pendingMessage_ = tooLargeMessage();
                return RunOutcome::Refused;
            }
        }
        if (isSameFile(outputPath_, input_)) {
            pendingMessage_ =
                createFailedMessage(outputPath_, "Die Ausgabedatei ist die Eingabedatei.");
            return RunOutcome::Refused;
        }
        return std::nullopt;
    }

    std::string tooLargeMessage() const {
        return "Die Ausgabedatei \"" + outputPath_ +
               "\" würde größer als ein Wavefile sein kann (4 GByte) !";
    }

    RunOutcome convert() {
        host_.setWorking(true);
        state_.Abbruch = false;
        RunOutcome outcome = RunOutcome::Completed;
        OutputStream output;
        if (!output.create(outputPath_)) {
            pendingMessage_ = createFailedMessage(outputPath_, systemReason(output.error()));
            host_.setWorking(false);
            return RunOutcome::Failed;
        }
        // A header describing no samples yet: the file is a valid WAV at every moment.
        if (isWavOutput_ && !writeHeader(output, 0, /*isProvisional=*/true)) {
            pendingMessage_ = writeFailedMessage(output.error());
            outcome = RunOutcome::Failed;
        }
        if (outcome != RunOutcome::Failed) {
            std::fill(state_.IQ2Rwritebuf.begin(), state_.IQ2Rwritebuf.end(), 0);
            state_.iqToReal.reset();
            BlockLoopPlan plan;
            plan.isComplex16s = kind_ == InputKind::Complex16s;
            plan.remainingBlocks = remainingBlocksAtStart_;
            plan.outputLimitBytes = isWavOutput_ ? outputLimitBytes_ : 0;
            const BlockLoopResult loop = runBlockLoop(state_, host_, input_, output, plan);
            outcome = loop.wasStopped ? RunOutcome::Stopped : RunOutcome::Completed;
            switch (loop.failure) {
            case BlockLoopResult::Failure::None:
                break;
            case BlockLoopResult::Failure::Read:
                pendingMessage_ = "Datei " + inputPath_ + " kann nicht gelesen werden. " +
                                  systemReason(loop.error);
                outcome = RunOutcome::Failed;
                break;
            case BlockLoopResult::Failure::Write:
                pendingMessage_ = writeFailedMessage(loop.error);
                outcome = RunOutcome::Failed;
                break;
            case BlockLoopResult::Failure::TooLarge:
                pendingMessage_ = tooLargeMessage();
                outcome = RunOutcome::Failed;
                break;
            }
            if (outcome == RunOutcome::Completed && presentDataBytes_ < sampleDataBytes_) {
                pendingMessage_ = "Datei " + inputPath_ + " ist kürzer als ihr Header angibt: " +
                                  std::to_string(presentDataBytes_) + " von " +
                                  std::to_string(sampleDataBytes_) +
                                  " Bytes Sampledaten vorhanden; umgesetzt wurde, was vorhanden "
                                  "ist.";
                outcome = RunOutcome::Failed;
            }
            const std::uint64_t fileBytes = (isWavOutput_ ? headerBytes_ : 0) + loop.sampleBytes;
            if (output.writtenBytes() != fileBytes) {
                output.truncate(fileBytes); // no half sample after a failed write
            }
            if (isWavOutput_ && !writeHeader(output, loop.sampleBytes) &&
                outcome != RunOutcome::Failed) {
                pendingMessage_ = writeFailedMessage(output.error());
                outcome = RunOutcome::Failed;
            }
        }
        if (!output.close() && outcome != RunOutcome::Failed) {
            pendingMessage_ = writeFailedMessage(output.error());
            outcome = RunOutcome::Failed;
        }
        input_.close();
        host_.setWorking(false);
        return outcome;
    }

    std::string writeFailedMessage(int error) const {
        return "Datei \"" + outputPath_ + "\" kann nicht geschrieben werden. " +
               systemReason(error);
    }

    // Writes the output header for `sampleBytes` of samples, with the settings as they are now.
    // The provisional header is written at the current position, so the samples follow it.
    bool writeHeader(OutputStream& output, std::uint64_t sampleBytes, bool isProvisional = false) {
        std::uint64_t rate = inputRate_;
        if (kind_ != InputKind::Wav) {
            // The rate field as it is now, if it still holds a valid rate.
            const auto now = parseWholeNumber(state_.EditSamplerateCpx16s);
            if (now && *now > 0 && static_cast<std::uint64_t>(*now) <= kMaxInputRate) {
                rate = static_cast<std::uint64_t>(*now);
            }
        }
        const auto outputRate = recording_files::outputSampleRate(
            rate, isRealMode(state_.IQConversionAusgabemode), state_.IQConversionFirFilter,
            state_.dezRX1);
        const auto dataBytes = static_cast<std::uint32_t>(sampleBytes);
        const std::vector<std::uint8_t> header =
            wavHeader_ ? recording_files::buildWavOutputHeader(*wavHeader_, outputRate.value_or(0),
                                                               dataBytes)
                       : recording_files::buildStandardOutputHeader(outputRate.value_or(0),
                                                                    dataBytes);
        return isProvisional ? output.write(header.data(), header.size())
                             : output.writeAt(0, header.data(), header.size());
    }

    ConverterState& state_;
    RunHost& host_;
    InputStream input_;
    InputKind kind_ = InputKind::Wav;
    std::string inputPath_;
    std::string outputPath_;
    std::string pendingMessage_;
    std::optional<WavInputHeader> wavHeader_;
    std::uint64_t inputRate_ = 0;
    std::int64_t sampleDataBytes_ = 0;
    std::int64_t presentDataBytes_ = 0; // of sampleDataBytes_, those the file really holds
    std::uint64_t inputFrames_ = 0;
    std::int64_t remainingBlocksAtStart_ = 0;
    bool isProposed_ = false;
    bool isWavOutput_ = false;
    std::uint64_t headerBytes_ = 0;
    std::uint64_t outputLimitBytes_ = 0;
};

} // namespace

RunOutcome ButtonIQConversionClick(ConverterState& state, RunHost& host) {
    return Run(state, host).execute();
}

std::optional<std::int32_t> parseWholeNumber(const std::string& text) {
    std::size_t begin = text.find_first_not_of(' ');
    if (begin == std::string::npos) {
        return std::nullopt;
    }
    if (text[begin] == '+') {
        ++begin;
    }
    std::int32_t value = 0;
    const char* first = text.data() + begin;
    const char* last = text.data() + text.size();
    const auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc{} || end != last || first == last) {
        return std::nullopt;
    }
    return value;
}

} // namespace quarnel::conversion
