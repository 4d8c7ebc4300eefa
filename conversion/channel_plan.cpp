/*
 * Turns channel texts from the command line, a grid or a file into ChannelSpec values, and those
 * into planned channels. Text goes through splitAt and trimmed into fields, and readFrequency and
 * readModeAndBandwidth fill a spec. Every failure comes back as a ChannelProblem whose message
 * quotes the text and, for files, the line. readChannelFile bounds what it reads before
 * parseChannelFile parses it line by line through parseChannelSpec. planChannels plans each spec
 * with planTuning under the run's settings, then sorts the bands to refuse duplicates and
 * overlaps; channelSpecText writes a spec back in the form parseChannelSpec reads.
 */
#include "conversion/channel_plan.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "conversion/file_streams.h"
#include "recording_files/hertz_text.h"

namespace quarnel::conversion {

namespace {

// The accepted form, quoted in every refusal of a single channel so the user sees the syntax next
// to the error.
const char* const kSyntax = "FREQUENZ[:MODUS[:BANDBREITE]][=NAME]";

// Matches only the lower-case names, so an upper-case mode is no mode and leads to a refusal that
// names the field.
std::optional<OutputMode> modeOf(const std::string& text) {
    if (text == "fm") {
        return OutputMode::FM;
    }
    if (text == "am") {
        return OutputMode::AM;
    }
    if (text == "usb") {
        return OutputMode::USB;
    }
    if (text == "lsb") {
        return OutputMode::LSB;
    }
    return std::nullopt;
}

// Splits at every separator and keeps empty fields: "118.1M::12k" gives "118.1M", "" and "12k". An
// empty text gives one empty field, so callers may always read parts[0].
std::vector<std::string> splitAt(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t begin = 0;
    for (std::size_t end = text.find(separator); end != std::string::npos;
         end = text.find(separator, begin)) {
        parts.push_back(text.substr(begin, end - begin));
        begin = end + 1;
    }
    parts.push_back(text.substr(begin));
    return parts;
}

// Strips spaces, tabs and carriage returns at both ends; the carriage return matters for CRLF
// files read with getline. All-blank text gives an empty string.
std::string trimmed(const std::string& text) {
    const std::size_t begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos) {
        return {};
    }
    const std::size_t end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

// FREQ: with a sign an offset, else an absolute frequency. False when it is no frequency.
bool readFrequency(const std::string& text, ChannelSpec& spec) {
    // An empty field is no frequency, as in a text that starts with ':'.
    if (text.empty()) {
        return false;
    }
    // Only '+' is cut before reading; a leading '-' stays in the text handed to readHertz, which
    // then reads a negative offset.
    const bool isOffset = text.front() == '+' || text.front() == '-';
    const auto hertz = recording_files::readHertz(text.front() == '+' ? text.substr(1) : text);
    // "+-5k" is refused here even if the reader accepts the rest, so an offset carries exactly one
    // sign.
    if (!hertz || (text.front() == '+' && text.size() > 1 && text[1] == '-')) {
        return false;
    }
    // The sign alone decides which field is set and the other stays empty, so planTuning sees one
    // of the two.
    if (isOffset) {
        spec.offsetHz = *hertz;
    } else {
        spec.frequencyHz = *hertz;
    }
    return true;
}

// MODE and BANDWIDTH fields after the frequency (either may be empty).
std::optional<std::string> readModeAndBandwidth(const std::vector<std::string>& fields,
                                                std::size_t first, ChannelSpec& spec) {
    // At most two fields may follow the frequency, at first and first + 1. With first 1,
    // "118.1M:am:12k:x" has four fields and is refused.
    if (fields.size() > first + 2) {
        return "zu viele Felder";
    }
    // An empty field leaves spec.mode unset, so the run's mode applies in planChannels; this is
    // how "118.1M::12k" sets only a bandwidth.
    if (fields.size() > first && !fields[first].empty()) {
        spec.mode = modeOf(fields[first]);
        if (!spec.mode) {
            return "'" + fields[first] + "' ist kein Modus (fm, am, usb, lsb)";
        }
    }
    if (fields.size() > first + 1 && !fields[first + 1].empty()) {
        const auto bandwidth = recording_files::readHertz(fields[first + 1]);
        // Written as !(x > 0) so that zero, negative values and a NaN are all refused.
        if (!bandwidth || !(*bandwidth > 0.0)) {
            return "'" + fields[first + 1] + "' ist keine Bandbreite über 0 Hz";
        }
        spec.bandwidthHz = *bandwidth;
    }
    return std::nullopt;
}

// `where` is empty for a single channel; file messages add their place in parseChannelFile
// instead.
ChannelProblem notAChannel(const std::string& where, const std::string& text,
                           const std::string& why) {
    return {where + "'" + text + "' ist kein Kanal (" + kSyntax + "): " + why + "."};
}

// The channel's name in messages: its text as written, or its origin.
std::string nameOf(const ChannelSpec& spec) {
    return spec.origin.empty() ? std::string("Kanal") : spec.origin;
}

} // namespace

// Any mode other than the four demodulating ones is named "real".
std::string modeName(OutputMode mode) {
    switch (mode) {
    case OutputMode::FM:
        return "fm";
    case OutputMode::AM:
        return "am";
    case OutputMode::USB:
        return "usb";
    case OutputMode::LSB:
        return "lsb";
    default:
        return "real";
    }
}

std::variant<ChannelSpec, ChannelProblem> parseChannelSpec(const std::string& text) {
    ChannelSpec spec;
    // Splits at the first '=' only, so a name may itself hold '=' or ':'. Without '=', the whole
    // text is the body and the label stays empty.
    const std::size_t equals = text.find('=');
    const std::string body = trimmed(text.substr(0, equals));
    if (equals != std::string::npos) {
        spec.label = trimmed(text.substr(equals + 1));
        // Any byte below 0x20, or DEL, that is left after trimming is refused, so an inner tab or
        // a trailing newline fails.
        if (std::any_of(spec.label.begin(), spec.label.end(),
                        [](unsigned char c) { return c < 0x20 || c == 0x7f; })) {
            return notAChannel("", text, "der Name enthält Steuerzeichen");
        }
    }
    const std::vector<std::string> fields = splitAt(body, ':');
    // fields[0] always exists because splitAt returns at least one part.
    if (!readFrequency(fields[0], spec)) {
        return notAChannel("", text, "'" + fields[0] + "' ist keine Frequenz (Hz, k oder M)");
    }
    if (const auto why = readModeAndBandwidth(fields, 1, spec)) {
        return notAChannel("", text, *why);
    }
    // The origin starts with "Kanal " (six characters). parseChannelFile cuts exactly these with
    // substr(6), so the two must change together.
    spec.origin = "Kanal " + body;
    return spec;
}

std::string channelSpecText(const ChannelSpec& spec) {
    std::string text;
    // An absolute frequency wins when both are set. With neither set, the offset reads 0 and the
    // text is '+' followed by formatHertz(0).
    if (spec.frequencyHz) {
        text = formatHertz(*spec.frequencyHz);
    } else {
        const double offset = spec.offsetHz.value_or(0.0);
        // Without '+', a non-negative offset would read back as an absolute frequency; !(offset <
        // 0) also gives '+' to a NaN.
        if (!(offset < 0)) {
            text.push_back('+');
        }
        text += formatHertz(offset);
    }
    // The mode field is written, empty if need be, whenever a bandwidth follows, so the bandwidth
    // stays in the third field: no mode with a bandwidth gives "FREQ::" plus the bandwidth.
    if (spec.mode || spec.bandwidthHz) {
        text += ':';
        text += spec.mode ? modeName(*spec.mode) : std::string();
    }
    if (spec.bandwidthHz) {
        text += ':';
        text += formatHertz(*spec.bandwidthHz);
    }
    if (!spec.label.empty()) {
        text += '=';
        text += spec.label;
    }
    return text;
}

std::variant<std::vector<ChannelSpec>, ChannelProblem> parseChannelGrid(const std::string& text) {
    const std::vector<std::string> fields = splitAt(trimmed(text), ':');
    const auto refuse = [&text](const std::string& why) {
        return ChannelProblem{
            "'" + text +
            "' ist kein Kanalraster (START:SCHRITT:ANZAHL[:MODUS[:BANDBREITE]]): " + why + "."};
    };
    if (fields.size() < 3) {
        return refuse("zu wenige Felder");
    }
    ChannelSpec first;
    if (!readFrequency(fields[0], first)) {
        return refuse("'" + fields[0] + "' ist keine Frequenz");
    }
    // A leading '+' on the step is optional. A '-' is passed on to readHertz, so a negative step
    // counts downwards from START.
    const std::string stepText = fields[1].starts_with('+') ? fields[1].substr(1) : fields[1];
    const auto step = recording_files::readHertz(stepText);
    if (!step || *step == 0.0) {
        return refuse("'" + fields[1] + "' ist kein Schritt (eine Frequenz ungleich 0)");
    }
    std::size_t count = 0;
    // from_chars into size_t takes digits only. A sign, a fraction or trailing text sets error or
    // leaves end short of the field's end, and either refuses the count.
    const auto [end, error] =
        std::from_chars(fields[2].data(), fields[2].data() + fields[2].size(), count);
    if (error != std::errc{} || end != fields[2].data() + fields[2].size() || count == 0) {
        return refuse("'" + fields[2] + "' ist keine Anzahl");
    }
    // Checked before building, so an oversized count never allocates its specs.
    if (count > kMaxChannels) {
        return refuse("höchstens " + std::to_string(kMaxChannels) + " Kanäle, nicht " + fields[2]);
    }
    if (const auto why = readModeAndBandwidth(fields, 3, first)) {
        return refuse(*why);
    }
    std::vector<ChannelSpec> specs;
    // Each channel is START + k x STEP, computed from k rather than by adding STEP again and
    // again, so rounding does not accumulate: "118M:25k:3" gives 118M, 118.025M and 118.05M.
    for (std::size_t k = 0; k < count; ++k) {
        ChannelSpec spec = first;
        const double shift = static_cast<double>(k) * *step;
        if (spec.frequencyHz) {
            spec.frequencyHz = *first.frequencyHz + shift;
        } else {
            spec.offsetHz = *first.offsetHz + shift;
        }
        // Grid channels are named by their number, 1-based.
        spec.label = std::to_string(k + 1);
        spec.origin = "Kanal " + std::to_string(k + 1) + " des Rasters " + trimmed(text);
        specs.push_back(std::move(spec));
    }
    return specs;
}

std::variant<std::vector<ChannelSpec>, ChannelProblem> parseChannelFile(const std::string& text,
                                                                        const std::string& path) {
    std::vector<ChannelSpec> specs;
    std::istringstream lines(text);
    std::string line;
    // `number` counts every line, blank and comment lines included, so messages name the line as
    // the file shows it.
    for (std::size_t number = 1; std::getline(lines, line); ++number) {
        // Everything from the first '#' is dropped, including any '#' inside a name.
        const std::string content = trimmed(line.substr(0, line.find('#')));
        if (content.empty()) {
            continue;
        }
        const std::string where = "Kanaldatei " + path + ", Zeile " + std::to_string(number);
        auto parsed = parseChannelSpec(content);
        if (auto* problem = std::get_if<ChannelProblem>(&parsed)) {
            return ChannelProblem{where + ": " + problem->message};
        }
        ChannelSpec spec = std::get<ChannelSpec>(std::move(parsed));
        // substr(6) drops the "Kanal " that parseChannelSpec put before the body, which leaves the
        // file and line with the channel's text in brackets.
        spec.origin = where + " (" + spec.origin.substr(6) + ")";
        specs.push_back(std::move(spec));
        // Checked after each push, so the refusal names the line of the first channel over
        // kMaxChannels.
        if (specs.size() > kMaxChannels) {
            return ChannelProblem{where + ": höchstens " + std::to_string(kMaxChannels) +
                                  " Kanäle."};
        }
    }
    if (specs.empty()) {
        return ChannelProblem{"Kanaldatei " + path + " enthält keinen Kanal."};
    }
    return specs;
}

std::variant<std::vector<ChannelSpec>, ChannelProblem> readChannelFile(const std::string& path) {
    // A FIFO would block the open until someone writes to it; a device never ends.
    struct stat info {};
    // If stat fails, control falls through to the open, whose failure then reports errno; only an
    // existing path that is not a regular file is refused here.
    if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        return ChannelProblem{"Kanaldatei " + path +
                              " kann nicht gelesen werden. Sie ist keine reguläre Datei."};
    }
    std::ifstream file(path, std::ios::binary);
    if (file) {
        // A channel list is a few KiB; a megabyte is no channel file.
        constexpr std::streamsize kMostBytes = 1 << 20;
        // Asking for one byte beyond the limit tells a file of exactly 1 MiB from a longer one
        // without querying its size.
        std::string buffer(kMostBytes + 1, '\0');
        file.read(buffer.data(), kMostBytes + 1);
        if (file.bad()) {
            return ChannelProblem{"Kanaldatei " + path + " kann nicht gelesen werden."};
        }
        if (file.gcount() > kMostBytes) {
            return ChannelProblem{"Kanaldatei " + path + " ist zu groß für eine Kanalliste."};
        }
        // A short read without bad() is the end of the file; the buffer shrinks to what arrived.
        buffer.resize(static_cast<std::size_t>(file.gcount()));
        return parseChannelFile(buffer, path);
    }
    return ChannelProblem{"Kanaldatei " + path + " kann nicht gelesen werden. " +
                          systemReason(errno)};
}

