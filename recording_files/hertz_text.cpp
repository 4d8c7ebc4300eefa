/*
 * Parses rate and frequency texts in two stages. decimalOf splits a text into sign, digit string
 * and power of ten without doing any arithmetic. readHertz then passes the digits and power to
 * std::from_chars as one scientific text, so the double is rounded only once. readSampleRate
 * instead demands an exact whole number through wholeValueOf and words a German refusal otherwise.
 * validSampleRate is readSampleRate with the refusal dropped.
 */
#include "recording_files/hertz_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace quarnel::recording_files {

namespace {

// A decimal number as written: +/- digits x 10^exponent, the unit and the fraction folded into
// the exponent, so no multiplication rounds on the way.
struct DecimalText {
    bool isNegative = false;
    std::string digits;
    int exponent = 0;
};

// Only leading blanks are skipped. The unit is stripped before the exponent is looked for, so
// "4.3e2k" gets 3 + 2 and then 1 less for the fraction digit: digits "43", exponent 4. A text with
// no digits ("k", "+", ".") is refused.
std::optional<DecimalText> decimalOf(std::string_view text) {
    const std::size_t begin = text.find_first_not_of(' ');
    if (begin == std::string_view::npos) {
        return std::nullopt;
    }
    text.remove_prefix(begin);
    DecimalText number;
    if (text.front() == '+' || text.front() == '-') {
        number.isNegative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.ends_with('k') || text.ends_with('K')) {
        number.exponent = 3;
        text.remove_suffix(1);
    } else if (text.ends_with('M')) {
        number.exponent = 6;
        text.remove_suffix(1);
    }
    // An exponent as in "433.92e6"; four digits reach past any double.
    if (const std::size_t e = text.find_first_of("eE"); e != std::string_view::npos) {
        std::string_view power = text.substr(e + 1);
        const bool isNegativePower = power.starts_with('-');
        // The sign is stripped by hand because from_chars for int takes no '+'. The four-character
        // limit then counts digits only.
        if (power.starts_with('-') || power.starts_with('+')) {
            power.remove_prefix(1);
        }
        int value = 0;
        const auto [end, error] = std::from_chars(power.data(), power.data() + power.size(), value);
        if (power.empty() || power.size() > 4 || error != std::errc{} ||
            end != power.data() + power.size()) {
            return std::nullopt;
        }
        number.exponent += isNegativePower ? -value : value;
        text = text.substr(0, e);
    }
    bool hasSeparator = false;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            number.digits += c;
            // Each digit after the one '.' or ',' lowers the exponent by one: "12,5k" gives digits
            // "125" and exponent 3 - 1 = 2.
            number.exponent -= hasSeparator ? 1 : 0;
        } else if ((c == '.' || c == ',') && !hasSeparator) {
            hasSeparator = true;
        } else {
            return std::nullopt;
        }
    }
    if (number.digits.empty()) {
        return std::nullopt;
    }
    return number;
}

// The whole number `number` states, when it is one within 32 bits signed.
std::optional<std::int64_t> wholeValueOf(const DecimalText& number) {
    std::string_view digits = number.digits;
    int exponent = number.exponent;
    // Fraction digits are allowed while they are zeros ("2.50k" is 2500).
    for (; exponent < 0 && !digits.empty(); ++exponent) {
        if (digits.back() != '0') {
            return std::nullopt;
        }
        digits.remove_suffix(1);
    }
    digits.remove_prefix(std::min(digits.find_first_not_of('0'), digits.size()));
    if (digits.empty()) {
        return 0;
    }
    // Beyond 10 significant digits the value is past 32 bits.
    if (digits.size() + static_cast<std::size_t>(exponent) > 10) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (const char digit : digits) {
        value = 10 * value + (digit - '0');
    }
    for (int i = 0; i < exponent; ++i) {
        value *= 10;
    }
    value = number.isNegative ? -value : value;
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return value;
}

} // namespace

std::optional<double> readHertz(std::string_view text) {
    const auto number = decimalOf(text);
    if (!number) {
        return std::nullopt;
    }
    // For "2.4M" the digits are "24" and the exponent is 6 - 1 = 5, so the text "24e5" parses to
    // exactly 2400000.0. An exponent beyond a double's range makes from_chars report an error, and
    // the text is refused.
    const std::string scientific = number->digits + "e" + std::to_string(number->exponent);
    double value = 0.0;
    const auto [end, error] =
        std::from_chars(scientific.data(), scientific.data() + scientific.size(), value);
    if (error != std::errc{} || end != scientific.data() + scientific.size() ||
        !std::isfinite(value)) {
        return std::nullopt;
    }
    // The sign is applied after parsing because the digit string never carries one.
    return number->isNegative ? -value : value;
}

std::variant<std::uint64_t, RateRefusal> readSampleRate(std::string_view text) {
    const auto number = decimalOf(text);
    const auto rate = number ? wholeValueOf(*number) : std::nullopt;
    RateRefusal refusal;
    if (!rate) {
        // The message quotes the text as given, leading blanks included.
        refusal.message.append("'").append(text).append("' ist kein gültiger Integerwert");
        return refusal;
    }
    // Zero and negative whole values, such as "0" or "-250k", get this second message instead.
    if (*rate <= 0) {
        refusal.message.append("die Samplerate ")
            .append(text)
            .append(" ist ungültig, sie muss größer als 0 sein !");
        return refusal;
    }
    return static_cast<std::uint64_t>(*rate);
}

std::optional<std::uint64_t> validSampleRate(std::string_view text) {
    const auto rate = readSampleRate(text);
    const auto* value = std::get_if<std::uint64_t>(&rate);
    return value ? std::optional(*value) : std::nullopt;
}

} // namespace quarnel::recording_files
