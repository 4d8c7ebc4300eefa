/*
 * Builds the German texts of the file failures a run reports, and lets a RunFailure append to its
 * kept message the sentence that says where a partial output stays.
 */
#include "conversion/run_failure.h"

#include "conversion/file_streams.h"

namespace quarnel::conversion {

void RunFailure::addKeptOutput(const std::string& outputPath, const std::string& keptPath) {
    const std::string kept = "Die unvollständige Ausgabe bleibt als \"" + keptPath + "\" erhalten.";
    // With no message kept yet, the kept-output sentence becomes the whole message, filed under
    // the output path and preceded by "Abgebrochen.".
    if (message_.empty()) {
        fail(outputPath, "Abgebrochen. " + kept);
        return;
    }
    // The system's reason that ends a message carries no full stop of its own.
    const char last = message_.back();
    // A message ending in "X" gets ". " before the sentence, and one ending in "X." or "X!" gets
    // only a space, so it never ends up with "..".
    message_ += (last == '.' || last == '!' ? " " : ". ") + kept;
}

std::string openFailedMessage(const std::string& path, int error) {
    return "Datei " + path + " kann nicht geöffnet werden. " + systemReason(error);
}

std::string createFailedMessage(const std::string& path, const std::string& reason) {
    return "Datei \"" + path + "\" kann nicht erstellt werden. " + reason;
}

std::string readFailedMessage(const std::string& path, int error) {
    // With `error` 0 the text ends after the space, with no reason.
    return "Datei " + path + " kann nicht gelesen werden. " +
           (error != 0 ? systemReason(error) : std::string());
}

std::string writeFailedMessage(const std::string& path, int error) {
    return "Datei \"" + path + "\" kann nicht geschrieben werden. " + systemReason(error);
}

} // namespace quarnel::conversion
