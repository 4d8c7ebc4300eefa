/*
 * Rewrites text for a terminal byte by byte: printable ASCII passes, C0 controls and DEL become
 * \xNN, and well-formed UTF-8 sequences pass whole unless they encode U+0080 ... U+009F. Bytes
 * outside any sequence are escaped only in 0x80 ... 0x9F.
 */
#include "cli/terminal_text.h"

#include <cstdint>
#include <cstdio>

namespace quarnel::cli {

namespace {

void appendEscaped(std::string& out, std::uint8_t byte) {
    // Eight bytes hold the four characters of \xNN and the terminator; 0x1B gives "\x1B".
    char text[8];
    std::snprintf(text, sizeof text, "\\x%02X", byte);
    out += text;
}

// Length of the well-formed UTF-8 sequence at text[i] (2 ... 4), or 0 when there is none.
std::size_t utf8SequenceAt(std::string_view text, std::size_t i) {
    const auto lead = static_cast<std::uint8_t>(text[i]);
    const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                               : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                              : 0;
    // A sequence cut off by the text's end counts as none, so its lead byte is handled alone.
    if (length == 0 || i + length > text.size()) {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if ((static_cast<std::uint8_t>(text[i + k]) & 0xC0) != 0x80) {
            return 0;
        }
    }
    return length;
}

} // namespace

std::string terminalSafe(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<std::uint8_t>(text[i]);
        if (byte < 0x20 || byte == 0x7F) {
            appendEscaped(out, byte);
            ++i;
            continue;
        }
        if (byte < 0x80) {
            out += text[i++];
            continue;
        }
        const std::size_t length = utf8SequenceAt(text, i);
        // Length 2 guarantees text[i + 1] exists; C2 9B becomes "\xC2\x9B".
        if (length == 2 && byte == 0xC2 && static_cast<std::uint8_t>(text[i + 1]) < 0xA0) {
            // U+0080 ... U+009F: the C1 controls (U+009B is CSI).
            appendEscaped(out, byte);
            appendEscaped(out, static_cast<std::uint8_t>(text[i + 1]));
            i += 2;
        } else if (length > 0) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            // A lone 0x85 is escaped; a lone 0xE9 passes unchanged.
            if (byte <= 0x9F) {
                appendEscaped(out, byte);
            } else {
                out += text[i];
            }
            ++i;
        }
    }
    return out;
}

} // namespace quarnel::cli
