// What an output was made from, kept with the file (an extended attribute), so that a later call
// tells its own earlier output from another input's, and from a file Quarnel did not write (which
// -y never replaces).
#pragma once

#include <string>

namespace quarnel::conversion {

// The input `output` was made from, as recorded when it was finished; empty where no record
// exists (a file of someone else, an older output, a file system without extended attributes).
std::string recordedSource(const std::string& output);
// Records what `output` was made from; silently nothing where the file system keeps no
// extended attributes.
void recordSource(const std::string& output, const std::string& input);
// The name an input is recorded under: its path with links resolved.
std::string sourceName(const std::string& input);

} // namespace quarnel::conversion
