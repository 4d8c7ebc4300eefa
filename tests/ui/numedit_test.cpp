/*
 * Tests the number field TNumEdit and its parser readNumber with Qt Test, driving the widget
 * through the key, wheel, paste and Ctrl-letter events a user would cause. Each test then checks
 * the text, the caret, Wert, how often `changed` fired, and the ChangedByKey and
 * ChangedByMouseWheel flags. Each `_data` function adds rows that its test of the same name reads
 * back with QFETCH and QTEST. Because `init` runs before every test function, the default locale
 * is German again even after a test has switched it to English.
 */
#include <cmath>

#include <QApplication>
#include <QClipboard>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include "ui/numedit.h"
#include "ui/numedit_logic.h"

using quarnel::ui::readNumber;
using quarnel::ui::TNumEdit;

namespace {

// Records the step errors instead of showing a modal box.
class ObservedNumEdit : public TNumEdit {
  public:
    // One entry per step error, in the order reported, so tests can compare it with an exact list
    // of messages.
    QStringList stepErrors;

  protected:
    void reportStepError(const QString& message) override { stepErrors << message; }
};

// A field with the gain's settings and the window's clamping handler for it.
void makeGainField(TNumEdit& edit) {
    // Twelve digits with no decimals shows the value as "1". As descriptionIsAppliedWithoutChange
    // shows, applying a description emits no `changed`, so the handler below does not run for this
    // start value.
    edit.applyDescription(
        {.Stellen = 12, .NachkommaStellen = 0, .KommaSymbol = QChar(u','), .Wert = 1.0});
    // Using the edit as the connection's context drops the connection when the edit is destroyed.
    // setValue inside the handler emits `changed` again only if the text changes, so the nested
    // call ends at once. For example, after "5000" is typed, the handler calls setValue(1000),
    // which shows "1000" and emits `changed`; the nested call finds 1000 in range and does
    // nothing.
    QObject::connect(&edit, &TNumEdit::changed, &edit, [&edit] {
        if (edit.Wert() > 1000) {
            edit.setValue(1000);
        }
        // Catches a text that reads as 0 as well as one below 1. In gainHandlerClampsWhileTyping,
        // both typing "0" over a selection and backspacing "1" away end here and show "1".
        if (edit.Wert() < 1) {
            edit.setValue(1);
        }
    });
}

// The caret is set after the text because replacing the text moves the caret.
void show(TNumEdit& edit, const QString& text, int caret) {
    edit.setText(text);
    edit.setCursorPosition(caret);
}

void sendWheel(QWidget& widget, int delta) {
    // Vertical angle delta only, at a point inside the widget, with a zero pixel delta. One notch
    // of a common mouse is 120.
    QWheelEvent event(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&widget, &event);
}

// Ctrl with a letter as the window system delivers it: the letter's key with a control
// character as its text (Ctrl+A gives 1).
void sendControlKey(QWidget& widget, Qt::Key letter) {
    // For Ctrl+V: Key_V - Key_A + 1 = 22.
    const QString text(QChar(letter - Qt::Key_A + 1));
    QKeyEvent press(QEvent::KeyPress, letter, Qt::ControlModifier, text);
    QApplication::sendEvent(&widget, &press);
    // The release follows the press so the widget sees a whole keystroke.
    QKeyEvent release(QEvent::KeyRelease, letter, Qt::ControlModifier, text);
    QApplication::sendEvent(&widget, &release);
}

void paste(TNumEdit& edit, const QString& text) {
    // Writes the application's real clipboard, so each test that pastes sets the clipboard first.
    // Tests select all before pasting so the paste replaces the whole text.
    QApplication::clipboard()->setText(text);
    edit.paste();
}

} // namespace

class NumEditTest : public QObject {
    Q_OBJECT

