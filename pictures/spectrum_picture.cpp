/*
 * Draws spectrogram and waterfall pictures of computed spectrum rows into a Cairo ARGB32 image and
 * can encode that image as PNG. layoutForPicture and plotArea share the margins, so the FFT length
 * suits the plot width and each FFT column maps to a known frequency range. drawSpectrumPicture
 * paints the background and plot area, then writes the pixels directly, then draws the axes, the
 * colour bar, the title and an optional channel mark. colourScale derives one dB range that is
 * used by both drawRows and drawColourBar. unixSecondsOf parses recording start times for the
 * clock axis. checkPicturePath tests an output path before anything is drawn.
 */
#include "pictures/spectrum_picture.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <stdexcept>
#include <utility>

#include <cairo.h>
#include <png.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "pictures/colour_map.h"
#include "recording_files/utf8_text.h"

namespace quarnel::pictures {

namespace {

// Margins around the plot area: time labels on the left, colour bar and its labels on the
// right, title and channel marker on top, frequency labels and axis title below. With the
// default 1200 pixels the plot is 1024 wide: one pixel per column of a 1024-point FFT.
constexpr int kLeftMargin = 90;
constexpr int kRightMargin = 86;
constexpr int kTopMargin = 50;
constexpr int kBottomMargin = 60;
// The smallest accepted picture leaves a plot area of 64 × 32 pixels inside the margins.
// layoutForPicture and drawSpectrumPicture throw below it.
constexpr int kSmallestWidth = kLeftMargin + kRightMargin + 64;
constexpr int kSmallestHeight = kTopMargin + kBottomMargin + 32;
constexpr double kFontSize = 12.0;
constexpr const char* kFont = "DejaVu Sans";
// The colour scale spans at least this much, so a flat spectrum does not turn into noise,
// and at most this much below the peak, so silent (all-zero) stretches do not squash it.
constexpr double kSmallestRangeDb = 20.0;
constexpr double kLargestRangeDb = 120.0;

// Casts the untyped surface pointer back to the Cairo type for each Cairo call.
cairo_surface_t* surfaceOf(void* surface) { return static_cast<cairo_surface_t*>(surface); }

// The German decimal comma.
std::string formatNumber(double value, int decimals) {
    char text[64];
    // Negative decimals are treated as 0. For example, 1234.5 with one decimal prints "1234.5",
    // and the replacement turns it into "1234,5". No thousands separator is added.
    std::snprintf(text, sizeof text, "%.*f", std::max(decimals, 0), value);
    std::string result(text);
    std::replace(result.begin(), result.end(), '.', ',');
    // A small negative value such as −0.2 with 0 decimals prints "-0". It is shown as "0".
    return result == "-0" ? "0" : result;
}

// A step of 1, 2 or 5 times a power of ten that gives about `count` ticks over `span`.
double niceStep(double span, double count) {
    const double raw = span / count;
    // The power of ten at or below raw. For example, span 1 500 000 over 10 ticks gives raw 150
    // 000, magnitude 100 000 and step 200 000. Span and count must be positive, or log10 has no
    // finite result.
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    for (double factor : {1.0, 2.0, 5.0}) {
        if (factor * magnitude >= raw) {
            return factor * magnitude;
        }
    }
    // Reached when raw exceeds 5 times its magnitude: raw 7 gives step 10.
    return 10.0 * magnitude;
}

// Steps for clock times: seconds and minutes in their usual divisions above one second.
double niceTimeStep(double span, double count) {
    const double raw = span / count;
    // Up to one second per tick, the decimal steps apply. Above that, the first clock division at
    // least raw is used. For example, 600 s over 8 ticks gives raw 75 and step 120 s.
    if (raw <= 1.0) {
        return niceStep(span, count);
    }
    for (double step : {1.0, 2.0, 5.0, 10.0, 15.0, 30.0, 60.0, 120.0, 300.0, 600.0, 900.0,
                        1800.0, 3600.0, 7200.0, 10800.0, 21600.0, 43200.0}) {
        if (step >= raw) {
            return step;
        }
    }
    // Beyond 12 hours per tick, the step is a whole number of days.
    return 86400.0 * std::ceil(raw / 86400.0);
}

int decimalsFor(double step) {
    // Gives the digits a step needs: 0.5 needs 1, 0.01 needs 2, and steps of 1 or more need 0. The
    // 1e-9 keeps an exact power of ten such as 0.1 at 1 digit, even when log10 lands just above
    // the integer.
    return std::max(0, static_cast<int>(std::ceil(-std::log10(step) - 1e-9)));
}

std::string clockText(double unixSeconds, int decimals) {
    // The time of day comes from gmtime_r, and the date is dropped. The fraction is formatted on
    // its own, and only its part from the comma onward is appended. For example, 12.5 s past the
    // minute with 1 decimal gives "hh:mm:12,5".
    const double whole = std::floor(unixSeconds);
    const auto seconds = static_cast<std::time_t>(whole);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", parts.tm_hour, parts.tm_min, parts.tm_sec);
    std::string result(text);
    if (decimals > 0) {
        const std::string fraction = formatNumber(unixSeconds - whole, decimals);
        result += fraction.substr(1); // ",5" of "0,5"
    }
    return result;
}

void showText(cairo_t* cr, const std::string& text, double x, double y, double alignX,
              double alignY) {
    // Aligns by the ink box. An align value of 0 puts the text's left or top edge at (x, y), 0.5
    // centres the text there, and 1 puts the right or bottom edge there. Subtracting the bearings
    // converts from the ink box to the origin that cairo_show_text starts from.
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    cairo_move_to(cr, x - extents.x_bearing - alignX * extents.width,
                  y - extents.y_bearing - alignY * extents.height);
    cairo_show_text(cr, text.c_str());
}

// Noise floor (the median, where most of a band's bins sit) and strongest peak, in dB.
std::pair<double, double> colourScale(const std::vector<float>& powerDb) {
    if (powerDb.empty()) {
        // With no values, the scale is fixed at −100 to 0 dB.
        return {-100.0, 0.0};
    }
    std::vector<float> values(powerDb);
    auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    // nth_element works on a copy, so the caller's rows stay unchanged. It places the median
    // without a full sort.
    std::nth_element(values.begin(), middle, values.end());
    const double peak = *std::max_element(values.begin(), values.end());
    double floor = *middle;
    // Keeps the range between 20 and 120 dB. Median −30 with peak −25 gives a floor of −45. Median
    // −200 with peak 0 gives −120. So peak − floor is always at least 20, which the tick steps and
    // the pixel scale divide by.
    floor = std::clamp(floor, peak - kLargestRangeDb, peak - kSmallestRangeDb);
    return {floor, peak};
}

// A tick label equals (plot frequency + shiftHz) / unitHz, and the title names the unit.
struct FrequencyAxis {
    double unitHz = 1e3;
    std::string title;
    double shiftHz = 0.0; // added to plot frequencies for the labels
};

FrequencyAxis frequencyAxis(const RecordingFacts& facts, PictureKind kind, const PlotArea& plot) {
    FrequencyAxis axis;
    // A waterfall with a known centre is labelled in absolute frequency, so the unit follows the
    // larger absolute edge: centre 137.5 MHz gives MHz. Otherwise the labels are the plot's own
    // frequencies, shown as offsets for a waterfall.
    if (kind == PictureKind::Waterfall && facts.centreFrequencyHz) {
        axis.shiftHz = *facts.centreFrequencyHz;
        const double largest = std::max(std::abs(axis.shiftHz + plot.lowHz),
                                        std::abs(axis.shiftHz + plot.highHz));
        axis.unitHz = largest >= 1e6 ? 1e6 : largest >= 1e3 ? 1e3 : 1.0;
        const char* unit = axis.unitHz == 1e6 ? "MHz" : axis.unitHz == 1e3 ? "kHz" : "Hz";
        axis.title = std::string("Frequenz [") + unit + "]";
        return axis;
    }
    const double largest = std::max(std::abs(plot.lowHz), std::abs(plot.highHz));
    axis.unitHz = largest >= 1e6 ? 1e6 : largest >= 1e3 ? 1e3 : 1.0;
    const char* unit = axis.unitHz == 1e6 ? "MHz" : axis.unitHz == 1e3 ? "kHz" : "Hz";
    axis.title = kind == PictureKind::Waterfall
                     ? std::string("Ablage von der Mittenfrequenz [") + unit + "]"
                     : std::string("Frequenz [") + unit + "]";
    return axis;
}

void drawFrequencyAxis(cairo_t* cr, const RecordingFacts& facts, PictureKind kind,
                       const PlotArea& plot) {
    const FrequencyAxis axis = frequencyAxis(facts, kind, plot);
    // Converts the axis limits to label units. Ticks start at the first multiple of the step at or
    // above low, so the labels are round in the shown unit.
    const double low = (plot.lowHz + axis.shiftHz) / axis.unitHz;
    const double high = (plot.highHz + axis.shiftHz) / axis.unitHz;
    // About one tick per 110 pixels, with at least 2. A 1024-pixel plot asks for about 9.3 ticks.
    const double step = niceStep(high - low, std::max(2.0, plot.width / 110.0));
    const int decimals = decimalsFor(step);
    const double bottom = plot.top + plot.height;
    for (double tick = std::ceil(low / step) * step; tick <= high; tick += step) {
        // Converts the label value back to a plot frequency to get x. Rounding and then adding 0.5
        // puts the one-pixel line on a pixel centre.
        const double x = std::round(plot.xForFrequency(tick * axis.unitHz - axis.shiftHz)) + 0.5;
        cairo_move_to(cr, x, bottom);
        cairo_line_to(cr, x, bottom + 5);
        cairo_stroke(cr);
        showText(cr, formatNumber(tick, decimals), x, bottom + 8, 0.5, 0.0);
    }
    showText(cr, axis.title, plot.left + plot.width / 2.0, bottom + 30, 0.5, 0.0);
}

void drawTimeAxis(cairo_t* cr, const RecordingFacts& facts, double durationSeconds,
                  const PlotArea& plot) {
    // A zero or negative duration is drawn as 1 s. This keeps the span positive for niceStep and
    // for the division into pixel rows.
    const double span = durationSeconds > 0.0 ? durationSeconds : 1.0;
    const double start = facts.startUnixSeconds.value_or(0.0);
    const bool isClock = facts.startUnixSeconds.has_value();
    const double count = std::max(2.0, plot.height / 70.0);
    // With a start time, ticks fall on round clock times. Without one, they fall on round seconds
    // counted from 0.
    const double step = isClock ? niceTimeStep(span, count) : niceStep(span, count);
    const int decimals = decimalsFor(step);
    // Ticks at round clock times (or round seconds from the start).
    for (double tick = std::ceil(start / step) * step; tick <= start + span + 1e-9 * span;
         tick += step) {
        // Time runs downward: the start is at plot.top, and start + span is at the bottom edge.
        // The 1e-9 × span slack in the loop keeps a tick exactly at the end, despite rounding
        // accumulated by tick += step.
        const double y = std::round(plot.top + (tick - start) / span * plot.height) + 0.5;
        cairo_move_to(cr, plot.left - 5, y);
        cairo_line_to(cr, plot.left, y);
        cairo_stroke(cr);
        const std::string label =
            isClock ? clockText(tick, decimals) : formatNumber(tick - start, decimals);
        showText(cr, label, plot.left - 8, y, 1.0, 0.5);
    }
    // Above the labels, where clock times leave no room beside them.
    showText(cr,
             isClock ? (facts.isLocalTime ? "Uhrzeit (Ortszeit)" : "Uhrzeit (UTC)") : "Zeit [s]",
             plot.left - 8, plot.top - 6, 1.0, 1.0);
}

void drawColourBar(cairo_t* cr, const PlotArea& plot, double floorDb, double peakDb) {
    const auto& table = viridisTable();
    const double x = plot.left + plot.width + 12;
    const double width = 14;
    for (int y = 0; y < plot.height; ++y) {
        const std::uint32_t colour =
            table[static_cast<std::size_t>(255 - (y * 255 + plot.height / 2) / plot.height)];
        cairo_set_source_rgb(cr, ((colour >> 16) & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0,
                             (colour & 0xFF) / 255.0);
        cairo_rectangle(cr, x, plot.top + y, width, 1);
        cairo_fill(cr);
    }
    cairo_set_source_rgb(cr, 0.15, 0.15, 0.15);
    // The span is at least 20 dB, guaranteed by colourScale. The bar asks for about one tick per
    // 80 pixels.
    const double step = niceStep(peakDb - floorDb, std::max(2.0, plot.height / 80.0));
    for (double tick = std::ceil(floorDb / step) * step; tick <= peakDb; tick += step) {
        // Peak at the top and floor at the bottom, matching the bar's colours row for row.
        const double y =
            std::round(plot.top + (peakDb - tick) / (peakDb - floorDb) * plot.height) + 0.5;
        cairo_move_to(cr, x + width, y);
        cairo_line_to(cr, x + width + 3, y);
        cairo_stroke(cr);
        showText(cr, formatNumber(tick, decimalsFor(step)), x + width + 5, y, 0.0, 0.5);
    }
    showText(cr, "dBFS", x + width / 2, plot.top - 6, 0.5, 1.0);
}

void drawChannel(cairo_t* cr, const PlotArea& plot, const ChannelMark& channel) {
    // The clip covers the plot's columns from the picture's top edge to the plot's bottom. Edges
    // and the triangle outside the plotted band are therefore cut off. cairo_restore lifts the
    // clip for later drawing.
    cairo_save(cr);
    cairo_rectangle(cr, plot.left, 0, plot.width, plot.top + plot.height);
    cairo_clip(cr);
    cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
    cairo_set_line_width(cr, 1.0);
    // The edges are the offset ± half the bandwidth, in plot frequencies. For a waterfall these
    // are offsets from the centre.
    for (double edge : {channel.offsetHz - channel.bandwidthHz / 2,
                        channel.offsetHz + channel.bandwidthHz / 2}) {
        const double x = std::floor(plot.xForFrequency(edge)) + 0.5;
        cairo_move_to(cr, x, plot.top);
        cairo_line_to(cr, x, plot.top + plot.height);
        cairo_stroke(cr);
    }
    // A triangle above the plot points at the channel's centre.
    const double centre = std::floor(plot.xForFrequency(channel.offsetHz)) + 0.5;
    cairo_set_source_rgb(cr, 0.85, 0.1, 0.1);
    cairo_move_to(cr, centre, plot.top - 1);
    cairo_line_to(cr, centre - 6, plot.top - 11);
    cairo_line_to(cr, centre + 6, plot.top - 11);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_restore(cr);
}

// Fills the plot area's pixels: each pixel column shows the strongest of the columns it
// covers (a narrow carrier stays visible when the band has more columns than pixels), each
// pixel row the row it falls in.
void drawRows(std::uint8_t* pixels, int stride, const PlotArea& plot, const dsp::SpectrumRows& rows,
              double floorDb, double peakDb) {
    const auto& table = viridisTable();
    const std::size_t columns = rows.columns;
    // For each pixel column, the half-open range of FFT columns it shows. The ranges are computed
    // once and reused for every row.
    std::vector<std::size_t> firstColumn(static_cast<std::size_t>(plot.width));
    std::vector<std::size_t> endColumn(static_cast<std::size_t>(plot.width));
    for (std::size_t x = 0; x < firstColumn.size(); ++x) {
        const std::size_t width = static_cast<std::size_t>(plot.width);
        // first rounds down and end rounds up, so neighbouring ranges meet or overlap and no
        // column is skipped. For example, 2048 columns over 1024 pixels give pixel 3 the range 6
        // up to 8, which means columns 6 and 7.
        std::size_t first = x * columns / width;
        std::size_t end = ((x + 1) * columns + width - 1) / width;
        if (columns < width) {
            // For example, 512 columns over 1024 pixels give pixel 5 the value 11·512/2048 = 2.
            // Column 2 lies under that pixel's centre at 2.75.
            first = (2 * x + 1) * columns / (2 * width); // the column under the pixel's centre
            end = first + 1;
        }
        firstColumn[x] = first;
        endColumn[x] = std::max(end, first + 1);
    }
    // Maps the floor to 0 and the peak to 255. A floor of −100 with a peak of −20 gives 3.1875
    // steps per dB.
    const double scale = 255.0 / (peakDb - floorDb);
    for (int y = 0; y < plot.height; ++y) {
        // Picks the FFT row under the pixel row's centre, capped at the last row. For example, 200
        // rows over 500 pixels map y = 0 to row 0 and y = 499 to row 999·200/1000 = 199.
        const std::size_t row = std::min(
            rows.rows - 1, (2 * static_cast<std::size_t>(y) + 1) * rows.rows /
                               (2 * static_cast<std::size_t>(plot.height)));
        const float* values = rows.powerDb.data() + row * columns;
        // Cairo's ARGB32 pixels are native-endian 32-bit words with alpha on top, and rows are
        // stride bytes apart. The 0xFFRRGGBB table entries are therefore stored as they are.
        // powerDb must hold rows × columns values.
        auto* line = reinterpret_cast<std::uint32_t*>(pixels + (plot.top + y) * stride) +
                     plot.left;
        for (std::size_t x = 0; x < firstColumn.size(); ++x) {
            const float strongest =
                *std::max_element(values + firstColumn[x], values + endColumn[x]);
            // Truncation picks the entry. Values at or below the floor get entry 0, and the peak
            // gets entry 255.
            const double level = std::clamp((strongest - floorDb) * scale, 0.0, 255.0);
            line[x] = table[static_cast<std::size_t>(level)];
        }
    }
}

// "137,11 MHz", "100 kHz", "500 Hz": the largest unit the frequency reaches, no trailing zeros.
std::string frequencyText(double hz) {
    // For example, 137 110 000 Hz uses the MHz unit and prints "137,110000". Trimming zeros and
    // then a bare comma gives "137,11". 100 000 Hz becomes "100", and 0 Hz becomes "0 Hz".
    const double unit = std::abs(hz) >= 1e6 ? 1e6 : std::abs(hz) >= 1e3 ? 1e3 : 1.0;
    std::string text = formatNumber(hz / unit, 6);
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == ',') {
        text.pop_back();
    }
    return text + (unit == 1e6 ? " MHz" : unit == 1e3 ? " kHz" : " Hz");
}

std::string titleText(const RecordingFacts& facts, PictureKind kind, double durationSeconds) {
    std::string title = kind == PictureKind::Waterfall ? "Wasserfall" : "Spektrogramm";
    // The file name goes through displayableUtf8 before it reaches the title; everything else in
    // the title is formatted here. For example: "Wasserfall: a.cu8   2000000 Hz   12,345 s   Mitte
    // 137,11 MHz".
    title += ": " + recording_files::displayableUtf8(facts.fileName) + "   " + formatNumber(facts.sampleRateHz, 0) + " Hz   " +
             formatNumber(durationSeconds, 3) + " s";
    if (kind == PictureKind::Waterfall && facts.centreFrequencyHz) {
        title += "   Mitte " + frequencyText(*facts.centreFrequencyHz);
    }
    return title;
}

std::string createFailedMessage(const std::string& path, int error) {
    // The system's description of errno is appended after the path.
    return "Datei \"" + path + "\" kann nicht erstellt werden. " + std::strerror(error);
}

} // namespace

// Reads "YYYY-MM-DD hh:mm:ss" with an optional fraction and an optional " UTC" suffix, always as
// UTC. A missing field, a field out of range, or any other trailing text gives nullopt.
std::optional<double> unixSecondsOf(const std::string& text) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, used = 0;
    // %n records how far sscanf read, so the rest can be checked afterwards. %n is not counted in
    // the return value, so a full match returns 6.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%n", &year, &month, &day, &hour,
                    &minute, &second, &used) != 6 ||
        month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 ||
        second > 60 || hour < 0 || minute < 0 || second < 0) {
        return std::nullopt;
    }
    double fraction = 0.0;
    std::size_t at = static_cast<std::size_t>(used);
    if (at < text.size() && text[at] == '.') {
        double scale = 0.1;
        for (++at; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
            // Each digit adds digit × 10^−k: ".25" gives 0.2 + 0.05.
            fraction += (text[at] - '0') * scale;
            scale /= 10;
        }
    }
    const std::string rest = text.substr(at);
    // The only text allowed after the seconds and fraction is nothing at all or exactly " UTC".
    if (!rest.empty() && rest != " UTC") {
        return std::nullopt;
    }
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    // Day 31 in a shorter month and second 60 are accepted. timegm carries them into the next
    // month or minute, interpreting the fields as UTC regardless of the local zone.
    return static_cast<double>(timegm(&parts)) + fraction;
}

