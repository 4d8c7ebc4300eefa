// Texts from the input on their way to the terminal: control characters shown, not acted on.
#include "cli/terminal_text.h"

#include <gtest/gtest.h>

namespace quarnel::cli {
namespace {

TEST(TerminalText, ControlCharactersAreShownEscaped) {
    const std::pair<std::string, std::string> cases[] = {
        {"Start: 2024-01-01T00:00:00Z", "Start: 2024-01-01T00:00:00Z"},
        {"Mittenfrequenz: 7,1 MHz, Länge: 1,5 Sek.", "Mittenfrequenz: 7,1 MHz, Länge: 1,5 Sek."},
        {"\x1b]0;t\x07", "\\x1B]0;t\\x07"},
        {"a\rb\nc\td", "a\\x0Db\\x0Ac\\x09d"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"del\x7f", "del\\x7F"},
        {"csi \xc2\x9b[J", "csi \\xC2\\x9B[J"},       // U+009B in UTF-8
        {"csi \x9b[J", "csi \\x9B[J"},                // the 8-bit C1 byte alone
        {"latin-1 \xe4 stays", "latin-1 \xe4 stays"}, // a name that is no UTF-8
        {"nbsp \xc2\xa0 and \xe2\x82\xac", "nbsp \xc2\xa0 and \xe2\x82\xac"},
        {"cut \xc2", "cut \xc2"},
    };
    for (const auto& [text, shown] : cases) {
        SCOPED_TRACE(shown);
        EXPECT_EQ(terminalSafe(text), shown);
    }
}

} // namespace
} // namespace quarnel::cli