  private slots:
    // The default locale decides the new field's mark, digits and start text (see
    // startsFromLocaleDefaults).
    void init() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }

    void stepsTheDigitAtTheCaret_data();
    void stepsTheDigitAtTheCaret();
    void stepUsesSelectionStartAndIgnoresModifiers();
    void stepOnTextWithoutNumberReportsError();
    void stepOnEmptyTextDoesNothing();

    void filtersTypedCharacters_data();
    void filtersTypedCharacters();
    void controlShortcutsAreSwallowedEditingKeysWork();

    void readsPastedTexts_data();
    void readsPastedTexts();
    void readsNumberGrammar_data();
    void readsNumberGrammar();

    void formatsFixed_data();
    void formatsFixed();
    void startsFromLocaleDefaults();
    void wertWriteTakesValueOfFormattedText();
    void changeSignalSeesCurrentWert();
    void descriptionIsAppliedWithoutChange();
    void gainHandlerClampsWhileTyping();
    void alphaHandlerClampsToItsRange();
};

// The rows fit one rule. The text left of the caret is read as a number and changed by one unit of
// its last digit; leading zeros are dropped, the rest of the text is appended, and the caret lands
// after the rewritten part. For example, "-1,5" with the caret at 2 reads "-1", gives 0, and shows
// "0" + ",5". With the caret at 0, or right after the mark with a digit beyond it, the part is
// extended by one digit ("12,34" at 3 reads "12,3" and gives "12,4").
void NumEditTest::stepsTheDigitAtTheCaret_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("caret");
    QTest::addColumn<QString>("input");
    QTest::addColumn<int>("wheelDelta");
    QTest::addColumn<QString>("textAfter");
    QTest::addColumn<int>("caretAfter");
    QTest::addColumn<double>("wertAfter");

    QTest::newRow("caret at start acts on first digit")
        << "123" << 0 << "Up" << 0 << "223" << 1 << 223.0;
    QTest::newRow("right of mark acts on first decimal")
        << "12,34" << 3 << "Up" << 0 << "12,44" << 4 << 12.44;
    QTest::newRow("units place") << "12,34" << 2 << "Up" << 0 << "13,34" << 2 << 13.34;
    QTest::newRow("carry lengthens the digits")
        << "99,5" << 2 << "Up" << 0 << "100,5" << 3 << 100.5;
    QTest::newRow("carry crosses the mark") << "1,9" << 3 << "Up" << 0 << "2,0" << 3 << 2.0;
    QTest::newRow("caret skips leading minus") << "-5" << 0 << "Up" << 0 << "-4" << 2 << -4.0;
    QTest::newRow("sign stays left of the mark") << "-1,5" << 2 << "Up" << 0 << "0,5" << 1 << 0.5;
    QTest::newRow("sign stays left of the mark 2") << "-0,5" << 2 << "Up" << 0 << "1,5" << 1 << 1.5;
    // Reads "0,0", adds 0.1 and writes ",1" without the zero; with "5" appended that is ",15",
    // with the caret at 2.
    QTest::newRow("leading zero lost") << "0,05" << 3 << "Up" << 0 << ",15" << 2 << 0.15;
    QTest::newRow("down to zero") << "10" << 1 << "Down" << 0 << "00" << 1 << 0.0;
    QTest::newRow("caret at end right of mark") << "5," << 2 << "Up" << 0 << "6," << 2 << 6.0;
    QTest::newRow("down below zero") << "0" << 1 << "Down" << 0 << "-1" << 2 << -1.0;
    QTest::newRow("wheel up") << "15" << 1 << "wheel" << 120 << "25" << 1 << 25.0;
    // The wheel's size does not matter: -240 still steps once.
    QTest::newRow("wheel down, one step") << "15" << 1 << "wheel" << -240 << "05" << 1 << 5.0;
    // A zero delta counts as a step down.
    QTest::newRow("wheel delta 0 steps down") << "15" << 1 << "wheel" << 0 << "05" << 1 << 5.0;
    // More leading zeros lost than stood left of the mark: the mark keeps its place from the
    // right by zeros, instead of landing before the digits or the sign.
    QTest::newRow("mark keeps place past lost zeros")
        << "0,012" << 5 << "Down" << 0 << ",011" << 4 << 0.011;
    QTest::newRow("mark stays right of the sign")
        << "-0,05" << 5 << "Up" << 0 << "-,04" << 4 << -0.04;
}