PlotArea plotArea(PictureSize size, PictureKind kind, double sampleRateHz, std::size_t fftSize) {
    PlotArea plot;
    plot.left = kLeftMargin;
    plot.top = kTopMargin;
    plot.width = size.width - kLeftMargin - kRightMargin;
    plot.height = size.height - kTopMargin - kBottomMargin;
    // Each FFT column is centred on its bin and extends half a bin to either side. For example, fs
    // = 2 MHz with 1024 points gives 1953.125 Hz bins. A waterfall then spans −1 000 976.5625 to
    // 999 023.4375 Hz, exactly 2 MHz wide.
    const double binHz = sampleRateHz / static_cast<double>(fftSize);
    const double lowestColumnHz = kind == PictureKind::Waterfall ? -sampleRateHz / 2 : 0.0;
    const double highestColumnHz =
        kind == PictureKind::Waterfall ? sampleRateHz / 2 - binHz : sampleRateHz / 2;
    plot.lowHz = lowestColumnHz - binHz / 2;
    plot.highHz = highestColumnHz + binHz / 2;
    return plot;
}

dsp::SpectrumLayout layoutForPicture(PictureSize size, PictureKind kind,
                                     std::uint64_t expectedFrames) {
    if (size.width < kSmallestWidth || size.height < kSmallestHeight) {
        throw std::invalid_argument("picture too small");
    }
    const auto plotWidth = static_cast<std::size_t>(size.width - kLeftMargin - kRightMargin);
    const auto plotHeight = static_cast<std::size_t>(size.height - kTopMargin - kBottomMargin);
    dsp::SpectrumLayout layout;
    layout.input =
        kind == PictureKind::Waterfall ? dsp::SpectrumInput::Complex : dsp::SpectrumInput::Real;
    // At least one column per pixel, so a carrier is drawn within a pixel of its frequency.
    const std::size_t fftSize = std::clamp<std::size_t>(std::bit_ceil(plotWidth), 64, 16384);
    // A real input gives only the non-negative half, so a spectrogram uses a transform twice as
    // long. This gives it about as many columns over 0..fs/2 as a waterfall has over its full
    // band.
    layout.fftSize = kind == PictureKind::Waterfall ? fftSize : 2 * fftSize;
    // An even number of rows: a plot height of 1091 allows at most 1090.
    layout.maxRows = plotHeight / 2 * 2;
    layout.expectedFrames = expectedFrames;
    return layout;
}

