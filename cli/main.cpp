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
    auto state = std::make_unique<conversion::ConverterState>();
    // The user's decimal separator for the duration; numbers are otherwise formatted in "C".
    std::setlocale(LC_ALL, "");
    state->decimalSeparator = std::localeconv()->decimal_point;
    std::setlocale(LC_NUMERIC, "C");

    cli::applyOptions(*options, *state);
    cli::installStopSignalHandlers();
    cli::CliHost host(*options, *state);
    const conversion::RunOutcome outcome = conversion::ButtonIQConversionClick(*state, host);
    switch (outcome) {
    case conversion::RunOutcome::Completed:
    case conversion::RunOutcome::Stopped:
        if (!options->quiet) {
            std::cout << (outcome == conversion::RunOutcome::Stopped ? "Abgebrochen, " : "Fertig, ")
                      << "Ausgabe: " << host.outputPath() << '\n';
        }
        return host.wasStoppedBySignal() ? 130 : 0;
    case conversion::RunOutcome::Cancelled:
        return host.hadNoProposal() ? 2 : 1;
    case conversion::RunOutcome::Refused:
    case conversion::RunOutcome::Failed:
        return 1;
    }
    return 1;
}
