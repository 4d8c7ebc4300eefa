// The reader of rates and frequencies: every way a text may state one, the exact value of
// decimal fractions with a unit, and the rate field's refusals in its own words.
#include "recording_files/hertz_text.h"

#include <gtest/gtest.h>

namespace quarnel::recording_files {
namespace {

TEST(HertzText, ReadsNumbersWithUnits) {
    // 400 nines exceed the largest double, so the text must be refused rather than read as
    // infinity.
    const std::string beyondDouble(400, '9');
    // k or K multiplies by 1000 and M by a million; comma and point both mark decimals; exponents
    // may combine with a unit, as in "2,5E-3k" giving 2.5. Trailing blanks or text, a lower-case
    // m, a doubled unit or sign, hex, nan, inf and exponents beyond double range give no value.
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"250000", 250000.0},
        {"-250k", -250000.0},
        {"12.5k", 12500.0},
        {"12,5k", 12500.0},
        {"12.5K", 12500.0},
        {"99.9M", 99.9e6},
        {"2.4M", 2400000.0},
        {"2,4M", 2400000.0},
        {"433.92M", 433920000.0},
        {"137110000", 137110000.0},
        {"0.001k", 1.0},
        {"1234.5", 1234.5},
        {".5k", 500.0},
        {"0", 0.0},
        {"+5", 5.0},
        {"  48000", 48000.0}, // the rate field has always let blanks lead
        {"", std::nullopt},
        {" ", std::nullopt},
        {"k", std::nullopt},
        {"-", std::nullopt},
        {".", std::nullopt},
        {"12x", std::nullopt},
        {"1m", std::nullopt}, // milli, not mega
        {"1kk", std::nullopt},
        {"1.2.3", std::nullopt},
        {"1,2.3", std::nullopt},
        {"48000 ", std::nullopt},
        {"48000 Hz", std::nullopt},
        {"1 000", std::nullopt},
        {"--5", std::nullopt},
        {"nan", std::nullopt},
        {"inf", std::nullopt},
        {"1e6", 1e6},
        {"433.92e6", 433.92e6},
        {"2,5E-3k", 2.5},
        {"1e+3", 1000.0},
        {"1e", std::nullopt},
        {"e5", std::nullopt},
        {"1e5.5", std::nullopt},
        {"1e400", std::nullopt},
        {"1e99999", std::nullopt},
        {"0x10", std::nullopt},
        {beyondDouble.c_str(), std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        const auto got = readHertz(text);
        // ASSERT rather than EXPECT, so a missing value is never dereferenced below.
        ASSERT_EQ(got.has_value(), expected.has_value());
        if (expected) {
            // Exact: the decimal value rounded once, as the compiler rounds the literal.
            EXPECT_EQ(*got, *expected);
        }
    }
}

TEST(HertzText, SampleRatesAreWholePositive32BitNumbers) {
    struct Case {
        const char* text;
        std::uint64_t rate; // 0: refused with `refusal`
        const char* refusal;
    } cases[] = {
        {"48000", 48000, ""},
        {"+48000", 48000, ""},
        {" 96000", 96000, ""},
        {"048000", 48000, ""},
        {"4M", 4000000, ""},
        {"2.4M", 2400000, ""},
        {"2,4M", 2400000, ""},
        {"250k", 250000, ""},
        {"2.50k", 2500, ""},
        {"12.5k", 12500, ""},
        {"1.000", 1, ""},
        {"2147483647", 2147483647, ""},
        {"2147.483647M", 2147483647, ""},
        {"2.4e6", 2400000, ""},
        {"12.5", 0, "'12.5' ist kein gültiger Integerwert"},
        {"0.0005k", 0, "'0.0005k' ist kein gültiger Integerwert"},
        {"2147483648", 0, "'2147483648' ist kein gültiger Integerwert"},
        {"99999999999", 0, "'99999999999' ist kein gültiger Integerwert"},
        {"5000M", 0, "'5000M' ist kein gültiger Integerwert"},
        {"abc", 0, "'abc' ist kein gültiger Integerwert"},
        {"48000 Hz", 0, "'48000 Hz' ist kein gültiger Integerwert"},
        {"", 0, "'' ist kein gültiger Integerwert"},
        {"0", 0, "die Samplerate 0 ist ungültig, sie muss größer als 0 sein !"},
        {"0k", 0, "die Samplerate 0k ist ungültig, sie muss größer als 0 sein !"},
        {"-0", 0, "die Samplerate -0 ist ungültig, sie muss größer als 0 sein !"},
        {"-48000", 0, "die Samplerate -48000 ist ungültig, sie muss größer als 0 sein !"},
        {"-250k", 0, "die Samplerate -250k ist ungültig, sie muss größer als 0 sein !"},
        {"-2147483648", 0, "die Samplerate -2147483648 ist ungültig, sie muss größer als 0 sein !"},
    };
    // A rate must be whole and from 1 to 2147483647 once its unit is applied: "2147.483647M" is
    // exactly 2147483647, while "0.0005k" is 0.5 and "2147483648" is one too many, so both are
    // refused as not integers.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto got = readSampleRate(c.text);
        // Zero, including "0k" and "-0", and negative rates get the second refusal, which names
        // the text as typed.
        if (c.rate != 0) {
            // readSampleRate gives either the rate or a RateRefusal with its exact message;
            // validSampleRate must agree, giving the same rate or nullopt.
            ASSERT_TRUE(std::holds_alternative<std::uint64_t>(got));
            EXPECT_EQ(std::get<std::uint64_t>(got), c.rate);
            EXPECT_EQ(validSampleRate(c.text), c.rate);
        } else {
            ASSERT_TRUE(std::holds_alternative<RateRefusal>(got));
            EXPECT_EQ(std::get<RateRefusal>(got).message, c.refusal);
            EXPECT_EQ(validSampleRate(c.text), std::nullopt);
        }
    }
}

} // namespace
} // namespace quarnel::recording_files
