// What a conversion run needs from whoever drives it: the window, the command line, a test.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quarnel::conversion {

// The information labels the run fills.
enum class InfoLabel { Wavetyp, Samplerate, WaveLength, Dauer, Chunk };

// The open dialog's answer: the file and the file-type entry left selected
// (1 "Wavedatei", 2 "Binärdatei", 3 "Alle Dateien", 4 "Complex16s").
struct InputChoice {
    std::string path;
    int filterIndex = 1;
};

// What the save dialog shows: the proposed (or previous) file name, the file-type entry
// (1 "Wavedatei", 2 "Binärdatei", 3 "Alle Dateien") and the default extension ("*.wav",
// "*.bin" or empty).
struct OutputProposal {
    std::string fileName;
    int filterIndex = 1;
    std::string defaultExtension;
    bool isProposed = false; // false: the dialog just shows its previous name
};

// The save dialog's answer: the file and the entry left selected; entry 1 gets a WAV header.
struct OutputChoice {
    std::string path;
    int filterIndex = 1;
};

class RunHost {
public:
    virtual ~RunHost() = default;
    // The open dialog, starting on the entry `filterIndex` and the previous file name.
    virtual std::optional<InputChoice> chooseInput(int filterIndex,
                                                   const std::string& previousPath) = 0;
    virtual std::optional<OutputChoice> chooseOutput(const OutputProposal& proposal) = 0;
    virtual void showMessage(const std::string& text) = 0; // one text, OK
    // A refusal or failure that concerns the file at `path`. The window's message already
    // names it where it matters; a host that prints many runs' messages may prefix the path.
    virtual void showFileMessage(const std::string& path, const std::string& text) {
        (void)path;
        showMessage(text);
    }
    // A remark about the input that does not stop the run (a size repaired from the file
    // size, a rate given twice); the command line prints it, the window has no place for it.
    virtual void showNote(const std::string& text) { (void)text; }
    virtual void setLabel(InfoLabel label, const std::string& text) = 0;
    // true from the start button on (start disabled, stop enabled); false when the run has
    // returned to idle (start enabled, stop disabled).
    virtual void setRunning(bool running) = 0;
    // true once the output is chosen ("Working...", remaining time shown); false in the
    // clean-up ("Ready", remaining time hidden).
    virtual void setWorking(bool working) = 0;
    virtual void showRemaining(int hours, int minutes, int seconds) = 0;
    virtual void processPendingMessages() = 0; // once per block: Stop arrives here
    // An input of unknown length has no remaining time: once per second, the time since the
    // start and the input bytes read so far.
    virtual void showStreamProgress(std::int64_t /*elapsedSeconds*/,
                                    std::uint64_t /*inputBytes*/) {}
    // Once at the end of a run that wrote output: how many of its samples were clipped.
    virtual void showClipping(std::uint64_t clippedSamples, std::uint64_t outputSamples) {
        (void)clippedSamples;
        (void)outputSamples;
    }
};

} // namespace quarnel::conversion
