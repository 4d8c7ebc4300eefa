#include "dsp/emission_finder.h"

#include "dsp/frame_gathering.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <numbers>
#include <numeric>
#include <optional>
#include <stdexcept>

namespace quarnel::dsp {

namespace {

// FFTW's planner is not thread-safe; executing a finished plan is.

// Bins of at most this width part channels 12.5 kHz apart; 600 Hz rather than 500 lets a
// 2.4 MS/s recording take 4096-point FFTs.
constexpr double kWidestBinHz = 600.0;
constexpr double kFrameSeconds = 0.004;       // a frame: a 10 ms burst fills at least one
constexpr std::size_t kTableValues = 1 << 21; // rows x bins of each table (8 MB of floats)
constexpr double kCellFalseAlarm = 1e-9;      // per cell and test: none in a long recording
// A short burst spreads over a few bins: a frame's power is also taken over bins k - 2 ... k + 2,
// whose noise averages out 3.3 times as much as one bin's.
constexpr std::size_t kBurstReach = 2;
// A row's noise floor is known to a few tenths of a dB; the tests of means (over rows, over
// bins) leave that much room.
constexpr double kFloorMargin = 1.12;
// Noise power of a Hann-windowed bin over a tone's power at its bin (equivalent noise
// bandwidth, in bins).
constexpr double kHannNoiseBins = 1.5;
constexpr double kFloorPercentile = 0.2;
// Where a bin's own floor is this much above its neighbourhood's, a signal was on there the
// whole time and the neighbourhood's floor is its floor.
constexpr double kSteadySignalRatio = 1.4;
// A valley this deep below the weaker of the peaks either side parts two emissions (a valley
// lost in the noise counts as three times the noise's spread).
constexpr double kValleyDepth = 10.0;
// A part of an emission this much weaker than its neighbour, on in the same rows (at least
// kSameRowsShare of its own), is the neighbour's sidelobe or splatter.
constexpr double kSidelobeRatio = 20.0;
constexpr double kSameRowsShare = 0.9;
// A steady line no wider than this (columns) is a spur when it stands kSpurRatio above the
// floor around it, and steady: over stretches of kSteadyFfts FFTs, the 80th percentile of its
// power at most kSteadySpread over the 20th.
constexpr std::size_t kSpurColumns = 4;
constexpr double kSpurRatio = 2.0;
constexpr double kSteadySpread = 2.0;
constexpr double kSteadyFfts = 64.0;
// An intermittent line: its row means stand out (at this false-alarm rate) in at least this
// share of the rows, from the first tenth of the recording to the last, this many times as often
// as the columns beside it, and in at most kLineTogether of its rows together with columns 3 ... 8
// away (a carrier with its modulation beside it is no line); kLineLeakColumns either side go
// with it.
constexpr double kLineFalseAlarm = 1e-3;
constexpr double kLineShare = 0.25;
constexpr double kLineAboveBeside = 1.5;
constexpr std::size_t kLineLeakColumns = 2;
constexpr double kLineTogether = 0.5;
// A weak piece on only while a strong one is, this close to it (a share of the strong one's
// width), is its splatter.
constexpr double kSplatterReach = 0.5;
// The share of the band at either edge that is not searched (the receiver's filter edge).
constexpr double kEdgeShare = 0.025;
// The band measured: 99 % of the power, and no further out than this below the peak (a strong
// burst's splatter holds more than 1 % of its power).
constexpr double kBandEdgeBelowPeak = 400.0; // 26 dB

double normalUpperQuantile(double p) {
    double low = -12.0;
    double high = 12.0;
    for (int k = 0; k < 100; ++k) {
        const double middle = 0.5 * (low + high);
        (0.5 * std::erfc(middle / std::numbers::sqrt2) > p ? low : high) = middle;
    }
    return 0.5 * (low + high);
}

// P(X > x) for the mean of m exponentials of mean 1 (Erlang): e^-mx sum_{i<m} (mx)^i / i!.
double erlangUpper(int m, double x) {
    const double mx = m * x;
    if (mx <= 0.0) {
        return 1.0;
    }
    double sum = 0.0;
    for (int i = 0; i < m; ++i) {
        sum += std::exp(-mx + i * std::log(mx) - std::lgamma(i + 1.0));
    }
    return std::min(sum, 1.0);
}

// Small shapes exactly (rounded to whole FFTs), large ones by Wilson and Hilferty's cube-root
// normal approximation, which is within a percent there.
constexpr double kExactShapes = 60.0;

double gammaQuantileUpper(double shape, double p) {
    if (shape <= kExactShapes) {
        const int m = std::max(1, static_cast<int>(std::lround(shape)));
        double low = 0.0;
        double high = 60.0;
        for (int k = 0; k < 80; ++k) {
            const double middle = 0.5 * (low + high);
            (erlangUpper(m, middle) > p ? low : high) = middle;
        }
        return 0.5 * (low + high);
    }
    const double z = normalUpperQuantile(p);
    const double a = 1.0 / (9.0 * shape);
    return std::pow(std::max(1.0 - a + z * std::sqrt(a), 0.0), 3.0);
}

// Raster of channel widths a found band is rounded up to.
constexpr double kRasterHz[] = {1000,  2000,   3000,   5000,   6250,  8330,  10000,
                                12500, 16000,  20000,  25000,  30000, 40000, 50000,
                                75000, 100000, 150000, 200000, 250000};
constexpr double kSidebandRasterHz[] = {2700, 3000, 3500, 4000};
constexpr double kFmRasterHz[] = {12500, 25000, 50000};

// The shapes' limits: a carrier's bin stands this much above the bins two away; a sideband is
// at most this wide, narrow FM at most this, broadcast FM at least this (occupied, 99 %); FM's
// carrier and sidebands go against each other from row to row (correlation below this).
constexpr double kLineProminence = 10.0;
constexpr double kSidebandHz = 4000.0;
constexpr double kNarrowFmHz = 40000.0;
constexpr double kBroadcastFmHz = 60000.0;
// Bursts of a keyed carrier last less than this (a voice transmission longer).
constexpr double kShortBurstSeconds = 0.5;
constexpr double kBurstGapSeconds = 0.04;
// A keyed carrier that wanders spreads over a band at least this many columns wide.
constexpr std::size_t kWanderingColumns = 8;
constexpr double kFmTogether = -0.4;
// AM's sidebands count as far as their mean power while on is this share of the floor.
constexpr double kSidebandAboveFloor = 0.5;

double roundedUp(double hertz, std::span<const double> raster) {
    for (const double step : raster) {
        if (hertz <= step) {
            return step;
        }
    }
    return std::ceil(hertz / 50000.0) * 50000.0;
}

// Voice in a sideband starts this far from the suppressed carrier.
constexpr double kVoiceLowestHz = 300.0;

} // namespace

double gammaUpperTail(double shape, double p) {
    return gammaQuantileUpper(shape, p);
}

double gammaLowerQuantile(double shape, double p) {
    return gammaQuantileUpper(shape, 1.0 - p);
}

const char* shapeWord(EmissionShape shape) {
    switch (shape) {
    case EmissionShape::Carrier:
        return "Träger";
    case EmissionShape::OnOff:
        return "OOK";
    case EmissionShape::Am:
        return "AM";
    case EmissionShape::NarrowFm:
        return "FM";
    case EmissionShape::Usb:
        return "USB";
    case EmissionShape::Lsb:
        return "LSB";
    case EmissionShape::BroadcastFm:
        return "Rundfunk-FM";
    case EmissionShape::Unclear:
        break;
    }
    return "unklar";
}

EmissionFinder::EmissionFinder(double sampleRateHz) : rateHz_(sampleRateHz) {
    if (!(sampleRateHz > 0.0) || !std::isfinite(sampleRateHz)) {
        throw std::invalid_argument("sample rate must be above 0 Hz");
    }
    fftSize_ = 64;
    while (fftSize_ < 16384 && sampleRateHz / static_cast<double>(fftSize_) > kWidestBinHz) {
        fftSize_ *= 2;
    }
    const double fftSeconds = static_cast<double>(fftSize_) / sampleRateHz;
    fftsPerFrame_ =
        static_cast<std::size_t>(std::max<long>(1, std::lround(kFrameSeconds / fftSeconds)));
    maxRows_ = std::clamp<std::size_t>(kTableValues / fftSize_ / 2 * 2, 64, 1024);

    window_.resize(fftSize_);
    double windowSum = 0.0;
    for (std::size_t n = 0; n < fftSize_; ++n) {
        window_[n] = static_cast<float>(
            0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(n) /
                                 static_cast<double>(fftSize_)));
        windowSum += window_[n];
    }
    powerScale_ = static_cast<float>(1.0 / (windowSum * windowSum));
    pending_.assign(2 * fftSize_, 0.0F);
    framePower_.assign(fftSize_, 0.0F);
    rowSum_.assign(maxRows_ * fftSize_, 0.0F);
    rowMax_.assign(maxRows_ * fftSize_, 0.0F);
    rowBurst_.assign(maxRows_ * fftSize_, 0.0F);
    rowFrames_.assign(maxRows_, 0);

