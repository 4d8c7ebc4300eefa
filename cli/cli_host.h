// The command line as the run's surroundings: the dialogs are answered from the options,
// labels go to stdout, the remaining time and messages to stderr, and SIGINT or SIGTERM act
// as the stop button.
#pragma once

#include <array>
#include <csignal>
#include <optional>
#include <string>

#include "cli/cli_options.h"
#include "conversion/converter_state.h"
#include "conversion/run_host.h"

namespace quarnel::cli {

// Set by the signal handler; read once per block.
extern volatile std::sig_atomic_t stopSignalReceived;
void installStopSignalHandlers();

class CliHost : public conversion::RunHost {
public:
    CliHost(const CliOptions& options, conversion::ConverterState& state);

    std::optional<conversion::InputChoice> chooseInput(int filterIndex,
                                                       const std::string& previousPath) override;
    std::optional<conversion::OutputChoice>
    chooseOutput(const conversion::OutputProposal& proposal) override;
    void showMessage(const std::string& text) override;
    void setLabel(conversion::InfoLabel label, const std::string& text) override;
    void setRunning(bool running) override;
    void setWorking(bool working) override;
    void showRemaining(int hours, int minutes, int seconds) override;
    void processPendingMessages() override;

    bool hadNoProposal() const { return hadNoProposal_; }
    bool wasStoppedBySignal() const { return wasStoppedBySignal_; }
    const std::string& outputPath() const { return outputPath_; }

private:
    void printLabels();
    void endProgressLine();

    const CliOptions& options_;
    conversion::ConverterState& state_;
    std::array<std::optional<std::string>, 5> labels_;
    bool isTerminal_ = false;
    bool hasProgressLine_ = false;
    bool hadNoProposal_ = false;
    bool wasStoppedBySignal_ = false;
    std::string outputPath_;
};

// The default output path: the proposal's name in the input's folder, with ".wav" or ".bin"
// added when the proposal carries neither.
std::string defaultOutputPath(const std::string& inputPath, const std::string& proposedName,
                              int filterIndex);

} // namespace quarnel::cli
