// quarnel-cli: the converter on the command line, driving the same run as the window.
#include <clocale>
#include <iostream>
#include <memory>

#include "cli/cli_host.h"
#include "cli/cli_options.h"
#include "conversion/conversion_run.h"

int main(int argc, char** argv) {
    using namespace quarnel;
    int exitStatus = 0;
    const auto options = cli::parseCommandLine(argc, argv, exitStatus);
    if (!options) {
        return exitStatus;
    }
    conversion::ConversionRequest request = cli::requestOf(*options);
    const conversion::Settings settings = cli::settingsOf(*options);
    // The user's decimal separator for the duration; numbers are otherwise formatted in "C".
    std::setlocale(LC_ALL, "");
    request.decimalSeparator = std::localeconv()->decimal_point;
    std::setlocale(LC_NUMERIC, "C");

    cli::installStopSignalHandlers();
    auto engine = std::make_unique<conversion::ConversionEngine>();
    bool Abbruch = false;
    cli::CliHost host(*options, Abbruch);
    const conversion::RunResult result =
        conversion::runConversion(*engine, request, settings, host, Abbruch);
    switch (result.outcome) {
    case conversion::RunOutcome::Completed:
    case conversion::RunOutcome::Stopped:
        if (!options->quiet) {
            std::cout << (result.outcome == conversion::RunOutcome::Stopped ? "Abgebrochen, "
                                                                            : "Fertig, ")
                      << "Ausgabe: " << result.outputPath << '\n';
        }
        return host.wasStoppedBySignal() ? 130 : 0;
    case conversion::RunOutcome::NoOutputName:
        return 2;
    case conversion::RunOutcome::Cancelled:
    case conversion::RunOutcome::Refused:
    case conversion::RunOutcome::Failed:
        return 1;
    }
    return 1;
}