    fft_ = std::make_unique<FftPlan>(fftSize_, FftPlan::Kind::Complex, fftSize_);
}

EmissionFinder::~EmissionFinder() = default;

void EmissionFinder::processComplex(std::span<const double> iq) {
    feed(iq, 1.0F);
}
void EmissionFinder::processComplex(std::span<const float> iq) {
    feed(iq, 1.0F);
}
void EmissionFinder::processComplex(std::span<const std::int16_t> iq) {
    feed(iq, 1.0F / 32767.0F);
}
void EmissionFinder::processComplex(std::span<const std::int8_t> iq) {
    feed(iq, 1.0F / 127.0F);
}

template <typename Value> void EmissionFinder::feed(std::span<const Value> iq, float scale) {
    const std::size_t frames = iq.size() / 2;
    gatherFrames(iq, 2, scale, pending_.data(), pendingFrames_, fftSize_,
                 [this] { transformAndAdd(); });
    frames_ += frames;
}

void EmissionFinder::transformAndAdd() {
    float* fftIn = fft_->input();
    const float* fftOut = fft_->output();
    for (std::size_t n = 0; n < fftSize_; ++n) {
        fftIn[2 * n] = pending_[2 * n] * window_[n];
        fftIn[2 * n + 1] = pending_[2 * n + 1] * window_[n];
    }
    fft_->execute();
    for (std::size_t k = 0; k < fftSize_; ++k) {
        const float re = fftOut[2 * k];
        const float im = fftOut[2 * k + 1];
        framePower_[k] += (re * re + im * im) * powerScale_;
    }
    pendingFrames_ = 0;
    ++fftCount_;
    if (++frameFfts_ == fftsPerFrame_) {
        addFrame();
    }
}

void EmissionFinder::addFrame() {
    std::size_t row = static_cast<std::size_t>(frameCount_ / framesPerRow_);
    if (row == maxRows_) {
        // Rows full: neighbours merge, and each row takes twice as many frames from now on.
        const std::size_t half = maxRows_ / 2;
        for (std::size_t r = 0; r < half; ++r) {
            float* sum = rowSum_.data() + r * fftSize_;
            float* peak = rowMax_.data() + r * fftSize_;
            float* burst = rowBurst_.data() + r * fftSize_;
            const float* first = rowSum_.data() + 2 * r * fftSize_;
            const float* firstPeak = rowMax_.data() + 2 * r * fftSize_;
            const float* firstBurst = rowBurst_.data() + 2 * r * fftSize_;
            for (std::size_t k = 0; k < fftSize_; ++k) {
                const float s = first[k] + first[k + fftSize_];
                const float m = std::max(firstPeak[k], firstPeak[k + fftSize_]);
                const float b = std::max(firstBurst[k], firstBurst[k + fftSize_]);
                sum[k] = s;
                peak[k] = m;
                burst[k] = b;
            }
            rowFrames_[r] = rowFrames_[2 * r] + rowFrames_[2 * r + 1];
        }
        for (auto* table : {&rowSum_, &rowMax_, &rowBurst_}) {
            std::fill(table->begin() + static_cast<std::ptrdiff_t>(half * fftSize_), table->end(),
                      0.0F);
        }
        std::fill(rowFrames_.begin() + static_cast<std::ptrdiff_t>(half), rowFrames_.end(), 0);
        framesPerRow_ *= 2;
        row = static_cast<std::size_t>(frameCount_ / framesPerRow_);
    }
    float* sum = rowSum_.data() + row * fftSize_;
    float* peak = rowMax_.data() + row * fftSize_;
    float* burst = rowBurst_.data() + row * fftSize_;
    const float perFft = 1.0F / static_cast<float>(fftsPerFrame_);
    const std::size_t last = fftSize_ - 1; // bins wrap around: fftSize_ is a power of two
    float around = 0.0F;                   // bins k - reach ... k + reach
    for (std::size_t d = 0; d < 2 * kBurstReach + 1; ++d) {
        around += framePower_[(d - kBurstReach) & last];
    }
    for (std::size_t k = 0; k < fftSize_; ++k) {
        const float power = framePower_[k] * perFft;
        sum[k] += power;
        peak[k] = std::max(peak[k], power);
        burst[k] = std::max(burst[k], around * perFft / (2 * kBurstReach + 1));
        around += framePower_[(k + kBurstReach + 1) & last] - framePower_[(k - kBurstReach) & last];
    }
    std::fill(framePower_.begin(), framePower_.end(), 0.0F);
    ++rowFrames_[row];
    frameFfts_ = 0;
    ++frameCount_;
}

