// The window's controls as its designer places them: at a position within their parent, grown
// to fit their text, combo boxes editable with their list; and the few number formats the
// window's parts share. For the main window's files (unit_Quarnel and its parts).
#pragma once

#include <initializer_list>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace quarnel::ui {

// The open dialog's entry that reads every recording kind.
inline constexpr int kAllRecordingsEntry = 5;

// The item whose text the combo shows, or -1: text typed into the combo that is no item's
// text leaves no item selected.
int selectedIndex(const QComboBox* combo);

// Makes `widget` at least as large as its contents need, so no text is clipped by the
// designed size; a wider font than the design's grows the control to the right.
void growToFit(QWidget* widget);

template <class Widget>
Widget* place(QWidget* parent, const char* name, int left, int top, int width, int height) {
    auto* widget = new Widget(parent);
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(left, top, width, height);
    return widget;
}

// A label with its text, grown to fit it.
QLabel* placeLabel(QWidget* parent, const char* name, int left, int top, int width, int height,
                   const char* text);
// An editable combo box with its items, item 0 chosen, wide enough for the widest item.
QComboBox* placeCombo(QWidget* parent, const char* name, int left, int top, int width, int height,
                      const QStringList& items);
// A number field with a range, in the window's decimal comma.
QDoubleSpinBox* placeSpin(QWidget* parent, const char* name, double lowest, double highest,
                          double value, int decimals, double step);

// A hint's lines, joined.
QString lines(std::initializer_list<const char*> parts);

// "12,5": a number with the window's decimal comma.
QString decimalComma(double value, int decimals);

} // namespace quarnel::ui
