/*
 * Draws only the waterfall: the input fields of the ordinary conversion request are copied into a
 * waterfall request, the picture is computed and written as PNG, and the input's facts are
 * printed.
 */
#include "cli/picture_command.h"

#include <cmath>
#include <exception>
#include <iostream>

#include "cli/cli_host.h"
#include "conversion/waterfall_run.h"

namespace quarnel::cli {

int runWaterfallOnly(const CliOptions& options) {
    conversion::WaterfallRequest request;
    const conversion::ConversionRequest conversion = requestOf(options);
    request.inputPath = conversion.inputPath;
    request.kind = conversion.inputKind;
    request.rateText = conversion.rateText;
    request.look = conversion.pictures;
    conversion::WaterfallResult result;
    try {
        // The lambda is polled during reading. A signal ends the reading early, and the partial
        // picture is still written.
        result = conversion::computeWaterfall(request, [] { return stopSignalReceived != 0; });
    } catch (const std::exception& error) {
        // Memory ran out while the picture was made: its failure, not the process's end.
        const auto failure = conversion::notDrawn(*options.waterfall, error);
        printFileMessage(failure.path, failure.message);
        return 1;
    }
    // No picture means the input itself was refused, so its message is reported against the input
    // path.
    if (!result.picture) {
        printFileMessage(request.inputPath, result.message);
        return 1;
    }
    if (const auto failure = conversion::writePicture(*result.picture, *options.waterfall)) {
        printFileMessage(failure->path, failure->message);
        return 1;
    }
    if (!options.quiet) {
        std::cout << "Samplerate: " << std::llround(result.sampleRateHz) << " Hz\n"
                  << "Frames: " << result.frames << '\n'
                  << "Wasserfall: " << *options.waterfall << '\n';
    }
    // This is 130 even though a picture was written, when a signal cut the reading short.
    return stopSignalReceived != 0 ? 130 : 0;
}

} // namespace quarnel::cli
