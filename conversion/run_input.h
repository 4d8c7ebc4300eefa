// A run's input: the file (or standard input) opened and inspected, and what the inspection
// found, described for the host as data (InputDescription) once per opening.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "conversion/file_streams.h"
#include "conversion/input_description.h"
#include "conversion/input_inspection.h"
#include "conversion/run_failure.h"
#include "conversion/run_host.h"

namespace quarnel::conversion {

class RunInput {
public:
    // `rateText` is the rate of header-less input as the front end holds it; the window's field
    // may change during the run, so it is read where it is used.
    RunInput(RunHost& host, RunFailure& failure, bool& stopRequested, const std::string& rateText,
             const std::string& decimalSeparator)
        : host_(host), failure_(failure), stopRequested_(stopRequested), rateText_(rateText),
          decimalSeparator_(decimalSeparator) {}

    // How the recording readers treat the input; the front end's choices.
    void setRecordingChoices(RecordingChoices choices) { choices_ = std::move(choices); }

    // Opens and inspects the input and shows the host what was found. Empty when accepted.
    std::optional<RunOutcome> open(const std::string& path, InputKind kind, bool isStream = false);

    // Shows that no input is described: nothing of a previous input stays on show.
    void showNone();

    const std::string& path() const { return inputPath_; }
    InputKind kind() const { return kind_; } // as inspected (Auto resolved)
    const InputInspection& inspection() const { return inspection_; }
    const RecordingChoices& choices() const { return choices_; }
    const InputDescription& description() const { return description_; }
    bool isInspected() const { return isInspected_; } // accepted by the inspection
    InputStream& stream() { return input_; }
    const InputStream& stream() const { return input_; }
    const std::string& rateText() const { return rateText_; }

    // True for the kinds whose rate is the front end's rate text (the window's field may
    // change during the run; the output header takes it as it is at the end).
    bool usesRateText() const { return kind_ == InputKind::Raw16 || kind_ == InputKind::Signed8Iq; }
    // Kinds only the recording readers read (their output is named like a WAV's).
    bool isNewKind() const {
        return kind_ != InputKind::Wav && kind_ != InputKind::Raw16 &&
               kind_ != InputKind::Signed8Iq;
    }
    // The input's rate as it stands now: the inspected one, or for the kinds whose rate is the
    // front end's text, that text's (0 while it holds none).
    std::uint64_t rateNow() const;

    void close() { input_.close(); }

private:
    std::optional<RunOutcome> openFile();
    std::optional<RunOutcome> openStream();
    std::optional<RunOutcome> takeInspection(std::variant<InputInspection, InputRefusal> result);
    // The choices the recording readers get: the front end's, for this input.
    RecordingChoices recordingChoices() const;
    void setLabel(InputLine label, const std::string& text);
    void showLabels(const std::vector<std::pair<InputLine, std::string>>& labels);
    void fail(const std::string& path, std::string message) {
        failure_.fail(path, std::move(message));
    }
    // Completes the description with the outcome and the facts, and shows it.
    void describe(std::optional<RunOutcome> refused);

    RunHost& host_;
    RunFailure& failure_;
    bool& stopRequested_;
    const std::string& rateText_;
    const std::string& decimalSeparator_;
    InputStream input_;
    InputKind kind_ = InputKind::Wav;
    InputInspection inspection_;
    std::string inputPath_;
    RecordingChoices choices_;
    bool isInspected_ = false;
    bool isStream_ = false;
    InputDescription description_;
    // A refused header's message, shown at once after the description (the stop request set).
    std::optional<std::string> atOnceMessage_;
};

} // namespace quarnel::conversion