namespace {

// The tables of a finished pass in frequency order (column c is (c - N/2) bins from the
// centre), and the measures the survey takes from them.
struct Tables {
    std::size_t columns = 0;
    std::size_t rows = 0;
    std::size_t fftsPerFrame = 1;
    std::vector<float> mean;      // rows x columns: mean frame power of each row
    std::vector<float> peak;      // rows x columns: highest frame power of each row
    std::vector<float> burst;     // rows x columns: highest frame power over kBurstReach bins
    std::vector<double> frames;   // per row
    std::vector<double> floor;    // per column: the noise's mean power
    std::vector<std::uint8_t> on; // rows x columns: the cell stands above the floor
    struct Line {
        std::size_t column;
        double power; // over the floor around it
    };
    std::vector<Line> spurs; // steady lines found with the floor

    double at(const std::vector<float>& table, std::size_t r, std::size_t c) const {
        return table[r * columns + c];
    }
};

// A spur is steady: the stretches of its column hold nearly the same power (a voice on all the
// time swings with its syllables). Rows are taken together into stretches of at least
// kSteadyFfts FFTs, so that the noise's own swing stays small.
bool isSteadyColumn(const Tables& t, std::size_t column) {
    std::vector<double> values;
    double sum = 0.0;
    double frames = 0.0;
    for (std::size_t r = 0; r < t.rows; ++r) {
        sum += t.at(t.mean, r, column) * t.frames[r];
        frames += t.frames[r];
        if (frames * static_cast<double>(t.fftsPerFrame) >= kSteadyFfts || r + 1 == t.rows) {
            values.push_back(sum / std::max(frames, 1.0));
            sum = 0.0;
            frames = 0.0;
        }
    }
    std::sort(values.begin(), values.end());
    const auto at = [&](double share) {
        return values[static_cast<std::size_t>(share * static_cast<double>(values.size() - 1))];
    };
    return at(0.8) <= kSteadySpread * at(0.2);
}

// The noise floor of every column: the low percentile of its rows over time, corrected for
// the spread of a row's mean; where that is well above the floor of the columns around it, a
// signal was on the whole time and the neighbourhood's floor stands instead.
void findFloor(Tables& t, double typicalFrames) {
    const std::size_t n = t.columns;
    std::vector<double> temporal(n);
    std::vector<double> values;
    values.reserve(t.rows);
    const double bias =
        gammaLowerQuantile(typicalFrames * static_cast<double>(t.fftsPerFrame), kFloorPercentile);
    for (std::size_t c = 0; c < n; ++c) {
        values.clear();
        for (std::size_t r = 0; r < t.rows; ++r) {
            if (t.frames[r] >= typicalFrames / 2.0 || t.rows == 1) {
                values.push_back(t.at(t.mean, r, c));
            }
        }
        const auto nth =
            values.begin() +
            static_cast<std::ptrdiff_t>(kFloorPercentile * static_cast<double>(values.size()));
        std::nth_element(values.begin(), nth, values.end());
        temporal[c] = std::max(*nth / bias, 1e-30);
    }
    // The neighbourhood: an eighth of the band either side, its 30th percentile, taken every
    // few columns and interpolated between.
    const std::size_t half = std::max<std::size_t>(8, n / 8);
    const std::size_t step = std::max<std::size_t>(1, half / 8);
    std::vector<double> anchors;
    std::vector<std::size_t> anchorColumns;
    for (std::size_t c = 0;; c += step) {
        c = std::min(c, n - 1);
        const std::size_t from = c > half ? c - half : 0;
        const std::size_t to = std::min(n, c + half + 1);
        values.assign(temporal.begin() + static_cast<std::ptrdiff_t>(from),
                      temporal.begin() + static_cast<std::ptrdiff_t>(to));
        const auto nth =
            values.begin() + static_cast<std::ptrdiff_t>(0.3 * static_cast<double>(values.size()));
        std::nth_element(values.begin(), nth, values.end());
        anchors.push_back(*nth);
        anchorColumns.push_back(c);
        if (c == n - 1) {
            break;
        }
    }
    std::vector<double> around(n);
    std::size_t a = 0;
    for (std::size_t c = 0; c < n; ++c) {
        while (a + 1 < anchorColumns.size() && anchorColumns[a + 1] <= c) {
            ++a;
        }
        around[c] = anchors[a];
        if (a + 1 < anchorColumns.size()) {
            const double share = static_cast<double>(c - anchorColumns[a]) /
                                 static_cast<double>(anchorColumns[a + 1] - anchorColumns[a]);
            around[c] = anchors[a] + share * (anchors[a + 1] - anchors[a]);
        }
    }
    // Columns whose own floor stands above their neighbourhood's: a band of them holds a signal
    // on the whole time, whose floor is the neighbourhood's; a line a few columns wide is a
    // spur, whose own floor stays (it is no signal, and what comes on over it is found as if it
    // were not there).
    t.floor = temporal;
    for (std::size_t c = 0; c < n;) {
        if (!(temporal[c] > kSteadySignalRatio * around[c])) {
            ++c;
            continue;
        }
        std::size_t end = c;
        while (end < n && temporal[end] > kSteadySignalRatio * around[end]) {
            ++end;
        }
        std::size_t peak = c;
        for (std::size_t k = c; k < end; ++k) {
            peak = temporal[k] / around[k] > temporal[peak] / around[peak] ? k : peak;
        }
        if (end - c <= kSpurColumns && isSteadyColumn(t, peak)) {
            if (temporal[peak] > kSpurRatio * around[peak]) {
                double excess = 0.0;
                for (std::size_t k = c; k < end; ++k) {
                    excess += std::max(temporal[k] - around[k], 0.0);
                }
                t.spurs.push_back({peak, excess});
            }
        } else {
            for (std::size_t k = c; k < end; ++k) {
                t.floor[k] = around[k];
            }
        }
        c = end;
    }
}

// Lines a few columns wide that come and go over the whole recording, more often than the
// columns beside them (a receiver's birdie that wanders or beats): spurs as well. Their floor
// becomes the level they hold most of the time, so that they leave no cell marked; each is
// listed with that level.
void removeIntermittentLines(Tables& t) {
    const std::size_t n = t.columns;
    if (t.rows < 8) {
        return;
    }
    std::vector<double> count(n, 0.0);
    std::vector<double> together(n, 0.0); // rows in which columns beside it stand out as well
    std::vector<std::size_t> first(n, t.rows), last(n, 0);
    std::vector<std::uint8_t> out(n);
    std::map<double, double> limits; // by a row's frames: all rows but the last hold as many
    for (std::size_t r = 0; r < t.rows; ++r) {
        auto known = limits.find(t.frames[r]);
        if (known == limits.end()) {
            known = limits
                        .emplace(t.frames[r],
                                 gammaUpperTail(static_cast<double>(t.fftsPerFrame) * t.frames[r],
                                                kLineFalseAlarm))
                        .first;
        }
        const double limit = known->second;
        for (std::size_t c = 0; c < n; ++c) {
            out[c] = t.at(t.mean, r, c) > limit * t.floor[c] ? 1 : 0;
        }
        for (std::size_t c = 0; c < n; ++c) {
            if (out[c] == 0) {
                continue;
            }
            count[c] += 1.0;
            first[c] = std::min(first[c], r);
            last[c] = r;
            bool isBesideOut = false;
            for (std::size_t d = kSpurColumns - 1; d <= 2 * kSpurColumns; ++d) {
                isBesideOut =
                    isBesideOut || (c >= d && out[c - d] != 0) || (c + d < n && out[c + d] != 0);
            }
            together[c] += isBesideOut ? 1.0 : 0.0;
        }
    }
    const double rows = static_cast<double>(t.rows);
    const auto isLine = [&](std::size_t c) {
        double beside = 0.0;
        for (std::size_t d = 2; d <= 2 * kSpurColumns; ++d) {
            beside =
                std::max({beside, c >= d ? count[c - d] : 0.0, c + d < n ? count[c + d] : 0.0});
        }
        return count[c] >= kLineShare * rows && count[c] >= kLineAboveBeside * beside &&
               together[c] <= kLineTogether * count[c] &&
               static_cast<double>(first[c]) <= 0.1 * rows &&
               static_cast<double>(last[c]) >= 0.9 * rows - 1.0;
    };
    std::vector<double> values(t.rows);
    for (std::size_t c = 0; c < n;) {
        if (!isLine(c)) {
            ++c;
            continue;
        }
        std::size_t end = c;
        while (end < n && isLine(end)) {
            ++end;
        }
        if (end - c > kSpurColumns) {
            c = end; // a band that comes and goes: a signal, not a line
            continue;
        }
        std::size_t peak = c;
        double excess = 0.0;
        // Its leakage into the columns either side goes with it.
        const std::size_t from = c >= kLineLeakColumns ? c - kLineLeakColumns : 0;
        const std::size_t to = std::min(n, end + kLineLeakColumns);
        for (std::size_t k = from; k < to; ++k) {
            for (std::size_t r = 0; r < t.rows; ++r) {
                values[r] = t.at(t.mean, r, k);
            }
            const auto held = values.begin() + static_cast<std::ptrdiff_t>(0.95 * rows);
            std::nth_element(values.begin(), held, values.end());
            const auto middle = values.begin() + static_cast<std::ptrdiff_t>(0.5 * rows);
            const double heldLevel = *held;
            std::nth_element(values.begin(), middle, values.end());
            if (k >= c && k < end) {
                excess += std::max(*middle - t.floor[k], 0.0);
                peak = count[k] > count[peak] ? k : peak;
            }
            t.floor[k] = std::max(t.floor[k], heldLevel);
        }
        t.spurs.push_back({peak, excess});
        c = to;
    }
}

// Marks the cells that stand above the floor by one of five tests: the row's highest frame, in
// its bin and over its five bins (a short burst), the row's mean, and the row's mean over about
// 2.5 and 10 kHz around the cell.
void markCells(Tables& t, double binHz) {
    const std::size_t n = t.columns;
    const double k = static_cast<double>(t.fftsPerFrame);
    const std::size_t narrow = std::max<std::size_t>(1, static_cast<std::size_t>(1250.0 / binHz));
    const std::size_t wide = std::max<std::size_t>(2, static_cast<std::size_t>(5000.0 / binHz));
    struct Thresholds {
        double peak, burst, mean, narrow, wide;
    };
    std::map<double, Thresholds> known;
    const auto thresholdsOf = [&](double frames) {
        auto found = known.find(frames);
        if (found == known.end()) {
            const double shape = k * frames;
            const double cellsNarrow = static_cast<double>(2 * narrow + 1) / kHannNoiseBins;
            const double cellsWide = static_cast<double>(2 * wide + 1) / kHannNoiseBins;
            found = known
                        .emplace(
                            frames,
                            Thresholds{
                                gammaUpperTail(k, kCellFalseAlarm / frames),
                                kFloorMargin *
                                    gammaUpperTail(k * (2 * kBurstReach + 1) / kHannNoiseBins,
                                                   kCellFalseAlarm / frames),
                                kFloorMargin * gammaUpperTail(shape, kCellFalseAlarm),
                                kFloorMargin * gammaUpperTail(shape * cellsNarrow, kCellFalseAlarm),
                                kFloorMargin * gammaUpperTail(shape * cellsWide, kCellFalseAlarm)})
                        .first;
        }
        return found->second;
    };
    std::vector<double> floorSums(n + 1, 0.0);
    for (std::size_t c = 0; c < n; ++c) {
        floorSums[c + 1] = floorSums[c] + t.floor[c];
    }
    const auto floorAround = [&](std::size_t c) {
        const std::size_t from = c > kBurstReach ? c - kBurstReach : 0;
        const std::size_t to = std::min(n, c + kBurstReach + 1);
        return (floorSums[to] - floorSums[from]) / static_cast<double>(to - from);
    };
    t.on.assign(t.rows * n, 0);
    std::vector<double> ratio(n);
    std::vector<double> cumulative(n + 1);
    for (std::size_t r = 0; r < t.rows; ++r) {
        if (t.frames[r] == 0) {
            continue;
        }
        const Thresholds limits = thresholdsOf(t.frames[r]);
        for (std::size_t c = 0; c < n; ++c) {
            ratio[c] = t.at(t.mean, r, c) / t.floor[c];
            cumulative[c + 1] = cumulative[c] + ratio[c];
        }
        const auto averageAround = [&](std::size_t c, std::size_t reach) {
            const std::size_t from = c > reach ? c - reach : 0;
            const std::size_t to = std::min(n, c + reach + 1);
            return (cumulative[to] - cumulative[from]) / static_cast<double>(to - from);
        };
        for (std::size_t c = 0; c < n; ++c) {
            const bool isOn = t.at(t.peak, r, c) > limits.peak * t.floor[c] ||
                              t.at(t.burst, r, c) > limits.burst * floorAround(c) ||
                              ratio[c] > limits.mean || averageAround(c, narrow) > limits.narrow ||
                              averageAround(c, wide) > limits.wide;
            t.on[r * n + c] = isOn ? 1 : 0;
        }
    }
}

// A group of neighbouring columns and what was measured of it.
struct Piece {
    std::size_t first = 0, last = 0; // columns, inclusive
    std::vector<std::size_t> rows;   // rows in which one of its cells is on
    std::vector<double> excess;      // per column: mean power over the floor while on
    double onFrames = 0.0;
};

void measureExcess(const Tables& t, Piece& piece) {
    piece.rows.clear();
    for (std::size_t r = 0; r < t.rows; ++r) {
        for (std::size_t c = piece.first; c <= piece.last; ++c) {
            if (t.on[r * t.columns + c] != 0) {
                piece.rows.push_back(r);
                break;
            }
        }
    }
    piece.onFrames = 0.0;
    for (const std::size_t r : piece.rows) {
        piece.onFrames += t.frames[r];
    }
    piece.excess.assign(piece.last - piece.first + 1, 0.0);
    for (std::size_t c = piece.first; c <= piece.last; ++c) {
        double sum = 0.0;
        for (const std::size_t r : piece.rows) {
            sum += t.at(t.mean, r, c) * t.frames[r];
        }
        piece.excess[c - piece.first] =
            piece.onFrames > 0.0 ? sum / piece.onFrames - t.floor[c] : 0.0;
    }
}

// Parts a piece at its deepest valley, again and again, while the valley lies kValleyDepth
// below the weaker of the peaks either side (a valley lost in the noise counts as the noise).
void splitAtValleys(const Tables& t, Piece piece, std::vector<Piece>& out) {
    measureExcess(t, piece);
    const std::size_t size = piece.excess.size();
    if (piece.rows.empty()) {
        return;
    }
    if (size >= 3) {
        std::vector<double> smooth(size);
        for (std::size_t i = 0; i < size; ++i) {
            const std::size_t from = i > 0 ? i - 1 : 0;
            const std::size_t to = std::min(size - 1, i + 1);
            double sum = 0.0;
            for (std::size_t j = from; j <= to; ++j) {
                sum += piece.excess[j];
            }
            const double noise = 3.0 * t.floor[piece.first + i] /
                                 std::sqrt(std::max(1.0, piece.onFrames * t.fftsPerFrame));
            smooth[i] = std::max(sum / static_cast<double>(to - from + 1), noise);
        }
        std::vector<double> leftPeak(size), rightPeak(size);
        for (std::size_t i = 0; i < size; ++i) {
            leftPeak[i] = std::max(i > 0 ? leftPeak[i - 1] : 0.0, smooth[i]);
            const std::size_t j = size - 1 - i;
            rightPeak[j] = std::max(j + 1 < size ? rightPeak[j + 1] : 0.0, smooth[j]);
        }
        double deepest = 0.0;
        std::size_t at = 0;
        for (std::size_t i = 1; i + 1 < size; ++i) {
            const double depth = std::min(leftPeak[i - 1], rightPeak[i + 1]) / smooth[i];
            if (depth > deepest) {
                deepest = depth;
                at = i;
            }
        }
        if (deepest >= kValleyDepth) {
            Piece below{piece.first, piece.first + at - 1, {}, {}, 0.0};
            Piece above{piece.first + at + 1, piece.last, {}, {}, 0.0};
            splitAtValleys(t, below, out);
            splitAtValleys(t, above, out);
            return;
        }
    }
    out.push_back(std::move(piece));
}

double peakOf(const Piece& piece) {
    return *std::max_element(piece.excess.begin(), piece.excess.end());
}

// Joins neighbouring pieces where the weaker is the stronger's sidelobe or splatter: far weaker
// and on in the same rows.
void joinSidelobes(const Tables& t, std::vector<Piece>& pieces) {
    for (std::size_t k = 0; k + 1 < pieces.size();) {
        const Piece& a = pieces[k];
        const Piece& b = pieces[k + 1];
        const bool isAWeaker = peakOf(a) < peakOf(b);
        const Piece& weak = isAWeaker ? a : b;
        const Piece& strong = isAWeaker ? b : a;
        std::vector<std::size_t> shared;
        std::set_intersection(weak.rows.begin(), weak.rows.end(), strong.rows.begin(),
                              strong.rows.end(), std::back_inserter(shared));
        const bool isSidelobe = b.first <= a.last + kSpurColumns &&
                                peakOf(weak) * kSidelobeRatio <= peakOf(strong) &&
                                static_cast<double>(shared.size()) >=
                                    kSameRowsShare * static_cast<double>(weak.rows.size());
        if (!isSidelobe) {
            ++k;
            continue;
        }
        Piece joined{a.first, b.last, {}, {}, 0.0};
        measureExcess(t, joined);
        pieces[k] = std::move(joined);
        pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(k) + 1);
        k = k > 0 ? k - 1 : 0; // the joined piece may take its other neighbour too
    }
    // Splatter a little further out: a weak piece near a strong one and on only with it.
    std::vector<bool> isSplatter(pieces.size(), false);
    for (std::size_t w = 0; w < pieces.size(); ++w) {
        for (std::size_t s = 0; s < pieces.size(); ++s) {
            const Piece& weak = pieces[w];
            const Piece& strong = pieces[s];
            if (s == w || peakOf(weak) * kSidelobeRatio > peakOf(strong)) {
                continue;
            }
            const std::size_t gap =
                weak.first > strong.last ? weak.first - strong.last : strong.first - weak.last;
            std::vector<std::size_t> shared;
            std::set_intersection(weak.rows.begin(), weak.rows.end(), strong.rows.begin(),
                                  strong.rows.end(), std::back_inserter(shared));
            if (static_cast<double>(gap) <=
                    kSplatterReach * static_cast<double>(strong.last - strong.first + 1) &&
                static_cast<double>(shared.size()) >=
                    kSameRowsShare * static_cast<double>(weak.rows.size())) {
                isSplatter[w] = true;
            }
        }
    }
    std::size_t kept = 0;
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        if (!isSplatter[k]) {
            if (kept != k) {
                pieces[kept] = std::move(pieces[k]);
            }
            ++kept;
        }
    }
    pieces.resize(kept);
}

