// What a conversion run needs from whoever drives it: the window, the command line, a batch, a
// test. The run tells it what it found and how far it is; dialogs are the window's own.
#pragma once

#include <cstdint>
#include <string>

#include "conversion/input_description.h"

namespace quarnel::conversion {

class RunHost {
public:
    virtual ~RunHost() = default;
    virtual void showMessage(const std::string& text) = 0; // one text, OK
    // A refusal or failure that concerns the file at `path`. The window's message already
    // names it where it matters; a host that prints many runs' messages may prefix the path.
    virtual void showFileMessage(const std::string& path, const std::string& text) {
        (void)path;
        showMessage(text);
    }
    // A remark about the input that does not stop the run (a size repaired from the file
    // size, a rate given twice). A host that keeps only what went wrong (the window, a batch's
    // report) has no place for it.
    virtual void showNote(const std::string& text) { (void)text; }
    // What the input is, once it is inspected (or refused): it replaces whatever a previous
    // input showed. A host that reports only outcomes (a batch) has nothing to show of it.
    virtual void showInput(const InputDescription& input) { (void)input; }
    // true once the output is open and the conversion starts; false when it has ended. A host
    // whose progress is not a single run's (a batch) has no state to switch.
    virtual void setWorking(bool working) { (void)working; }
    // The time the run still needs, after every few blocks; a batch shows its own instead.
    virtual void showRemaining(int hours, int minutes, int seconds) {
        (void)hours;
        (void)minutes;
        (void)seconds;
    }
    virtual void processPendingMessages() = 0; // once per block: Stop arrives here
    // A stop from outside the run (SIGINT, SIGTERM, SIGHUP on the command line), read on any
    // thread: it also ends a read or write that waits on a stalled stream, and the output it
    // ends is partial. The window's Stop button is no such stop: its output is complete for
    // what it holds, under the name the user chose.
    virtual bool hasStopSignal() const { return false; }
    // An input of unknown length has no remaining time: once per second, the time since the
    // start and the input bytes read so far. Only the command line reads streams.
    virtual void showStreamProgress(std::int64_t /*elapsedSeconds*/, std::uint64_t /*inputBytes*/) {
    }
    // Once at the end of a run that wrote output: how many of its samples were clipped. A
    // batch's report has no column for it.
    virtual void showClipping(std::uint64_t clippedSamples, std::uint64_t outputSamples) {
        (void)clippedSamples;
        (void)outputSamples;
    }
};

} // namespace quarnel::conversion