std::variant<std::vector<PlannedChannel>, ChannelProblem>
planChannels(const std::vector<ChannelSpec>& specs, const Settings& settings, double inputRateHz,
             std::optional<double> metadataCentreHz) {
    if (specs.size() > kMaxChannels) {
        return ChannelProblem{"Zu viele Kanäle: " + std::to_string(specs.size()) + ", höchstens " +
                              std::to_string(kMaxChannels) + "."};
    }
    std::vector<PlannedChannel> channels;
    for (const ChannelSpec& spec : specs) {
        PlannedChannel channel;
        channel.spec = spec;
        // A spec's mode, frequency, offset and bandwidth replace the run's; all other tuning
        // settings are shared by every channel.
        channel.mode = spec.mode.value_or(settings.outputMode);
        TuningSettings tuning = settings.tuning;
        // Both fields are replaced even when unset, so the run's own frequency or offset never
        // carries over into a channel.
        tuning.frequencyHz = spec.frequencyHz;
        tuning.offsetHz = spec.offsetHz;
        if (spec.bandwidthHz) {
            tuning.bandwidthHz = spec.bandwidthHz;
        }
        TuningPlanResult planned =
            planTuning(tuning, modeIndex(channel.mode), inputRateHz, metadataCentreHz);
        if (!planned.plan) {
            return ChannelProblem{nameOf(spec) + ": " + planned.refusal};
        }
        channel.plan = std::move(*planned.plan);
        // The edges lie around the channel filter's centre, not the carrier, so a sideband
        // channel's band sits beside its carrier.
        const double middle = channel.plan.receiver.channel.filterCentreHz;
        channel.lowerEdgeHz = middle - channel.plan.bandwidthHz / 2.0;
        channel.upperEdgeHz = middle + channel.plan.bandwidthHz / 2.0;
        channels.push_back(std::move(channel));
    }
    // Pointers are sorted instead of the channels, so the returned channels keep the order of the
    // specs.
    std::vector<const PlannedChannel*> byEdge;
    for (const PlannedChannel& channel : channels) {
        byEdge.push_back(&channel);
    }
    std::sort(byEdge.begin(), byEdge.end(),
              [](const auto* a, const auto* b) { return a->lowerEdgeHz < b->lowerEdgeHz; });
    // With bands sorted by lower edge, any overlapping pair implies an overlap between neighbours,
    // so comparing neighbours finds every overlap.
    for (std::size_t k = 1; k < byEdge.size(); ++k) {
        const PlannedChannel& before = *byEdge[k - 1];
        const PlannedChannel& after = *byEdge[k];
        // Channels of a band plan touch; a millihertz of rounding is no overlap.
        constexpr double kToleranceHz = 1e-3;
        // The same carrier and mode is reported as a duplicate before the overlap test, which such
        // a pair would also fail. Different modes on one carrier pass if their bands do not
        // overlap.
        if (std::fabs(before.plan.carrierOffsetHz - after.plan.carrierOffsetHz) < kToleranceHz &&
            before.mode == after.mode) {
            return ChannelProblem{nameOf(after.spec) + " ist doppelt (wie " + nameOf(before.spec) +
                                  ")."};
        }
        // Touching bands pass: 118.000M and 118.025M, each 25 kHz wide, meet at one edge, and up
        // to 1 mHz of overlap is forgiven.
        if (after.lowerEdgeHz < before.upperEdgeHz - kToleranceHz) {
            return ChannelProblem{nameOf(before.spec) + " und " + nameOf(after.spec) +
                                  " überschneiden sich."};
        }
    }
    return channels;
}

} // namespace quarnel::conversion
