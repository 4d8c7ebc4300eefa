/*
 * Runs the channel search of conversion::findChannels for three callers: --find-channels
 * (runFindChannels), --channels auto (autoChannelsOf) and --info's count (countChannels). Each
 * search is built from requestOf, so the recording is read with the same kind, rate and picture
 * look a conversion would use, and it stops once stopSignalReceived is set. runFindChannels checks
 * usage, the list's path and any picture path before reading, then searches, writes the list like
 * an output file and finally the waterfall and a summary. argumentsForParser prepares argv for
 * parseCommandLine.
 */
#include "cli/find_command.h"

#include <filesystem>
#include <iostream>

#include <sys/stat.h>

#include <CLI/CLI.hpp>

#include "cli/batch_outputs.h"
#include "cli/cli_host.h"
#include "conversion/found_channels.h"
#include "conversion/output_file.h"
#include "conversion/output_origin.h"
#include "conversion/picture_recorder.h"
#include "recording_files/sigmf_meta.h"

namespace quarnel::cli {

namespace {

// Only the reading fields of the conversion request carry over; isDrawing starts false, so a
// search makes no picture unless runFindChannels asks for one.
conversion::WaterfallRequest searchRequestOf(const CliOptions& options,
                                             const std::string& inputPath) {
    const conversion::ConversionRequest conversion = requestOf(options, inputPath);
    conversion::WaterfallRequest request;
    request.inputPath = conversion.inputPath;
    request.kind = conversion.inputKind;
    request.rateText = conversion.rateText;
    request.rateTextUse = conversion.rateTextUse;
    request.look = conversion.pictures;
    request.isDrawing = false;
    return request;
}

// An exception from the search becomes a result without `found` and with a message, so every
// caller only checks `found`. The stop check reads the signal flag each time the search asks.
conversion::ChannelSearch search(conversion::WaterfallRequest request) {
    try {
        return conversion::findChannels(std::move(request), [] { return stopSignalReceived != 0; });
    } catch (const std::exception& error) {
        conversion::ChannelSearch failed;
        failed.message = std::string("Die Kanalsuche ist fehlgeschlagen: ") + error.what();
        return failed;
    }
}

// Shared by runFindChannels and, prefixed, by autoChannelsStreamRefusal.
const char* const kStreamRefusal =
    "Kanäle werden in einer Aufnahme gesucht, die gelesen werden kann, bevor sie umgesetzt wird; "
    "die Standardeingabe (-) lässt sich nur einmal lesen.";

// The list's file under the output rule, checked before anything is read: never an input of the
// call (nor its partial name), an existing file kept unless -y, never through a symbolic link.
std::optional<std::string> listPathProblem(const std::string& path, const CliOptions& options) {
    // Standard output needs no file checks.
    if (path == "-") {
        return std::nullopt;
    }
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        return "Datei \"" + path + "\" kann nicht erstellt werden. Sie wäre ein Ordner.";
    }
    // Only options.input is registered: runFindChannels has already required exactly one input.
    // Both the list's name and its partial name are checked, since writing goes through the
    // partial name and the rename must not land on the input either.
    CallInputs inputs;
    inputs.add(options.input);
    for (const std::string& name : {path, conversion::partialPathOf(path)}) {
        if (inputs.inputAt(name)) {
            return "Datei \"" + path + "\" kann nicht erstellt werden. " +
                   (name == path ? "Sie ist die Eingabe "
                                 : "Ihr vorläufiger Name ist die Eingabe ") +
                   options.input + ".";
        }
    }
    struct stat info {};
    // Character devices bypass the overwrite decision, so writing to /dev/null needs no -y.
    if (::stat(path.c_str(), &info) == 0 && S_ISCHR(info.st_mode)) {
        return std::nullopt; // /dev/null, a terminal: written as they are
    }
    // Any action other than Write, whether a skip or a refusal, is returned as a problem and ends
    // the command with status 1.
    const OutputDecision decision = decideOutput(path, inputs, options.overwrite);
    if (decision.action != OutputAction::Write) {
        return decision.message;
    }
    return std::nullopt;
}

// Writes the text as outputs are written: under the partial name, renamed when complete, with
// the record of the input it was found in (so that -y may replace it later).
std::optional<std::string> writeList(const std::string& path, const std::string& text,
                                     const std::string& input) {
    if (path == "-") {
        // The flush makes the stream's state reflect whether the text really went out.
        std::cout << text << std::flush;
        return std::cout ? std::nullopt
                         : std::optional<std::string>("Die Standardausgabe nimmt nichts an.");
    }
    conversion::OutputFile file;
    // The reason is picked in order: another run's lock, a path that is no regular file, else the
    // system error.
    if (!file.open(path)) {
        return "Datei \"" + path + "\" kann nicht erstellt werden. " +
               (file.isLockedByOther()    ? "Sie wird gerade von einem anderen Lauf geschrieben."
                : file.isNotRegularFile() ? "Sie ist keine reguläre Datei."
                                          : conversion::systemReason(file.error()));
    }
    if (!file.stream().write(text.data(), text.size())) {
        // The error is read before finish, which could change the stream's state.
        const int error = file.stream().error();
        file.finish(conversion::OutputEnd::Nothing);
        return "Datei \"" + path + "\" kann nicht geschrieben werden. " +
               conversion::systemReason(error);
    }
    // Whole renames the partial file to its name; on failure a file kept under another name is
    // removed so no half list stays behind.
    const auto finished = file.finish(conversion::OutputEnd::Whole);
    if (finished.error != 0) {
        if (finished.keptPath != path && !finished.keptPath.empty()) {
            std::filesystem::remove(finished.keptPath);
        }
        return "Datei \"" + path + "\" kann nicht geschrieben werden. " +
               conversion::systemReason(finished.error);
    }
    // Recorded only after a complete write, so a list that failed leaves no record.
    conversion::recordSource(path, input);
    return std::nullopt;
}

// Status 2 matches the usage errors of parseCommandLine.
int usageError(const std::string& text) {
    std::cerr << "quarnel-cli: " << text << '\n';
    return 2;
}

} // namespace

