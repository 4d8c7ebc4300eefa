/*
 * Validates UTF-8 one sequence at a time by the range of its lead byte and the continuation bytes
 * after it. Builds a display copy that keeps each valid sequence and replaces every other byte
 * with U+FFFD.
 */
#include "recording_files/utf8_text.h"

namespace quarnel::recording_files {

std::size_t utf8SequenceLength(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) {
        // Bytes past the end read as 0, which fails the continuation test, so a sequence cut off
        // by the end of the text is rejected without a bounds check in each branch.
        return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0u;
    };
    const auto isContinuation = [&](std::size_t i) { return (byte(i) & 0xC0u) == 0x80u; };
    if (at >= text.size()) {
        return 0;
    }
    const unsigned first = byte(0);
    if (first < 0x80) {
        return 1;
    }
    if (first >= 0xC2 && first <= 0xDF) {
        return isContinuation(1) ? 2 : 0;
    }
    if (first >= 0xE0 && first <= 0xEF) {
        const unsigned second = byte(1);
        const bool isOverlong = first == 0xE0 && second < 0xA0;
        const bool isSurrogate = first == 0xED && second >= 0xA0;
        return isContinuation(1) && isContinuation(2) && !isOverlong && !isSurrogate ? 3 : 0;
    }
    if (first >= 0xF0 && first <= 0xF4) {
        const unsigned second = byte(1);
        const bool isOverlong = first == 0xF0 && second < 0x90;
        const bool isTooLarge = first == 0xF4 && second >= 0x90;
        const bool isWhole = isContinuation(1) && isContinuation(2) && isContinuation(3);
        return isWhole && !isOverlong && !isTooLarge ? 4 : 0;
    }
    return 0;
}

std::string displayableUtf8(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = utf8SequenceLength(text, at);
        if (length == 0) {
            shown += "\xEF\xBF\xBD"; // U+FFFD REPLACEMENT CHARACTER
            // Only one byte is skipped, so a valid sequence right after a bad byte is still kept.
            ++at;
        } else {
            shown.append(text.substr(at, length));
            at += length;
        }
    }
    return shown;
}

} // namespace quarnel::recording_files
