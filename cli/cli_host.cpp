#include "cli/cli_host.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <unistd.h>

namespace quarnel::cli {

volatile std::sig_atomic_t stopSignalReceived = 0;

namespace {

extern "C" void onStopSignal(int) { stopSignalReceived = 1; }

bool endsWithIgnoringCase(const std::string& text, const std::string& suffix) {
    if (text.size() < suffix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[text.size() - suffix.size() + i])) !=
            suffix[i]) {
            return false;
        }
    }
    return true;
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

std::string defaultOutputPath(const std::string& inputPath, const std::string& proposedName,
                              int filterIndex) {
    std::string name = proposedName;
    if (!endsWithIgnoringCase(name, ".wav") && !endsWithIgnoringCase(name, ".bin")) {
        name += filterIndex == 1 ? ".wav" : ".bin";
    }
    const std::filesystem::path folder = std::filesystem::path(inputPath).parent_path();
    return (folder / name).string();
}

CliHost::CliHost(const CliOptions& options, conversion::ConverterState& state)
    : options_(options), state_(state), isTerminal_(::isatty(STDERR_FILENO) != 0) {}

std::optional<conversion::InputChoice> CliHost::chooseInput(int filterIndex,
                                                            const std::string&) {
    return conversion::InputChoice{options_.input, filterIndex};
}

std::optional<conversion::OutputChoice>
CliHost::chooseOutput(const conversion::OutputProposal& proposal) {
    printLabels();
    const int filterIndex = outputFilterIndex(options_);
    if (options_.output) {
        outputPath_ = *options_.output;
    } else if (proposal.isProposed) {
        outputPath_ = defaultOutputPath(options_.input, proposal.fileName, filterIndex);
    } else {
        hadNoProposal_ = true;
        std::cerr << "Für diese Eingabe wird kein Ausgabename vorgeschlagen; bitte die "
                     "Ausgabedatei mit -o angeben.\n";
        return std::nullopt;
    }
    return conversion::OutputChoice{outputPath_, filterIndex};
}

void CliHost::showMessage(const std::string& text) {
    endProgressLine();
    std::cerr << text << '\n';
}

void CliHost::setLabel(conversion::InfoLabel label, const std::string& text) {
    if (label != conversion::InfoLabel::Chunk) {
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

void CliHost::setWorking(bool) {}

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
    if (stopSignalReceived != 0 && !state_.Abbruch) {
        wasStoppedBySignal_ = true;
        state_.Abbruch = true;
    }
}

} // namespace quarnel::cli
