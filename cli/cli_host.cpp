#include "cli/cli_host.h"

#include <cstdio>
#include <iostream>
#include <unistd.h>

#include "cli/info_command.h"
#include "cli/terminal_text.h"
#include "conversion/number_format.h"

namespace quarnel::cli {

volatile std::sig_atomic_t stopSignalReceived = 0;

namespace {

extern "C" void onStopSignal(int) {
    stopSignalReceived = 1;
}

} // namespace

std::string clippingNote(std::uint64_t clippedSamples, std::uint64_t outputSamples) {
    const double percent = outputSamples > 0 ? 100.0 * static_cast<double>(clippedSamples) /
                                                   static_cast<double>(outputSamples)
                                             : 0.0;
    const std::string share =
        percent < 0.05 ? "unter 0,1" : conversion::formatFixed(percent, 4, 1, ",");
    return std::to_string(clippedSamples) + " Samples übersteuert (" + share +
           " %) – --agc oder eine kleinere Verstärkung hilft";
}

void installStopSignalHandlers() {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A closed terminal stops the run with a complete output, unless the run was started to
    // outlive it (nohup): then SIGHUP stays ignored.
    struct sigaction hangUp {};
    if (sigaction(SIGHUP, nullptr, &hangUp) == 0 && hangUp.sa_handler != SIG_IGN) {
        sigaction(SIGHUP, &action, nullptr);
    }
    // A parent that blocked them must not make the run deaf to them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    sigprocmask(SIG_UNBLOCK, &stopSignals, nullptr);
    // A file size limit or a closed pipe must come back as a failed write, not kill the run.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
}

CliHost::CliHost(const CliOptions& options, bool& stopRequested)
    : options_(options), stopRequested_(stopRequested),
      info_(options.output && *options.output == "-" ? std::cerr : std::cout),
      isTerminal_(::isatty(STDERR_FILENO) != 0) {}

void CliHost::showMessage(const std::string& text) {
    endProgressLine();
    std::cerr << terminalSafe(text) << '\n';
}

void printFileMessage(const std::string& path, const std::string& text) {
    // A message that opens with "Datei <path>: " names its file already; said once is enough.
    const std::string named = "Datei " + path + ": ";
    const bool isNamed = !path.empty() && text.starts_with(named);
    std::cerr << "quarnel-cli: " << terminalSafe(path.empty() ? "" : path + ": ")
              << terminalSafe(isNamed ? text.substr(named.size()) : text) << '\n';
}

void CliHost::showFileMessage(const std::string& path, const std::string& text) {
    endProgressLine();
    printFileMessage(path, text);
    // As printed: a text that names its file first says it once, in the record's "input".
    const std::string named = "Datei " + path + ": ";
    const bool isNamed = !path.empty() && text.starts_with(named);
    fileMessages_ +=
        (fileMessages_.empty() ? "" : " ") + (isNamed ? text.substr(named.size()) : text);
}

void CliHost::showNote(const std::string& text) {
    showMessage(text);
}

void CliHost::showInput(const conversion::InputDescription& input) {
    // An empty text is no line of its own. The chunk line is empty for the old kinds; for the
    // others it names the centre frequency and start time.
    for (auto& line : labels_) {
        line.reset();
    }
    for (const auto& [label, text] : input.labels) {
        labels_[static_cast<std::size_t>(label)] = text;
    }
    // A low-pass's cutoff depends on the input's rate, which the inspection found.
    if (const auto line = filterCutoffLine(options_, input.inputRate)) {
        addInfoLine(*line);
    }
    printLabels(); // what was found, before the progress
}

void CliHost::printLabels() {
    if (options_.quiet) {
        return;
    }
    for (auto& label : labels_) {
        if (label) {
            info_ << terminalSafe(*label) << '\n';
            label.reset();
        }
    }
    for (const std::string& line : extraLines_) {
        info_ << line << '\n';
    }
    extraLines_.clear();
    info_.flush();
}

void CliHost::setRunning(bool running) {
    if (!running) {
        printLabels();
        endProgressLine();
    }
}

void CliHost::setWorking(bool working) {
    if (!working) {
        endProgressLine();
    }
}

void CliHost::showRemaining(int hours, int minutes, int seconds) {
    if (options_.quiet) {
        return;
    }
    char text[64];
    std::snprintf(text, sizeof text, "Restzeit: %02d:%02d:%02d", hours, minutes, seconds);
    showProgressText(text);
}

void CliHost::showStreamProgress(std::int64_t elapsedSeconds, std::uint64_t inputBytes) {
    if (options_.quiet) {
        return;
    }
    char text[96];
    const double megabytes = static_cast<double>(inputBytes) / 1e6;
    std::snprintf(text, sizeof text, "Laufzeit: %02lld:%02lld:%02lld, %.1f MB gelesen, %.1f MB/s",
                  static_cast<long long>(elapsedSeconds / 3600),
                  static_cast<long long>(elapsedSeconds / 60 % 60),
                  static_cast<long long>(elapsedSeconds % 60), megabytes,
                  elapsedSeconds > 0 ? megabytes / static_cast<double>(elapsedSeconds) : 0.0);
    showProgressText(text);
}

void CliHost::showClipping(std::uint64_t clippedSamples, std::uint64_t outputSamples) {
    if (clippedSamples > 0) {
        showNote(clippingNote(clippedSamples, outputSamples));
    }
}

void CliHost::showProgressText(const char* text) {
    if (isTerminal_) {
        std::cerr << '\r' << text << std::flush;
        hasProgressLine_ = true;
    } else {
        std::cerr << text << '\n';
    }
}

void CliHost::endProgressLine() {
    if (hasProgressLine_) {
        std::cerr << '\n';
        hasProgressLine_ = false;
    }
}

void CliHost::processPendingMessages() {
    if (stopSignalReceived != 0 && !stopRequested_) {
        wasStoppedBySignal_ = true;
        stopRequested_ = true;
    }
}

} // namespace quarnel::cli