void NumEditTest::stepsTheDigitAtTheCaret() {
    QFETCH(QString, text);
    QFETCH(int, caret);
    QFETCH(QString, input);
    QFETCH(int, wheelDelta);
    ObservedNumEdit edit;
    edit.setKommaSymbol(u',');
    show(edit, text, caret);
    // The spy is created after the setup so that only the step's `changed` is counted.
    QSignalSpy changes(&edit, &TNumEdit::changed);

    if (input == "wheel") {
        sendWheel(edit, wheelDelta);
    } else {
        QTest::keyClick(&edit, input == "Up" ? Qt::Key_Up : Qt::Key_Down);
    }

    QTEST(edit.text(), "textAfter");
    QTEST(edit.cursorPosition(), "caretAfter");
    QFETCH(double, wertAfter);
    // Compared with a tolerance because decimal steps such as 0.1 have no exact binary value.
    QVERIFY2(std::abs(edit.Wert() - wertAfter) < 1e-12, qPrintable(QString::number(edit.Wert())));
    QCOMPARE(changes.count(), 1);
    // A step by either arrow key or the wheel sets ChangedByMouseWheel and clears ChangedByKey.
    QVERIFY(edit.ChangedByMouseWheel);
    QVERIFY(!edit.ChangedByKey);
    QVERIFY(edit.stepErrors.isEmpty());
}

void NumEditTest::stepUsesSelectionStartAndIgnoresModifiers() {
    ObservedNumEdit edit;
    edit.setKommaSymbol(u',');
    show(edit, "12,34", 0);
    // A negative length selects backwards, from 4 to 1, leaving the caret at the selection's
    // start.
    edit.setSelection(4, -3); // "2,3" selected, caret at 1: the step acts at 1
    QTest::keyClick(&edit, Qt::Key_Up, Qt::ShiftModifier);
    QCOMPARE(edit.text(), QString("22,34"));
    // The step clears the selection, and Shift, Ctrl and Alt do not change what it does.
    QVERIFY(!edit.hasSelectedText());

    show(edit, "12,34", 2);
    QTest::keyClick(&edit, Qt::Key_Down, Qt::ControlModifier | Qt::AltModifier);
    QCOMPARE(edit.text(), QString("11,34"));
    QCOMPARE(edit.cursorPosition(), 2);
}

void NumEditTest::stepOnTextWithoutNumberReportsError() {
    ObservedNumEdit edit;
    edit.setKommaSymbol(u',');
    // A lone sign is not a number, so a step reports the prefix in the message. It leaves the text
    // alone and emits no `changed`, but still sets ChangedByMouseWheel.
    show(edit, "-", 0);
    QSignalSpy changes(&edit, &TNumEdit::changed);
    QTest::keyClick(&edit, Qt::Key_Up);
    QCOMPARE(edit.stepErrors, QStringList{"'-' ist kein gültiger Gleitkommawert"});
    QCOMPARE(edit.text(), QString("-"));
    QCOMPARE(changes.count(), 0);
    QVERIFY(edit.ChangedByMouseWheel);

    // Pasted letters left of the caret, and a second mark, are no number either.
    edit.stepErrors.clear();
    show(edit, "1a5", 2);
    sendWheel(edit, 120);
    QCOMPARE(edit.stepErrors, QStringList{"'1a' ist kein gültiger Gleitkommawert"});
    QCOMPARE(edit.text(), QString("1a5"));

    edit.stepErrors.clear();
    // A ';' mark with the English locale: the prefix "1.5.3", up to the caret at the end, is
    // refused whole.
    edit.setKommaSymbol(u';');
    QLocale::setDefault(QLocale(QLocale::English));
    show(edit, "1.5.3", 5);
    QTest::keyClick(&edit, Qt::Key_Down);
    QCOMPARE(edit.stepErrors, QStringList{"'1.5.3' ist kein gültiger Gleitkommawert"});
}

