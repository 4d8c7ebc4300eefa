/*
 * Creates the window's controls at their designed positions and widens them when their text needs
 * more room: labels grow to their size hint, and combo boxes grow to fit their widest item. It
 * also finds a combo's chosen item by its shown text, joins hint lines, and writes numbers with a
 * decimal comma.
 */
#include "ui/form_controls.h"

#include <algorithm>

#include <QLocale>
#include <QStyle>
#include <QStyleOptionComboBox>

namespace quarnel::ui {

namespace {

// QLineEdit keeps this many pixels free left and right of its text.
constexpr int kLineEditTextMargin = 2;

} // namespace

// Looks up the shown text instead of reading currentIndex, so typed text that matches an item
// counts as that item; with duplicate item texts, the first match wins.
int selectedIndex(const QComboBox* combo) {
    return combo->findText(combo->currentText());
}

void growToFit(QWidget* widget) {
    const QSize hint = widget->sizeHint();
    // Never shrinks the widget: each side takes the larger of the current size and the hint, and
    // the position stays fixed, so growth goes right and down.
    widget->resize(std::max(widget->width(), hint.width()),
                   std::max(widget->height(), hint.height()));
}

QLabel* placeLabel(QWidget* parent, const char* name, int left, int top, int width, int height,
                   const char* text) {
    auto* label = place<QLabel>(parent, name, left, top, width, height);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setText(QString::fromUtf8(text));
    growToFit(label);
    return label;
}

QComboBox* placeCombo(QWidget* parent, const char* name, int left, int top, int width, int height,
                      const QStringList& items) {
    auto* combo = place<QComboBox>(parent, name, left, top, width, height);
    // Editable text with a drop-down list; typed text is never added to the list.
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->addItems(items);
    combo->setCurrentIndex(0);
    // The widest item must show whole in the edit field beside the drop-down arrow.
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = true;
    // The style measures the edit field at the combo's current size.
    option.rect = QRect(QPoint(0, 0), combo->size());
    const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                       QStyle::SC_ComboBoxEditField, combo);
    int widest = 0;
    for (const QString& item : items) {
        widest = std::max(widest, combo->fontMetrics().horizontalAdvance(item));
    }
    // For example, a widest item of 80 px against a 70 px field needs 84 px, so the combo grows by
    // 14 px. A field that is already wide enough is left as it is.
    const int needed = widest + 2 * kLineEditTextMargin;
    if (needed > field.width()) {
        combo->resize(combo->width() + needed - field.width(), combo->height());
    }
    return combo;
}

QString lines(std::initializer_list<const char*> parts) {
    QStringList joined;
    for (const char* part : parts) {
        joined << QString::fromUtf8(part);
    }
    return joined.join(u'\n');
}

QDoubleSpinBox* placeSpin(QWidget* parent, const char* name, double lowest, double highest,
                          double value, int decimals, double step) {
    auto* spin = new QDoubleSpinBox(parent);
    spin->setObjectName(QString::fromLatin1(name));
    // A German locale shows and accepts the comma as the decimal mark.
    spin->setLocale(QLocale(QLocale::German, QLocale::Germany));
    spin->setDecimals(decimals);
    spin->setRange(lowest, highest);
    spin->setSingleStep(step);
    spin->setValue(value);
    return spin;
}

QString decimalComma(double value, int decimals) {
    // Fixed notation with no group separators, so 1234.567 with 2 decimals gives "1234,57".
    return QString::number(value, 'f', decimals).replace(u'.', u',');
}

} // namespace quarnel::ui
