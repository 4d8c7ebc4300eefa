// Locale-style number texts shared by the run's labels and the numeric edit control.
#pragma once

#include <string>
#include <string_view>

namespace quarnel::conversion {

// Fixed-point text of value: rounded to at most `precision` significant digits and written
// with exactly `decimals` digits after `decimalSeparator` (none when decimals is 0), an
// optional "-", no thousands separators. A value whose integer part has more than `precision`
// digits is written in scientific notation ("1,2345E+15") instead. The text does not depend
// on the C library's locale.
// Examples with ",": (0.999, 6, 4) -> "0,9990"; (1, 12, 0) -> "1"; (10.0, 8, 3) -> "10,000".
std::string formatFixed(double value, int precision, int decimals,
                        std::string_view decimalSeparator);

} // namespace quarnel::conversion
