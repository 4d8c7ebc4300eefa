#include "cli/channel_command.h"

#include <chrono>
#include <filesystem>
#include <iostream>

#include "cli/channel_report.h"
#include "cli/cli_host.h"
#include "cli/find_command.h"
#include "conversion/multi_channel_run.h"
#include "conversion/picture_recorder.h"
#include "recording_files/sigmf_meta.h"

namespace quarnel::cli {

namespace {

bool isSameFile(const std::string& a, const std::string& b) {
    std::error_code error;
    return a == b || std::filesystem::equivalent(a, b, error);
}

// A usage error: printed like the parser's, exit 2.
int usageError(const std::string& text) {
    std::cerr << "quarnel-cli: " << text << '\n';
    return 2;
}

// The checks before the channels are read: a usage error's exit status (2), or none.
std::optional<int> usageProblem(const CliOptions& options) {
    if (options.inputs.size() != 1 || options.input == "-") {
        return usageError("Mehrere Kanäle werden aus genau einer Eingabedatei gelesen.");
    }
    if (options.output) {
        return usageError("Mit Kanälen nennt -O den Ordner der Ausgaben; -o gilt nicht.");
    }
    if (options.spectrogram) {
        return usageError("--spectrogram gilt nicht mit Kanälen; --waterfall zeigt, was gehört "
                          "wurde.");
    }
    return std::nullopt;
}

// The checks of the files named beside the channels, after the channels are read.
std::optional<int> placeProblem(const CliOptions& options) {
    if (const auto& path = options.channelOptions.annotatePath) {
        for (const std::string& input :
             {options.input, recording_files::sigmfMetaPath(options.input),
              recording_files::sigmfDataPath(options.input)}) {
            if (isSameFile(*path, input)) {
                return usageError("Die SigMF-Beschreibung " + *path +
                                  " wäre eine Eingabe; sie wird nicht ersetzt.");
            }
        }
    }
    if (options.outputDir) {
        std::error_code error;
        if (!std::filesystem::is_directory(*options.outputDir, error)) {
            return usageError("Der Ordner " + *options.outputDir + " existiert nicht.");
        }
    }
    return std::nullopt;
}

int exitStatusOf(const conversion::MultiChannelResult& result, const CliHost& host) {
    switch (result.outcome) {
    case conversion::RunOutcome::Completed:
        return 0;
    case conversion::RunOutcome::Stopped:
        return host.wasStoppedBySignal() ? 130 : 0;
    case conversion::RunOutcome::Refused:
        return result.isChannelRefusal ? 2 : 1;
    default:
        return 1;
    }
}

void printSummary(const conversion::MultiChannelResult& result, bool hasSquelch, CliHost& host) {
    for (const std::string& file : result.files) {
        host.info() << "Ausgabe: " << file << '\n';
    }
    if (result.outcome == conversion::RunOutcome::Completed ||
        result.outcome == conversion::RunOutcome::Stopped) {
        host.info() << (result.outcome == conversion::RunOutcome::Stopped ? "Abgebrochen, "
                                                                          : "Fertig, ")
                    << result.channels.size() << " Kanäle, " << result.transmissions.size()
                    << (hasSquelch ? " Übertragungen, " : " Aufnahmen, ") << result.files.size()
                    << " Dateien\n";
    }
}

// The files beside the audio (annotations, activity map, report); the status, made 1 where
// one of them fails.
int writeBeside(const CliOptions& options, const conversion::MultiChannelResult& result,
                int status, double seconds, CliHost& host) {
    const ChannelOptions& channelOptions = options.channelOptions;
    const bool hasRun =
        result.outcome == conversion::RunOutcome::Completed ||
        result.outcome == conversion::RunOutcome::Stopped ||
        (result.outcome == conversion::RunOutcome::Failed && !result.channels.empty());
    if (channelOptions.annotatePath && hasRun) {
        const std::string problem =
            writeAnnotations(*channelOptions.annotatePath, options.input, result);
        if (!problem.empty()) {
            host.showFileMessage(*channelOptions.annotatePath, problem);
            status = status == 0 ? 1 : status;
        }
    }
    if (options.waterfall && hasRun) {
        const std::string problem = writeActivityMap(*options.waterfall, result);
        if (!problem.empty()) {
            host.showFileMessage(*options.waterfall, problem);
            status = status == 0 ? 1 : status;
        } else if (!options.quiet) {
            host.info() << "Wasserfall: " << *options.waterfall << '\n';
        }
    }
    if (options.reportPath) {
        const std::string problem =
            writeChannelReport(*options.reportPath, options.input, result, status, seconds);
        if (!problem.empty()) {
            host.showFileMessage(*options.reportPath, problem);
            status = status == 0 ? 1 : status;
        }
    }
    return status;
}

} // namespace

std::string writeActivityMap(const std::string& path,
                             const conversion::MultiChannelResult& result) {
    if (result.activityMapFailure) {
        return result.activityMapFailure->message;
    }
    if (!result.activityMap) {
        return "Datei \"" + path + "\" kann nicht geschrieben werden.";
    }
    const auto failure = conversion::writePicture(*result.activityMap, path);
    return failure ? failure->message : std::string{};
}

int runChannelCommand(const CliOptions& options, const std::string& decimalSeparator) {
    const ChannelOptions& channelOptions = options.channelOptions;
    if (isAutoChannels(channelOptions) && options.input == "-") {
        return usageError(autoChannelsStreamRefusal());
    }
    if (const auto status = usageProblem(options)) {
        return *status;
    }
    auto channels = channelsOf(channelOptions);
    if (auto* problem = std::get_if<conversion::ChannelProblem>(&channels)) {
        return usageError(problem->message);
    }
    if (isAutoChannels(channelOptions)) {
        // Found in a pass of their own before the channels' pass: the recording is read twice.
        std::vector<std::string> notes;
        auto found = autoChannelsOf(options, options.input, notes);
        for (const std::string& note : notes) {
            std::cerr << "quarnel-cli: " << note << '\n';
        }
        if (const auto* problem = std::get_if<AutoChannelsProblem>(&found)) {
            printFileMessage(options.input, problem->message);
            return problem->exitStatus;
        }
        auto& listed = std::get<std::vector<conversion::ChannelSpec>>(channels);
        const auto& specs = std::get<std::vector<conversion::ChannelSpec>>(found);
        listed.insert(listed.end(), specs.begin(), specs.end());
    }
    if (const auto status = placeProblem(options)) {
        return *status;
    }
    conversion::MultiChannelRequest request;
    request.input = requestOf(options);
    request.input.decimalSeparator = decimalSeparator;
    request.channels = std::get<std::vector<conversion::ChannelSpec>>(std::move(channels));
    request.squelch = squelchOf(channelOptions);
    request.outputDirectory = options.outputDir.value_or("");
    request.isShared = channelOptions.isShared;
    request.activityMapPath = options.waterfall;
    const conversion::Settings settings = settingsOf(options);

    bool stopRequested = false;
    CliHost host(options, stopRequested);
    const auto started = std::chrono::steady_clock::now();
    host.setRunning(true);
    const conversion::MultiChannelResult result =
        conversion::runChannels(request, settings, host, stopRequested);
    host.setRunning(false);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const int status = exitStatusOf(result, host);
    if (!options.quiet) {
        printSummary(result, channelOptions.squelch.has_value(), host);
    }
    return writeBeside(options, result, status, seconds, host);
}

} // namespace quarnel::cli
