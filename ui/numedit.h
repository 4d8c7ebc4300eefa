// TNumEdit: a single-line field that holds one number. It shows the number in a fixed format
// with a decimal mark of its own (KommaSymbol), lets the user type only digits, the sign keys
// and one decimal mark, and steps the digit place left of the caret with the Up and Down keys
// and the mouse wheel. Its value Wert follows the text at every change of the text, before
// changed() is emitted, so a handler connected to changed() always sees the current number.
#pragma once

#include <optional>

#include <QChar>
#include <QLineEdit>
#include <QString>

namespace quarnel::ui {

// Display format of the number: fixed decimals, the only one the program uses.
enum class TFloatFormat { Fixed };

class TNumEdit : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(int Stellen READ Stellen WRITE setStellen)
    Q_PROPERTY(int NachkommaStellen READ NachkommaStellen WRITE setNachkommaStellen)
    Q_PROPERTY(QChar KommaSymbol READ KommaSymbol WRITE setKommaSymbol)
    Q_PROPERTY(double Wert READ Wert WRITE setValue NOTIFY changed)

  public:
    // The stored settings of a field, applied at creation by applyDescription().
    struct Description {
        int Stellen = 12;
        int NachkommaStellen = 3;
        TFloatFormat Format = TFloatFormat::Fixed;
        std::optional<QChar> KommaSymbol; // none: keep the locale's decimal separator
        double Wert = 0.0;
    };

    // Stellen 12, NachkommaStellen 3, Fixed, KommaSymbol the locale's decimal separator,
    // Wert 0 shown as text ("0.000" in the locale's form). Creation emits no changed().
    explicit TNumEdit(QWidget* parent = nullptr);

    // Precision: the most significant digits shown. Stored only; shown at the next Wert write.
    int Stellen() const { return FStellen; }
    void setStellen(int stellen) { FStellen = stellen; }

    // Digits after the decimal mark. Stored only; shown at the next Wert write.
    int NachkommaStellen() const { return FNachKommaStellen; }
    void setNachkommaStellen(int nachkommaStellen) { FNachKommaStellen = nachkommaStellen; }

    // The decimal mark of the text. Stored only; shown at the next Wert write.
    QChar KommaSymbol() const { return FKommaSymbol; }
    void setKommaSymbol(QChar kommaSymbol) { FKommaSymbol = kommaSymbol; }

    TFloatFormat Format() const { return FFormat; }
    void setFormat(TFloatFormat format) { FFormat = format; }

    // The number the text stands for (0 for an empty or unreadable text).
    double Wert() const { return FValue; }
    // Stores `value` and rewrites the text in the display format. If that changes the text,
    // Wert becomes the value of the new text and changed() is emitted (so 1000.4 in a field
    // without decimals holds 1000); an unchanged text keeps `value` and emits nothing.
    // Safe to call from a handler of changed().
    void setValue(double value);
    // Rewrites the text from Wert in the display format; the caret goes to the start.
    void SetText();

    // Applies the settings in the order Format, Stellen, NachkommaStellen, KommaSymbol, Wert
    // with no text change counting: Wert keeps description.Wert exactly and changed() is not
    // emitted, as for a window that is still being built.
    void applyDescription(const Description& description);

    // Which kind of input made the last change: a typed character, or a step by arrow key or
    // wheel. Set by every typed character and step; not read by the field itself.
    bool ChangedByKey = false;
    bool ChangedByMouseWheel = false;

  signals:
    // After every change of the text, typed, stepped, pasted or set from code, once Wert
    // has followed the text.
    void changed();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

    // A step found no number left of the caret; `message` is the text for the user. Shows a
    // modal message box; a test overrides this to observe it.
    virtual void reportStepError(const QString& message);

  private:
    void Change();
    // Handles one typed character; returns true if the plain edit should insert it as typed.
    bool KeyPress(QChar key);
    void step(int direction);
    // Sets the text like the platform edit: only if it differs, caret at the start.
    void replaceText(const QString& newText);
    static QChar localeSeparator();

    int FStellen = 12;
    int FNachKommaStellen = 3;
    QChar FKommaSymbol;
    TFloatFormat FFormat = TFloatFormat::Fixed;
    double FValue = 0.0;
    bool applyingDescription_ = false; // text changes do not count while set
};

} // namespace quarnel::ui