double correlation(const std::vector<double>& x, const std::vector<double>& y) {
    const double n = static_cast<double>(x.size());
    const double mx = std::accumulate(x.begin(), x.end(), 0.0) / n;
    const double my = std::accumulate(y.begin(), y.end(), 0.0) / n;
    double sxy = 0.0, sxx = 0.0, syy = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        sxy += (x[i] - mx) * (y[i] - my);
        sxx += (x[i] - mx) * (x[i] - mx);
        syy += (y[i] - my) * (y[i] - my);
    }
    return sxx > 0.0 && syy > 0.0 ? sxy / std::sqrt(sxx * syy) : 0.0;
}

// What a piece is measured with: the pass's resolution in frequency and time.
struct PassFacts {
    std::size_t columns = 0;
    double binHz = 0.0;
    double frameSeconds = 0.0;
    std::size_t framesPerRow = 1;
    double seconds = 0.0;    // covered by whole frames
    double frameTotal = 0.0; // frames

    double hertzOf(double column) const {
        return (column - static_cast<double>(columns / 2)) * binHz;
    }
    double rowStart(std::size_t r) const {
        return static_cast<double>(r * framesPerRow) * frameSeconds;
    }
};

// A piece's spectrum: its power over the floor per column, the band holding 99 % of it, the
// narrow band around its peak and the carrier between bins.
struct PieceSpectrum {
    std::vector<double> power;
    double whole = 0.0;
    std::size_t peak = 0;
    std::size_t wideLow = 0, wideHigh = 0;     // 99 % of the power
    std::size_t narrowLow = 0, narrowHigh = 0; // no further out than kBandEdgeBelowPeak
    double fraction = 0.0;                     // the carrier's place between bins