// No mark is set here, so the field keeps its locale default. An empty text makes neither the key
// nor the wheel step, and no error is reported.
void NumEditTest::stepOnEmptyTextDoesNothing() {
    ObservedNumEdit edit;
    show(edit, "", 0);
    QSignalSpy changes(&edit, &TNumEdit::changed);
    QTest::keyClick(&edit, Qt::Key_Up);
    sendWheel(edit, -120);
    QCOMPARE(edit.text(), QString());
    QCOMPARE(changes.count(), 0);
    QVERIFY(edit.stepErrors.isEmpty());
}

// Point and comma both insert the field's mark unless the text already holds one. '-' toggles a
// leading sign and '+' removes it; both put the caret at 0. Letters, blanks and other signs are
// dropped.
void NumEditTest::filtersTypedCharacters_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("caret");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("textAfter");
    QTest::addColumn<int>("caretAfter");

    QTest::newRow("point inserts the mark") << "12" << 1 << "."
                                            << "1,2" << 2;
    QTest::newRow("comma inserts the mark") << "12" << 2 << ","
                                            << "12," << 3;
    QTest::newRow("second comma") << "1,2" << 3 << ","
                                  << "1,2" << 3;
    QTest::newRow("second point") << "1,2" << 0 << "."
                                  << "1,2" << 0;
    QTest::newRow("minus sets the sign") << "5" << 1 << "-"
                                         << "-5" << 0;
    QTest::newRow("minus removes the sign") << "-5" << 2 << "-"
                                            << "5" << 0;
    QTest::newRow("plus removes the sign") << "-5" << 2 << "+"
                                           << "5" << 0;
    QTest::newRow("plus without sign") << "5" << 1 << "+"
                                       << "5" << 1;
    QTest::newRow("minus on empty text") << "" << 0 << "-"
                                         << "-" << 0;
    QTest::newRow("plus on empty text") << "" << 0 << "+"
                                        << "" << 0;
    QTest::newRow("letters, blank, star") << "5" << 1 << "a Z*e"
                                          << "5" << 1;
    QTest::newRow("digits and mark") << "" << 0 << "12.50"
                                     << "12,50" << 5;
}

void NumEditTest::filtersTypedCharacters() {
    QFETCH(QString, text);
    QFETCH(int, caret);
    QFETCH(QString, typed);
    TNumEdit edit;
    edit.setKommaSymbol(u',');
    show(edit, text, caret);
    // keyClicks sends one key event per character, so each goes through the filter.
    QTest::keyClicks(&edit, typed);
    QTEST(edit.text(), "textAfter");
    QTEST(edit.cursorPosition(), "caretAfter");
    // Typing sets ChangedByKey and clears ChangedByMouseWheel, the reverse of a step.
    QVERIFY(edit.ChangedByKey);
    QVERIFY(!edit.ChangedByMouseWheel);
}

void NumEditTest::controlShortcutsAreSwallowedEditingKeysWork() {
    TNumEdit edit;
    edit.setKommaSymbol(u',');
    show(edit, "12,5", 4);
    QApplication::clipboard()->setText("9");
    sendControlKey(edit, Qt::Key_A); // no select-all
    sendControlKey(edit, Qt::Key_V); // no paste
    // The same shortcut as QTest builds it, without a control-character text, must be swallowed
    // too.
    QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(edit.text(), QString("12,5"));
    QVERIFY(!edit.hasSelectedText());

    edit.selectAll();
    sendControlKey(edit, Qt::Key_X); // no cut
    sendControlKey(edit, Qt::Key_C); // no copy
    QCOMPARE(edit.text(), QString("12,5"));
    // Cut and copy are swallowed as well, so the clipboard still holds the "9" set above.
    QCOMPARE(QApplication::clipboard()->text(), QString("9"));
    // Moves to the end without selecting, which clears the select-all.
    edit.end(false);
    QTest::keyClicks(&edit, "1");
    sendControlKey(edit, Qt::Key_Z); // no undo
    QCOMPARE(edit.text(), QString("12,51"));
    // Backspace removes the typed "1", leaving "12,5" for the Home and Delete check below.
    QTest::keyClick(&edit, Qt::Key_Backspace);

    QTest::keyClick(&edit, Qt::Key_Home);
    QTest::keyClick(&edit, Qt::Key_Delete);
    QCOMPARE(edit.text(), QString("2,5"));
    QTest::keyClick(&edit, Qt::Key_End);
    QTest::keyClick(&edit, Qt::Key_Backspace);
    QCOMPARE(edit.text(), QString("2,"));
    QTest::keyClick(&edit, Qt::Key_Left);
    QTest::keyClick(&edit, Qt::Key_Left, Qt::ShiftModifier);
    QCOMPARE(edit.selectedText(), QString("2"));
    // Wert follows the text "2,", read with the mark as 2.
    QCOMPARE(edit.Wert(), 2.0);
}

