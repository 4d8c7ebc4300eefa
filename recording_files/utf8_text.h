// File names are bytes; texts that show them (a picture's title, the batch report's JSON) must be
// UTF-8. The one test of what counts as UTF-8, and the display form of any name.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quarnel::recording_files {

// The length of the valid UTF-8 sequence that starts at `at` (RFC 3629: no overlong forms, no
// surrogates, nothing above U+10FFFF), 0 when the byte there starts none.
std::size_t utf8SequenceLength(std::string_view text, std::size_t at);

// `text` with every byte that is not part of valid UTF-8 shown as U+FFFD, for display only.
std::string displayableUtf8(std::string_view text);

} // namespace quarnel::recording_files
