#include "conversion/number_format.h"

#include <charconv>
#include <cmath>
#include <string>

namespace quarnel::conversion {

namespace {

// Locale-independent: std::to_chars/from_chars never look at the C library's locale, so the
// separator is exactly the one asked for, whatever locale the program runs in.
std::string toChars(double value, std::chars_format format, int precision) {
    char buffer[512];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, format, precision);
    return std::string(buffer, result.ptr);
}

std::string replaceFirstDot(std::string text, std::string_view separator) {
    const auto dot = text.find('.');
    if (dot != std::string::npos) {
        text.replace(dot, 1, separator);
    }
    return text;
}

} // namespace

std::string formatFixed(double value, int precision, int decimals,
                        std::string_view decimalSeparator) {
    precision = std::max(precision, 1);
    decimals = std::max(decimals, 0);
    if (!std::isfinite(value)) {
        return std::isnan(value) ? "NAN" : (value > 0 ? "INF" : "-INF");
    }
    // Round to `precision` significant digits first, then lay out the decimals.
    const std::string scientific = toChars(value, std::chars_format::scientific, precision - 1);
    double rounded = 0.0;
    std::from_chars(scientific.data(), scientific.data() + scientific.size(), rounded);
    const double magnitude = std::fabs(rounded);
    if (magnitude >= 1.0 && std::floor(std::log10(magnitude)) + 1 > precision) {
        // "1.2345e+15" -> "1,2345E+15"
        std::string text = scientific;
        const auto exponent = text.find('e');
        if (exponent != std::string::npos) {
            text[exponent] = 'E';
        }
        return replaceFirstDot(text, decimalSeparator);
    }
    std::string text = toChars(rounded, std::chars_format::fixed, decimals);
    if (text.front() == '-' && text.find_first_not_of("-0.") == std::string::npos) {
        text.erase(0, 1); // no "-0,000"
    }
    return replaceFirstDot(text, decimalSeparator);
}

} // namespace quarnel::conversion
