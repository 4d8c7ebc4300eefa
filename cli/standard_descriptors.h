// Standard descriptors at start-up.
#pragma once

namespace quarnel::cli {

// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed. A program started with
// a closed descriptor would otherwise get it back from its next open(): the output file would
// become "standard error", and the remaining time would be written into the recording.
void openClosedStandardDescriptors();

} // namespace quarnel::cli
