#include "ui/qt_file_dialogs.h"

#include <algorithm>

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>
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

// The extensions the file-type lists name ("wav", "bin", "complex16s" ...), in lower case.
const QStringList& knownSuffixes() {
    static const QStringList suffixes = [] {
        QStringList found;
        static const QRegularExpression pattern(QStringLiteral("\\*\\.([A-Za-z0-9_-]+)"));
        for (const QStringList* filters : {&openFilters(), &saveFilters()}) {
            for (const QString& filter : *filters) {
                for (const auto& match : pattern.globalMatch(filter)) {
                    found << match.captured(1).toLower();
                }
            }
        }
        found.removeDuplicates();
        return found;
    }();
    return suffixes;
}

} // namespace

// Qt adds the default suffix only to a name without a dot, so a proposal such as
// "x_99.9MHz" would be written without ".wav": whatever follows the name's last dot counts as
// an extension only when the file-type lists name it.
QString withDefaultSuffix(const QString& path, const QString& suffix) {
    if (suffix.isEmpty() || path.isEmpty()) {
        return path;
    }
    const QString fileName = QFileInfo(path).fileName();
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot >= 0 && knownSuffixes().contains(fileName.mid(dot + 1).toLower())) {
        return path;
    }
    return path + u'.' + suffix;
}

namespace {

// Qt's question before a file is replaced, for a name it did not see: the one the default
// suffix was added to after the dialog closed.
bool mayReplace(QWidget* parent, const QString& path) {
    if (!QFileInfo::exists(path)) {
        return true;
    }
    const QString question = QFileDialog::tr("%1 already exists.\nDo you want to replace it?")
                                 .arg(QFileInfo(path).fileName());
    return QMessageBox::warning(parent, QStringLiteral("Quarnel"), question,
                                QMessageBox::Yes | QMessageBox::No,
                                QMessageBox::No) == QMessageBox::Yes;
}

} // namespace

QtFileDialogs::QtFileDialogs(QWidget* parent) : parent_(parent) {}

std::optional<InputChoice> QtFileDialogs::open(int filterIndex,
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
    return InputChoice{path.toStdString(),
                                   entryOf(openFilters(), dialog.selectedNameFilter())};
}

std::optional<OutputChoice>
QtFileDialogs::save(const OutputProposal& proposal) {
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
    // A name with a dot is shown with the extension Qt would not add to it, so Qt's question
    // before replacing a file concerns the file really written.
    QString name = QString::fromStdString(proposal.fileName);
    if (QFileInfo(name).fileName().contains(u'.')) {
        name = withDefaultSuffix(name, suffix);
    }
    if (!name.contains(u'/') && !inputFolder_.isEmpty()) {
        dialog.setDirectory(inputFolder_);
    }
    if (!name.isEmpty()) {
        dialog.selectFile(name);
    }
    for (;;) {
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
            return std::nullopt;
        }
        const QString chosen = dialog.selectedFiles().constFirst();
        const QString path = withDefaultSuffix(chosen, suffix);
        if (path == chosen || mayReplace(parent_, path)) {
            return OutputChoice{path.toStdString(),
                                            entryOf(saveFilters(), dialog.selectedNameFilter())};
        }
        dialog.selectFile(path); // asked again, as Qt does after a "no"
    }
}

std::optional<std::string> QtFileDialogs::folder(const std::string& startFolder) {
    const QString chosen = QFileDialog::getExistingDirectory(
        parent_, QString::fromUtf8("Ordner für die Kanäle"), QString::fromStdString(startFolder));
    if (chosen.isEmpty()) {
        return std::nullopt;
    }
    return chosen.toStdString();
}

namespace {

const char* const kChannelFileFilter = "Kanaldatei (*.txt *.kanaele);;Alle Dateien (*)";

} // namespace

std::optional<std::string> QtFileDialogs::openChannelFile(const std::string& startPath) {
    const QString chosen = QFileDialog::getOpenFileName(
        parent_, QString::fromUtf8("Kanaldatei laden"), QString::fromStdString(startPath),
        QString::fromUtf8(kChannelFileFilter));
    return chosen.isEmpty() ? std::nullopt : std::optional(chosen.toStdString());
}

std::optional<std::string> QtFileDialogs::saveChannelFile(const std::string& startPath) {
    const QString chosen = QFileDialog::getSaveFileName(
        parent_, QString::fromUtf8("Kanaldatei speichern"), QString::fromStdString(startPath),
        QString::fromUtf8(kChannelFileFilter));
    if (chosen.isEmpty()) {
        return std::nullopt;
    }
    // A name without an extension gets ".txt" (Qt asked about the name as typed).
    return (QFileInfo(chosen).suffix().isEmpty() ? chosen + QStringLiteral(".txt") : chosen)
        .toStdString();
}

void QtFileDialogs::message(const QString& text) {
    QMessageBox box(parent_);
    box.setWindowTitle(QStringLiteral("Quarnel"));
    box.setText(text);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

} // namespace quarnel::ui