    std::size_t size() const { return power.size(); }
    double sumOf(std::size_t from, std::size_t to) const {
        double sum = 0.0;
        for (std::size_t i = from; i <= to; ++i) {
            sum += power[i];
        }
        return sum;
    }
};

std::optional<PieceSpectrum> spectrumOf(const Piece& piece) {
    PieceSpectrum s;
    const std::size_t size = piece.excess.size();
    s.power.resize(size);
    for (std::size_t i = 0; i < size; ++i) {
        s.power[i] = std::max(piece.excess[i], 0.0);
    }
    const std::vector<double>& power = s.power;
    s.whole = std::accumulate(power.begin(), power.end(), 0.0);
    if (!(s.whole > 0.0)) {
        return std::nullopt;
    }
    // The band holding 99 % of the power; within it, the band no further out than
    // kBandEdgeBelowPeak below the peak (a strong burst's splatter holds more than 1 %).
    s.wideLow = 0;
    s.wideHigh = size - 1;
    double running = 0.0;
    for (std::size_t i = 0; i < size; ++i) {
        running += power[i];
        if (running < 0.005 * s.whole) {
            s.wideLow = i + 1;
        }
        if (running <= 0.995 * s.whole) {
            s.wideHigh = std::min(size - 1, i + 1);
        }
    }
    const std::size_t peak =
        static_cast<std::size_t>(std::max_element(power.begin(), power.end()) - power.begin());
    s.peak = peak;
    s.wideLow = std::min({s.wideLow, s.wideHigh, peak});
    s.wideHigh = std::max(s.wideHigh, peak);
    s.narrowLow = peak;
    s.narrowHigh = peak;
    for (std::size_t i = s.wideLow; i <= s.wideHigh; ++i) {
        if (power[i] * kBandEdgeBelowPeak >= power[peak]) {
            s.narrowLow = std::min(s.narrowLow, i);
            s.narrowHigh = std::max(s.narrowHigh, i);
        }
    }
    // The carrier between bins: a parabola through the peak's logarithm and its neighbours.
    if (peak > 0 && peak + 1 < size && power[peak - 1] > 0.0 && power[peak + 1] > 0.0) {
        const double a = std::log(power[peak - 1]);
        const double b = std::log(power[peak]);
        const double c = std::log(power[peak + 1]);
        const double curve = a - 2.0 * b + c;
        s.fraction = curve < 0.0 ? std::clamp(0.5 * (a - c) / curve, -0.5, 0.5) : 0.0;
    }
    return s;
}

