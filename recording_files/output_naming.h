// The output name that the save dialog proposes before a run: built from the input's file name,
// the input kind, the open-dialog entry under which the input was picked, the output mode and the
// sample rate. A WAV input whose name carries the rate tag "SR_<rate>HZ) " gets the tag rewritten
// with the rate of this run, so that chains of conversions keep naming their rate.
//
// Names are UTF-8 and kept whole at any length. Wherever positions are counted they count
// characters (code points), never bytes, and nothing is ever cut inside a UTF-8 sequence.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quarnel::recording_files {

// What the save dialog shows and keeps from one use to the next.
struct SaveDialogState {
    std::string fileName = "Real"; // may carry a folder after a previous run
    int filterIndex = 1;           // 1 "Wavedatei", 2 "Binärdatei", 3 "Alle Dateien"
    std::string defaultExtension;  // "", "*.wav" or "*.bin"
};

// NettoDateiname: the name part of `Dateiname` (after the last '/' — also accept '\\' and a
// drive colon as separators) without its extension of k characters (k = 11 ".complex16s" when
// isSigned8Input, else 4), or "" when the name part has no '.' exactly k characters from its end.
// Examples: "/x/probe.wav" -> "probe"; "probe.iq" -> ""; "wav" -> "" (shorter than k);
// "capture.complex16s" with isSigned8Input -> "capture".
std::string NettoDateiname(std::string_view Dateiname, bool isSigned8Input);

struct ProposalInput {
    std::string inputPath; // the file accepted in the open dialog (folder allowed)
    bool isSigned8Input = false;
    int openDialogEntry = 1;      // E: 1 Wavedatei, 2 Binärdatei, 3 Alle Dateien, 4 Complex16s
    int modeIndex = 0;            // M: 0..5; anything else (-1, 255) means no selection
    std::uint32_t sampleRate = 0; // R, already doubled by the caller for the "Real" modes
    // A tuned run's channel, added to the mode's suffix: "_99.9MHz" (absolute) or "_+250kHz"
    // (from the recording's centre). Empty for an untuned run.
    std::string channelTag;
};

// The proposal step: updates the dialog's file name, filter entry and default extension as
// the algorithm says, and returns nameHasRateTag (the input name carries the rate tag "SR_").
//
// - complex16s input: file name := NettoDateiname + "_Real.wav" / "_Demod-FM.wav" ...; filter
//   entry and default extension untouched; the name is not searched for a tag (returns false).
// - other input: the name part (folder excluded) is searched for the first "SR_" (upper case).
//   E = 1: entry 1, "*.wav"; with the tag the name becomes <text before the tag>"SR_"<R>"HZ) "
//   <suffix>, else NettoDateiname + suffix. E = 2: entry 2, "*.bin", NettoDateiname + suffix
//   (a tag is ignored). E = 3: entry 3, extension untouched, NettoDateiname + suffix. E = 4 (or
//   any other entry): nothing proposed.
// A channelTag follows the mode's suffix wherever the suffix is placed.
// With M outside 0..5 the file name is left as it was (the previous choice, folder included);
// the filter entry and extension are still set as above.
bool proposeOutputName(const ProposalInput& input, SaveDialogState& dialog);

// The output path of a run without a save dialog: the proposed name in the input's folder, with
// ".wav" (WAV output) or ".bin" (bare samples) added when the proposal carries neither.
std::string defaultOutputPath(const std::string& inputPath, const std::string& proposedName,
                              bool isWavOutput);

} // namespace quarnel::recording_files
