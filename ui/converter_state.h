// The window's converter state: the live settings its handlers copy in, the dialogs' memory,
// the engine with its buffers and stage memories, and the stop request. One instance serves the
// program's whole life; nothing of it is allocated per run. The command line does not use it: it
// builds a ConversionRequest and Settings instead.
#pragma once

#include <string>

#include "conversion/conversion_engine.h"
#include "conversion/settings.h"
#include "recording_files/output_naming.h"

namespace quarnel::ui {

// What the open and save dialogs keep from one use to the next.
struct DialogMemory {
    int openDialogFilterIndex =
        1; // 1 "Wavedatei", 2 "Binärdatei", 3 "Alle Dateien", 4 "Complex16s"
    std::string openDialogFileName;
    recording_files::SaveDialogState saveDialog;
};

struct ConverterState {
    // Written by the handlers as the user changes a control; the block loop reads them once per
    // block, so a change acts from the next block.
    conversion::Settings settings;
    bool isSigned8Input = false;              // input kind; kept for the length of a run
    std::string headerlessRateText = "48000"; // rate text for header-less input, in Hz
    std::string decimalSeparator = ",";       // the user's locale's

    DialogMemory dialogs;

    bool stopRequested = false;  // stop request, tested after every full block
    bool nameHasRateTag = false; // the input name carries a sample-rate tag
    bool isRunning = false;      // a run is between its start and its return to idle

    conversion::ConversionEngine engine;
};

} // namespace quarnel::ui
