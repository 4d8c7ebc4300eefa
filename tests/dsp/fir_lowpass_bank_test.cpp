// The FIR low-pass bank: impulse and steady responses, decimated lengths, the history across
// blocks, short blocks and changes of filter, and the indices that select nothing.
#include <cmath>
#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include <gtest/gtest.h>

#include "dsp/fir_lowpass_bank.h"
#include "dsp/lowpass_coefficients.h"

namespace quarnel::dsp {
namespace {

// A fill value the bank is expected never to write: filterBlock and the bounds test pre-fill
// output buffers with it, so any place still holding it shows the bank left that place alone.
constexpr std::int16_t kUntouched = -12345;

// Runs one block and returns exactly the outputs the bank reports.
std::vector<std::int16_t> filterBlock(FirLowpassBank& bank, std::span<const std::int16_t> in,
                                      int index, int decimation, double gain = 1.0) {
    // One more place than kMaxFrames so that out[count] exists even when the bank reports the full
    // kMaxFrames outputs, and the check below can look one place past the last write.
    std::vector<std::int16_t> out(FirLowpassBank::kMaxFrames + 1, kUntouched);
    const std::size_t count = bank.process(in, out, index, decimation, gain);
    EXPECT_EQ(out[count], kUntouched); // nothing written past the reported count
    out.resize(count);
    return out;
}

std::vector<std::int16_t> randomSignal(std::size_t count) {
    // The generator is seeded with a constant, so each test gets the same samples on every run,
    // and failures repeat.
    std::mt19937 generator(20240611); // fixed seed
    std::uniform_int_distribution<int> value(-32768, 32767);
    std::vector<std::int16_t> signal(count);
    for (auto& s : signal) {
        s = static_cast<std::int16_t>(value(generator));
    }
    return signal;
}

struct FilterCase {
    int index;
    std::int16_t steadyHalfScale; // 16384 * (sum of the taps), truncated
};

class FirBankFilter : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FirBankFilter, ImpulseGivesTheTaps) {
    // lowpassTable returns the taps of the filter the index selects; the expected impulse response
    // below is built from them directly.
    const std::span<const double> h = lowpassTable(GetParam().index);
    const std::size_t position = 20;
    std::vector<std::int16_t> in(300, 0);
    in[position] = 32767;
    FirLowpassBank bank;
    const std::vector<std::int16_t> out = filterBlock(bank, in, GetParam().index, 1);
    ASSERT_EQ(out.size(), in.size());
    for (std::size_t n = 0; n < out.size(); ++n) {
        // The n >= position check comes first, so the unsigned n - position is only computed when
        // it cannot wrap; with position 20, n = 20 maps to tap 0 and n = 19 is outside the
        // response.
        const bool inResponse = n >= position && n - position < h.size();
        const auto expected =
            inResponse ? static_cast<std::int16_t>(std::trunc(32767.0L * h[n - position])) : 0;
        ASSERT_EQ(out[n], expected) << "n = " << n;
    }
}

TEST_P(FirBankFilter, ConstantHalfScaleSettles) {
    const std::size_t taps = lowpassTable(GetParam().index).size();
    const std::vector<std::int16_t> in(400, 16384);
    FirLowpassBank bank;
    const std::vector<std::int16_t> out = filterBlock(bank, in, GetParam().index, 1);
    // From n = taps - 1 on, every tap reads a sample of 16384, so the output is the truncated
    // 16384 times the tap sum given in the case.
    for (std::size_t n = taps - 1; n < out.size(); ++n) {
        ASSERT_EQ(out[n], GetParam().steadyHalfScale) << "n = " << n;
    }
    // Before that the taps still reach into the zero history.
    EXPECT_LT(out[taps / 2], GetParam().steadyHalfScale);
}

TEST_P(FirBankFilter, BlockSplitGivesTheSameOutputAsOneBlock) {
    // 31700 + 18000 with D = 2: both lengths are even, so the decimation grid continues.
    const std::vector<std::int16_t> signal = randomSignal(49700);
    const std::span<const std::int16_t> all(signal);
    FirLowpassBank whole;
    FirLowpassBank split;
    const std::vector<std::int16_t> one = filterBlock(whole, all, GetParam().index, 2);
    // 31700 is even, so with D = 2 the second block's first output lands at whole-run position
    // 31700, and the history carried across the call supplies the taps that reach back into the
    // first block.
    std::vector<std::int16_t> two = filterBlock(split, all.first(31700), GetParam().index, 2);
    const std::vector<std::int16_t> rest =
        filterBlock(split, all.subspan(31700), GetParam().index, 2);
    two.insert(two.end(), rest.begin(), rest.end());
    // 49700 samples decimated by 2 give 24850 outputs.
    ASSERT_EQ(one.size(), 24850u);
    EXPECT_EQ(one, two);
}

// Indices 1 to 5 each select a filter of the bank; the test on outside indices shows 0 and 6
// select none.
INSTANTIATE_TEST_SUITE_P(Bank, FirBankFilter,
                         ::testing::Values(FilterCase{1, 16243}, FilterCase{2, 16268},
                                           FilterCase{3, 16337}, FilterCase{4, 16326},
                                           FilterCase{5, 16198}),
                         [](const auto& info) {
                             return "Index" + std::to_string(info.param.index);
                         });

TEST(FirLowpassBank, DecimatedOutputLength) {
    struct Case {
        std::size_t length;
        int decimation;
        std::size_t outputs;
    };
    // The output count is the block length divided by D, rounded down: 31700 / 6 leaves 2 over,
    // giving 5283, and a 5-sample block with D = 6 gives none.
    const Case cases[] = {{31700, 1, 31700}, {31700, 2, 15850}, {31700, 4, 7925},
                          {31700, 6, 5283},  {5, 6, 0},         {0, 1, 0},
                          {1, 1, 1},         {65536, 6, 10922}};
    const std::vector<std::int16_t> signal = randomSignal(65536);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        SCOPED_TRACE(c.decimation);
        FirLowpassBank bank;
        EXPECT_EQ(filterBlock(bank, std::span(signal).first(c.length), 3, c.decimation).size(),
                  c.outputs);
    }
}

