// quantiseValues, the many-at-once form of quantiseWithin: every count from 0 to 21 (so the
// 8-wide loop of consecutive places, the 4-wide loop, the 2-wide loop and the scalar tail each
// meet every kind of value at every lane), both output strides and gains at, below and above
// 1, against the scalar rule.
#include "dsp/quantiser_interval.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace quarnel::dsp {
namespace {

constexpr std::int16_t kUntouched = 12345;

// Values and bounds that reach every branch of the rule: clear of an edge, on an edge, within
// the bound of one, at and beyond both saturation limits, not finite, and bounds of zero,
// of NaN, of infinity and above 1e300.
struct Probe {
    double value;
    double bound;
};

std::vector<Probe> probes() {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<Probe> p = {
        {100.5 / 32768, 1e-12},
        {100.0 / 32768, 1e-12},
        {-100.0 / 32768, 1e-12},
        {-100.5 / 32768, 1e-12},
        {0.0, 0.0},
        {0.0, 1e-6},
        {0.9 / 32768, 1e-12},
        {-0.9 / 32768, 1e-12},
        {32767.0 / 32768, 1e-12},
        {32766.5 / 32768, 0.0},
        {1.0, 1e-12},
        {-1.0, 1e-12},
        {-1.0, 0.0},
        {3.0, 0.5},
        {-3.0, 0.5},
        {0.25, nan},
        {nan, 0.0},
        {inf, 0.0},
        {-inf, 0.0},
        {1e301, 0.0},
        {-1e301, 0.0},
        {0.25, inf},
        {0.25, 1e301},
        {0.25, 1e300},
        {1e300, 1e-12},
        {0.5, 1.0},
        {0.01, 1e-15},
    };
    std::mt19937 random(9);
    std::uniform_real_distribution<double> anyValue(-1.2, 1.2);
    std::uniform_int_distribution<int> anyCode(-32768, 32767);
    for (int n = 0; n < 60; ++n) {
        p.push_back({anyValue(random), 1e-14});
        p.push_back({anyCode(random) / 32768.0, 1e-13}); // on an edge
    }
    return p;
}

TEST(QuantiseValues, AgreesWithTheScalarRuleInEveryLoopAndStride) {
    const std::vector<Probe> all = probes();
    for (double gain : {0.5, 1.0, 2.5, 1000.0, 1e305}) {
        for (std::size_t stride : {1u, 2u}) {
            for (std::size_t count = 0; count <= 21; ++count) {
                // Slide a window over the probes so that each one meets each lane.
                for (std::size_t start = 0; start + count <= all.size(); start += 5) {
                    SCOPED_TRACE(testing::Message() << "gain " << gain << " stride " << stride
                                                    << " count " << count << " start " << start);
                    std::vector<double> value(count);
                    std::vector<double> bound(count);
                    for (std::size_t j = 0; j < count; ++j) {
                        value[j] = all[start + j].value;
                        bound[j] = all[start + j].bound;
                    }
                    std::vector<std::int16_t> out(count * stride + 1, kUntouched);
                    std::vector<std::uint8_t> undecided(count + 1, 7);
                    const std::size_t reported =
                        quantiseValues(value.data(), bound.data(), count, gain, out.data(), stride,
                                       undecided.data());
                    std::size_t expectedUndecided = 0;
                    for (std::size_t j = 0; j < count; ++j) {
                        std::int16_t code = 0;
                        const bool isDecided = quantiseWithin(value[j], bound[j], gain, code);
                        ASSERT_EQ(undecided[j], isDecided ? 0 : 1) << "value " << value[j];
                        if (isDecided) {
                            ASSERT_EQ(out[j * stride], code) << "value " << value[j];
                        }
                        if (stride == 2) {
                            ASSERT_EQ(out[j * stride + 1], kUntouched); // the other phase's place
                        }
                        expectedUndecided += isDecided ? 0 : 1;
                    }
                    EXPECT_EQ(reported, expectedUndecided);
                    EXPECT_EQ(out[count * stride], kUntouched);
                    EXPECT_EQ(undecided[count], 7);
                }
            }
        }
    }
}

// The scalar rule itself at the places where the vector code could differ from it: the
// saturation limits (32767 is reached from 32767 / 32768 on, -32768 only at -1), a gain at
// or below 1 (no multiplication), and values beyond the finite range.
TEST(QuantiseValues, ScalarRuleAtTheLimits) {
    struct Case {
        double value;
        double bound;
        double gain;
        bool isDecided;
        std::int16_t code;
    };
    const Case cases[] = {
        {32767.0 / 32768, 0.0, 1.0, true, 32767},
        {2.0, 0.5, 1.0, true, 32767},
        {-1.0, 0.0, 1.0, true, -32768},
        {-1.0, 1e-12, 1.0, false, 0},
        {-2.0, 0.5, 1.0, true, -32768},
        {0.5, 0.0, 0.25, true, 16384},
        {0.25, 0.0, 2.0, true, 16384},
        {1e301, 0.0, 1.0, false, 0},
        {0.5 / 32768, 0.4 / 32768, 1.0, true, 0},
        {-0.5 / 32768, 0.4 / 32768, 1.0, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " +- " << c.bound << " x " << c.gain);
        std::int16_t code = kUntouched;
        std::uint8_t undecided = 7;
        ASSERT_EQ(quantiseValues(&c.value, &c.bound, 1, c.gain, &code, 1, &undecided),
                  c.isDecided ? 0u : 1u);
        EXPECT_EQ(undecided, c.isDecided ? 0 : 1);
        if (c.isDecided) {
            EXPECT_EQ(code, c.code);
        }
    }
}

} // namespace
} // namespace quarnel::dsp
