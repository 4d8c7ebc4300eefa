#include "dsp/spectrum_accumulator.h"

#include "dsp/emission_finder.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/wav_builder.h"

namespace quarnel::dsp {
namespace {

using test_support::complexTone;

std::size_t strongestColumn(const SpectrumRows& rows, std::size_t row) {
    const float* values = rows.powerDb.data() + row * rows.columns;
    return static_cast<std::size_t>(std::max_element(values, values + rows.columns) - values);
}

void feedInBlocks(SpectrumAccumulator& accumulator, const std::vector<std::int16_t>& iq,
                  std::size_t blockValues) {
    for (std::size_t done = 0; done < iq.size(); done += blockValues) {
        const std::size_t count = std::min(blockValues, iq.size() - done);
        accumulator.processComplex(std::span(iq).subspan(done, count));
    }
}

TEST(SpectrumAccumulator, ComplexTonesLandInTheirColumnsAtTheirLevel) {
    // Bin-centred tones (rate / 1024 = 46.875 Hz per column); column 512 is 0 Hz.
    struct Case {
        double frequencyHz;
        std::size_t column;
    };
    for (const Case c : {Case{0.0, 512}, Case{4687.5, 612}, Case{-12000.0, 256}, Case{-24000.0, 0},
                         Case{23953.125, 1023}}) {
        SCOPED_TRACE(c.frequencyHz);
        SpectrumAccumulator accumulator({SpectrumInput::Complex, 1024, 100, 0});
        accumulator.processComplex(complexTone(20 * 1024, c.frequencyHz, 48000.0, 0.5));
        const SpectrumRows rows = accumulator.result();
        ASSERT_EQ(rows.rows, 20u);
        ASSERT_EQ(rows.columns, 1024u);
        for (std::size_t row : {std::size_t{0}, std::size_t{19}}) {
            EXPECT_EQ(strongestColumn(rows, row), c.column);
            // Amplitude 0.5 reads -6 dB; 16-bit rounding keeps it within 0.01 dB.
            EXPECT_NEAR(rows.powerDb[row * 1024 + c.column], 20 * std::log10(0.5), 0.01);
        }
        // Hann's side lobes fall fast: three columns away the tone is 100 dB down.
        const std::size_t far = (c.column + 3) % 1024;
        EXPECT_LT(rows.powerDb[far], -100.0);
    }
}

TEST(SpectrumAccumulator, RealToneInItsColumnAtItsLevel) {
    SpectrumAccumulator accumulator({SpectrumInput::Real, 256, 10, 0});
    std::vector<double> samples(256 * 8);
    for (std::size_t n = 0; n < samples.size(); ++n) {
        samples[n] = 0.25 * std::cos(2 * std::numbers::pi * 40.0 * n / 256.0);
    }
    accumulator.processReal(samples);
    const SpectrumRows rows = accumulator.result();
    ASSERT_EQ(rows.columns, 129u);
    ASSERT_EQ(rows.rows, 8u);
    EXPECT_EQ(strongestColumn(rows, 3), 40u);
    EXPECT_NEAR(rows.powerDb[3 * 129 + 40], 20 * std::log10(0.25), 0.01);
}

TEST(SpectrumAccumulator, AnySplitIntoBlocksGivesTheSameRows) {
    const auto iq = test_support::noise(50000);
    // Unknown length (merging), known length with FFTs end to end, and known length with
    // overlapping FFTs (125 frames apart) so that frames carry over inside the accumulator.
    const SpectrumLayout layouts[] = {{SpectrumInput::Complex, 256, 64, 0},
                                      {SpectrumInput::Complex, 256, 64, 50000},
                                      {SpectrumInput::Complex, 256, 400, 50000}};
    for (const SpectrumLayout& layout : layouts) {
        SpectrumAccumulator whole(layout);
        whole.processComplex(iq);
        const SpectrumRows reference = whole.result();
        if (layout.maxRows == 400) {
            EXPECT_EQ(whole.hopFrames(), 125u);
            EXPECT_EQ(reference.rows, 398u); // (50000 - 256) / 125 + 1 FFTs
        }
        for (std::size_t block : {2u, 6u, 510u, 513u * 2, 63400u}) {
            SCOPED_TRACE(testing::Message() << block << " values, " << layout.maxRows << " rows");
            SpectrumAccumulator split(layout);
            feedInBlocks(split, iq, block);
            const SpectrumRows rows = split.result();
            EXPECT_EQ(rows.rows, reference.rows);
            EXPECT_EQ(rows.fftCount, reference.fftCount);
            EXPECT_EQ(rows.powerDb, reference.powerDb);
        }
    }
}

TEST(SpectrumAccumulator, RowsStayBoundedAndFollowTheSignalInTime) {
    // First third of the signal a tone at +6 kHz, then one at -6 kHz: whatever the length and
    // whether it was announced, the rows show the switch a third of the way down.
    const double rate = 48000.0;
    for (std::uint64_t frames :
         {std::uint64_t{3000}, std::uint64_t{300000}, std::uint64_t{3000000}}) {
        for (bool isAnnounced : {false, true}) {
            SCOPED_TRACE(testing::Message() << frames << (isAnnounced ? " announced" : ""));
            const std::size_t maxRows = 100;
            SpectrumAccumulator accumulator(
                {SpectrumInput::Complex, 256, maxRows, isAnnounced ? frames : 0});
            const auto first = complexTone(frames / 3, 6000.0, rate, 0.5);
            const auto second = complexTone(frames - frames / 3, -6000.0, rate, 0.5);
            feedInBlocks(accumulator, first, 63400);
            feedInBlocks(accumulator, second, 63400);
            const SpectrumRows rows = accumulator.result();
            EXPECT_LE(rows.rows, maxRows);
            EXPECT_EQ(rows.frames, frames);
            EXPECT_EQ(rows.powerDb.size(), rows.rows * rows.columns);
            if (isAnnounced) {
                // Announced: as many rows as fit, overlapping FFTs for a short signal.
                EXPECT_EQ(rows.rows, std::min<std::uint64_t>(maxRows, rows.fftCount));
                EXPECT_GE(rows.fftCount, std::min<std::uint64_t>(maxRows, frames / 256));
            } else {
                // Merged pairwise: between half and all of the rows once they were full.
                EXPECT_GE(rows.rows, std::min<std::uint64_t>(maxRows / 2, frames / 256));
                EXPECT_EQ(rows.fftCount, frames / 256);
            }
            const std::size_t plus = 128 + 32; // +6 kHz at 187.5 Hz per column
            const std::size_t minus = 128 - 32;
            EXPECT_EQ(strongestColumn(rows, 0), plus);
            EXPECT_EQ(strongestColumn(rows, rows.rows - 1), minus);
            std::size_t switchRow = 0;
            while (switchRow < rows.rows && strongestColumn(rows, switchRow) == plus) {
                ++switchRow;
            }
            EXPECT_NEAR(static_cast<double>(switchRow) / rows.rows, 1.0 / 3.0,
                        2.0 / rows.rows + 256.0 / frames);
        }
    }
}

TEST(SpectrumAccumulator, ShorterThanOneFftGivesNoRows) {
    for (std::uint64_t expected : {std::uint64_t{0}, std::uint64_t{1000}}) {
        SpectrumAccumulator accumulator({SpectrumInput::Complex, 1024, 100, expected});
        accumulator.processComplex(complexTone(1000, 100.0, 48000.0, 0.5));
        const SpectrumRows rows = accumulator.result();
        EXPECT_EQ(rows.rows, 0u);
        EXPECT_EQ(rows.fftCount, 0u);
        EXPECT_EQ(rows.frames, 1000u);
        EXPECT_TRUE(rows.powerDb.empty());
    }
}

TEST(SpectrumAccumulator, RefusesLayoutsOutsideItsRanges) {
    const SpectrumLayout bad[] = {{SpectrumInput::Complex, 1000, 100, 0},
                                  {SpectrumInput::Complex, 8, 100, 0},
                                  {SpectrumInput::Real, 1024, 101, 0},
                                  {SpectrumInput::Real, 1024, 0, 0}};
    for (const SpectrumLayout& layout : bad) {
        EXPECT_THROW(SpectrumAccumulator{layout}, std::invalid_argument);
    }
}

} // namespace
} // namespace quarnel::dsp

namespace quarnel::dsp {
namespace {

// The waterfall and the channel finder make their FFT plans on whatever thread runs their pass
// (a batch runs several); FFTW's planner takes one caller at a time, so both kinds of stage made
// and destroyed side by side on four threads give the spectrum one thread gives.
TEST(SpectrumAccumulator, StagesMadeOnSeveralThreadsAtOnceGiveOneThreadsSpectrum) {
    const std::vector<std::int16_t> tone = test_support::complexTone(8192, 4687.5, 48000.0, 0.5);
    auto spectrumOf = [&] {
        SpectrumAccumulator accumulator({SpectrumInput::Complex, 1024, 8, 0});
        const EmissionFinder finder(48000.0);
        accumulator.processComplex(std::span(tone));
        return accumulator.result().powerDb;
    };
    const std::vector<float> expected = spectrumOf();
    std::vector<std::thread> threads;
    std::atomic<int> mismatches{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int k = 0; k < 40; ++k) {
                mismatches += spectrumOf() != expected ? 1 : 0;
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches.load(), 0);
}

} // namespace
} // namespace quarnel::dsp