TEST(FirLowpassBank, DecimationPicksEveryDthOutputFromTheBlockStart) {
    const std::vector<std::int16_t> signal = randomSignal(31700);
    for (int decimation : {2, 4, 6}) {
        SCOPED_TRACE(decimation);
        FirLowpassBank full;
        FirLowpassBank decimated;
        const std::vector<std::int16_t> all = filterBlock(full, signal, 1, 1);
        const std::vector<std::int16_t> some = filterBlock(decimated, signal, 1, decimation);
        for (std::size_t j = 0; j < some.size(); ++j) {
            // Decimated output j is undecimated output j * D, so the kept outputs are those at 0,
            // D, 2D and so on, counted from the start of the block.
            ASSERT_EQ(some[j], all[j * decimation]) << j;
        }
    }
}

TEST(FirLowpassBank, BlockShorterThanTheDecimationStillMovesTheHistory) {
    const std::vector<std::int16_t> signal = randomSignal(205);
    const std::span<const std::int16_t> shortBlock = std::span(signal).first(5);
    const std::span<const std::int16_t> next = std::span(signal).subspan(5);
    FirLowpassBank decimated;
    FirLowpassBank undecimated;
    FirLowpassBank skipped;
    // The 5 samples produce no output at D = 6, but they still enter the history, so the next
    // block matches a bank that saw them undecimated (next line) and differs from one that never
    // saw them.
    EXPECT_TRUE(filterBlock(decimated, shortBlock, 1, 6).empty());
    EXPECT_EQ(filterBlock(undecimated, shortBlock, 1, 1).size(), 5u);
    const std::vector<std::int16_t> afterDecimated = filterBlock(decimated, next, 1, 1);
    EXPECT_EQ(afterDecimated, filterBlock(undecimated, next, 1, 1));
    EXPECT_NE(afterDecimated, filterBlock(skipped, next, 1, 1));
}