// A paste is not filtered: the text stays as pasted. Wert is 0 when it is not a number; leading
// blanks are allowed but trailing ones are not.
void NumEditTest::readsPastedTexts_data() {
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<double>("wert");
    QTest::newRow("second mark") << "1,5,3" << 0.0;
    QTest::newRow("exponent") << "1e3" << 1000.0;
    QTest::newRow("mark first") << ",5" << 0.5;
    QTest::newRow("lone minus") << "-" << 0.0;
    QTest::newRow("negative") << "-12,25" << -12.25;
    QTest::newRow("trailing blank") << "7 " << 0.0;
    QTest::newRow("leading blanks") << "  7" << 7.0;
    QTest::newRow("letter") << "7x" << 0.0;
}

void NumEditTest::readsPastedTexts() {
    QFETCH(QString, pasted);
    TNumEdit edit;
    edit.setKommaSymbol(u',');
    edit.setText("3");
    edit.selectAll();
    paste(edit, pasted);
    QCOMPARE(edit.text(), pasted); // the text is left as it is
    QTEST(edit.Wert(), "wert");
}

// With '.' as the mark, the grammar is leading blanks, an optional sign, digits with at most one
// mark, and an optional exponent that needs a digit. A lone mark reads as 0, but a lone sign has
// no value. Underflow gives 0, while overflow gives no value.
void NumEditTest::readsNumberGrammar_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isNumber");
    QTest::addColumn<double>("value");
    QTest::newRow("plain") << "42" << true << 42.0;
    QTest::newRow("decimals") << "-3.25" << true << -3.25;
    QTest::newRow("plus sign") << "+.5" << true << 0.5;
    QTest::newRow("lone point") << "." << true << 0.0;
    QTest::newRow("point without digits after") << "7." << true << 7.0;
    QTest::newRow("signed exponent") << "2.5E+2" << true << 250.0;
    QTest::newRow("negative exponent") << "25e-1" << true << 2.5;
    QTest::newRow("underflow") << "1e-400" << true << 0.0;
    QTest::newRow("lone plus") << "+" << false << 0.0;
    QTest::newRow("sign after blanks") << "  -" << false << 0.0;
    QTest::newRow("two signs") << "--1" << false << 0.0;
    QTest::newRow("exponent without digits") << "1e" << false << 0.0;
    QTest::newRow("exponent sign only") << "1e-" << false << 0.0;
    QTest::newRow("overflow") << "1e400" << false << 0.0;
    QTest::newRow("comma is no mark here") << "1,5" << false << 0.0;
}

void NumEditTest::readsNumberGrammar() {
    QFETCH(QString, text);
    QFETCH(bool, isNumber);
    QFETCH(double, value);
    // readNumber takes a UTF-16 string and the mark, and returns an optional that is empty when
    // the text is not a number.
    const auto number = readNumber(text.toStdU16String(), u'.');
    QCOMPARE(number.has_value(), isNumber);
    if (isNumber) {
        QCOMPARE(*number, value);
    }
}

