#include "ui/qt_file_dialogs.h"

#include <algorithm>

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStringList>

namespace quarnel::ui {

namespace {

// The file-type lists, entry 1 first; the open dialog's entry 5 takes every recording kind. Qt's
// "*" stands for the "*.*" of "Alle Dateien", which on this platform must also match names without
// a dot.
const QStringList& openFilters() {
    static const QStringList filters{
        "Wavedatei (*.wav)", "Binärdatei (*.bin)", "Alle Dateien (*)", "Complex16s (*.complex16s)",
        "I/Q-Aufnahmen (alle Formate) (*.wav *.WAV *.rf64 *.cu8 *.u8 *.complex16u *.cs8 *.s8 "
        "*.complex16s *.cs16 *.s16 *.complex32s *.raw16 *.iq16 *.cf32 *.fc32 *.cfile *.complex "
        "*.complex64 *.raw *.sigmf-meta *.sigmf-data)"};
    return filters;
}

const QStringList& saveFilters() {
    static const QStringList filters{"Wavedatei (*.wav)", "Binärdatei (*.bin)", "Alle Dateien (*)"};
    return filters;
}

// Entry `index` (from 1) of `filters`; an index outside the list selects entry 1.
const QString& filterAt(const QStringList& filters, int index) {
    return filters.at(index >= 1 && index <= filters.size() ? index - 1 : 0);
}

int entryOf(const QStringList& filters, const QString& selected) {
    return std::max<int>(1, static_cast<int>(filters.indexOf(selected)) + 1);
}

} // namespace

QtFileDialogs::QtFileDialogs(QWidget* parent) : parent_(parent) {}

std::optional<conversion::InputChoice> QtFileDialogs::open(int filterIndex,
                                                           const std::string& previousPath) {
    QFileDialog dialog(parent_);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(openFilters());
    dialog.selectNameFilter(filterAt(openFilters(), filterIndex));
    if (!previousPath.empty()) {
        dialog.selectFile(QString::fromStdString(previousPath));
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    const QString path = dialog.selectedFiles().constFirst();
    inputFolder_ = QFileInfo(path).absolutePath();
    return conversion::InputChoice{path.toStdString(),
                                   entryOf(openFilters(), dialog.selectedNameFilter())};
}

std::optional<conversion::OutputChoice>
QtFileDialogs::save(const conversion::OutputProposal& proposal) {
    QFileDialog dialog(parent_);
    // Qt asks before an existing file is replaced; that confirmation is kept on purpose, so a
    // mis-click cannot destroy an earlier recording.
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(saveFilters());
    dialog.selectNameFilter(filterAt(saveFilters(), proposal.filterIndex));
    // "*.wav" -> "wav"; no default extension leaves the name as typed.
    QString suffix = QString::fromStdString(proposal.defaultExtension);
    suffix.remove(QStringLiteral("*."));
    dialog.setDefaultSuffix(suffix);
    const QString name = QString::fromStdString(proposal.fileName);
    if (!name.contains(u'/') && !inputFolder_.isEmpty()) {
        dialog.setDirectory(inputFolder_);
    }
    if (!name.isEmpty()) {
        dialog.selectFile(name);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return conversion::OutputChoice{dialog.selectedFiles().constFirst().toStdString(),
                                    entryOf(saveFilters(), dialog.selectedNameFilter())};
}

void QtFileDialogs::message(const QString& text) {
    QMessageBox box(parent_);
    box.setWindowTitle(QStringLiteral("Quarnel"));
    box.setText(text);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

} // namespace quarnel::ui
