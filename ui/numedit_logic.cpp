#include "ui/numedit_logic.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace quarnel::ui {

namespace {

bool isDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

} // namespace

std::optional<double> readNumber(std::u16string_view text, char16_t mark) {
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n && text[i] == u' ') {
        ++i;
    }
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        if (i + 1 == n) {
            return std::nullopt;
        }
        negative = text[i] == u'-';
        ++i;
    }
    // The mantissa is collected as bare digits with the decimal places moved into the
    // exponent, so that strtod never sees a decimal point and the C locale cannot matter.
    std::string digits;
    long exponent = 0;
    while (i < n && isDigit(text[i])) {
        digits += static_cast<char>(text[i++]);
    }
    if (i < n && text[i] == mark) {
        ++i;
        while (i < n && isDigit(text[i])) {
            digits += static_cast<char>(text[i++]);
            --exponent;
        }
    }
    if (i < n && (text[i] == u'E' || text[i] == u'e')) {
        ++i;
        bool negativeExponent = false;
        if (i < n && (text[i] == u'+' || text[i] == u'-')) {
            negativeExponent = text[i] == u'-';
            ++i;
        }
        if (i == n || !isDigit(text[i])) {
            return std::nullopt;
        }
        long written = 0;
        while (i < n && isDigit(text[i])) {
            // Saturate far beyond the double range; the result is then 0 or an overflow.
            written = std::min(written * 10 + (text[i++] - u'0'), 1'000'000L);
        }
        exponent += negativeExponent ? -written : written;
    }
    if (i != n) {
        return std::nullopt;
    }
    if (digits.empty()) {
        return 0.0;
    }
    const std::string number = (negative ? "-" : "") + digits + "e" + std::to_string(exponent);
    const double value = std::strtod(number.c_str(), nullptr);
    if (std::isinf(value)) {
        return std::nullopt;
    }
    return value;
}

double valueOfText(std::u16string_view text, char16_t kommaSymbol) {
    if (text.empty()) {
        return 0.0;
    }
    std::u16string copy(text);
    if (const auto komma = copy.find(kommaSymbol); komma != std::u16string::npos) {
        copy[komma] = u'.';
    }
    return readNumber(copy, u'.').value_or(0.0);
}

std::u16string formatGeneral(double value, char16_t separator) {
    char buffer[64];
    // General format with 15 digits switches to an exponent from 1e15 on.
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    std::u16string text(buffer, result.ptr);
    std::replace(text.begin(), text.end(), u'.', separator);
    return text;
}

StepOutcome stepText(std::u16string_view text, int caret, int direction, char16_t kommaSymbol,
                     char16_t localeSeparator) {
    StepOutcome outcome;
    const int length = static_cast<int>(text.size());
    if (length == 0) {
        // There is no digit to act on, and the caret rules below would look before the start.
        return outcome;
    }
    // Positions below count characters before the caret; text[p - 1] is just left of it.
    int p = std::clamp(caret, 0, length);
    bool placed = false;
    if (p == 0) {
        p = 1;
        placed = true;
    }
    if (p == 1 && text[0] == u'-') {
        p = std::min(2, length);
        placed = true;
    }
    if (text[p - 1] == kommaSymbol) {
        p = std::min(p + 1, length);
        placed = true;
    }

    int stelle = p;
    std::u16string t(text);
    const auto found = t.find(kommaSymbol);
    int kommapos = found == std::u16string::npos ? 0 : static_cast<int>(found) + 1;
    if (kommapos > 0) {
        t.erase(kommapos - 1, 1);
        if (kommapos < stelle) {
            --stelle;
        }
    }
    const std::size_t split = std::min<std::size_t>(stelle, t.size());
    const std::u16string part1 = t.substr(0, split);
    const std::u16string part2 = t.substr(split);

    const auto number = readNumber(part1, localeSeparator);
    if (!number) {
        outcome.kind = StepOutcome::Kind::NotANumber;
        outcome.caret = p;
        outcome.caretPlaced = placed;
        outcome.unreadable = part1;
        return outcome;
    }
    const std::u16string stepped = formatGeneral(*number + direction, localeSeparator);
    const int lengthChange = static_cast<int>(stepped.size()) - static_cast<int>(part1.size());
    t = stepped + part2;
    stelle += lengthChange;

    if (kommapos > 0) {
        kommapos += lengthChange;
        // When the stepped digits lost more leading zeros than stood left of the mark
        // ("0,012" down at the last place gives "11"), the mark's place from the right lies
        // before the digits, or before the sign. Zeros after the sign keep it there, so
        // "0,012" becomes ",011" and "-0,05" becomes "-,04", not ",11" and ",-4".
        const int signLength = t.starts_with(u'-') ? 1 : 0;
        if (kommapos < 1 + signLength) {
            const int zeros = 1 + signLength - kommapos;
            t.insert(signLength, zeros, u'0');
            kommapos += zeros;
            stelle += zeros;
        }
        t.insert(std::min<std::size_t>(kommapos - 1, t.size()), 1, kommaSymbol);
        if (kommapos <= stelle) {
            ++stelle;
        }
    }
    outcome.kind = StepOutcome::Kind::Stepped;
    outcome.caret = std::clamp(stelle, 0, static_cast<int>(t.size()));
    outcome.text = std::move(t);
    return outcome;
}

} // namespace quarnel::ui
