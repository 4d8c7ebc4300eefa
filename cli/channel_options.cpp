/*
 * Turns the many-channel options into parser entries and then into the run's inputs. The parser
 * checks each channel spec, grid, squelch level and start time as it reads them, so bad text is
 * refused before any run starts. After parsing, channelsOf parses the channel texts again into one
 * list with a count limit, and squelchOf copies the squelch settings into the recorder's choice.
 * Both must be called only after the parser has filled the options.
 */
#include "cli/channel_options.h"

#include <cmath>

#include <CLI/CLI.hpp>

#include "recording_files/start_time.h"

namespace quarnel::cli {

namespace {

using conversion::ChannelProblem;
using conversion::ChannelSpec;

// Accepts a level only if the whole text is one finite number: "-50" gives -50, while "-50dB"
// stops after three characters and is refused. "inf" parses but is not finite, and "auto" or a
// number too large for a double throws. Each of these ends as nullopt.
std::optional<double> levelOf(const std::string& text) {
    try {
        std::size_t used = 0;
        const double level = std::stod(text, &used);
        return used == text.size() && std::isfinite(level) ? std::optional(level) : std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// One group string is shared by both adders, so every many-channel option is listed under a single
// heading in the help.
const std::string kGroup = "Channels (many channels in one pass; outputs beside INPUT or in -O)";

// --channel, --channels, --channel-grid.
void addChannelLists(CLI::App& app, ChannelOptions& options) {
    const std::string& group = kGroup;
    app.add_option("--channel", options.channels,
                   "a channel FREQ[:MODE[:BANDWIDTH]][=NAME]: 118.1M:am:8.33k, "
                   "+250k:usb:2.7k=Bake (a sign: offset from the centre); repeatable; mode and "
                   "bandwidth default to --mode and --bandwidth")
        ->check(CLI::Validator(
            [](std::string& text) {
                // The validator returns an empty string for a valid spec and the parse message
                // otherwise. Only the message is used here; the spec itself is parsed again by
                // channelsOf.
                const auto parsed = conversion::parseChannelSpec(text);
                const auto* problem = std::get_if<ChannelProblem>(&parsed);
                return problem ? problem->message : std::string{};
            },
            "SPEC"))
        ->group(group);
    // No validator: a file name cannot be checked until it is read in channelsOf, and "auto" is
    // passed on for the channel finder.
    app.add_option("--channels", options.channelsFile,
                   "a file of channels, one SPEC a line, '#' starts a comment; auto: the channels "
                   "found in the recording (as --find-channels lists them), all converted")
        ->group(group);
    app.add_option(
           "--channel-grid", options.grids,
           "channels START:STEP:COUNT[:MODE[:BANDWIDTH]], e.g. 446.00625M:12.5k:16:fm:12.5k "
           "(the 16 PMR446 channels), named 1 ... COUNT; repeatable")
        ->check(CLI::Validator(
            [](std::string& text) {
                const auto parsed = conversion::parseChannelGrid(text);
                const auto* problem = std::get_if<ChannelProblem>(&parsed);
                return problem ? problem->message : std::string{};
            },
            "GRID"))
        ->group(group);
}

} // namespace

void addChannelOptions(CLI::App& app, ChannelOptions& options) {
    const std::string& group = kGroup;
    addChannelLists(app, options);
    app.add_option("--squelch", options.squelch,
                   "auto (opens --squelch-margin dB above each channel's noise floor) or a level "
                   "in dB relative to a full-scale carrier, e.g. -50")
        ->check(CLI::Validator(
            [](std::string& text) {
                // Any text other than "auto" must pass levelOf, so "-50" is accepted and "loud"
                // gets the message.
                return text == "auto" || levelOf(text)
                           ? std::string{}
                           : "'" + text + "' ist weder auto noch ein Pegel in dB";
            },
            "auto|DB"))
        ->group(group);
    // The range check refuses values outside 3 to 40 at parse time. capture_default_str shows the
    // struct's default, 8, in the help.
    app.add_option("--squelch-margin", options.squelchMarginDb,
                   "auto squelch: dB above the noise floor that open it (3 ... 40)")
        ->check(CLI::Range(3.0, 40.0))
        ->capture_default_str()
        ->group(group);
    app.add_option("--hang", options.hangSeconds,
                   "seconds the squelch stays open after the signal (0 ... 10)")
        ->check(CLI::Range(0.0, 10.0))
        ->capture_default_str()
        ->group(group);
    app.add_option("--min-length", options.minSeconds,
                   "seconds a signal must last to count as a transmission (0 ... 10)")
        ->check(CLI::Range(0.0, 10.0))
        ->capture_default_str()
        ->group(group);
    app.add_flag("--split", options.isSplit,
                 "each transmission into its own file (with --pre-roll before it)")
        ->group(group);
    app.add_option("--pre-roll", options.preRollSeconds,
                   "seconds of audio kept before each transmission with --split (0 ... 2)")
        ->check(CLI::Range(0.0, 2.0))
        ->capture_default_str()
        ->group(group);
    app.add_option("--squelch-mode", options.squelchMode,
                   "without --split: drop (leave out) or mute (silence) the closed squelch")
        ->check(CLI::IsMember({"drop", "mute"}))
        ->capture_default_str()
        ->group(group);
    app.add_flag("--shared-decimation", options.isShared,
                 "channels close together share a first decimation, lined up with their single "
                 "runs (the default; kept for older command lines)")
        ->group(group);
    // Clears the same field that --shared-decimation sets, so sharing stays on unless --exact is
    // given.
    app.add_flag_callback("--exact", [&options] { options.isShared = false; },
                 "every channel from the recording's rate, byte for byte its single run (slower; "
                 "default: channels close together share a first decimation, their audio within "
                 "a few 16-bit steps of the single run's)")
        ->group(group);
    // expected(0, 1) lets --annotate stand without a value, so it can be used without naming a
    // file.
    app.add_option("--annotate", options.annotatePath,
                   "write a SigMF description (.sigmf-meta) of the recording with one annotation "
                   "per transmission; without a value <recording stem>.sigmf-meta beside it or "
                   "in -O")
        ->expected(0, 1)
        ->group(group);
    app.add_option("--start-time", options.startTime,
                   "the recording's start, ISO 8601: 2025-05-20T11:33:33Z or with an offset "
                   "(+02:00) in UTC, without either local time; sets or corrects it for names, "
                   "report, descriptions and the activity map")
        ->check(CLI::Validator(
            [](std::string& text) {
                // Refuses any text that startTimeOfIsoText cannot read as a time.
                return recording_files::startTimeOfIsoText(text)
                           ? std::string{}
                           : "'" + text + "' ist keine Zeit wie 2025-05-20T11:33:33Z";
            },
            "ISO"))
        ->group(group);
}

// Collects the channels in a fixed order: each --channel, then every grid's channels, then the
// file's lines. The first problem is returned at once and the specs gathered so far are dropped.
// The count is checked only after all three sources are read. For example, two --channel options
// and one 16-channel grid give 18 specs, which are then compared with kMaxChannels.
std::variant<std::vector<ChannelSpec>, ChannelProblem> channelsOf(const ChannelOptions& options) {
    std::vector<ChannelSpec> specs;
    for (const std::string& text : options.channels) {
        auto parsed = conversion::parseChannelSpec(text);
        if (auto* problem = std::get_if<ChannelProblem>(&parsed)) {
            return *problem;
        }
        specs.push_back(std::get<ChannelSpec>(std::move(parsed)));
    }
    for (const std::string& text : options.grids) {
        auto parsed = conversion::parseChannelGrid(text);
        if (auto* problem = std::get_if<ChannelProblem>(&parsed)) {
            return *problem;
        }
        auto& grid = std::get<std::vector<ChannelSpec>>(parsed);
        specs.insert(specs.end(), grid.begin(), grid.end());
    }
    // "auto": the channels are found in the recording (cli/find_command.h), not read.
    if (options.channelsFile && *options.channelsFile != "auto") {
        auto read = conversion::readChannelFile(*options.channelsFile);
        if (auto* problem = std::get_if<ChannelProblem>(&read)) {
            return *problem;
        }
        auto& listed = std::get<std::vector<ChannelSpec>>(read);
        specs.insert(specs.end(), listed.begin(), listed.end());
    }
    if (specs.size() > conversion::kMaxChannels) {
        return ChannelProblem{"Zu viele Kanäle: " + std::to_string(specs.size()) + ", höchstens " +
                              std::to_string(conversion::kMaxChannels) + "."};
    }
    return specs;
}

// Without --squelch, kind and levelDb keep SquelchChoice's own defaults. With "auto", levelOf
// fails and levelDb becomes 0, which the Auto kind does not use. With "-50", the kind is Level and
// levelDb is -50.
conversion::SquelchChoice squelchOf(const ChannelOptions& options) {
    conversion::SquelchChoice choice;
    if (options.squelch) {
        choice.kind = *options.squelch == "auto" ? conversion::SquelchKind::Auto
                                                 : conversion::SquelchKind::Level;
        choice.levelDb = levelOf(*options.squelch).value_or(0.0);
    }
    choice.openAboveFloorDb = options.squelchMarginDb;
    choice.hangSeconds = options.hangSeconds;
    choice.minSeconds = options.minSeconds;
    choice.preRollSeconds = options.preRollSeconds;
    choice.isSplit = options.isSplit;
    // The parser only accepts drop or mute, so any value other than mute means Drop.
    choice.closed = options.squelchMode == "mute" ? conversion::ClosedSquelch::Mute
                                                  : conversion::ClosedSquelch::Drop;
    return choice;
}

} // namespace quarnel::cli
