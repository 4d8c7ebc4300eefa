#include "conversion/number_format.h"

#include <cmath>
#include <cstdio>

namespace quarnel::conversion {

namespace {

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
    if (precision < 1) {
        precision = 1;
    }
    if (decimals < 0) {
        decimals = 0;
    }
    char buffer[512];
    if (!std::isfinite(value)) {
        std::snprintf(buffer, sizeof buffer, "%g", value);
        return buffer;
    }
    // Round to `precision` significant digits first, then lay out the decimals.
    std::snprintf(buffer, sizeof buffer, "%.*e", precision - 1, value);
    const double rounded = std::strtod(buffer, nullptr);
    const double magnitude = std::fabs(rounded);
    if (magnitude >= 1.0 && std::floor(std::log10(magnitude)) + 1 > precision) {
        return replaceFirstDot(buffer, decimalSeparator);
    }
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, rounded);
    std::string text = buffer;
    if (text.find_first_not_of("-0.") == std::string::npos && text.front() == '-') {
        text.erase(0, 1); // no "-0,000"
    }
    return replaceFirstDot(text, decimalSeparator);
}

} // namespace quarnel::conversion
