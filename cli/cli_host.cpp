#include "cli/cli_host.h"

#include <cstdio>
#include <iostream>
#include <unistd.h>

namespace quarnel::cli {

volatile std::sig_atomic_t stopSignalReceived = 0;

namespace {

extern "C" void onStopSignal(int) {
    stopSignalReceived = 1;
}

} // namespace

void installStopSignalHandlers() {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A file size limit or a closed pipe must come back as a failed write, not kill the run.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
}

CliHost::CliHost(const CliOptions& options, bool& Abbruch)
    : options_(options), Abbruch_(Abbruch), isTerminal_(::isatty(STDERR_FILENO) != 0) {}

std::optional<conversion::InputChoice> CliHost::chooseInput(int, const std::string&) {
    return std::nullopt; // the request names the input
}

std::optional<conversion::OutputChoice> CliHost::chooseOutput(const conversion::OutputProposal&) {
    return std::nullopt; // the request names the output
}

void CliHost::showMessage(const std::string& text) {
    endProgressLine();
    std::cerr << text << '\n';
}

void CliHost::showNote(const std::string& text) {
    showMessage(text);
}

void CliHost::setLabel(conversion::InfoLabel label, const std::string& text) {
    // The window's chunk line is empty for the old kinds; for the others it names the centre
    // frequency and start time, a line worth printing.
    if (label != conversion::InfoLabel::Chunk || !text.empty()) {
        labels_[static_cast<std::size_t>(label)] = text;
    }
}

void CliHost::printLabels() {
    if (options_.quiet) {
        return;
    }
    for (auto& label : labels_) {
        if (label) {
            std::cout << *label << '\n';
            label.reset();
        }
    }
    std::cout.flush();
}

void CliHost::setRunning(bool running) {
    if (!running) {
        printLabels();
        endProgressLine();
    }
}

void CliHost::setWorking(bool working) {
    if (working) {
        printLabels(); // what was found, before the progress
    }
}

void CliHost::showRemaining(int hours, int minutes, int seconds) {
    if (options_.quiet) {
        return;
    }
    char text[64];
    std::snprintf(text, sizeof text, "Restzeit: %02d:%02d:%02d", hours, minutes, seconds);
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
    if (stopSignalReceived != 0 && !Abbruch_) {
        wasStoppedBySignal_ = true;
        Abbruch_ = true;
    }
}

} // namespace quarnel::cli