// What the rows tell of a piece: when it was on and for what share of the time, whether its
// sidebands come and go with its carrier, whether it is on in bursts.
struct PieceTimes {
    double firstSeconds = 0.0, lastSeconds = 0.0;
    double share = 0.0;    // of the recording's frames
    double together = 0.0; // correlation of carrier and sidebands over the rows
    bool isBursty = false;
    bool hasShortBursts = false;
};

PieceTimes timesOf(const Tables& t, const Piece& piece, const PieceSpectrum& s,
                   const PassFacts& pass) {
    const auto rowStart = [&](std::size_t r) { return pass.rowStart(r); };
    const std::size_t column = piece.first + s.peak;
    const std::size_t firstRow = piece.rows.front();
    const std::size_t lastRow = piece.rows.back();
    PieceTimes times;
    times.firstSeconds = rowStart(firstRow);
    times.lastSeconds = rowStart(lastRow) + t.frames[lastRow] * pass.frameSeconds;

    // Share of time on: in each row it was on, the share of the row's frames its strongest
    // bin was on. Keyed on and off within a row, the row's mean over the floor is that
    // share of its highest frame over the floor.
    double onFrames = 0.0;
    for (const std::size_t r : piece.rows) {
        const double highest = t.at(t.peak, r, column) - t.floor[column];
        const double mean = t.at(t.mean, r, column) - t.floor[column];
        onFrames += t.frames[r] * (highest > 0.0 ? std::clamp(mean / highest, 0.0, 1.0) : 0.0);
    }
    times.share = onFrames / pass.frameTotal;

    // How carrier and sidebands go together from row to row: AM's sidebands come with
    // its carrier, FM's take their power from it.
    std::vector<double> carrierRows, sidebandRows;
    for (const std::size_t r : piece.rows) {
        double sidebands = 0.0;
        for (std::size_t i = s.wideLow; i <= s.wideHigh; ++i) {
            if (i + 1 < s.peak || i > s.peak + 1) {
                sidebands += t.at(t.mean, r, piece.first + i) - t.floor[piece.first + i];
            }
        }
        carrierRows.push_back(t.at(t.mean, r, column) - t.floor[column]);
        sidebandRows.push_back(sidebands);
    }
    times.together = piece.rows.size() >= 4 ? correlation(carrierRows, sidebandRows) : 0.0;
    const double spanShare =
        (times.lastSeconds - times.firstSeconds) / std::max(pass.seconds, 1e-9);
    times.isBursty = static_cast<double>(piece.rows.size()) <
                         0.8 * static_cast<double>(lastRow - firstRow + 1) ||
                     times.share < 0.5 * spanShare;

    // The typical burst: the median run of rows on (gaps shorter than kBurstGapSeconds,
    // where a weak syllable or a fade dropped out, bridged).
    std::vector<double> runs;
    for (std::size_t k = 0; k < piece.rows.size();) {
        std::size_t end = k + 1;
        while (end < piece.rows.size() &&
               rowStart(piece.rows[end]) - rowStart(piece.rows[end - 1] + 1) <= kBurstGapSeconds) {
            ++end;
        }
        const std::size_t last = piece.rows[end - 1];
        runs.push_back(rowStart(last) + t.frames[last] * pass.frameSeconds -
                       rowStart(piece.rows[k]));
        k = end;
    }
    std::nth_element(runs.begin(), runs.begin() + static_cast<std::ptrdiff_t>(runs.size() / 2),
                     runs.end());
    times.hasShortBursts = runs.size() >= 2 && runs[runs.size() / 2] < kShortBurstSeconds;
    return times;
}