SpectrumPicture::~SpectrumPicture() {
    // A moved-from picture holds a null pointer and frees nothing.
    if (surface_ != nullptr) {
        cairo_surface_destroy(surfaceOf(surface_));
    }
}
// The source keeps a null surface, so only this object frees the surface.
SpectrumPicture::SpectrumPicture(SpectrumPicture&& other) noexcept
    : surface_(std::exchange(other.surface_, nullptr)), plot_(other.plot_) {}
SpectrumPicture& SpectrumPicture::operator=(SpectrumPicture&& other) noexcept {
    // Swapping hands this object's old surface to the source, whose destructor frees it.
    std::swap(surface_, other.surface_);
    plot_ = other.plot_;
    return *this;
}
// These query the Cairo surface, so they need a picture that still holds one.
int SpectrumPicture::width() const { return cairo_image_surface_get_width(surfaceOf(surface_)); }
int SpectrumPicture::height() const {
    return cairo_image_surface_get_height(surfaceOf(surface_));
}
int SpectrumPicture::stride() const {
    return cairo_image_surface_get_stride(surfaceOf(surface_));
}
const std::uint8_t* SpectrumPicture::pixels() const {
    return cairo_image_surface_get_data(surfaceOf(surface_));
}

std::optional<std::vector<std::uint8_t>> SpectrumPicture::encodePng() const {
    // libpng rather than cairo_surface_write_to_png: a waterfall is noise-like and Cairo's
    // fixed compression level spends longer on it than reading a large recording takes.
    // Its failures jump back here silently; the caller says what could not be written.
    const auto fail = [](png_structp png, png_const_charp) { png_longjmp(png, 1); };
    // The error handler is fail, so any libpng error jumps back to the setjmp below instead of
    // returning.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, fail, nullptr);
    // If either struct cannot be made, nothing is written and the result is nullopt.
    // png_destroy_write_struct below accepts the null pointers.
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    const int w = width();
    const int h = height();
    // One RGB row of 3 bytes per pixel, reused for every row.
    std::vector<png_byte> line(static_cast<std::size_t>(3 * w));
    std::vector<std::uint8_t> bytes;
    bool isEncoded = false;
    // setjmp returns 0 on the first pass. A later png_longjmp comes back here with 1, skipping
    // isEncoded = true.
    if (info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
        // No exception may cross libpng's C frames: a failed allocation becomes its error.
        const auto append = [](png_structp png, png_bytep data, png_size_t length) {
            auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
            try {
                out->insert(out->end(), data, data + length);
            } catch (const std::bad_alloc&) {
                png_error(png, "out of memory");
            }
        };
        png_set_write_fn(png, &bytes, append, nullptr);
        // Fast deflate: a quarter of the time of the default level for a few percent more bytes.
        png_set_compression_level(png, 1);
        // No filter: the colours come from a 256-entry table, which deflate finds as repeats;
        // differences between neighbours would hide them (larger and slower).
        png_set_filter(png, 0, PNG_FILTER_NONE);
        png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8,
                     PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < h; ++y) {
            // The picture is opaque: premultiplied ARGB is plain RGB.
            const auto* pixel = reinterpret_cast<const std::uint32_t*>(pixels() + y * stride());
            for (int x = 0; x < w; ++x) {
                // Shifting and truncating to a byte keep red, green and blue in turn. The alpha
                // byte is dropped.
                line[3 * x] = static_cast<png_byte>(pixel[x] >> 16);
                line[3 * x + 1] = static_cast<png_byte>(pixel[x] >> 8);
                line[3 * x + 2] = static_cast<png_byte>(pixel[x]);
            }
            png_write_row(png, line.data());
        }
        png_write_end(png, nullptr);
        isEncoded = true;
    }
    // Runs on both success and failure, freeing both structs.
    png_destroy_write_struct(&png, &info);
    if (!isEncoded) {
        return std::nullopt;
    }
    return bytes;
}

