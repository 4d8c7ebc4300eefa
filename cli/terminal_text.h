// Text from the input (a file name, a recording's metadata) on its way to a terminal: control
// characters would act there instead of being shown (an ESC sequence retitles the window or
// clears the screen, a carriage return or line feed forges a line of the program's own).
#pragma once

#include <string>
#include <string_view>

namespace quarnel::cli {

// `text` with every control character written as \xNN: C0 (0x00 ... 0x1F, line feed and tab
// included), DEL, the C1 controls U+0080 ... U+009F in UTF-8, and the bytes 0x80 ... 0x9F that
// stand outside a UTF-8 sequence (which an 8-bit terminal takes as C1). Everything else, other
// bytes of names that are no UTF-8 included, stays as it is, so the usual texts are unchanged.
std::string terminalSafe(std::string_view text);

} // namespace quarnel::cli