// The shape from the spectrum and the rows (the README says how it decides). `occupied`: the
// 99 % band's width in Hz; sidebandLow ... sidebandHigh: the columns standing out of the
// noise around the peak.
EmissionShape shapeOf(const PieceSpectrum& s, const PieceTimes& times, double occupied,
                      std::size_t sidebandLow, std::size_t sidebandHigh) {
    const std::vector<double>& power = s.power;
    const std::size_t peak = s.peak;
    const std::size_t size = s.size();
    // A carrier is a line: its bin well above the bins two away (where a tone's Hann
    // leakage has fallen 30 dB and more).
    const double besideLine =
        std::max(peak >= 2 ? power[peak - 2] : 0.0, peak + 2 < size ? power[peak + 2] : 0.0);
    const bool hasLine = power[peak] >= kLineProminence * besideLine;
    // A keyed carrier that wanders a little is no clean line, but still holds most of its
    // power within two bins of its peak.
    const double nearPeakShare =
        s.sumOf(peak >= 2 ? peak - 2 : 0, std::min(size - 1, peak + 2)) / s.whole;
    if (occupied >= kBroadcastFmHz) {
        return EmissionShape::BroadcastFm;
    }
    if (times.hasShortBursts &&
        (hasLine || (nearPeakShare >= 0.5 && s.wideHigh - s.wideLow >= kWanderingColumns))) {
        return EmissionShape::OnOff;
    }
    if (hasLine && times.together < kFmTogether && occupied > kSidebandHz) {
        return EmissionShape::NarrowFm; // a carrier alone in the pauses
    }
    if (hasLine && times.isBursty) {
        return EmissionShape::OnOff;
    }
    if (hasLine && sidebandHigh - sidebandLow <= kSpurColumns) {
        return EmissionShape::Carrier;
    }
    if (hasLine) {
        return EmissionShape::Am;
    }
    if (occupied <= kSidebandHz) {
        double moment = 0.0;
        for (std::size_t i = s.wideLow; i <= s.wideHigh; ++i) {
            moment += power[i] * static_cast<double>(i);
        }
        const double centroid = moment / s.sumOf(s.wideLow, s.wideHigh);
        return centroid <= 0.5 * static_cast<double>(s.wideLow + s.wideHigh) ? EmissionShape::Usb
                                                                             : EmissionShape::Lsb;
    }
    if (occupied <= kNarrowFmHz) {
        return EmissionShape::NarrowFm;
    }
    return EmissionShape::Unclear;
}

// The carrier (where the shape has one, else the band's middle) and the channel: the band
// rounded up to a raster, around the carrier where it has one.
void placeChannel(Emission& emission, double carrierHz, double occupied, double binHz) {
    const double lowHz = emission.lowHz;
    const double highHz = emission.highHz;
    switch (emission.shape) {
    case EmissionShape::OnOff:
    case EmissionShape::Carrier:
    case EmissionShape::Am:
        emission.carrierHz = carrierHz;
        break;
    case EmissionShape::Usb:
        emission.carrierHz = lowHz + binHz / 2.0 - kVoiceLowestHz;
        break;
    case EmissionShape::Lsb:
        emission.carrierHz = highHz - binHz / 2.0 + kVoiceLowestHz;
        break;
    default:
        emission.carrierHz = 0.5 * (lowHz + highHz);
    }
    const double reach =
        std::max(emission.carrierHz - (lowHz + binHz), (highHz - binHz) - emission.carrierHz);
    switch (emission.shape) {
    case EmissionShape::Usb:
        emission.bandwidthHz =
            roundedUp(highHz - binHz / 2.0 - emission.carrierHz, kSidebandRasterHz);
        break;
    case EmissionShape::Lsb:
        emission.bandwidthHz =
            roundedUp(emission.carrierHz - lowHz - binHz / 2.0, kSidebandRasterHz);
        break;
    case EmissionShape::BroadcastFm:
        emission.bandwidthHz = std::max(200000.0, roundedUp(occupied, kRasterHz));
        break;
    case EmissionShape::NarrowFm:
        emission.bandwidthHz = roundedUp(std::max(2.0 * reach, occupied), kFmRasterHz);
        break;
    default:
        emission.bandwidthHz = roundedUp(std::max(2.0 * reach, binHz), kRasterHz);
    }
}

// The emission a piece holds: its bands, carrier, level, SNR, time on, shape and channel. A
// steady narrow piece (on all the time, or at 0 Hz) is a spur instead, added to `spurs`.
std::optional<Emission> measurePiece(const Tables& t, const Piece& piece, const PassFacts& pass,
                                     std::vector<Spur>& spurs) {
    const double binHz = pass.binHz;
    const std::optional<PieceSpectrum> found = spectrumOf(piece);
    if (!found) {
        return std::nullopt;
    }
    const PieceSpectrum& s = *found;
    const std::size_t column = piece.first + s.peak;
    const double carrierHz = pass.hertzOf(static_cast<double>(column) + s.fraction);
    const bool isNarrow = s.narrowHigh - s.narrowLow <= 3;
    const bool isDc = std::fabs(carrierHz) <= 1.5 * binHz && isNarrow;
    const bool isAlwaysOn = piece.rows.size() >= 0.9 * static_cast<double>(t.rows) && t.rows >= 4;
    if (isNarrow && (isDc || isAlwaysOn) && isSteadyColumn(t, column)) {
        spurs.push_back(Spur{
            carrierHz, 10.0 * std::log10(s.sumOf(s.narrowLow, s.narrowHigh) / kHannNoiseBins)});
        return std::nullopt;
    }
    const PieceTimes times = timesOf(t, piece, s, pass);
    const auto hertzOfBand = [&](std::size_t low, std::size_t high) {
        return std::pair{pass.hertzOf(static_cast<double>(piece.first + low)) - binHz / 2.0,
                         pass.hertzOf(static_cast<double>(piece.first + high)) + binHz / 2.0};
    };
    const auto [wideLowHz, wideHighHz] = hertzOfBand(s.wideLow, s.wideHigh);
    // A tone spreads over about three Hann bins: the leakage is taken off the width.
    const double occupied = std::max(wideHighHz - wideLowHz - 2.0 * binHz, binHz);

    // How far sidebands stand out of the noise around the peak (a quiet column between them
    // bridged): AM's carrier holds most of its power, so its band is this one.
    const auto stands = [&](std::size_t i) {
        return s.power[i] >= kSidebandAboveFloor * t.floor[piece.first + i];
    };
    std::size_t sidebandLow = s.peak;
    std::size_t sidebandHigh = s.peak;
    while (sidebandLow > 0 &&
           (stands(sidebandLow - 1) || (sidebandLow > 1 && stands(sidebandLow - 2)))) {
        --sidebandLow;
    }
    while (
        sidebandHigh + 1 < s.size() &&
        (stands(sidebandHigh + 1) || (sidebandHigh + 2 < s.size() && stands(sidebandHigh + 2)))) {
        ++sidebandHigh;
    }
    const EmissionShape shape = shapeOf(s, times, occupied, sidebandLow, sidebandHigh);

    // A carrier's keying or a burst's splatter is measured to the narrow band; the others
    // to 99 % of their power.
    const bool isKeyed = shape == EmissionShape::OnOff || shape == EmissionShape::Carrier;
    std::size_t low = isKeyed ? s.narrowLow : s.wideLow;
    std::size_t high = isKeyed ? s.narrowHigh : s.wideHigh;
    if (shape == EmissionShape::Am) {
        low = std::min(low, sidebandLow);
        high = std::max(high, sidebandHigh);
    }
    const auto [lowHz, highHz] = hertzOfBand(low, high);
    const double total = s.sumOf(low, high);
    double noiseInBand = 0.0;
    for (std::size_t i = low; i <= high; ++i) {
        noiseInBand += t.floor[piece.first + i];
    }

    Emission emission;
    emission.shape = shape;
    emission.lowHz = lowHz;
    emission.highHz = highHz;
    emission.levelDb = 10.0 * std::log10(total / kHannNoiseBins);
    emission.snrDb = 10.0 * std::log10(total / noiseInBand);
    emission.firstSeconds = times.firstSeconds;
    emission.lastSeconds = times.lastSeconds;
    emission.activeShare = std::clamp(times.share, 0.0, 1.0);
    placeChannel(emission, carrierHz, occupied, binHz);
    return emission;
}