SpectrumPicture drawSpectrumPicture(const dsp::SpectrumRows& rows, std::size_t fftSize,
                                    const RecordingFacts& facts, PictureKind kind,
                                    const std::optional<ChannelMark>& channel, PictureSize size) {
    if (size.width < kSmallestWidth || size.height < kSmallestHeight) {
        throw std::invalid_argument("picture too small");
    }
    SpectrumPicture picture;
    // From here the picture owns the surface, so its destructor releases it if one of the throws
    // below leaves this function.
    picture.surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size.width, size.height);
    cairo_surface_t* surface = surfaceOf(picture.surface_);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        throw std::runtime_error("picture could not be made");
    }
    // A rate of 0 or less is treated as 1 Hz, so plotArea and the duration never divide by zero.
    const double rate = facts.sampleRateHz > 0 ? facts.sampleRateHz : 1.0;
    const PlotArea plot = plotArea(size, kind, rate, fftSize);
    picture.plot_ = plot;
    const double durationSeconds = static_cast<double>(rows.frames) / rate;

    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.15);
    cairo_rectangle(cr, plot.left, plot.top, plot.width, plot.height);
    cairo_fill(cr);

    // With no rows or no columns, the dark plot area stays empty. A note with the frame count is
    // shown there instead, and the colour bar is left out.
    const bool hasRows = rows.rows > 0 && rows.columns > 0;
    const auto [floorDb, peakDb] = colourScale(rows.powerDb);
    if (hasRows) {
        // Direct pixel writes must be bracketed. The flush completes Cairo's pending drawing (the
        // fills above) before the memory is touched, and mark_dirty tells Cairo the memory changed
        // underneath it.
        cairo_surface_flush(surface);
        drawRows(cairo_image_surface_get_data(surface), cairo_image_surface_get_stride(surface),
                 plot, rows, floorDb, peakDb);
        cairo_surface_mark_dirty(surface);
    }

    cairo_select_font_face(cr, kFont, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, kFontSize);
    cairo_set_line_width(cr, 1.0);
    // Drawn in white so the note stands out on the dark plot area.
    if (!hasRows) {
        cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
        const std::string note = "Aufnahme zu kurz für eine FFT: " + std::to_string(rows.frames) +
                                 " von " + std::to_string(fftSize) + " Samples";
        showText(cr, note, plot.left + plot.width / 2.0, plot.top + plot.height / 2.0, 0.5, 0.5);
    }
    cairo_set_source_rgb(cr, 0.15, 0.15, 0.15);
    drawFrequencyAxis(cr, facts, kind, plot);
    drawTimeAxis(cr, facts, durationSeconds, plot);
    if (hasRows) {
        drawColourBar(cr, plot, floorDb, peakDb);
    }
    cairo_set_source_rgb(cr, 0.0, 0.0, 0.0);
    cairo_select_font_face(cr, kFont, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, kFontSize + 2);
    showText(cr, titleText(facts, kind, durationSeconds), plot.left, 10, 0.0, 0.0);
    // A negative bandwidth means no channel mark is drawn.
    if (channel && channel->bandwidthHz >= 0.0) {
        drawChannel(cr, plot, *channel);
    }
    // Cairo errors stick to the context, so one check after all drawing catches any of them. The
    // status is read before cairo_destroy frees the context.
    const cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    // The flush makes pixels() and encodePng see the finished drawing.
    cairo_surface_flush(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        throw std::runtime_error(std::string("picture could not be drawn: ") +
                                 cairo_status_to_string(status));
    }
    return picture;
}

