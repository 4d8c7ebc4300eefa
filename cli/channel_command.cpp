/*
 * Converts one recording into several channels, written beside it or in the -O folder.
 * runChannelCommand first checks usage and fills in the default annotations path. It then checks
 * and claims the side files (report, annotations, activity map) so the channel files keep clear of
 * them, reads the listed channels and appends any found in a separate auto pass. It runs the
 * channels under a CliHost that shares the stop flag with the run, and turns the outcome into an
 * exit status. Last it prints the summary unless quiet and writes the side files, and a failure
 * among these can raise the status to 1.
 */
#include "cli/channel_command.h"

#include <chrono>
#include <exception>
#include <filesystem>
#include <iostream>

#include "cli/batch_outputs.h"
#include "cli/cli_host.h"
#include "cli/find_command.h"
#include "cli/output_rule.h"
#include "cli/terminal_text.h"
#include "conversion/channel_report.h"
#include "conversion/multi_channel_run.h"
#include "conversion/picture_recorder.h"
#include "recording_files/sigmf_meta.h"
#include "recording_files/start_time.h"

namespace quarnel::cli {

namespace {

// A usage error: printed like the parser's, exit 2.
int usageError(const std::string& text) {
    std::cerr << "quarnel-cli: " << terminalSafe(text) << '\n';
    return 2;
}

// The checks before the channels are read: a usage error's exit status (2), or none.
std::optional<int> usageProblem(const CliOptions& options) {
    // This comes before the one-input check, so a stream given with auto channels gets its own
    // refusal rather than the general one; the auto pass reads the recording a second time.
    if (isAutoChannels(options.channelOptions) && options.input == "-") {
        return usageError(autoChannelsStreamRefusal());
    }
    // Exactly one input is needed, and it must not be the standard input.
    if (options.inputs.size() != 1 || options.input == "-") {
        return usageError("Mehrere Kanäle werden aus genau einer Eingabedatei gelesen.");
    }
    if (const auto problem = channelOptionProblem(options)) {
        return usageError(*problem);
    }
    return std::nullopt;
}

// The files named beside the channels under the output rule, before anything is read; the -O
// folder made. Fills `claimed` with them, for the channel files to keep clear of.
std::optional<int> placeProblem(const CliOptions& options, std::vector<std::string>& claimed) {
    // The rule is built from the files this call reads: the recording and, if given, the channels
    // file.
    CallInputs inputs;
    inputs.add(options.input);
    if (options.channelOptions.channelsFile) {
        inputs.addRead(*options.channelOptions.channelsFile);
    }
    const OutputRule rule{inputs, options.outputDir, options.input};
    // Checked in the order report, annotations, activity map; each is tested against the paths
    // claimed before it, then claimed itself.
    for (const auto& [path, kind] :
         {std::pair{options.reportPath, kReportOutput},
          std::pair{options.channelOptions.annotatePath, kAnnotationsOutput},
          std::pair{options.waterfall, kActivityMapOutput}}) {
        if (!path) {
            continue;
        }
        if (const auto problem = outputProblem(*path, kind, rule, claimed)) {
            return usageError(*problem);
        }
        claimed.push_back(*path);
    }
    // The folder is made only after every side path has passed, so a usage error leaves nothing
    // created; a failure here is not a usage error and returns 1.
    if (options.outputDir) {
        std::error_code error;
        std::filesystem::create_directories(*options.outputDir, error);
        if (error) {
            std::cerr << "quarnel-cli: " << terminalSafe(*options.outputDir)
                      << ": Ordner kann nicht erstellt werden. "
                      << conversion::systemReason(error.value()) << '\n';
            return 1;
        }
    }
    return std::nullopt;
}

// A stop counts as 130 only when a signal caused it, otherwise as 0; a refusal of the channels
// gives 2, any other refusal 1; Failed and any other outcome give 1.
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

// The output lines are printed for every outcome, but the count line only for a completed or
// stopped run; e.g. squelch, 3 channels, 5 transmissions and 5 files give "Fertig, 3 Kanäle, 5
// Übertragungen, 5 Dateien".
void printSummary(const conversion::MultiChannelResult& result, bool hasSquelch, CliHost& host) {
    for (const std::string& file : result.files) {
        host.info() << "Ausgabe: " << terminalSafe(file) << '\n';
    }
    if (result.outcome == conversion::RunOutcome::Completed ||
        result.outcome == conversion::RunOutcome::Stopped) {
        // German plurals: "1 Kanal", "2 Kanäle".
        auto counted = [](std::size_t count, const char* one, const char* many) {
            return std::to_string(count) + " " + (count == 1 ? one : many);
        };
        host.info() << (result.outcome == conversion::RunOutcome::Stopped ? "Abgebrochen, "
                                                                          : "Fertig, ")
                    << counted(result.channels.size(), "Kanal", "Kanäle") << ", "
                    << (hasSquelch
                            ? counted(result.transmissions.size(), "Übertragung", "Übertragungen")
                            : counted(result.transmissions.size(), "Aufnahme", "Aufnahmen"))
                    << ", " << counted(result.files.size(), "Datei", "Dateien") << '\n';
    }
}

// The files beside the audio (annotations, activity map, report); the status, made 1 where
// one of them fails.
int writeBeside(const CliOptions& options, const conversion::MultiChannelResult& result, int status,
                double seconds, CliHost& host) {
    const ChannelOptions& channelOptions = options.channelOptions;
    // A failed run still counts when it produced channels; an exception caught in
    // runChannelCommand leaves the channels empty, so annotations and activity map are skipped
    // there while the report is still written.
    const bool hasRun =
        result.outcome == conversion::RunOutcome::Completed ||
        result.outcome == conversion::RunOutcome::Stopped ||
        (result.outcome == conversion::RunOutcome::Failed && !result.channels.empty());
    if (channelOptions.annotatePath && hasRun) {
        const std::string problem =
            conversion::writeAnnotations(*channelOptions.annotatePath, options.input, result);
        if (!problem.empty()) {
            host.showFileMessage(*channelOptions.annotatePath, problem);
            // Only a 0 is raised to 1; 2 and 130 stay as they are.
            status = status == 0 ? 1 : status;
        } else {
            // The source is recorded only after the annotations were written without a problem.
            conversion::recordSource(*channelOptions.annotatePath, options.input);
        }
    }
    if (options.waterfall && hasRun) {
        const std::string problem = conversion::writeActivityMap(*options.waterfall, result);
        if (!problem.empty()) {
            host.showFileMessage(*options.waterfall, problem);
            status = status == 0 ? 1 : status;
        } else if (!options.quiet) {
            host.info() << "Wasserfall: " << terminalSafe(*options.waterfall) << '\n';
        }
    }
    // The report comes last so it carries the status after the annotation and activity map
    // failures, and the host's file messages; its own failure reaches only the returned status.
    if (options.reportPath) {
        const std::string problem = conversion::writeChannelReport(
            *options.reportPath, options.input, result, status, seconds, host.fileMessages());
        if (!problem.empty()) {
            host.showFileMessage(*options.reportPath, problem);
            status = status == 0 ? 1 : status;
        }
    }
    return status;
}

// --annotate without a value: <recording stem>.sigmf-meta beside the recording or in -O; for a
// SigMF recording, whose own description has that name, <stem>.annotated.sigmf-meta.
std::string defaultAnnotationsPath(const std::string& input,
                                   const std::optional<std::string>& outputDir) {
    // Examples: "/rec/a.sigmf-data" gives "/rec/a.annotated.sigmf-meta"; "/rec/b.wav" gives
    // "/rec/b.sigmf-meta", or "out/b.sigmf-meta" with -O out.
    const std::filesystem::path path(input);
    std::string stem = path.filename().string();
    bool isSigmf = false;
    for (const std::string_view extension : {".sigmf-meta", ".sigmf-data"}) {
        // The name must be longer than the extension, so a file named only ".sigmf-meta" is not
        // taken as SigMF.
        if (stem.size() > extension.size() && stem.ends_with(extension)) {
            stem.resize(stem.size() - extension.size());
            isSigmf = true;
            break;
        }
    }
    if (!isSigmf) {
        stem = path.stem().string();
    }
    const std::filesystem::path folder =
        outputDir ? std::filesystem::path(*outputDir) : path.parent_path();
    return (folder / (stem + (isSigmf ? ".annotated.sigmf-meta" : ".sigmf-meta"))).string();
}

} // namespace

// Returns only the first problem, checked in the order -o, --spectrogram, then the listed options;
// a filter of "none" and a decimation of 1 count as not given.
std::optional<std::string> channelOptionProblem(const CliOptions& options) {
    if (options.output) {
        return "Mit Kanälen nennt -O den Ordner der Ausgaben; -o gilt nicht.";
    }
    if (options.spectrogram) {
        return "--spectrogram gilt nicht mit Kanälen; --waterfall zeigt, was gehört wurde.";
    }
    // Each channel names its own frequency, mode and bandwidth and is written as a WAV: these
    // would act on nothing.
    for (const auto& [option, isGiven] : {std::pair{"--offset", options.offset.has_value()},
                                          std::pair{"--freq", options.freq.has_value()},
                                          std::pair{"--format", options.format.has_value()},
                                          std::pair{"--filter", options.filter != "none"},
                                          std::pair{"--decimation", options.decimation != 1}}) {
        if (isGiven) {
            return std::string(option) + " gilt nicht mit Kanälen: jeder Kanal nennt Frequenz, "
                                         "Modus und Bandbreite selbst und wird als WAV "
                                         "geschrieben.";
        }
    }
    return std::nullopt;
}

int runChannelCommand(const CliOptions& given, const std::string& decimalSeparator) {
    if (const auto status = usageProblem(given)) {
        return *status;
    }
    // A copy, so the default annotations path can be filled in; an empty value means --annotate
    // was given without one.
    CliOptions options = given;
    // This must run before placeProblem, so the default path is checked and claimed like a named
    // one.
    if (auto& annotate = options.channelOptions.annotatePath; annotate && annotate->empty()) {
        annotate = defaultAnnotationsPath(options.input, options.outputDir);
    }
    const ChannelOptions& channelOptions = options.channelOptions;
    std::vector<std::string> claimed;
    if (const auto status = placeProblem(options, claimed)) {
        return *status;
    }
    // A problem with the listed channels is a usage error, exit 2.
    auto channels = channelsOf(channelOptions);
    if (auto* problem = std::get_if<conversion::ChannelProblem>(&channels)) {
        return usageError(problem->message);
    }
    if (isAutoChannels(channelOptions)) {
        // Found in a pass of their own before the channels' pass: the recording is read twice.
        std::vector<std::string> notes;
        auto found = autoChannelsOf(options, options.input, notes);
        // The notes are printed even when the auto pass then fails.
        for (const std::string& note : notes) {
            std::cerr << "quarnel-cli: " << note << '\n';
        }
        // The auto pass names its own exit status, and its message is printed against the
        // recording.
        if (const auto* problem = std::get_if<AutoChannelsProblem>(&found)) {
            printFileMessage(options.input, problem->message);
            return problem->exitStatus;
        }
        auto& listed = std::get<std::vector<conversion::ChannelSpec>>(channels);
        const auto& specs = std::get<std::vector<conversion::ChannelSpec>>(found);
        // Found channels follow the listed ones.
        listed.insert(listed.end(), specs.begin(), specs.end());
    }
    conversion::MultiChannelRequest request;
    request.input = requestOf(options);
    request.input.decimalSeparator = decimalSeparator;
    request.channels = std::get<std::vector<conversion::ChannelSpec>>(std::move(channels));
    request.squelch = squelchOf(channelOptions);
    request.outputDirectory = options.outputDir.value_or("");
    request.isShared = channelOptions.isShared;
    request.activityMapPath = options.waterfall;
    // The claimed side files, for the channel outputs to keep clear of.
    request.reservedPaths = claimed;
    if (channelOptions.startTime) {
        request.start = recording_files::startTimeOfIsoText(*channelOptions.startTime);
    }
    const conversion::Settings settings = settingsOf(options);

    // Shared by reference with the host and the run; the host's wasStoppedBySignal later tells a
    // signal's stop from another.
    bool stopRequested = false;
    CliHost host(options, stopRequested);
    const auto started = std::chrono::steady_clock::now();
    // Running is set only around the run itself; the summary and side files come after it is
    // cleared.
    host.setRunning(true);
    conversion::MultiChannelResult result;
    try {
        result = conversion::runChannels(request, settings, host, stopRequested);
    } catch (const std::exception& error) {
        // Memory that runs out ends the run, not the program: the report still says so.
        result.outcome = conversion::RunOutcome::Failed;
        result.message = "Die Umsetzung ist an einem internen Fehler gescheitert (" +
                         std::string(error.what()) + ").";
        host.showFileMessage(options.input, result.message);
    }
    host.setRunning(false);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // The status is taken before the side files, which may only raise a 0 to 1.
    const int status = exitStatusOf(result, host);
    if (!options.quiet) {
        printSummary(result, channelOptions.squelch.has_value(), host);
    }
    return writeBeside(options, result, status, seconds, host);
}

} // namespace quarnel::cli
