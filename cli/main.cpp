// quarnel-cli: the converter on the command line, driving the same run as the window.
#include <clocale>
#include <iostream>
#include <memory>

#include "cli/batch_run.h"
#include "cli/channel_command.h"
#include "cli/cli_host.h"
#include "cli/cli_options.h"
#include "cli/find_command.h"
#include "cli/info_command.h"
#include "cli/picture_command.h"
#include "cli/standard_descriptors.h"
#include "conversion/conversion_run.h"

int main(int argc, char** argv) {
    using namespace quarnel;
    const unsigned closedAtStart = cli::openClosedStandardDescriptors(); // before any open()
    int exitStatus = 0;
    const auto options = cli::parseCommandLine(argc, argv, exitStatus);
    if (!options) {
        return exitStatus;
    }
    for (const std::string& note : cli::rangeNotes(*options)) {
        std::cerr << "quarnel-cli: " << note << '\n';
    }
    conversion::ConversionRequest request = cli::requestOf(*options);
    const conversion::Settings settings = cli::settingsOf(*options);
    // The user's decimal separator for the duration; numbers are otherwise formatted in "C".
    std::setlocale(LC_ALL, "");
    request.decimalSeparator = std::localeconv()->decimal_point;
    std::setlocale(LC_NUMERIC, "C");

    if (options->info) {
        return cli::runInfo(*options, request.decimalSeparator);
    }
    if (options->findChannelsPath) {
        cli::installStopSignalHandlers();
        return cli::runFindChannels(*options);
    }
    // A batch names a picture for each input and checks it with that input.
    if (cli::isBatch(*options)) {
        cli::installStopSignalHandlers();
        return cli::runBatch(*options, request.decimalSeparator);
    }
    // A picture that cannot be written stops the run before anything is read or created.
    if (const auto failure = conversion::checkPicturePaths(request.pictures, request.inputPath,
                                                           request.outputPath)) {
        cli::printFileMessage(failure->path, failure->message);
        return 1;
    }
    // A closed standard input or output would be /dev/null by now: an empty run, exit 0.
    for (const bool isInput : {true, false}) {
        const bool isUsed = isInput ? request.isInputStream : request.isOutputStream;
        if (isUsed && (closedAtStart & (isInput ? 1u : 2u)) != 0) {
            std::cerr << "quarnel-cli: -: " << cli::closedStreamMessage(isInput) << '\n';
            return 1;
        }
    }
    cli::installStopSignalHandlers();
    if (options->channelOptions.hasChannels()) {
        return cli::runChannelCommand(*options, request.decimalSeparator);
    }
    if (options->isPictureOnly()) {
        return cli::runWaterfallOnly(*options);
    }
    auto engine = std::make_unique<conversion::ConversionEngine>();
    bool stopRequested = false;
    cli::CliHost host(*options, stopRequested);
    const conversion::RunResult result =
        conversion::runConversion(*engine, request, settings, host, stopRequested);
    switch (result.outcome) {
    case conversion::RunOutcome::Completed:
    case conversion::RunOutcome::Stopped:
        if (!options->quiet) {
            host.info() << (result.outcome == conversion::RunOutcome::Stopped ? "Abgebrochen, "
                                                                              : "Fertig, ")
                        << "Ausgabe: " << result.keptOutputPath << '\n';
        }
        // A run that ended before the stop took effect is complete.
        return result.outcome == conversion::RunOutcome::Stopped && host.wasStoppedBySignal() ? 130
                                                                                              : 0;
    case conversion::RunOutcome::NoOutputName:
        return 2;
    case conversion::RunOutcome::Cancelled:
    case conversion::RunOutcome::Refused:
    case conversion::RunOutcome::Failed:
        return 1;
    }
    return 1;
}
