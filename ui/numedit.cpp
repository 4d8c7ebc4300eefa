#include "ui/numedit.h"

#include <QKeyEvent>
#include <QLocale>
#include <QMessageBox>
#include <QWheelEvent>

#include "conversion/number_format.h"
#include "ui/numedit_logic.h"

namespace quarnel::ui {

namespace {

const QChar kBackspace(8);
const QChar kLineFeed(10);
const QChar kCarriageReturn(13);

bool isMark(QChar c, QChar kommaSymbol) {
    return c == u',' || c == u'.' || c == kommaSymbol;
}

} // namespace

TNumEdit::TNumEdit(QWidget* parent) : QLineEdit(parent), FKommaSymbol(localeSeparator()) {
    connect(this, &QLineEdit::textChanged, this, &TNumEdit::Change);
    applyingDescription_ = true;
    setValue(0.0);
    applyingDescription_ = false;
}

QChar TNumEdit::localeSeparator() {
    const QString separator = QLocale().decimalPoint();
    return separator.isEmpty() ? QChar(u'.') : separator.front();
}

void TNumEdit::setValue(double value) {
    FValue = value;
    SetText();
}

void TNumEdit::SetText() {
    // Every format is written as Fixed: the program selects no other.
    const QChar separator = localeSeparator();
    QString formatted = QString::fromStdString(conversion::formatFixed(
        FValue, FStellen, FNachKommaStellen, QString(separator).toStdString()));
    if (const qsizetype at = formatted.indexOf(separator); at >= 0) {
        formatted[at] = FKommaSymbol;
    }
    replaceText(formatted);
}

void TNumEdit::applyDescription(const Description& description) {
    applyingDescription_ = true;
    FFormat = description.Format;
    FStellen = description.Stellen;
    FNachKommaStellen = description.NachkommaStellen;
    if (description.KommaSymbol) {
        FKommaSymbol = *description.KommaSymbol;
    }
    setValue(description.Wert);
    applyingDescription_ = false;
}

void TNumEdit::replaceText(const QString& newText) {
    // The platform edit leaves an equal text, and its caret, alone, and puts the caret at the
    // start of a new one; QLineEdit would put it at the end.
    if (newText == text()) {
        return;
    }
    setText(newText);
    setCursorPosition(0);
}

void TNumEdit::Change() {
    if (applyingDescription_) {
        return;
    }
    FValue = valueOfText(text().toStdU16String(), FKommaSymbol.unicode());
    emit changed();
}

void TNumEdit::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
        // Modifiers are not looked at: Shift, Ctrl or Alt with an arrow step the same way.
        step(key == Qt::Key_Up ? +1 : -1);
        event->accept();
        return;
    }
    const QString typed = event->text();
    const bool withControl = event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier) &&
                             !(event->modifiers() & Qt::AltModifier);
    if (withControl && key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde) {
        // Ctrl with a character key arrives as a control character, which the filter
        // swallows: copy, paste, cut, undo and select-all by keyboard do nothing here.
        KeyPress(QChar(key >= Qt::Key_A && key <= Qt::Key_Z ? key - Qt::Key_A + 1 : 0));
        event->accept();
        return;
    }
    if (key == Qt::Key_Backspace || key == Qt::Key_Return || key == Qt::Key_Enter) {
        KeyPress(key == Qt::Key_Backspace ? kBackspace : kCarriageReturn);
        QLineEdit::keyPressEvent(event);
        return;
    }
    if (typed.isEmpty() || !typed.front().isPrint()) {
        // Caret movement, selection, Delete, Escape and the like: the plain edit's keys.
        QLineEdit::keyPressEvent(event);
        return;
    }
    if (typed.size() == 1) {
        if (KeyPress(typed.front())) {
            QLineEdit::keyPressEvent(event);
        }
        event->accept();
        return;
    }
    for (const QChar c : typed) {
        if (KeyPress(c)) {
            insert(QString(c));
        }
    }
    event->accept();
}

bool TNumEdit::KeyPress(QChar key) {
    ChangedByKey = true;
    ChangedByMouseWheel = false;
    if (key == u'.') {
        key = localeSeparator();
    }
    const bool allowed = key == kBackspace || key == kLineFeed || key == kCarriageReturn ||
                         key == u'+' || key == u'-' || isMark(key, FKommaSymbol) ||
                         (key >= u'0' && key <= u'9');
    if (!allowed || (key.unicode() > 255 && key != FKommaSymbol)) {
        return false;
    }
    if (isMark(key, FKommaSymbol)) {
        // One mark only, also when the mark stands in the selection the key would replace.
        if (!text().contains(FKommaSymbol)) {
            insert(QString(FKommaSymbol));
        }
        return false;
    }
    const QString current = text();
    if (key == u'-') {
        replaceText(current.startsWith(u'-') ? current.mid(1) : u'-' + current);
        return false;
    }
    if (key == u'+') {
        if (current.startsWith(u'-')) {
            replaceText(current.mid(1));
        }
        return false;
    }
    return true;
}

void TNumEdit::wheelEvent(QWheelEvent* event) {
    const QPoint angle = event->angleDelta();
    // Scroll-phase markers of a touchpad and horizontal wheels carry no vertical delta and
    // are no wheel turn of this kind; every other event is one step, whatever its size.
    const bool isTurn = angle.y() != 0 || (angle.x() == 0 && event->phase() == Qt::NoScrollPhase);
    if (isTurn) {
        step(angle.y() > 0 ? +1 : -1);
    }
    event->accept();
}

void TNumEdit::step(int direction) {
    const QString current = text();
    if (current.isEmpty()) {
        return;
    }
    ChangedByKey = false;
    ChangedByMouseWheel = true;
    const int caret = hasSelectedText() ? selectionStart() : cursorPosition();
    const StepOutcome outcome = stepText(current.toStdU16String(), caret, direction,
                                         FKommaSymbol.unicode(), localeSeparator().unicode());
    if (outcome.kind == StepOutcome::Kind::NotANumber) {
        if (outcome.caretPlaced) {
            setCursorPosition(outcome.caret);
        }
        reportStepError(QStringLiteral("'%1' ist kein gültiger Gleitkommawert")
                            .arg(QString::fromStdU16String(outcome.unreadable)));
        return;
    }
    replaceText(QString::fromStdU16String(outcome.text));
    setCursorPosition(outcome.caret);
}

void TNumEdit::reportStepError(const QString& message) {
    QMessageBox::critical(this, QString(), message);
}

} // namespace quarnel::ui
