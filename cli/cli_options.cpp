#include "cli/cli_options.h"

#include <algorithm>
#include <map>

#include <CLI/CLI.hpp>

namespace quarnel::cli {

namespace {

const std::map<std::string, std::uint8_t> kModes = {
    {"real", 0}, {"real-inv", 1}, {"fm", 2}, {"am", 3}, {"usb", 4}, {"lsb", 5}};
const std::map<std::string, std::int32_t> kFilters = {
    {"none", 0}, {"800", 1}, {"1600", 2}, {"3200", 3}, {"7200", 4}, {"14400", 5}};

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
                   "wav (16-bit I/Q WAV), raw16 (header-less 16-bit I/Q), complex16s (8-bit)")
        ->check(CLI::IsMember({"wav", "raw16", "complex16s"}));
    app.add_option("--rate", options.rate, "sample rate in Hz of complex16s and raw16 input")
        ->capture_default_str();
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
    app.add_option("--gain", options.gain, "output gain, kept within 1 ... 1000")
        ->capture_default_str();
    app.add_flag("--am-hp", options.amHighPass, "AM DC high-pass on");
    app.add_option("--am-alpha", options.amAlpha, "AM high-pass coefficient, kept within 0.9 ... 1.0")
        ->capture_default_str();
    app.add_flag("-q,--quiet", options.quiet, "no information lines, no progress");
    app.add_option("--waterfall", options.waterfall,
                   "PNG of the input's spectrum over time; without -o (and --spectrogram) "
                   "only the picture is made");
    app.add_option("--spectrogram", options.spectrogram,
                   "PNG of the output's spectrum over time (with the conversion)");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        exitStatus = app.exit(error) == 0 ? 0 : 2;
        return std::nullopt;
    }
    return options;
}

void applyOptions(const CliOptions& options, conversion::ConverterState& state) {
    state.IQConversionAusgabemode = kModes.at(options.mode);
    state.IQConversionFirFilter = kFilters.at(options.filter);
    state.dezRX1 = static_cast<std::uint8_t>(options.decimation);
    state.Complex16sFile = options.inputKind == "complex16s";
    state.openDialogFilterIndex = inputFilterIndex(options);
    state.AMHPFAktive = options.amHighPass;
    // Written so that a NaN ends up at the lower limit, as an unreadable field would.
    state.IQ2RDC_Alpha = options.amAlpha >= 0.9 ? std::min(options.amAlpha, 1.0) : 0.9;
    state.outputGain = options.gain >= 1.0 ? std::min(options.gain, 1000.0) : 1.0;
    state.EditSamplerateCpx16s = options.rate;
}

int outputFilterIndex(const CliOptions& options) {
    const std::string format =
        options.format.value_or(options.inputKind == "raw16" ? "bin" : "wav");
    return format == "wav" ? 1 : 2;
}

int inputFilterIndex(const CliOptions& options) {
    if (options.inputKind == "complex16s") {
        return 4;
    }
    return options.inputKind == "raw16" ? 2 : 1;
}

} // namespace quarnel::cli
