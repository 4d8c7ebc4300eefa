// The window's modal questions to the user: the open and save dialogs and the message box.
// The window asks them only through this interface, so a test can answer them from a script.
#pragma once

#include <optional>
#include <string>

#include <QString>

#include "ui/window_run.h"

namespace quarnel::ui {

class FileDialogs {
public:
    virtual ~FileDialogs() = default;

    // OpenDialog1: starts on the file-type entry `filterIndex` (1 "Wavedatei", 2 "Binärdatei",
    // 3 "Alle Dateien", 4 "Complex16s") and the previously chosen file. Empty when cancelled.
    virtual std::optional<InputChoice> open(int filterIndex,
                                                        const std::string& previousPath) = 0;

    // SaveDialog1: shows the proposed name, file-type entry and default extension. Empty when
    // cancelled.
    virtual std::optional<OutputChoice>
    save(const OutputProposal& proposal) = 0;

    // The folder for the files of a many-channel run, starting in `startFolder`. Empty when
    // cancelled; a stand-in that never asks for one cancels.
    virtual std::optional<std::string> folder(const std::string& startFolder) {
        (void)startFolder;
        return std::nullopt;
    }

    // A channel file (one channel a line, as --channels reads it) to load, or the name to save
    // the channel table under, starting at `startPath`. Empty when cancelled; a stand-in that
    // never asks cancels.
    virtual std::optional<std::string> openChannelFile(const std::string& startPath) {
        (void)startPath;
        return std::nullopt;
    }
    virtual std::optional<std::string> saveChannelFile(const std::string& startPath) {
        (void)startPath;
        return std::nullopt;
    }

    // One text with an OK button; returns when the user has confirmed it.
    virtual void message(const QString& text) = 0;
};

} // namespace quarnel::ui
