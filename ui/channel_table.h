// The window's channels of a many-channel run, one row each: frequency (absolute in MHz where
// the recording's centre is known or the channel names it, else the offset in kHz), name, mode
// and bandwidth, each edited in place. A row holds one channel as --channel and --channels write
// it; an edit is read back through the channel syntax, and one it cannot read is undone with the
// reason. Loading and saving use the --channels file (one channel a line).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QString>
#include <QTableWidget>

#include "conversion/channel_plan.h"

namespace quarnel::ui {

class ChannelTable : public QTableWidget {
    Q_OBJECT

public:
    enum Column { kFrequency, kName, kMode, kBandwidth, kColumns };

    explicit ChannelTable(QWidget* parent = nullptr);

    const std::vector<conversion::ChannelSpec>& channels() const { return channels_; }
    void setChannels(std::vector<conversion::ChannelSpec> channels);
    void addChannel(const conversion::ChannelSpec& channel);
    // Takes the selected row out (none selected: nothing).
    void removeSelected();
    // The recording's centre: frequencies of channels given as offsets are shown absolute.
    void setCentreHz(std::optional<double> centreHz);

    // The channel file's text: one line a channel, as channelSpecText writes it.
    std::string fileText() const;

signals:
    // After every change of the channels (added, removed, edited, loaded).
    void channelsChanged();
    // An edit was refused and undone; the text says why.
    void editRefused(const QString& message);

protected:
    // Delete (or Backspace) takes the selected row out, as "Entfernen" does.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showRow(int row);
    void cellEdited(int row, int column);

    std::vector<conversion::ChannelSpec> channels_;
    std::optional<double> centreHz_;
    bool isShowing_ = false; // rows are being filled from the channels, not edited
};

// The texts of the cells, and back: "433,920000 MHz" or "+250,000 kHz"; "AM"; "10,0 kHz".
QString frequencyCellText(const conversion::ChannelSpec& channel, std::optional<double> centreHz);
QString bandwidthCellText(const std::optional<double>& bandwidthHz);
// A cell's text in the channel syntax ("433.92M", "+250k", "10k", "am"); empty when it holds
// nothing the syntax could read.
std::string frequencySyntaxOf(const QString& cell);
std::string modeSyntaxOf(const QString& cell);

} // namespace quarnel::ui