std::string autoChannelsStreamRefusal() {
    return std::string("--channels auto: ") + kStreamRefusal;
}

bool isAutoChannels(const ChannelOptions& options) {
    return options.channelsFile == kAutoChannels;
}

// expected(0, 1) lets --find-channels appear without a file; parseCommandLine then marks it with
// an empty path.
void addFindOption(CLI::App& app, std::optional<std::string>& path) {
    app.add_option("--find-channels", path,
                   "find every emission in the recording (one pass) and write them to FILE (- "
                   "for standard output) as --channels lines with level, SNR and activity; "
                   "converts nothing. With --info: their number in the description. See also "
                   "--channels auto")
        ->expected(0, 1)
        ->type_name("FILE");
}

// argv[0] is skipped; parseCommandLine names the app itself.
std::vector<std::string> argumentsForParser(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    bool isInfo = false;
    // Only arguments before "--" count; after it "--info" would be an input's name.
    for (const std::string& argument : arguments) {
        if (argument == "--") {
            break;
        }
        isInfo = isInfo || argument == "--info";
    }
    if (isInfo) {
        for (std::string& argument : arguments) {
            if (argument == "--") {
                break;
            }
            // With --info a bare --find-channels would take the next argument as its FILE;
            // "--find-channels=" gives it an empty value instead. In "--info --find-channels
            // rec.wav", rec.wav stays the INPUT and only the count is shown.
            if (argument == "--find-channels") {
                argument = "--find-channels=";
            }
        }
    }
    return {arguments.rbegin(), arguments.rend()}; // the parser takes them last first
}

