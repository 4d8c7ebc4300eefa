/*
 * Keeps channels_ and the table's rows aligned index for index and turns each into the other.
 * showRow writes a channel's cells with isShowing_ set, so the cellChanged signals that writing
 * causes are ignored. cellEdited turns the edited row back into channel syntax and parses it. A
 * parsed channel replaces the stored one, while a refused edit has the row redrawn and editRefused
 * emitted. Every change to the list emits channelsChanged, while setCentreHz only redraws the
 * rows.
 */
#include "ui/channel_table.h"

#include <utility>

#include <QHeaderView>
#include <QKeyEvent>
#include <QSignalBlocker>

namespace quarnel::ui {

namespace {

using conversion::ChannelSpec;

QString decimal(double value, int decimals) {
    // The cells use a decimal comma: 433.92 at 6 decimals becomes "433,920000".
    return QString::number(value, 'f', decimals).replace(u'.', u',');
}

// A number with a unit as the channel syntax writes it: comma or point, "MHz" as "M", "kHz" as
// "k", blanks left out.
std::string hertzSyntaxOf(QString text) {
    // For example, " 433,92 MHz" becomes "433.92M" and "10 khz" becomes "10k".
    text = text.trimmed();
    text.remove(u' ');
    text.replace(u',', u'.');
    // "MHz" and "kHz" are tried before "Hz" because both also end in "Hz"; checking "Hz" first
    // would leave "433.92M" as "433.92M" minus its unit letter.
    for (const auto& [unit, suffix] :
         {std::pair{"MHz", "M"}, std::pair{"kHz", "k"}, std::pair{"Hz", ""}}) {
        if (text.endsWith(QLatin1String(unit), Qt::CaseInsensitive)) {
            text.chop(static_cast<qsizetype>(std::char_traits<char>::length(unit)));
            text += QLatin1String(suffix);
            break;
        }
    }
    return text.toStdString();
}

} // namespace

QString frequencyCellText(const ChannelSpec& channel, std::optional<double> centreHz) {
    // A channel with an absolute frequency shows that frequency. An offset becomes absolute when
    // the centre is known: an offset of 250000 on 433.92e6 shows "434,170000 MHz", and without a
    // centre it shows "+250,000 kHz". A negative offset already carries its own minus sign.
    if (channel.frequencyHz) {
        return decimal(*channel.frequencyHz / 1e6, 6) + QStringLiteral(" MHz");
    }
    const double offset = channel.offsetHz.value_or(0.0);
    if (centreHz) {
        return decimal((*centreHz + offset) / 1e6, 6) + QStringLiteral(" MHz");
    }
    return (offset < 0 ? QString() : QStringLiteral("+")) + decimal(offset / 1e3, 3) +
           QStringLiteral(" kHz");
}

QString bandwidthCellText(const std::optional<double>& bandwidthHz) {
    return bandwidthHz ? decimal(*bandwidthHz / 1e3, 3) + QStringLiteral(" kHz") : QString();
}

std::string frequencySyntaxOf(const QString& cell) {
    return hertzSyntaxOf(cell);
}

std::string modeSyntaxOf(const QString& cell) {
    return cell.trimmed().toLower().toStdString();
}

ChannelTable::ChannelTable(QWidget* parent) : QTableWidget(0, kColumns, parent) {
    setHorizontalHeaderLabels({QString::fromUtf8("Frequenz"), QStringLiteral("Name"),
                               QStringLiteral("Mode"), QStringLiteral("Bandbreite")});
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setStretchLastSection(true);
    // Typing into a selected cell starts an edit, besides double-click and the edit key.
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    connect(this, &QTableWidget::cellChanged, this, &ChannelTable::cellEdited);
}

void ChannelTable::setChannels(std::vector<ChannelSpec> channels) {
    channels_ = std::move(channels);
    {
        // The row count changes with this table's signals blocked; showRow fills the new rows
        // afterwards.
        const QSignalBlocker block(this);
        setRowCount(static_cast<int>(channels_.size()));
    }
    for (int row = 0; row < rowCount(); ++row) {
        showRow(row);
    }
    emit channelsChanged();
}

void ChannelTable::addChannel(const ChannelSpec& channel) {
    channels_.push_back(channel);
    {
        const QSignalBlocker block(this);
        setRowCount(static_cast<int>(channels_.size()));
    }
    showRow(rowCount() - 1);
    selectRow(rowCount() - 1);
    emit channelsChanged();
}

void ChannelTable::removeSelected() {
    const int row = currentRow();
    // With no row selected currentRow is -1, and nothing is removed.
    if (row < 0 || row >= static_cast<int>(channels_.size())) {
        return;
    }
    // The channel and its row go at the same index, so channels_ and the rows stay aligned.
    channels_.erase(channels_.begin() + row);
    removeRow(row);
    emit channelsChanged();
}

void ChannelTable::keyPressEvent(QKeyEvent* event) {
    // While a cell is being edited, Delete and Backspace go to the editor rather than removing the
    // row.
    if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) &&
        state() != QAbstractItemView::EditingState) {
        removeSelected();
        return;
    }
    QTableWidget::keyPressEvent(event);
}

