// The waterfall of the chosen input in a window of its own: drawn in the background while the
// user goes on (the dialogs, the run), shown scaled to the window, with the channel on top.
// A click into the band picks that frequency as the tuning offset and that time as where
// listening starts; a Ctrl-click adds it to the window's channel table instead. The channels of
// that table are drawn too, apart from the tuned one, and so are the play position and a
// transmission chosen in the window.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <thread>
#include <vector>

#include <QImage>
#include <QString>
#include <QWidget>

#include "conversion/waterfall_run.h"
#include "pictures/spectrum_picture.h"

class QPainter;

namespace quarnel::ui {

// A channel of the window's table as the waterfall draws it: its band and a short label.
struct ListedChannelMark {
    pictures::ChannelMark band;
    QString label;
};

class WaterfallPanel : public QWidget {
    Q_OBJECT

public:
    explicit WaterfallPanel(QWidget* parent = nullptr);
    ~WaterfallPanel() override;

    // Starts drawing the input's waterfall; a drawing still in progress is given up.
    void showInput(const conversion::WaterfallRequest& request);
    // The channel drawn on the picture: centre as an offset from the band's centre, width in
    // Hz; empty: none.
    void setChannel(const std::optional<pictures::ChannelMark>& channel);
    std::optional<pictures::ChannelMark> channel() const { return channel_; }
    // The channels of the window's table, drawn in magenta with their labels above the band.
    void setListedChannels(std::vector<ListedChannelMark> channels);
    const std::vector<ListedChannelMark>& listedChannels() const { return listed_; }

    // The recording's length: the picture's height spans it, top to bottom.
    void setDurationSeconds(double seconds);
    double durationSeconds() const { return durationSeconds_; }
    // Where "Anhören" plays, drawn as an orange line across the band; empty: none.
    void setPlayPosition(std::optional<double> seconds);
    std::optional<double> playPosition() const { return playSeconds_; }
    // A transmission outlined in yellow: its band (offsets from the centre) and its time.
    struct Outline {
        double lowHz = 0.0, highHz = 0.0;
        double startSeconds = 0.0, endSeconds = 0.0;
    };
    void setOutline(std::optional<Outline> outline);
    std::optional<Outline> outline() const { return outline_; }
    // The vertical picture position of a time into the recording.
    double yForSeconds(double seconds) const;

    bool hasPicture() const { return !image_.isNull(); }
    // The picture's plot area in picture pixels, and where a picture pixel stands in the window.
    const pictures::PlotArea& plotArea() const { return plot_; }
    QPointF widgetPointOf(QPointF picturePoint) const;
    // "Wasserfall wird berechnet ...", the reason the input was refused, or empty.
    QString statusText() const { return status_; }

signals:
    // The user clicked at `offsetHz` from the band's centre.
    void offsetChosen(double offsetHz);
    // The same click's time into the recording (once its length is known).
    void timeChosen(double seconds);
    // The user Ctrl-clicked at `offsetHz` from the band's centre: one more channel.
    void channelAdded(double offsetHz);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void stopDrawing();
    void pictureReady(std::uint64_t generation, const QImage& image, const pictures::PlotArea& plot,
                      const QString& message);
    // The scale and position of the picture in the window (kept in proportion, centred).
    double scale() const;
    QPointF origin() const;
    void drawListedChannels(QPainter& painter) const;
    void drawPlayAndOutline(QPainter& painter) const;

    QImage image_;
    pictures::PlotArea plot_;
    std::optional<pictures::ChannelMark> channel_;
    std::vector<ListedChannelMark> listed_;
    double durationSeconds_ = 0.0;
    std::optional<double> playSeconds_;
    std::optional<Outline> outline_;
    QString status_;
    std::thread worker_;
    std::atomic<bool> isStopRequested_{false};
    std::uint64_t generation_ = 0; // of the latest request; older results are dropped
};

} // namespace quarnel::ui