// Tests whether the path can take a picture by opening it for writing without writing anything.
// Returns nullopt when it can, or the message to show when it cannot. A file created only by this
// check is removed again.
std::optional<std::string> checkPicturePath(const std::string& path) {
    // Checked before open, because O_CREAT makes the file exist.
    const bool existed = access(path.c_str(), F_OK) == 0;
    // Without blocking: a FIFO without a reader must not hold the run. A picture is a regular
    // file (or a device such as /dev/null); a FIFO or socket is no place for one.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
    // ENXIO is the result of a non-blocking write open of a FIFO with no reader. It ends in the
    // not-a-regular-file message rather than the errno text.
    if (fd < 0 && errno != ENXIO) {
        return createFailedMessage(path, errno);
    }
    struct stat info {};
    // fstat on the opened descriptor tests the object actually opened. A directory already fails
    // at open with EISDIR.
    const bool isWritable =
        fd >= 0 && fstat(fd, &info) == 0 && (S_ISREG(info.st_mode) || S_ISCHR(info.st_mode));
    if (fd >= 0) {
        close(fd);
    }
    if (!isWritable) {
        return "Datei \"" + path + "\" kann nicht erstellt werden. Sie ist keine reguläre Datei.";
    }
    // An existing file is left as it was, since O_CREAT without O_TRUNC does not change its
    // contents.
    if (!existed) {
        unlink(path.c_str());
    }
    return std::nullopt;
}

} // namespace quarnel::pictures
