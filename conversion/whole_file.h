// A small file written whole or not at all: the reports, the SigMF descriptions and the channel
// files that the command line and the window write beside their outputs.
#pragma once

#include <string>

namespace quarnel::conversion {

// Writes `text` to a new file beside `path` (created exclusively, on the disk before its name
// moves) and renames it to `path`, so the name always holds a whole file and a symbolic link
// there is replaced, not written through; errno on failure, else 0.
int replaceFile(const std::string& path, const std::string& text);

} // namespace quarnel::conversion