// Exit statuses: 2 for usage, 1 for a failure, 130 after a stop signal, 0 otherwise.
int runFindChannels(const CliOptions& options) {
    const std::string& path = *options.findChannelsPath;
    if (options.channelOptions.hasChannels() || options.output) {
        return usageError("--find-channels schreibt nur die Liste und wandelt nichts um; "
                          "--channels auto findet die Kanäle und wandelt sie um.");
    }
    if (options.inputs.size() != 1) {
        return usageError("--find-channels sucht in genau einer Aufnahme.");
    }
    if (options.input == "-") {
        return usageError(kStreamRefusal);
    }
    // Reached when --find-channels came without a file and without --info.
    if (path.empty()) {
        return usageError("--find-channels braucht eine Datei für die Liste (- für die "
                          "Standardausgabe).");
    }
    if (auto problem = listPathProblem(path, options)) {
        printFileMessage(path, *problem);
        return 1;
    }
    if (options.waterfall) {
        // Picture paths are checked against the input and the list's path before anything is read.
        if (const auto failure =
                conversion::checkPicturePaths(requestOf(options).pictures, options.input, path)) {
            printFileMessage(failure->path, failure->message);
            return 1;
        }
    }
    conversion::WaterfallRequest request = searchRequestOf(options, options.input);
    request.isDrawing = options.waterfall.has_value();
    // The host needs a flag to bind to; the search's own predicate reads the signal flag.
    bool stopRequested = false; // the search asks the signal flag itself
    CliHost host(options, stopRequested);
    request.host = &host; // the remaining time on standard error
    const conversion::ChannelSearch result = search(request);
    // Closes the progress line before anything else is printed, also after a stop.
    host.setWorking(false);
    // 130 is the shell's status for a run ended by SIGINT; nothing has been written at this point.
    if (stopSignalReceived != 0) {
        return 130;
    }
    if (!result.found) {
        printFileMessage(options.input, result.message);
        return 1;
    }
    // Only the file name, without its folder, goes into the list.
    const std::string name = std::filesystem::path(options.input).filename().string();
    if (auto problem =
            writeList(path, conversion::channelListText(*result.found, name), options.input)) {
        printFileMessage(path, *problem);
        return 1;
    }
    // A failed picture makes the status 1 but keeps the list already written.
    int status = 0;
    bool isPictureWritten = false;
    if (options.waterfall && result.picture) {
        if (const auto failure = conversion::writePicture(*result.picture, *options.waterfall)) {
            printFileMessage(failure->path, failure->message);
            status = 1;
        } else {
            isPictureWritten = true;
        }
    }
    if (!options.quiet) {
        // Beside a list on standard output the summary goes to standard error.
        std::ostream& out = path == "-" ? std::cerr : std::cout;
        out << "Gefunden: " << conversion::channelCountText(*result.found) << '\n';
        if (path != "-") {
            out << "Kanalliste: " << path << '\n';
        }
        if (isPictureWritten) {
            out << "Wasserfall: " << *options.waterfall << '\n';
        }
    }
    return status;
}

// Status 2 marks standard input as a usage error, 1 any failure of the recording.
std::variant<std::vector<conversion::ChannelSpec>, AutoChannelsProblem>
autoChannelsOf(const CliOptions& options, const std::string& inputPath,
               std::vector<std::string>& notes) {
    if (inputPath == "-") {
        return AutoChannelsProblem{autoChannelsStreamRefusal(), 2};
    }
    const conversion::ChannelSearch result = search(searchRequestOf(options, inputPath));
    if (!result.found) {
        return AutoChannelsProblem{result.message, 1};
    }
    const conversion::Settings settings = settingsOf(options);
    std::vector<conversion::ChannelSpec> specs;
    // Each found channel is planned on its own with the run's settings, so one channel that cannot
    // be converted is noted and dropped without costing the others.
    for (const conversion::ChannelSpec& spec : result.found->channels) {
        const auto planned = conversion::planChannels({spec}, settings, result.found->sampleRateHz,
                                                      result.found->centreHz);
        if (const auto* problem = std::get_if<conversion::ChannelProblem>(&planned)) {
            notes.push_back("Gefunden, aber ausgelassen: " + problem->message);
            continue;
        }
        specs.push_back(spec);
    }
    // Refused only when no found channel survives planning, even if the search found some.
    if (specs.empty()) {
        return AutoChannelsProblem{"In " + inputPath +
                                       " wurde kein Kanal gefunden, der "
                                       "umgesetzt werden kann.",
                                   1};
    }
    return specs;
}

// On failure the line holds the search's message and the counts keep their defaults.
ChannelCount countChannels(const CliOptions& options, const std::string& inputPath) {
    const conversion::ChannelSearch result = search(searchRequestOf(options, inputPath));
    ChannelCount count;
    count.isFound = result.found.has_value();
    if (!count.isFound) {
        count.line = result.message;
        return count;
    }
    count.line = "Kanäle: " + conversion::channelCountText(*result.found);
    count.channels = result.found->channels.size();
    count.spurs = result.found->survey.spurs.size();
    return count;
}

} // namespace quarnel::cli
