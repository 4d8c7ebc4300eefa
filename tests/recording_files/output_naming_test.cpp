#include "recording_files/output_naming.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quarnel::recording_files {
namespace {

constexpr int kNoSelection = -1;

// One proposal case. An empty optional means "left as it was before the proposal".
struct ProposalCase {
    std::string inputPath;
    bool isSigned8Input;
    int openDialogEntry;
    int modeIndex;
    std::uint32_t sampleRate;
    std::optional<std::string> fileName;
    std::optional<int> filterIndex;
    std::optional<std::string> defaultExtension;
    bool nameHasRateTag;
};

// Two earlier dialog states that differ in every field, neither of them a state any of the
// cases would produce: a field that should stay unchanged but is overwritten shows up in at
// least one of them.
std::vector<SaveDialogState> previousDialogStates() {
    return {SaveDialogState{"/home/funk/alt/Vorher_Demod-AM.wav", 2, "*.bin"},
            SaveDialogState{"D:\\Archiv\\Nochmal.raw", 3, ""}};
}

void expectProposal(const ProposalCase& c) {
    for (const SaveDialogState& previous : previousDialogStates()) {
        SCOPED_TRACE("previous dialog file name " + previous.fileName);
        SaveDialogState dialog = previous;
        const ProposalInput input{c.inputPath, c.isSigned8Input, c.openDialogEntry, c.modeIndex,
                                  c.sampleRate};
        EXPECT_EQ(proposeOutputName(input, dialog), c.nameHasRateTag);
        EXPECT_EQ(dialog.fileName, c.fileName.value_or(previous.fileName));
        EXPECT_EQ(dialog.filterIndex, c.filterIndex.value_or(previous.filterIndex));
        EXPECT_EQ(dialog.defaultExtension, c.defaultExtension.value_or(previous.defaultExtension));
    }
}

void expectProposals(const std::vector<ProposalCase>& cases) {
    for (const ProposalCase& c : cases) {
        SCOPED_TRACE("input " + c.inputPath + ", entry " + std::to_string(c.openDialogEntry) +
                     ", mode " + std::to_string(c.modeIndex));
        expectProposal(c);
    }
}

const std::optional<std::string> kPreviousName;
const std::optional<int> kUnchangedEntry;
const std::optional<std::string> kUnchangedExtension;

// The documented cases, row by row. Rates that the proposal must not use are given as 12345.
TEST(OutputNaming, ProposalTableOfCases) {
    expectProposals({
        {"Rec (SR_48000HZ) 7055kHz.wav", false, 1, 0, 96000, "Rec (SR_96000HZ) _Real", 1, "*.wav",
         true},
        {"probe.wav", false, 1, 2, 12345, "probe_Demod-FM", 1, "*.wav", false},
        {"probe.wav", false, 1, 0, 12345, "probe_Real", 1, "*.wav", false},
        {"probe.bin", false, 2, 4, 12345, "probe_Demod-USB", 2, "*.bin", false},
        {"probe.iq", false, 3, 3, 12345, "_Demod-AM", 3, kUnchangedExtension, false},
        {"a(SR_192000HZ).wav", false, 1, 5, 192000, "a(SR_192000HZ) _Demod-LSB", 1, "*.wav", true},
        {"SR_48000HZ.wav", false, 1, 1, 96000, "SR_96000HZ) _Real", 1, "*.wav", true},
        {"a(SR_192000HZ).wav", false, 2, 5, 12345, "a(SR_192000HZ)_Demod-LSB", 2, "*.bin", true},
        {"capture.complex16s", true, 4, 2, 12345, "capture_Demod-FM.wav", kUnchangedEntry,
         kUnchangedExtension, false},
        {"capture.bin", true, 4, 0, 12345, "_Real.wav", kUnchangedEntry, kUnchangedExtension,
         false},
        {"probe.wav", false, 4, 2, 12345, kPreviousName, kUnchangedEntry, kUnchangedExtension,
         false},
        {"probe.wav", false, 1, kNoSelection, 12345, kPreviousName, 1, "*.wav", false},
    });
}

TEST(OutputNaming, ProposalRateTagAndPaths) {
    expectProposals({
        // Only upper-case "SR_" is a tag.
        {"sr_48000HZ.wav", false, 1, 0, 96000, "sr_48000HZ_Real", 1, "*.wav", false},
        // A tag at the very end leaves the text before it; the old extension goes with the rest.
        {"xSR_", false, 1, 0, 96000, "xSR_96000HZ) _Real", 1, "*.wav", true},
        // Only the first tag counts, everything after it is replaced.
        {"a SR_1 b SR_2.wav", false, 1, 2, 48000, "a SR_48000HZ) _Demod-FM", 1, "*.wav", true},
        // The full unsigned 32-bit range is written without sign or separators.
        {"SR_.wav", false, 1, 0, 4294967295u, "SR_4294967295HZ) _Real", 1, "*.wav", true},
        // A tag in a folder name is no tag of the file; the proposal never carries the folder.
        {"/data/SR_48000HZ/probe.wav", false, 1, 0, 96000, "probe_Real", 1, "*.wav", false},
        {"C:\\Aufnahmen\\Rec (SR_48000HZ).wav", false, 1, 3, 48000, "Rec (SR_48000HZ) _Demod-AM", 1,
         "*.wav", true},
        // Entry 4 with a tagged name: the tag is recorded although nothing is proposed.
        {"SR_48000HZ.wav", false, 4, 0, 96000, kPreviousName, kUnchangedEntry, kUnchangedExtension,
         true},
        // Entry 3 with a tag: the tag is ignored for the name, as for entry 2.
        {"a(SR_96000HZ).bin", false, 3, 4, 96000, "a(SR_96000HZ)_Demod-USB", 3, kUnchangedExtension,
         true},
        // complex16s names are not searched for a tag, and the open-dialog entry plays no part.
        {"/in/x SR_8000000HZ.complex16s", true, 1, 5, 16000000, "x SR_8000000HZ_Demod-LSB.wav",
         kUnchangedEntry, kUnchangedExtension, false},
        {"capture.complex16s", true, 4, 255, 12345, kPreviousName, kUnchangedEntry,
         kUnchangedExtension, false},
        // One past the last mode, and the mode stored after text was typed into the mode box.
        {"probe.wav", false, 1, 6, 12345, kPreviousName, 1, "*.wav", false},
        {"probe.bin", false, 2, 255, 12345, kPreviousName, 2, "*.bin", false},
    });
}

TEST(OutputNaming, ProposalKeepsUtf8AndLongNamesWhole) {
    std::string longName;
    for (int i = 0; i < 300; ++i) {
        longName += "ä"; // 300 characters, 600 bytes
    }
    // The tag lies beyond character 255, where a name cut to 255 characters would lose it.
    const std::string longTagged = std::string(260, 'a') + "(SR_48000HZ).wav";

    expectProposals({
        {"Empfang_Ä€.wav", false, 1, 0, 12345, "Empfang_Ä€_Real", 1, "*.wav", false},
        {"/home/jürgen/Empfang_Ä€ (SR_48000HZ).wav", false, 1, 2, 48000,
         "Empfang_Ä€ (SR_48000HZ) _Demod-FM", 1, "*.wav", true},
        {"Empfang_€.complex16s", true, 4, 3, 12345, "Empfang_€_Demod-AM.wav", kUnchangedEntry,
         kUnchangedExtension, false},
        {longName + ".wav", false, 1, 0, 12345, longName + "_Real", 1, "*.wav", false},
        {longTagged, false, 1, 0, 96000, std::string(260, 'a') + "(SR_96000HZ) _Real", 1, "*.wav",
         true},
    });
}

TEST(OutputNaming, NettoDateiname) {
    struct Case {
        std::string Dateiname;
        bool isSigned8Input;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"probe.wav", false, "probe"},
        {"probe.bin", false, "probe"},
        {"archiv.tar.wav", false, "archiv.tar"}, // only the last extension goes
        {"a.wav", false, "a"},
        {".wav", false, ""},
        // Wrong extension length: the name is not returned unshortened.
        {"probe.iq", false, ""},
        {"probe.wave", false, ""},
        {"probe", false, ""},
        {"probe.complex16s", false, ""},
        // Shorter than k.
        {"wav", false, ""},
        {"", false, ""},
        {"x.complex16", true, ""},
        // Folders and drives.
        {"/home/funk/probe.wav", false, "probe"},
        {"C:\\Daten\\probe.wav", false, "probe"},
        {"C:probe.wav", false, "probe"},
        {"/data/ordner.wav/", false, ""},
        {"/data/ordner.wav/datei", false, ""}, // the dot of a folder does not count
        {"/data/a.b/x.bin", false, "x"},
        // complex16s: k = 11.
        {"capture.complex16s", true, "capture"},
        {"/in/capture.complex16s", true, "capture"},
        {"capture.bin", true, ""},
        {".complex16s", true, ""},
        {"capture.wav.complex16s", true, "capture.wav"},
        // k counts characters, not bytes.
        {"Empfang_Ä€.wav", false, "Empfang_Ä€"},
        {"x.äbc", false, "x"}, // 4 characters, 5 bytes
        {"x.äb", false, ""},   // 3 characters, 4 bytes
        {"äöü", false, ""},    // shorter than k in characters, not in bytes
        {"x.€€€€€€€€€€", true, "x"},
        {"€€€.€€€€€€€€€", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Dateiname + (c.isSigned8Input ? " (complex16s)" : ""));
        EXPECT_EQ(NettoDateiname(c.Dateiname, c.isSigned8Input), c.expected);
    }
}

} // namespace
} // namespace quarnel::recording_files
