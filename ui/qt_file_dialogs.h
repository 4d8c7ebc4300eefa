// The real dialogs: Qt's file dialogs with the window's file-type lists, and a message box
// with OK.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include "ui/file_dialogs.h"

namespace quarnel::ui {

// `path` with ".suffix" added unless its name ends in an extension the file-type lists name
// (any case); an empty suffix leaves it as it is. "x_99.9MHz" -> "x_99.9MHz.wav".
QString withDefaultSuffix(const QString& path, const QString& suffix);

class QtFileDialogs : public FileDialogs {
public:
    // `parent`: the window the dialogs are modal to.
    explicit QtFileDialogs(QWidget* parent);

    std::optional<InputChoice> open(int filterIndex,
                                                const std::string& previousPath) override;
    std::optional<OutputChoice>
    save(const OutputProposal& proposal) override;
    std::optional<std::string> folder(const std::string& startFolder) override;
    std::optional<std::string> openChannelFile(const std::string& startPath) override;
    std::optional<std::string> saveChannelFile(const std::string& startPath) override;
    void message(const QString& text) override;

private:
    QPointer<QWidget> parent_;
    // The folder of the last accepted input: a proposed output name carries no folder, and the
    // save dialog then opens beside the input.
    QString inputFolder_;
};

} // namespace quarnel::ui
