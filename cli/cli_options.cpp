#include "cli/cli_options.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include <CLI/CLI.hpp>

#include "recording_files/recording_kind.h"

namespace quarnel::cli {

namespace {

using conversion::Decimation;
using conversion::InputKind;
using conversion::LowpassFilter;
using conversion::OutputFormat;
using conversion::OutputMode;

const std::map<std::string, OutputMode> kModes = {
    {"real", OutputMode::Real}, {"real-inv", OutputMode::RealInv}, {"fm", OutputMode::FM},
    {"am", OutputMode::AM},     {"usb", OutputMode::USB},          {"lsb", OutputMode::LSB}};
const std::map<std::string, LowpassFilter> kFilters = {
    {"none", LowpassFilter::Ohne},   {"800", LowpassFilter::Hz800},
    {"1600", LowpassFilter::Hz1600}, {"3200", LowpassFilter::Hz3200},
    {"7200", LowpassFilter::Hz7200}, {"14400", LowpassFilter::Hz14400}};
const std::map<std::string, InputKind> kInputKinds = {
    {"auto", InputKind::Auto},   {"wav", InputKind::Wav},
    {"raw16", InputKind::Raw16}, {"complex16s", InputKind::Complex16s},
    {"cu8", InputKind::Cu8},     {"cs8", InputKind::Cs8},
    {"cs16", InputKind::Cs16},   {"cf32", InputKind::Cf32},
    {"sigmf", InputKind::Sigmf}};

// "1 ... 1000": a range as the help text shows it.
std::string rangeText(conversion::ValueRange range) {
    char text[64];
    std::snprintf(text, sizeof text, "%g ... %g", range.lowest, range.highest);
    return text;
}

} // namespace

std::optional<CliOptions> parseCommandLine(int argc, char** argv, int& exitStatus) {
    CliOptions options;
    CLI::App app{"quarnel-cli: converts an I/Q recording into a 16-bit mono recording, as the "
                 "Quarnel window does."};
    app.set_version_flag("--version", std::string("quarnel-cli ") + QUARNEL_VERSION);
    app.add_option("INPUT", options.input, "I/Q recording to convert")->required();
    app.add_option("-o,--output", options.output,
                   "output file; default: the proposed name in INPUT's folder");
    app.add_option("--input-kind", options.inputKind,
                   "auto (default: RIFF/RF64 by content, else by extension), wav (16-bit stereo "
                   "PCM only), raw16 (header-less 16-bit I/Q), complex16s (8-bit HackRF), cu8, "
                   "cs8, cs16, cf32 (header-less I/Q), sigmf (.sigmf-meta + .sigmf-data)")
        ->check(CLI::IsMember(
            {"auto", "wav", "raw16", "complex16s", "cu8", "cs8", "cs16", "cf32", "sigmf"}));
    app.add_option("--rate", options.rate,
                   "sample rate in Hz: of complex16s and raw16 input; for the other kinds it "
                   "replaces the rate the recording names (or serves one that names none)")
        ->capture_default_str();
    app.add_option("--iq-pair", options.iqPair,
                   "which pair of channels holds I and Q in a WAV with four or more channels "
                   "(1: channels 1 and 2)")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    app.add_option("--centre", options.centreHz,
                   "centre frequency in Hz to show instead of the one the recording names")
        ->check(CLI::PositiveNumber);
    app.add_option("--format", options.format,
                   "wav (with header) or bin (bare samples); default wav, bin for raw16")
        ->check(CLI::IsMember({"wav", "bin"}));
    app.add_option("--mode", options.mode, "real, real-inv, fm, am, usb or lsb")
        ->check(CLI::IsMember({"real", "real-inv", "fm", "am", "usb", "lsb"}))
        ->capture_default_str();
    app.add_option("--filter", options.filter,
                   "low-pass of the demodulating modes: none, 800, 1600, 3200, 7200, 14400")
        ->check(CLI::IsMember({"none", "800", "1600", "3200", "7200", "14400"}))
        ->capture_default_str();
    app.add_option("--decimation", options.decimation, "1, 2, 4 or 6 (acts only with a filter)")
        ->check(CLI::IsMember({1, 2, 4, 6}))
        ->capture_default_str();
    app.add_option("--gain", options.gain,
                   "output gain, kept within " + rangeText(conversion::kGainRange))
        ->capture_default_str();
    app.add_flag("--am-hp", options.amHighPass, "AM DC high-pass on");
    app.add_option("--am-alpha", options.amAlpha,
                   "AM high-pass coefficient, kept within " +
                       rangeText(conversion::kAMDCAlphaRange))
        ->capture_default_str();
    app.add_flag("-q,--quiet", options.quiet, "no information lines, no progress");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        exitStatus = app.exit(error) == 0 ? 0 : 2;
        return std::nullopt;
    }
    options.isRateGiven = app.count("--rate") > 0;
    return options;
}

conversion::Settings settingsOf(const CliOptions& options) {
    conversion::Settings settings;
    settings.IQConversionAusgabemode = kModes.at(options.mode);
    settings.IQConversionFirFilter = kFilters.at(options.filter);
    settings.dezRX1 = static_cast<Decimation>(options.decimation);
    settings.AMHPFAktive = options.amHighPass;
    settings.IQ2RDC_Alpha = conversion::kAMDCAlphaRange.clamp(options.amAlpha);
    settings.outputGain = conversion::kGainRange.clamp(options.gain);
    return settings;
}

conversion::ConversionRequest requestOf(const CliOptions& options) {
    conversion::ConversionRequest request;
    request.inputPath = options.input;
    request.inputKind = kInputKinds.at(options.inputKind);
    if (request.inputKind == InputKind::Auto) {
        // "auto" reads WAVs of every sample format; a name that says WAV is read as one
        // (whose content must then say so too).
        request.isAnyWavFormat = true;
        if (recording_files::kindFromExtension(options.input) ==
            recording_files::RecordingKind::Wav) {
            request.inputKind = InputKind::Wav;
        }
    }
    request.iqPair = options.iqPair - 1;
    if (options.centreHz) {
        request.centreHz = static_cast<std::uint64_t>(std::llround(*options.centreHz));
    }
    // Given, the rate replaces what a recording names; not given, the default serves only the
    // two header-less kinds that always took it.
    request.rateTextUse = options.isRateGiven ? conversion::RateTextUse::Override
                                              : conversion::RateTextUse::HeaderlessOnly;
    request.outputPath = options.output.value_or("");
    const std::string format =
        options.format.value_or(request.inputKind == InputKind::Raw16 ? "bin" : "wav");
    request.outputFormat = format == "wav" ? OutputFormat::Wav : OutputFormat::Bare;
    request.rateText = options.rate;
    return request;
}

} // namespace quarnel::cli