void ChannelTable::setCentreHz(std::optional<double> centreHz) {
    centreHz_ = centreHz;
    // Only the displayed text changes, so no channelsChanged is emitted.
    for (int row = 0; row < rowCount(); ++row) {
        showRow(row);
    }
}

std::string ChannelTable::fileText() const {
    std::string text;
    for (const ChannelSpec& channel : channels_) {
        text += conversion::channelSpecText(channel) + "\n";
    }
    return text;
}

void ChannelTable::showRow(int row) {
    // The row number indexes channels_ directly, which relies on the two being the same length and
    // order.
    const ChannelSpec& channel = channels_[static_cast<std::size_t>(row)];
    const QString texts[kColumns] = {
        frequencyCellText(channel, centreHz_), QString::fromStdString(channel.label),
        channel.mode ? QString::fromStdString(conversion::modeName(*channel.mode)).toUpper()
                     : QString(),
        bandwidthCellText(channel.bandwidthHz)};
    isShowing_ = true;
    for (int column = 0; column < kColumns; ++column) {
        // Cells are created on first display; later redraws reuse them.
        QTableWidgetItem* cell = item(row, column);
        if (cell == nullptr) {
            cell = new QTableWidgetItem;
            setItem(row, column, cell);
        }
        cell->setText(texts[column]);
    }
    isShowing_ = false;
}

// The row's cells as one channel in the channel syntax: what the edit left is read as
// --channel reads it, so the table holds nothing the command line would not take.
void ChannelTable::cellEdited(int row, int column) {
    // Cell writes made by showRow land here too, and are ignored.
    if (isShowing_ || row < 0 || row >= static_cast<int>(channels_.size())) {
        return;
    }
    const auto cell = [this, row](int c) {
        return item(row, c) ? item(row, c)->text() : QString();
    };
    const QString name = cell(kName).trimmed();
    // Cells "433,92 MHz", "AM", "10 kHz" and the name "Bake" become "433.92M:am:10k=Bake".
    std::string text = frequencySyntaxOf(cell(kFrequency)) + ":" + modeSyntaxOf(cell(kMode)) + ":" +
                       hertzSyntaxOf(cell(kBandwidth));
    if (!name.isEmpty()) {
        text += "=" + name.toStdString();
    }
    auto parsed = conversion::parseChannelSpec(text);
    QString refusal;
    // A '#' is refused even when the parser accepts the name, because the channel file would read
    // it as the start of a comment.
    if (name.contains(u'#')) {
        refusal = QString::fromUtf8("Ein Kanalname darf kein '#' enthalten (in der Kanaldatei "
                                    "beginnt damit ein Kommentar).");
    } else if (const auto* problem = std::get_if<conversion::ChannelProblem>(&parsed)) {
        refusal = QString::fromStdString(problem->message);
    }
    if (!refusal.isEmpty()) {
        showRow(row); // the channel as it was
        emit editRefused(refusal);
        return;
    }
    ChannelSpec& channel = channels_[static_cast<std::size_t>(row)];
    ChannelSpec edited = std::get<ChannelSpec>(std::move(parsed));
    // An unchanged frequency cell keeps the channel's own form (an offset stays an offset).
    if (column != kFrequency) {
        edited.frequencyHz = channel.frequencyHz;
        edited.offsetHz = channel.offsetHz;
    }
    channel = std::move(edited);
    showRow(row);
    emit channelsChanged();
}

} // namespace quarnel::ui
