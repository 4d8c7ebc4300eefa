// The command line as the run's surroundings: labels go to stdout, the remaining time and
// messages to stderr, and SIGINT, SIGTERM or SIGHUP act as the stop button. It has no dialogs: the
// command line hands the run a complete request.
#pragma once

#include <array>
#include <csignal>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "conversion/run_host.h"

namespace quarnel::cli {

// "<n> Samples übersteuert (7,0 %) – --agc oder eine kleinere Verstärkung hilft"; the share
// with one decimal and a decimal comma, "unter 0,1 %" where it rounds to nothing.
std::string clippingNote(std::uint64_t clippedSamples, std::uint64_t outputSamples);

// Set by the signal handler; read once per block.
extern volatile std::sig_atomic_t stopSignalReceived;
void installStopSignalHandlers();

// Prints "quarnel-cli: <path>: <text>" on stderr, the form of every refusal and failure that
// concerns a file; a text that opens with "Datei <path>: " names it only once.
void printFileMessage(const std::string& path, const std::string& text);

class CliHost : public conversion::RunHost {
public:
    // `stopRequested` is the run's stop request, set when a stop signal has arrived.
    CliHost(const CliOptions& options, bool& stopRequested);

    void showMessage(const std::string& text) override;
    // "quarnel-cli: <path>: <message>", so a message among many runs' names its file.
    void showFileMessage(const std::string& path, const std::string& text) override;
    void showNote(const std::string& text) override;
    // The input's lines, and the filter's cutoff at its rate where a filter acts, printed
    // before the progress.
    void showInput(const conversion::InputDescription& input) override;
    // false: the progress line is closed.
    void setWorking(bool working) override;
    void showRemaining(int hours, int minutes, int seconds) override;
    void processPendingMessages() override;
    bool hasStopSignal() const override { return stopSignalReceived != 0; }
    void showStreamProgress(std::int64_t elapsedSeconds, std::uint64_t inputBytes) override;
    // A note on stderr when any sample was clipped (clippingNote).
    void showClipping(std::uint64_t clippedSamples, std::uint64_t outputSamples) override;

    // Called around a run that does not tell its input (the many-channel run); false: the
    // progress line is closed and what is left printed.
    void setRunning(bool running);

    // A line printed after the information labels, before the progress.
    void addInfoLine(std::string line) { extraLines_.push_back(std::move(line)); }

    // Where the information lines go: stdout, or stderr when stdout carries the samples.
    std::ostream& info() const { return info_; }

    bool wasStoppedBySignal() const { return wasStoppedBySignal_; }
    // The texts shown with showFileMessage so far, one after the other ("" when none): the
    // report's message.
    const std::string& fileMessages() const { return fileMessages_; }

private:
    void printLabels();
    void endProgressLine();
    void showProgressText(const char* text);

    const CliOptions& options_;
    bool& stopRequested_;
    std::ostream& info_;
    std::array<std::optional<std::string>, 5> labels_;
    std::vector<std::string> extraLines_; // after the labels, printed once
    bool isTerminal_ = false;
    bool hasProgressLine_ = false;
    bool wasStoppedBySignal_ = false;
    std::string fileMessages_;
};

} // namespace quarnel::cli
