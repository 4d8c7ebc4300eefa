/*
 * Describes each input without converting it. For every input, runInfo builds a request that
 * carries the caller's decimal separator, asks describeInput for its facts and sorts the labels by
 * key. It then prints either one JSON object per line or plain text lines. A refused input, or a
 * failed channel search, writes its reason to stderr and sets exit status 1, but the loop goes on
 * with the next input. filterCutoffLine adds the low-pass line, and only a completed description
 * gets it or a channel count.
 */
#include "cli/info_command.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include <nlohmann/json.hpp>

#include "cli/batch_report.h"
#include "cli/terminal_text.h"
#include "conversion/conversion_run.h"
#include "conversion/filter_cutoff.h"
#include "conversion/input_inspection.h"
#include "conversion/run_host.h"
#include "cli/find_command.h"

namespace quarnel::cli {

namespace {

// The JSON "result" value. Every outcome other than Completed or Failed, such as Refused or
// Cancelled, reads "refused".
const char* resultText(conversion::RunOutcome outcome) {
    switch (outcome) {
    case conversion::RunOutcome::Completed:
        return "described";
    case conversion::RunOutcome::Failed:
        return "failed";
    default:
        return "refused";
    }
}

// An empty optional becomes JSON null rather than being left out, so each object carries the same
// keys whatever was known.
nlohmann::json optionalJson(const auto& value) {
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

} // namespace

// Returns nothing when the mode does not demodulate, when tuning is active, or when filterCutoffHz
// gives no cutoff for this filter and rate.
std::optional<std::string> filterCutoffLine(const CliOptions& options, std::uint64_t inputRate) {
    const conversion::Settings settings = settingsOf(options);
    if (!conversion::isDemodulatingMode(settings.outputMode) || settings.tuning.isActive()) {
        return std::nullopt;
    }
    const auto cutoff =
        conversion::filterCutoffHz(settings.lowpassFilter, static_cast<double>(inputRate));
    if (!cutoff) {
        return std::nullopt;
    }
    // The cutoff is rounded to the nearest hertz, so 863.6 becomes "Grenzfrequenz 864 Hz".
    return "Filter " + options.filter + ": Grenzfrequenz " + std::to_string(std::llround(*cutoff)) +
           " Hz (-6 dB) bei " + std::to_string(inputRate) + " Hz Samplerate";
}

int runInfo(const CliOptions& options, const std::string& decimalSeparator) {
    int exitStatus = 0;
    bool isFirst = true;
    for (const std::string& input : options.inputs) {
        conversion::ConversionRequest request = requestOf(options, input);
        request.decimalSeparator = decimalSeparator;
        conversion::InputDescription description = conversion::describeInput(request);
        // In the order the run prints them.
        std::stable_sort(description.labels.begin(), description.labels.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        // Only a completed description gets a filter line and a channel count; a refused input
        // gets neither.
        const bool isDescribed = description.outcome == conversion::RunOutcome::Completed;
        const auto filterLine =
            isDescribed ? filterCutoffLine(options, description.inputRate) : std::nullopt;
        // --find-channels: the number of channels found, or why none could be looked for.
        std::optional<ChannelCount> channels;
        // A failed search goes to stderr and sets status 1, but the input's description is still
        // printed.
        if (isDescribed && options.findChannelsPath) {
            channels = countChannels(options, input);
            if (!channels->isFound) {
                exitStatus = 1;
                std::cerr << "quarnel-cli: " << input << ": " << channels->line << std::endl;
            }
        }
        if (!isDescribed) {
            exitStatus = 1;
            // As the run prints it: a message that names its file once.
            const std::string& path =
                description.messagePath.empty() ? input : description.messagePath;
            // This drops a leading "Datei <path>: " so the path is not named twice: for a.wav,
            // "Datei a.wav: leer" prints as "quarnel-cli: a.wav: leer".
            const std::string named = "Datei " + path + ": ";
            const std::string& text = description.message;
            std::cerr << "quarnel-cli: " << terminalSafe(path) << ": "
                      << terminalSafe(text.starts_with(named) ? text.substr(named.size()) : text)
                      << std::endl;
        }
        // The JSON branch writes an object for refused inputs too, then continues. Only the text
        // branch below skips them.
        if (options.json) {
            nlohmann::json lines = nlohmann::json::array();
            for (const auto& [label, text] : description.labels) {
                lines.push_back(text);
            }
            if (filterLine) {
                lines.push_back(*filterLine);
            }
            // A rate of 0 counts as unknown, which avoids dividing by zero. For example, 48000
            // frames at 12000 Hz give 4.0 seconds.
            const bool isRateKnown = isDescribed && description.inputRate > 0;
            nlohmann::json object = {
                {"input", reportText(input)},
                {"result", resultText(description.outcome)},
                {"message", isDescribed ? nlohmann::json(nullptr)
                                        : nlohmann::json(reportText(description.message))},
                {"kind", isDescribed ? nlohmann::json(conversion::inputKindName(description.kind))
                                     : nlohmann::json(nullptr)},
                {"format",
                 isDescribed ? nlohmann::json(description.sampleFormat) : nlohmann::json(nullptr)},
                {"rateHz",
                 isRateKnown ? nlohmann::json(description.inputRate) : nlohmann::json(nullptr)},
                {"frames", description.frames},
                {"seconds", isRateKnown ? nlohmann::json(static_cast<double>(description.frames) /
                                                         static_cast<double>(description.inputRate))
                                        : nlohmann::json(nullptr)},
                {"centreHz", optionalJson(description.centreFrequencyHz)},
                {"start", optionalJson(description.startTime)},
                {"notes", description.notes},
                {"lines", lines},
            };
            // The keys appear only with --find-channels, and both are null when the recording
            // could not be searched.
            if (channels) {
                object["channels"] = channels->isFound ? nlohmann::json(channels->channels)
                                                       : nlohmann::json(nullptr);
                object["spurs"] = channels->isFound ? nlohmann::json(channels->spurs)
                                                    : nlohmann::json(nullptr);
            }
            // Stores the unrounded cutoff, taken from the same filter and rate that produced
            // filterLine; the text line carries the rounded value.
            if (filterLine) {
                object["filterCutoffHz"] = *conversion::filterCutoffHz(
                    settingsOf(options).lowpassFilter, static_cast<double>(description.inputRate));
            }
            // Indent -1 keeps each object on one line. The replace handler substitutes invalid
            // UTF-8 in names instead of throwing.
            std::cout << object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
                      << std::endl;
            continue;
        }
        if (!isDescribed) {
            continue;
        }
        // The input name is a heading only with several inputs. A blank line separates blocks, and
        // isFirst changes only after a printed block, so refused inputs add no gap.
        if (options.inputs.size() > 1) {
            std::cout << (isFirst ? "" : "\n") << terminalSafe(input) << ":\n";
        }
        isFirst = false;
        for (const auto& [label, text] : description.labels) {
            std::cout << terminalSafe(text) << '\n';
        }
        if (filterLine) {
            std::cout << *filterLine << '\n';
        }
        for (const std::string& note : description.notes) {
            std::cout << terminalSafe(note) << '\n';
        }
        if (channels && channels->isFound) {
            std::cout << channels->line << '\n';
        }
        // Flushed per input so stdout stays in step with the stderr messages of later inputs.
        std::cout.flush();
    }
    return exitStatus;
}

} // namespace quarnel::cli
