// Text rules of the numeric edit control that need no widget: reading a number from the
// field's text and stepping the digit place at the caret. Texts are UTF-16 like the field's.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quarnel::ui {

// Reads the whole of `text` as a decimal number with `mark` as the decimal mark: leading
// blanks, an optional sign that is not the last character, digits, optionally `mark` and
// digits, optionally "E"/"e" with an optional sign and at least one digit. Nothing may
// follow. Without any mantissa digit (".", "-.") the number is 0. An overflow is no number;
// an underflow reads as the nearest double.
std::optional<double> readNumber(std::u16string_view text, char16_t mark);

// The value a field's text stands for: 0 for an empty text; otherwise the first
// `kommaSymbol` is taken as the decimal mark and the text read with "." rules; a text that is
// no complete number counts as 0.
double valueOfText(std::u16string_view text, char16_t kommaSymbol);

// General decimal text of `value`: up to 15 significant digits, no exponent below 1e15, no
// thousands separators, no decimal mark for whole numbers, `separator` as the mark.
std::u16string formatGeneral(double value, char16_t separator);

struct StepOutcome {
    enum class Kind {
        Nothing,    // empty text: nothing to step
        Stepped,    // `text` and `caret` are the new text and caret
        NotANumber, // the digits left of the caret are no number; `unreadable` holds them
    };
    Kind kind = Kind::Nothing;
    std::u16string text;
    // Stepped: caret after the step. NotANumber: the caret as moved before the reading.
    int caret = 0;
    // NotANumber: the caret was placed anew before the reading, which drops a selection.
    bool caretPlaced = false;
    std::u16string unreadable;
};

// One step of `direction` (+1 or -1) on `text` with the caret `caret` characters from the
// start (the selection start when there is a selection). The digits left of the caret, the
// decimal mark `kommaSymbol` taken out, form one whole number with its sign that is stepped by
// one; the mark and the caret keep their places counted from the right end of those digits.
// A caret at the start acts on the first digit (after a leading "-"), a caret just right of
// the mark on the first decimal. The stepped digits are read and written with
// `localeSeparator` as their decimal mark.
StepOutcome stepText(std::u16string_view text, int caret, int direction, char16_t kommaSymbol,
                     char16_t localeSeparator);

} // namespace quarnel::ui
