/*
 * Builds the CLI11 parser for quarnel-cli, fills a CliOptions from argv and turns those options
 * into the converter's Settings and ConversionRequest. parseCommandLine registers the option
 * groups, parses the reversed list from argumentsForParser, takes the first INPUT as `input`, then
 * runs checkCombinations, whose CLI::ValidationError goes through the same catch as any parse
 * error. Choices stay as words until settingsOf and requestOf look them up in kModes, kFilters and
 * kInputKinds with at(), so each IsMember list and its table must hold the same words. Frequencies
 * stay text until hertz() reads them.
 */
#include "cli/cli_options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>

#include <CLI/CLI.hpp>

#include "cli/find_command.h"
#include "cli/number_options.h"
#include "conversion/conversion_run.h"
#include "conversion/filter_cutoff.h"
#include "conversion/tuning.h"
#include "recording_files/hertz_text.h"
#include "recording_files/recording_kind.h"
#include "recording_files/sample_format.h"

namespace quarnel::cli {

namespace {

using conversion::Decimation;
using conversion::InputKind;
using conversion::LowpassFilter;
using conversion::OutputFormat;
using conversion::OutputMode;

// The keys are exactly the words the --mode check accepts; settingsOf reads this map with at(),
// which throws std::out_of_range for a missing key, so a word added to the IsMember list needs an
// entry here too.
const std::map<std::string, OutputMode> kModes = {
    {"real", OutputMode::Real}, {"real-inv", OutputMode::RealInv}, {"fm", OutputMode::FM},
    {"am", OutputMode::AM},     {"usb", OutputMode::USB},          {"lsb", OutputMode::LSB}};
// The keys must match the --filter IsMember list word for word, for the same at() lookup in
// settingsOf.
const std::map<std::string, LowpassFilter> kFilters = {
    {"none", LowpassFilter::None},   {"800", LowpassFilter::Hz800},
    {"1600", LowpassFilter::Hz1600}, {"3200", LowpassFilter::Hz3200},
    {"7200", LowpassFilter::Hz7200}, {"14400", LowpassFilter::Hz14400}};
// Read with at() by requestOf; the keys mirror the --input-kind IsMember list, and the word
// "complex16s" selects Signed8Iq.
const std::map<std::string, InputKind> kInputKinds = {
    {"auto", InputKind::Auto},   {"wav", InputKind::Wav},
    {"raw16", InputKind::Raw16}, {"complex16s", InputKind::Signed8Iq},
    {"cu8", InputKind::Cu8},     {"cs8", InputKind::Cs8},
    {"cs16", InputKind::Cs16},   {"cf32", InputKind::Cf32},
    {"sigmf", InputKind::Sigmf}};

// "1 ... 1000": a range as the help text shows it.
std::string rangeText(conversion::ValueRange range) {
    // 64 bytes hold two %g numbers with room to spare; snprintf truncates rather than overrunning.
    // %g drops trailing zeros, so a range of 0.5 and 10 reads "0.5 ... 10".
    char text[64];
    std::snprintf(text, sizeof text, "%g ... %g", range.lowest, range.highest);
    return text;
}

// The filters' names are their design at 48 kHz; what they cut scales with the input's rate.
std::string filterHelpText() {
    // The text ends up as "... at 48 kHz 800, 1600, ... Hz": the first number gets a space before
    // it, each later one ", ".
    std::string text = "Named for 48 kHz input; the cutoff (-6 dB) scales with the input's rate: "
                       "at 48 kHz";
    const char* separator = " ";
    for (const auto filter : {LowpassFilter::Hz800, LowpassFilter::Hz1600, LowpassFilter::Hz3200,
                              LowpassFilter::Hz7200, LowpassFilter::Hz14400}) {
        // Each of the five named filters is asked for its cutoff at 48000 Hz and rounded to whole
        // hertz; the dereference needs filterCutoffHz to return a value for each of them.
        text += separator + std::to_string(std::lround(*conversion::filterCutoffHz(filter, 48000)));
        separator = ", ";
    }
    return text + " Hz, at 12 kHz a quarter of that (the information lines show it for the input)";
}

// Accepts what readHertz reads: "-250k", "12.5k", "99.9M".
const CLI::Validator kHertz(
    [](std::string& text) {
        // CLI11's convention: an empty string accepts the text, any other string is the error
        // shown. The text is left unchanged, so the stored option still holds what the user typed
        // and hertz() reads it again later.
        return recording_files::readHertz(text)
                   ? std::string{}
                   : "'" + text + "' is no frequency (Hz, k or M suffix)";
    },
    "HZ");

// Returns nullopt both when the option was not given and when readHertz cannot read the text, so
// callers see only "a value or none".
std::optional<double> hertz(const std::optional<std::string>& text) {
    return text ? recording_files::readHertz(*text) : std::nullopt;
}

// The inputs, where the outputs go and how the inputs are read.
void addInputOptions(CLI::App& app, CliOptions& options) {
    // required() makes parse throw when no INPUT is given, which is what lets parseCommandLine
    // call inputs.front() without a check.
    app.add_option("INPUT", options.inputs,
                   "I/Q recordings or folders of them to convert; - reads standard input")
        ->required();
    app.add_option("-o,--output", options.output,
                   "output file (- for standard output); default: the proposed name in INPUT's "
                   "folder");
    app.add_option("-O,--output-dir", options.outputDir,
                   "folder for the outputs of all inputs; default: beside each input");
    app.add_flag("-r,--recursive", options.recursive, "search folders with their subfolders");
    // Leaving -j out keeps `jobs` empty; any value given, even 1, makes isBatch choose the batch
    // driver.
    app.add_option("-j,--jobs", options.jobs, "files converted at once; default: the cores")
        ->check(CLI::Range(1, 1024));
    app.add_flag("-y,--overwrite", options.overwrite,
                 "replace existing outputs (never an input of the call, never through a "
                 "symbolic link); default: keep them and skip the input");
    app.add_option("--report", options.reportPath,
                   "write a JSON report with one record per input to this file");
    app.add_option("--input-kind", options.inputKind,
                   "auto (default: RIFF/RF64 by content, else by extension), wav (16-bit stereo "
                   "PCM only), raw16 (header-less 16-bit I/Q), complex16s (8-bit HackRF), cu8, "
                   "cs8, cs16, cf32 (header-less I/Q), sigmf (.sigmf-meta + .sigmf-data)")
        ->check(CLI::IsMember(
            {"auto", "wav", "raw16", "complex16s", "cu8", "cs8", "cs16", "cf32", "sigmf"}));
    // The default "48000" stays in `rate` whether or not --rate was given, which is why
    // parseCommandLine records isRateGiven separately.
    app.add_option("--rate", options.rate,
                   "sample rate in Hz (k or M allowed, e.g. 2.4M): of complex16s and raw16 "
                   "input; for the other kinds it replaces the rate the recording names (or "
                   "serves one that names none)")
        ->check(CLI::Validator(
            [](std::string& text) -> std::string {
                // readSampleRate yields either a rate or a RateRefusal; only the refusal's message
                // matters here, a rate means acceptance.
                const auto rate = recording_files::readSampleRate(text);
                const auto* refusal = std::get_if<recording_files::RateRefusal>(&rate);
                return refusal ? refusal->message : std::string{};
            },
            "HZ"))
        ->capture_default_str();
    app.add_option("--iq-pair", options.iqPair,
                   "which pair of channels holds I and Q in a WAV with four or more channels "
                   "(1: channels 1 and 2)")
        ->check(CLI::Validator(
            [](std::string& text) -> std::string {
                // A recording holds at most kMaxChannels channels, kMaxChannels / 2 pairs.
                constexpr unsigned kMaxPairs = recording_files::kMaxChannels / 2;
                // from_chars into an unsigned refuses a sign, and checking that `end` reached the
                // text's end refuses trailing characters, so "2x" or "-1" fail. "2" passes and
                // names channels 3 and 4; requestOf later turns it into 0-based 1.
                unsigned pair = 0;
                const auto [end, error] =
                    std::from_chars(text.data(), text.data() + text.size(), pair);
                return error == std::errc{} && end == text.data() + text.size() && pair >= 1 &&
                               pair <= kMaxPairs
                           ? std::string{}
                           : "'" + text +
                                 "' ist kein I/Q-Paar; die Paare zählen von 1 (Kanäle "
                                 "1 und 2) bis " +
                                 std::to_string(kMaxPairs);
            },
            "N"))
        ->capture_default_str();
}

// The conversion itself: format, mode, filter, gain, pictures and --info.
void addConversionOptions(CLI::App& app, CliOptions& options) {
    // No default value: `format` stays empty until requestOf chooses wav, or bin for raw16 input.
    app.add_option("--format", options.format,
                   "wav (with header) or bin (bare samples); default wav, bin for raw16")
        ->check(CLI::IsMember({"wav", "bin"}));
    app.add_option("--mode", options.mode, "real, real-inv, fm, am, usb or lsb")
        ->check(CLI::IsMember({"real", "real-inv", "fm", "am", "usb", "lsb"}))
        ->capture_default_str();
    app.add_option("--filter", options.filter,
                   "low-pass of the demodulating modes: none, 800, 1600, 3200, 7200, 14400. " +
                       filterHelpText())
        ->check(CLI::IsMember({"none", "800", "1600", "3200", "7200", "14400"}))
        ->capture_default_str();
    // settingsOf casts the accepted number straight to Decimation, so only these four numbers may
    // reach it.
    app.add_option("--decimation", options.decimation, "1, 2, 4 or 6 (acts only with a filter)")
        ->check(CLI::IsMember({1, 2, 4, 6}))
        ->capture_default_str();
    // No range check here: any number is accepted, settingsOf clamps it and rangeNotes reports the
    // clamp.
    app.add_option("--gain", options.gain,
                   "output gain, kept within " + rangeText(conversion::kGainRange))
        ->capture_default_str();
    app.add_flag("--am-hp", options.amHighPass, "AM DC high-pass on");
    app.add_option("--am-alpha", options.amAlpha,
                   "AM high-pass coefficient, kept within " +
                       rangeText(conversion::kAmHighPassAlphaRange))
        ->capture_default_str();
    app.add_flag("-q,--quiet", options.quiet, "no information lines, no progress");
    app.add_option("--waterfall", options.waterfall,
                   "PNG of the input's spectrum over time; without -o (and --spectrogram) "
                   "only the picture is made; in a batch the value replaces the extension of "
                   "each output's name (e.g. _wf.png) and the inputs are converted");
    app.add_option("--spectrogram", options.spectrogram,
                   "PNG of the output's spectrum over time (with the conversion); in a batch "
                   "like --waterfall");
    // The flag's pointer is kept so --json can be tied to it with needs(): --json without --info
    // is a parse error.
    auto* info = app.add_flag("--info", options.info,
                              "describe each INPUT as a run would before converting it (kind, "
                              "format, rate, samples, length, centre, start, notes), convert "
                              "nothing");
    app.add_flag("--json", options.json, "with --info: one JSON object per input and line")
        ->needs(info);
}

// Tuning to a channel.
void addTuningOptions(CLI::App& app, CliOptions& options) {
    // The same group name on each tuning option puts them under one heading in the help.
    const std::string tuning = "Tuning (demodulating modes; any of these tunes the conversion)";
    // The pointer serves --freq's excludes(): giving both --offset and --freq is a parse error.
    auto* offset = app.add_option("--offset", options.offset,
                                  "channel: its carrier's offset from the recording's centre, "
                                  "e.g. -250k")
                       ->check(kHertz)
                       ->group(tuning);
    app.add_option("--freq", options.freq,
                   "channel: its carrier's absolute frequency, e.g. 99.9M (needs --centre or "
                   "the recording's metadata)")
        ->check(kHertz)
        ->excludes(offset)
        ->group(tuning);
    // Unlike kHertz, which takes negative offsets such as -250k, this check refuses zero and
    // negative values; --centre is not put in the tuning group, so it shows among the general
    // options.
    app.add_option("--centre", options.centre,
                   "the recording's centre frequency, e.g. 99.9M: replaces the one it names "
                   "(shown, used by --freq and the pictures)")
        ->check(CLI::Validator(
            [](std::string& text) -> std::string {
                const auto hertz = recording_files::readHertz(text);
                return hertz && *hertz > 0
                           ? std::string{}
                           : "'" + text + "' is no frequency above 0 Hz (k and M allowed)";
            },
            "HZ"));
    app.add_option("--bandwidth", options.bandwidth,
                   "channel bandwidth; default FM 200k (broadcast), AM 10k, USB/LSB 3k; FM "
                   "below 100k is narrow-band FM")
        ->check(kHertz)
        ->group(tuning);
    app.add_option("--deemphasis", options.deemphasis,
                   "FM de-emphasis 50, 75 (us) or none; default 50 for broadcast FM, else none")
        ->check(CLI::IsMember({"50", "75", "none"}))
        ->group(tuning);
    app.add_flag("--agc", options.agc, "automatic gain control (AM, USB, LSB)")->group(tuning);
    app.add_option("--audio-rate", options.audioRate,
                   "output rate of the tuned audio in Hz (1000 ... 384000), default 48000")
        ->check(kHertz)
        ->group(tuning);
}

// What the options together cannot mean, found before any input is opened (CLI::ValidationError).
void checkCombinations(const CLI::App& app, CliOptions& options) {
    // A "-" anywhere among the inputs, not only the first, counts as standard input.
    const bool hasStream =
        std::find(options.inputs.begin(), options.inputs.end(), "-") != options.inputs.end();
    // The checks run in order and the first that fails throws, so one call reports one problem.
    if (options.output && options.inputs.size() > 1) {
        throw CLI::ValidationError("-o", "names one output; use -O for several inputs");
    }
    if (options.output && options.outputDir) {
        throw CLI::ValidationError("-o", "and -O exclude each other");
    }
    // Comparing the optional with "-" is false when -o was not given.
    if (options.output == "-" && isBatch(options)) {
        throw CLI::ValidationError("-o", "- (standard output) takes one input, without -O, "
                                         "-r, -j, -y or --report");
    }
    if (hasStream && isBatch(options)) {
        throw CLI::ValidationError("INPUT", "- (standard input) is converted alone, "
                                            "without -O, -r, -j, -y or --report");
    }
    // What no recording can make work is a usage error, before any input is opened.
    if (const auto problem = conversion::checkTuningValues(settingsOf(options).tuning)) {
        using Value = conversion::TuningValueProblem::Value;
        throw CLI::ValidationError(
            problem->value == Value::Bandwidth ? "--bandwidth" : "--audio-rate", problem->message);
    }
    // --info describes and writes nothing: what names outputs would act on nothing.
    if (options.info) {
        for (const char* name : {"-o", "-O", "--report", "--waterfall", "--spectrogram",
                                 "--channel", "--channels", "--channel-grid", "-y", "-j"}) {
            // app.count tells whether an option appeared on the command line, whatever its value.
            if (app.count(name) > 0) {
                throw CLI::ValidationError(
                    name, "gilt nicht mit --info, das nur beschreibt und nichts schreibt");
            }
        }
    }
    // A channel option without channels would act on nothing: refused, not dropped.
    if (!options.channelOptions.hasChannels()) {
        for (const char* name :
             {"--squelch", "--squelch-margin", "--hang", "--min-length", "--split", "--pre-roll",
              "--squelch-mode", "--shared-decimation", "--exact", "--annotate"}) {
            if (app.count(name) > 0) {
                throw CLI::ValidationError(name, "gilt nur mit Kanälen (--channel, --channels "
                                                 "oder --channel-grid)");
            }
        }
    }
    // Every kind but auto, wav and sigmf counts as header-less, raw16 and complex16s included.
    const bool isHeaderless =
        options.inputKind != "auto" && options.inputKind != "wav" && options.inputKind != "sigmf";
    // The default pair 1 passes, so only an explicit --iq-pair of 2 or more is refused for these
    // kinds.
    if (options.iqPair > 1 && isHeaderless) {
        throw CLI::ValidationError("--iq-pair", "Rohdaten (--input-kind " + options.inputKind +
                                                    ") haben nur ein I/Q-Paar");
    }
    // Only a batch without -o and without channels names pictures after each output, so only there
    // is the value a name's ending that must not contain a folder.
    if (isBatch(options) && !options.output && !options.channelOptions.hasChannels()) {
        // Each input's pictures are named after its output: the value is a name's end.
        for (const auto* picture : {&options.waterfall, &options.spectrogram}) {
            if (*picture && picture->value().find('/') != std::string::npos) {
                throw CLI::ValidationError(
                    picture == &options.waterfall ? "--waterfall" : "--spectrogram",
                    "mehrere Eingaben: der Wert ersetzt die Endung jeder Ausgabe (z. B. "
                    "_wf.png) und enthält kein /");
            }
        }
        // True only when both are given and equal; two empty optionals do not reach the
        // comparison.
        if (options.waterfall && options.waterfall == options.spectrogram) {
            throw CLI::ValidationError("--spectrogram",
                                       "Wasserfall und Spektrogramm wären dieselbe Datei");
        }
    }
}

} // namespace

// Exit statuses: 0 after --help or --version, 2 for any usage error; on success exitStatus is not
// touched.
std::optional<CliOptions> parseCommandLine(int argc, char** argv, int& exitStatus) {
    CliOptions options;
    CLI::App app{"quarnel-cli: converts an I/Q recording into a 16-bit mono recording, as the "
                 "Quarnel window does."};
    app.set_version_flag("--version", std::string("quarnel-cli ") + QUARNEL_VERSION);
    addInputOptions(app, options);
    addConversionOptions(app, options);
    addTuningOptions(app, options);
    addChannelOptions(app, options.channelOptions);
    refuseNonFiniteNumbers(app);
    addFindOption(app, options.findChannelsPath);
    try {
        if (argc > 0) {
            // Gives usage and error texts the program name as it was invoked, since parsing from a
            // vector would not set it.
            app.name(argv[0]); // as parse(argc, argv) names it
        }
        // The vector form of parse consumes arguments from the back, hence the reversed list from
        // argumentsForParser.
        app.parse(argumentsForParser(argc, argv));
        // Cannot meet an empty list: INPUT is required, so parse has already thrown.
        options.input = options.inputs.front();
        // Inside the try so a ValidationError from the combinations is printed by app.exit like
        // any parse error and ends with status 2.
        checkCombinations(app, options);
    } catch (const CLI::ParseError& error) {
        // app.exit prints the help, version or error and returns its code; only 0 stays 0, every
        // other code becomes 2.
        exitStatus = app.exit(error) == 0 ? 0 : 2;
        return std::nullopt;
    }
    // Only the count tells a given --rate from the default text, which looks the same in `rate`.
    options.isRateGiven = app.count("--rate") > 0;
    // --find-channels takes 0 or 1 values, and given without one the path can stay empty; an empty
    // string marks it as asked for, which runFindChannels refuses and --info uses to print only
    // the count.
    if (app.count("--find-channels") > 0 && !options.findChannelsPath) {
        options.findChannelsPath = std::string();
    }
    return options;
}

// Answered from the options and, for a lone input, from the file system.
bool isBatch(const CliOptions& options) {
    // One file's many-channel run takes -O (its folder) and --report (its report) itself.
    const bool isChannelRun = options.channelOptions.hasChannels();
    // Any one of these is enough; -j counts as soon as it is given, whatever its value.
    if (options.inputs.size() > 1 || options.recursive || options.jobs || options.overwrite ||
        (!isChannelRun && (options.outputDir || options.reportPath))) {
        return true;
    }
    std::error_code error;
    // The error_code form makes an unreadable or missing path read as "not a folder" instead of
    // throwing; standard input is never looked up.
    return options.input != "-" && std::filesystem::is_directory(options.input, error);
}

// The at() lookups find every word the parser let through, as the IsMember lists match the tables.
conversion::Settings settingsOf(const CliOptions& options) {
    conversion::Settings settings;
    settings.outputMode = kModes.at(options.mode);
    settings.lowpassFilter = kFilters.at(options.filter);
    settings.decimation = static_cast<Decimation>(options.decimation);
    settings.hasAmHighPass = options.amHighPass;
    // Out-of-range values are clamped without a word here; rangeNotes produces the matching notes.
    settings.amHighPassAlpha = conversion::kAmHighPassAlphaRange.clamp(options.amAlpha);
    settings.outputGain = conversion::kGainRange.clamp(options.gain);
    conversion::TuningSettings& tuning = settings.tuning;
    tuning.offsetHz = hertz(options.offset);
    tuning.frequencyHz = hertz(options.freq);
    tuning.centreFrequencyHz = hertz(options.centre);
    tuning.bandwidthHz = hertz(options.bandwidth);
    tuning.audioRateHz = hertz(options.audioRate);
    tuning.hasAgc = options.agc;
    // Without --deemphasis the tuning keeps its own default; the explicit word "none" becomes
    // Deemphasis::None.
    if (options.deemphasis) {
        tuning.deemphasis = *options.deemphasis == "50"   ? conversion::Deemphasis::Us50
                            : *options.deemphasis == "75" ? conversion::Deemphasis::Us75
                                                          : conversion::Deemphasis::None;
    }
    return settings;
}

std::vector<std::string> rangeNotes(const CliOptions& options) {
    std::vector<std::string> notes;
    // Applies the same clamp as settingsOf, so a note appears exactly when settingsOf changes a
    // value.
    const auto check = [&](const char* name, double value, conversion::ValueRange range) {
        const double used = range.clamp(value);
        // Inside the range clamp returns the value itself, so the exact comparison is meant.
        if (used != value) {
            // 160 bytes hold the name, two numbers and the range text; snprintf would truncate a
            // longer note rather than overrun.
            char text[160];
            std::snprintf(text, sizeof text, "%s %g liegt außerhalb von %s; verwendet wird %g.",
                          name, value, rangeText(range).c_str(), used);
            notes.emplace_back(text);
        }
    };
    check("--gain", options.gain, conversion::kGainRange);
    check("--am-alpha", options.amAlpha, conversion::kAmHighPassAlphaRange);
    return notes;
}

// The single run: the same request built for the first input.
conversion::ConversionRequest requestOf(const CliOptions& options) {
    return requestOf(options, options.input);
}

conversion::ConversionRequest requestOf(const CliOptions& options, const std::string& inputPath) {
    conversion::ConversionRequest request;
    request.inputPath = inputPath;
    request.inputKind = kInputKinds.at(options.inputKind);
    // Only "auto" is refined here; a kind given on the command line is kept as it is.
    if (request.inputKind == InputKind::Auto) {
        // "auto" reads WAVs of every sample format; a name that says WAV is read as one
        // (whose content must then say so too).
        request.isAnyWavFormat = true;
        // A ".wav" name is read as a WAV and its content must agree; any other name stays Auto and
        // is sorted by content.
        if (recording_files::kindFromExtension(inputPath) == recording_files::RecordingKind::Wav) {
            request.inputKind = InputKind::Wav;
        }
    }
    // iqPair is at least 1 after the parser's check, so the 0-based index cannot wrap around.
    request.iqPair = options.iqPair - 1;
    if (const auto centre = hertz(options.centre)) {
        // The request gets the centre rounded to whole hertz; the pictures keep the exact value.
        // The parser has made sure it is above 0, so the cast to unsigned is in range.
        request.centreHz = static_cast<std::uint64_t>(std::llround(*centre));
        request.pictures.centreFrequencyHz = *centre;
    }
    // Given, the rate replaces what a recording names; not given, the default serves only the
    // two header-less kinds that always took it.
    request.rateTextUse = options.isRateGiven ? conversion::RateTextUse::Override
                                              : conversion::RateTextUse::HeaderlessOnly;
    // An empty output path asks for the proposed name beside the input.
    request.outputPath = options.output.value_or("");
    // The inputKind is read after the auto refinement, which only ever yields Wav, so bin is the
    // default only for an explicit raw16.
    const std::string format =
        options.format.value_or(request.inputKind == InputKind::Raw16 ? "bin" : "wav");
    // Any word but "wav" gives bare samples; the parser lets only wav and bin through.
    request.outputFormat = format == "wav" ? OutputFormat::Wav : OutputFormat::Bare;
    request.rateText = options.rate;
    request.pictures.waterfallPath = options.waterfall;
    request.pictures.spectrogramPath = options.spectrogram;
    // "-" on either side marks a stream, which the run reads or writes once.
    request.isInputStream = inputPath == "-";
    request.isOutputStream = request.outputPath == "-";
    return request;
}

} // namespace quarnel::cli