// The pieces of the band that are on somewhere: columns on in some row, in runs (a single
// quiet column inside a run is bridged), parted at their valleys, sidelobes joined.
std::vector<Piece> piecesOf(const Tables& t) {
    const std::size_t n = t.columns;
    std::vector<std::uint8_t> columnOn(n, 0);
    for (std::size_t r = 0; r < t.rows; ++r) {
        for (std::size_t c = 0; c < n; ++c) {
            columnOn[c] |= t.on[r * n + c];
        }
    }
    std::vector<Piece> pieces;
    for (std::size_t c = 0; c < n;) {
        if (columnOn[c] == 0) {
            ++c;
            continue;
        }
        std::size_t last = c;
        while (last + 1 < n &&
               (columnOn[last + 1] != 0 || (last + 2 < n && columnOn[last + 2] != 0))) {
            ++last;
        }
        splitAtValleys(t, Piece{c, last, {}, {}, 0.0}, pieces);
        c = last + 1;
    }
    joinSidelobes(t, pieces);
    return pieces;
}

// Channels neither overlap nor leave the recording's band (-edge ... edge): a band rounded up
// into its neighbour's is cut back to the middle of the gap between them.
void separateChannels(std::vector<Emission>& found, double edge) {
    std::sort(found.begin(), found.end(),
              [](const Emission& a, const Emission& b) { return a.lowHz < b.lowHz; });
    const auto limitReach = [](Emission& e, double lowest, double highest) {
        const double rounded = e.bandwidthHz;
        switch (e.shape) {
        case EmissionShape::Usb:
            e.bandwidthHz = std::min(e.bandwidthHz, highest - e.carrierHz);
            break;
        case EmissionShape::Lsb:
            e.bandwidthHz = std::min(e.bandwidthHz, e.carrierHz - lowest);
            break;
        default:
            e.bandwidthHz = std::min(e.bandwidthHz,
                                     2.0 * std::min(e.carrierHz - lowest, highest - e.carrierHz));
        }
        if (e.bandwidthHz < rounded) {
            // Cut back, to whole 100 Hz.
            e.bandwidthHz = std::max(std::floor(e.bandwidthHz / 100.0) * 100.0, 100.0);
        }
    };
    for (std::size_t i = 0; i < found.size(); ++i) {
        const double lowest = i > 0 ? 0.5 * (found[i - 1].highHz + found[i].lowHz) : -edge;
        const double highest =
            i + 1 < found.size() ? 0.5 * (found[i].highHz + found[i + 1].lowHz) : edge;
        limitReach(found[i], lowest, highest);
    }
}

} // namespace

EmissionSurvey EmissionFinder::survey() const {
    EmissionSurvey survey;
    const double binHz = rateHz_ / static_cast<double>(fftSize_);
    survey.binHz = binHz;
    survey.frames = frames_;
    survey.fftCount = fftCount_;
    const double frameSeconds = static_cast<double>(fftSize_ * fftsPerFrame_) / rateHz_;
    survey.seconds = static_cast<double>(frameCount_) * frameSeconds;
    if (frameCount_ == 0) {
        return survey;
    }
    Tables t;
    const std::size_t n = fftSize_;
    t.columns = n;
    t.fftsPerFrame = fftsPerFrame_;
    t.rows = static_cast<std::size_t>((frameCount_ + framesPerRow_ - 1) / framesPerRow_);
    t.mean.resize(t.rows * n);
    t.peak.resize(t.rows * n);
    t.burst.resize(t.rows * n);
    t.frames.resize(t.rows);
    for (std::size_t r = 0; r < t.rows; ++r) {
        t.frames[r] = rowFrames_[r];
        const double count = std::max<double>(rowFrames_[r], 1.0);
        for (std::size_t c = 0; c < n; ++c) {
            const std::size_t bin = (c + n / 2) % n; // negative frequencies first
            t.mean[r * n + c] = static_cast<float>(rowSum_[r * n + bin] / count);
            t.peak[r * n + c] = rowMax_[r * n + bin];
            t.burst[r * n + c] = rowBurst_[r * n + bin];
        }
    }
    findFloor(t, static_cast<double>(std::min<std::uint64_t>(framesPerRow_, frameCount_)));
    removeIntermittentLines(t);
    markCells(t, binHz);
    // The outermost columns lie on the receiver's filter edge, where nothing is received well.
    const std::size_t edgeColumns = static_cast<std::size_t>(kEdgeShare * static_cast<double>(n));
    for (std::size_t r = 0; r < t.rows; ++r) {
        std::fill_n(t.on.begin() + static_cast<std::ptrdiff_t>(r * n), edgeColumns, 0);
        std::fill_n(t.on.begin() + static_cast<std::ptrdiff_t>((r + 1) * n - edgeColumns),
                    edgeColumns, 0);
    }

    const std::vector<Piece> pieces = piecesOf(t);

    PassFacts pass;
    pass.columns = n;
    pass.binHz = binHz;
    pass.frameSeconds = frameSeconds;
    pass.framesPerRow = framesPerRow_;
    pass.seconds = survey.seconds;
    pass.frameTotal = static_cast<double>(frameCount_);
    for (const Tables::Line& line : t.spurs) {
        survey.spurs.push_back(Spur{pass.hertzOf(static_cast<double>(line.column)),
                                    10.0 * std::log10(line.power / kHannNoiseBins)});
    }
    for (const Piece& piece : pieces) {
        if (auto emission = measurePiece(t, piece, pass, survey.spurs)) {
            survey.emissions.push_back(*emission);
        }
    }

    separateChannels(survey.emissions, 0.5 * rateHz_);
    std::sort(survey.spurs.begin(), survey.spurs.end(),
              [](const Spur& a, const Spur& b) { return a.offsetHz < b.offsetHz; });
    return survey;
}

} // namespace quarnel::dsp