void NumEditTest::formatsFixed_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("stellen");
    QTest::addColumn<int>("nachkomma");
    QTest::addColumn<QString>("text");
    QTest::newRow("alpha") << 0.999 << 6 << 4 << "0,9990";
    QTest::newRow("gain") << 1.0 << 12 << 0 << "1";
    QTest::newRow("zero") << 0.0 << 12 << 3 << "0,000";
    QTest::newRow("negative") << -2.5 << 12 << 2 << "-2,50";
    QTest::newRow("rounded to decimals") << 1000.4 << 12 << 0 << "1000";
    // Stellen acts as significant digits: 123.456 rounds to 123.5 at four digits, then is printed
    // with three decimals as "123,500".
    QTest::newRow("rounded to precision") << 123.456 << 4 << 3 << "123,500";
}

void NumEditTest::formatsFixed() {
    QFETCH(double, value);
    QFETCH(int, stellen);
    QFETCH(int, nachkomma);
    // With the English locale a comma still appears, showing that the printed mark comes from
    // KommaSymbol.
    QLocale::setDefault(QLocale(QLocale::English)); // the mark comes from KommaSymbol
    TNumEdit edit;
    edit.setStellen(stellen);
    edit.setNachkommaStellen(nachkomma);
    edit.setKommaSymbol(u',');
    edit.setValue(value);
    QTEST(edit.text(), "text");
}

// Without settings, the field starts at 12 digits and 3 decimals with the locale's mark, showing
// zero.
void NumEditTest::startsFromLocaleDefaults() {
    TNumEdit german;
    QCOMPARE(german.Stellen(), 12);
    QCOMPARE(german.NachkommaStellen(), 3);
    QCOMPARE(german.KommaSymbol(), QChar(u','));
    QCOMPARE(german.text(), QString("0,000"));
    QCOMPARE(german.Wert(), 0.0);

    QLocale::setDefault(QLocale(QLocale::English));
    TNumEdit english;
    QCOMPARE(english.KommaSymbol(), QChar(u'.'));
    QCOMPARE(english.text(), QString("0.000"));
    QTest::keyClicks(&english, ",");
    QCOMPARE(english.text(), QString("0.000")); // the text already holds its mark
}

void NumEditTest::wertWriteTakesValueOfFormattedText() {
    TNumEdit edit;
    edit.setKommaSymbol(u',');
    edit.setNachkommaStellen(0);
    edit.setValue(5);
    QCOMPARE(edit.text(), QString("5"));
    QSignalSpy changes(&edit, &TNumEdit::changed);

    // A changed text emits `changed` once and sets Wert to the shown value: 1000.4 shows "1000",
    // and Wert becomes 1000.
    edit.setValue(1000.4);
    QCOMPARE(edit.text(), QString("1000"));
    QCOMPARE(edit.Wert(), 1000.0);
    QCOMPARE(changes.count(), 1);

    edit.setCursorPosition(2);
    edit.setValue(1000.2); // same text: the written value stays, the caret too
    QCOMPARE(edit.text(), QString("1000"));
    QCOMPARE(edit.Wert(), 1000.2);
    QCOMPARE(edit.cursorPosition(), 2);
    QCOMPARE(changes.count(), 1);

    // Settings are only stored; the text follows at the next write of Wert.
    edit.setNachkommaStellen(2);
    QCOMPARE(edit.text(), QString("1000"));
    edit.setValue(7);
    QCOMPARE(edit.text(), QString("7,00"));
    // When the text changes, setValue puts the caret at 0.
    QCOMPARE(edit.cursorPosition(), 0);
}

void NumEditTest::changeSignalSeesCurrentWert() {
    TNumEdit edit;
    edit.setKommaSymbol(u',');
    edit.setText("");
    QList<double> seen;
    // Each emission records Wert, which shows that it is already updated when `changed` fires.
    connect(&edit, &TNumEdit::changed, this, [&] { seen << edit.Wert(); });
    QTest::keyClicks(&edit, "7,5");
    edit.setText("2,25");
    // "7" and "7," both read 7 and "7,5" reads 7.5. setText emits as well, giving 2.25.
    QCOMPARE(seen, (QList<double>{7.0, 7.0, 7.5, 2.25}));
}