TEST(FirLowpassBank, NewFilterReadsTheHistoryTheOldOneLeft) {
    // "800 Hz" keeps 120 samples; "14400 Hz" then reads only the first 10 of them, the oldest.
    // An impulse placed at the oldest history place reaches the new filter's first output
    // through its last tap; had it read the latest samples, the impulse would be out of reach.
    std::vector<std::int16_t> first(200, 0);
    // With 120 samples kept, a 200-sample block leaves positions 80 to 199 in the history, so the
    // impulse at 80 is its oldest entry.
    first[80] = 32767;
    FirLowpassBank bank;
    filterBlock(bank, first, 1, 1);
    const std::vector<std::int16_t> zeros(20, 0);
    const std::vector<std::int16_t> out = filterBlock(bank, zeros, 5, 1);
    const double lastTap = LP48coeff_14400()[10];
    ASSERT_EQ(out.size(), 20u);
    EXPECT_EQ(out[0], static_cast<std::int16_t>(std::trunc(32767.0 * lastTap)));
    EXPECT_NE(out[0], 0);
    // Each later output moves the impulse one step further back, past the new filter's reach, so
    // all of them are 0.
    for (std::size_t n = 1; n < out.size(); ++n) {
        EXPECT_EQ(out[n], 0) << n;
    }
}

TEST(FirLowpassBank, IndexOutsideTheBankWritesNothingAndKeepsTheHistory) {
    const std::vector<std::int16_t> signal = randomSignal(300);
    FirLowpassBank bank;
    FirLowpassBank fresh;
    for (int index : {-1, 0, 6, 100}) {
        SCOPED_TRACE(index);
        EXPECT_TRUE(filterBlock(bank, signal, index, 1).empty());
    }
    // After all these rejected calls the bank still matches a fresh one, which shows that none of
    // them touched the history.
    EXPECT_TRUE(filterBlock(bank, signal, 1, 0).empty()); // no decimation factor at all
    EXPECT_EQ(filterBlock(bank, signal, 1, 1), filterBlock(fresh, signal, 1, 1));
}

TEST(FirLowpassBank, GainActsOnTheFilteredValue) {
    // A demodulated value of 0.01 at gain 10 arrives as 3276; the bank applies the gain
    // again, so the output settles near 0.99 of full scale, not near 0.1.
    const std::vector<std::int16_t> in(300, 3276);
    FirLowpassBank bank;
    const std::vector<std::int16_t> out = filterBlock(bank, in, 1, 1, 10.0);
    double sum = 0.0;
    for (double tap : LP48coeff_800()) {
        sum += tap;
    }
    // The tap sum of index 1 is about 16243 / 16384, roughly 0.9914, so 3276 times that times 10
    // settles near 32478; the tolerance of 1 absorbs the rounding of the two paths.
    EXPECT_NEAR(out.back(), std::trunc(3276.0 * sum * 10.0), 1.0);
    EXPECT_GT(out.back(), 32400);
}

TEST(FirLowpassBank, OversizedBlockAndShortOutputAreBounded) {
    const std::vector<std::int16_t> signal = randomSignal(FirLowpassBank::kMaxFrames + 100);
    FirLowpassBank bank;
    std::vector<std::int16_t> out(FirLowpassBank::kMaxFrames + 100, kUntouched);
    // The input runs 100 samples past kMaxFrames, yet the bank processes and reports only
    // kMaxFrames.
    EXPECT_EQ(bank.process(signal, out, 2, 1, 1.0), FirLowpassBank::kMaxFrames);
    EXPECT_EQ(out[FirLowpassBank::kMaxFrames], kUntouched);
    std::vector<std::int16_t> small(10, kUntouched);
    // Here the 10-place output, not the 100-sample input, bounds the count.
    EXPECT_EQ(bank.process(std::span(signal).first(100), small, 2, 1, 1.0), 10u);
}

} // namespace
} // namespace quarnel::dsp
