// Standard descriptors at start-up.
#pragma once

namespace quarnel::cli {

// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed. A program started with
// a closed descriptor would otherwise get it back from its next open(): the output file would
// become "standard error", and the remaining time would be written into the recording.
// Returns the descriptors found closed, one bit each (bit 0: standard input).
unsigned openClosedStandardDescriptors();

// The message for a run that would read a closed standard input (`isInput`) or write a closed
// standard output: what stands there now is /dev/null, which would give an empty run and
// exit 0 with nothing read or written.
const char* closedStreamMessage(bool isInput);

} // namespace quarnel::cli