void NumEditTest::descriptionIsAppliedWithoutChange() {
    TNumEdit edit;
    QSignalSpy changes(&edit, &TNumEdit::changed);
    edit.applyDescription(
        {.Stellen = 6, .NachkommaStellen = 4, .KommaSymbol = QChar(u','), .Wert = 0.999});
    QCOMPARE(edit.text(), QString("0,9990"));
    QCOMPARE(edit.Wert(), 0.999);
    QCOMPARE(changes.count(), 0);

    // A value the format rounds is kept exactly as stored.
    edit.applyDescription({.Stellen = 6, .NachkommaStellen = 2, .Wert = 0.12345});
    QCOMPARE(edit.text(), QString("0,12"));
    QCOMPARE(edit.Wert(), 0.12345);
    QCOMPARE(changes.count(), 0);
}

void NumEditTest::gainHandlerClampsWhileTyping() {
    TNumEdit edit;
    makeGainField(edit);
    QCOMPARE(edit.text(), QString("1"));

    // "0" replaces the text and reads 0, so the handler writes 1 and the caret goes to 0. The "5"
    // typed next therefore lands before the "1".
    edit.selectAll();
    QTest::keyClicks(&edit, "0");
    QCOMPARE(edit.text(), QString("1"));
    QCOMPARE(edit.cursorPosition(), 0);
    QTest::keyClicks(&edit, "5");
    QCOMPARE(edit.text(), QString("51"));
    QCOMPARE(edit.Wert(), 51.0);

    edit.setValue(1);
    edit.end(false);
    QTest::keyClick(&edit, Qt::Key_Backspace);
    QCOMPARE(edit.text(), QString("1"));
    QCOMPARE(edit.cursorPosition(), 0);
    QTest::keyClicks(&edit, "5");
    QCOMPARE(edit.text(), QString("51"));

    edit.selectAll();
    // "5", "50" and "500" pass the handler, and "5000" is clamped to "1000".
    QTest::keyClicks(&edit, "5000");
    QCOMPARE(edit.text(), QString("1000"));
    QCOMPARE(edit.Wert(), 1000.0);

    edit.selectAll();
    // Each step of "12,5" is in range, so the typed text stays as it is.
    QTest::keyClicks(&edit, "12,5");
    QCOMPARE(edit.text(), QString("12,5"));
    QCOMPARE(edit.Wert(), 12.5);

    // A step past the limit is clamped the same way.
    show(edit, "1000", 4);
    // The step gives 1001, which the handler clamps back to 1000.
    QTest::keyClick(&edit, Qt::Key_Up);
    QCOMPARE(edit.text(), QString("1000"));
    QCOMPARE(edit.Wert(), 1000.0);
}

void NumEditTest::alphaHandlerClampsToItsRange() {
    TNumEdit edit;
    edit.applyDescription(
        {.Stellen = 6, .NachkommaStellen = 4, .KommaSymbol = QChar(u','), .Wert = 0.999});
    double alpha = edit.Wert();
    // alpha takes Wert after any clamping; the nested `changed` from setValue updates it as well.
    connect(&edit, &TNumEdit::changed, this, [&] {
        if (edit.Wert() > 1.0) {
            edit.setValue(1.0);
        }
        if (edit.Wert() < 0.9) {
            edit.setValue(0.9);
        }
        alpha = edit.Wert();
    });
    edit.selectAll();
    paste(edit, "0,5");
    // The clamp writes 0.9, which the four decimals show as "0,9000".
    QCOMPARE(edit.text(), QString("0,9000"));
    QCOMPARE(alpha, 0.9);
    edit.selectAll();
    paste(edit, "1,2");
    QCOMPARE(edit.text(), QString("1,0000"));
    QCOMPARE(alpha, 1.0);
    edit.selectAll();
    paste(edit, "0,95");
    // An in-range paste is not reformatted, so it keeps its two decimals.
    QCOMPARE(edit.text(), QString("0,95"));
    QCOMPARE(alpha, 0.95);
}

// QTEST_MAIN builds the QApplication and runs every private slot. The moc include is needed
// because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(NumEditTest)
#include "numedit_test.moc"
