/*
 * Shows a waterfall picture computed on a background thread, and converts between window, picture
 * and plot coordinates both to draw marks and to read clicks. showInput stops any earlier worker,
 * raises a generation counter and starts a thread that computes the picture, deep-copies it and
 * queues pictureReady onto the widget's thread; pictureReady keeps the result only if the
 * generation still matches. paintEvent scales the picture to fit and centres it, then draws the
 * listed channels, the outline, the play line and the tuned channel in picture pixels. The setters
 * only store a value and repaint, and mousePressEvent reverses the same scale and origin to turn a
 * click into a frequency and a time.
 */
#include "ui/waterfall_panel.h"

#include <algorithm>
#include <utility>

#include <QFontMetricsF>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>

namespace quarnel::ui {

// Qt::Window makes the panel a top-level window of its own even when it has a parent.
WaterfallPanel::WaterfallPanel(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("WaterfallPanel"));
    setWindowTitle(QStringLiteral("Wasserfall"));
    const pictures::PictureSize size;
    // Starts at three quarters of the default picture size in each direction, with integer
    // division.
    resize(size.width * 3 / 4, size.height * 3 / 4);
}

// Joining here means the worker, which reaches the panel through `this`, cannot outlive it.
WaterfallPanel::~WaterfallPanel() { stopDrawing(); }

// Blocks the caller until the worker returns; computeWaterfall sees the flag through the callback
// it is given.
void WaterfallPanel::stopDrawing() {
    if (worker_.joinable()) {
        isStopRequested_ = true;
        worker_.join();
    }
    // Cleared after the join, so the next worker's stop callback does not start out true.
    isStopRequested_ = false;
}

void WaterfallPanel::showInput(const conversion::WaterfallRequest& request) {
    // Must come before the new thread is assigned, because assigning to a std::thread that is
    // still joinable terminates the program.
    stopDrawing();
    // A result still queued from an earlier worker carries a smaller number, and pictureReady
    // drops it.
    const std::uint64_t generation = ++generation_;
    // A null image makes paintEvent show the status text and makes mousePressEvent ignore clicks
    // until the new picture arrives.
    image_ = QImage();
    status_ = QStringLiteral("Wasserfall wird berechnet ...");
    setWindowTitle(QStringLiteral("Wasserfall: ") + QString::fromStdString(request.inputPath));
    update();
    conversion::WaterfallRequest drawn = request;
    drawn.look.channel.reset(); // drawn here, so it can move without a new picture
    worker_ = std::thread([this, drawn, generation] {
        const conversion::WaterfallResult result =
            conversion::computeWaterfall(drawn, [this] { return isStopRequested_.load(); });
        QImage image;
        pictures::PlotArea plot;
        // Without a picture the image stays null, so the panel goes on showing the message, for
        // example the reason the input was refused.
        if (result.picture) {
            const auto& picture = *result.picture;
            // A QImage built on a foreign buffer does not own it; copy() makes a deep copy that
            // stays valid after `result` goes away at the end of the thread.
            image = QImage(picture.pixels(), picture.width(), picture.height(), picture.stride(),
                           QImage::Format_ARGB32_Premultiplied)
                        .copy();
            plot = picture.plotArea();
        }
        const QString message = QString::fromStdString(result.message);
        // Delivered on the window's thread; dropped with the window if it is gone by then.
        QMetaObject::invokeMethod(
            this, [this, generation, image, plot, message] {
                pictureReady(generation, image, plot, message);
            },
            Qt::QueuedConnection);
    });
}

void WaterfallPanel::pictureReady(std::uint64_t generation, const QImage& image,
                                  const pictures::PlotArea& plot, const QString& message) {
    // This also discards results from a superseded request that were queued shortly before
    // stopDrawing's join returned.
    if (generation != generation_) {
        return;
    }
    image_ = image;
    plot_ = plot;
    status_ = message;
    update();
}

void WaterfallPanel::setChannel(const std::optional<pictures::ChannelMark>& channel) {
    channel_ = channel;
    update();
}

void WaterfallPanel::setListedChannels(std::vector<ListedChannelMark> channels) {
    listed_ = std::move(channels);
    update();
}

void WaterfallPanel::setDurationSeconds(double seconds) {
    durationSeconds_ = seconds;
    update();
}

void WaterfallPanel::setPlayPosition(std::optional<double> seconds) {
    playSeconds_ = seconds;
    update();
}

void WaterfallPanel::setOutline(std::optional<Outline> outline) {
    outline_ = outline;
    update();
}

// Maps time linearly onto the plot height and clamps it to the plot. For example, with top 40,
// height 400 and duration 60 s, 15 s gives 40 + 0.25 × 400 = 140. With an unknown duration (0),
// every time maps to the top.
double WaterfallPanel::yForSeconds(double seconds) const {
    const double fraction = durationSeconds_ > 0 ? seconds / durationSeconds_ : 0.0;
    return plot_.top + std::clamp(fraction, 0.0, 1.0) * plot_.height;
}

// Fits the whole picture while keeping its proportions. For example, an 800×600 window and a
// 1000×500 picture give min(0.8, 1.2) = 0.8.
double WaterfallPanel::scale() const {
    if (image_.isNull()) {
        return 1.0;
    }
    return std::min(static_cast<double>(width()) / image_.width(),
                    static_cast<double>(height()) / image_.height());
}

// Centres the scaled picture. In the example above this gives ((800 − 800)/2, (600 − 400)/2) = (0,
// 100).
QPointF WaterfallPanel::origin() const {
    const double s = scale();
    return {(width() - image_.width() * s) / 2, (height() - image_.height() * s) / 2};
}

// The inverse of the mapping used in mousePressEvent, so a marker placed here lines up with a
// click on it.
QPointF WaterfallPanel::widgetPointOf(QPointF picturePoint) const {
    return origin() + picturePoint * scale();
}

void WaterfallPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (image_.isNull()) {
        painter.drawText(rect(), Qt::AlignCenter, status_);
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // After this translate and scale, every coordinate below is in picture pixels.
    painter.translate(origin());
    painter.scale(scale(), scale());
    painter.drawImage(0, 0, image_);
    // The clip runs from y 0 to the plot's bottom, so labels and the marker above the plot still
    // show, but nothing spills past the plot's sides or below it.
    painter.setClipRect(QRectF(plot_.left, 0, plot_.width, plot_.top + plot_.height));
    drawListedChannels(painter);
    drawPlayAndOutline(painter);
    if (!channel_) {
        return;
    }
    // The channel as in the saved pictures: white edges over the band, a red marker above.
    painter.setPen(QPen(Qt::white, 0));
    const double top = plot_.top;
    const double bottom = plot_.top + plot_.height;
    // Edges at offset ± half the bandwidth; for example, an offset of 10 kHz with a 12 kHz
    // bandwidth gives edges at 4 kHz and 16 kHz.
    for (double edge : {channel_->offsetHz - channel_->bandwidthHz / 2,
                        channel_->offsetHz + channel_->bandwidthHz / 2}) {
        const double x = plot_.xForFrequency(edge);
        painter.drawLine(QPointF(x, top), QPointF(x, bottom));
    }
    const double centre = plot_.xForFrequency(channel_->offsetHz);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(217, 26, 26));
    // A triangle 12 pixels wide and 10 tall, with its tip one pixel above the plot, left visible
    // by the clip that reaches up to y 0.
    painter.drawPolygon(QPolygonF(
        {QPointF(centre, top - 1), QPointF(centre - 6, top - 11), QPointF(centre + 6, top - 11)}));
}

// The listed channels under the tuned one: magenta edges (a colour viridis never takes, and
// neither the tuned channel's white nor its red), each label in a magenta box inside the band's
// top, so it stays readable over any colour and clear of the tuned channel's marker above.
void WaterfallPanel::drawListedChannels(QPainter& painter) const {
    const QColor magenta(230, 0, 230);
    const double top = plot_.top;
    const double bottom = plot_.top + plot_.height;
    QFont font = painter.font();
    // Set in picture pixels, so the labels grow and shrink with the picture.
    font.setPixelSize(12);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    for (const ListedChannelMark& listed : listed_) {
        const double low = plot_.xForFrequency(listed.band.offsetHz - listed.band.bandwidthHz / 2);
        const double high = plot_.xForFrequency(listed.band.offsetHz + listed.band.bandwidthHz / 2);
        // A width of 0 is Qt's cosmetic pen: one device pixel wide whatever the painter's scale.
        painter.setPen(QPen(magenta, 0));
        for (double x : {low, high}) {
            painter.drawLine(QPointF(x, top), QPointF(x, bottom));
        }
        // The box starts at the band's low edge 2 pixels below the plot top, and is 6 pixels wider
        // and 2 taller than the text.
        const QRectF box(low, top + 2, metrics.horizontalAdvance(listed.label) + 6,
                         metrics.height() + 2);
        painter.fillRect(box, magenta);
        painter.setPen(Qt::white);
        painter.drawText(box, Qt::AlignCenter, listed.label);
    }
}

// The transmission chosen in the window's table as a yellow box (as the activity map outlines
// them), and the play position as an orange line across the band.
void WaterfallPanel::drawPlayAndOutline(QPainter& painter) const {
    if (outline_) {
        const double left = plot_.xForFrequency(outline_->lowHz);
        const double right = plot_.xForFrequency(outline_->highHz);
        const double top = yForSeconds(outline_->startSeconds);
        // Kept at least 2 pixels tall, so a transmission with no duration still shows.
        const double bottom = std::max(yForSeconds(outline_->endSeconds), top + 2);
        painter.setPen(QPen(QColor(255, 230, 0), 2));
        painter.setBrush(Qt::NoBrush);
        // Grown by 2 pixels on each side, so the 2-pixel pen frames the band instead of covering
        // it.
        painter.drawRect(QRectF(QPointF(left - 2, top - 2), QPointF(right + 2, bottom + 2)));
    }
    // With no known duration, yForSeconds would put the line at the top, so nothing is drawn.
    if (playSeconds_ && durationSeconds_ > 0) {
        const double y = yForSeconds(*playSeconds_);
        painter.setPen(QPen(QColor(255, 140, 0), 2));
        painter.drawLine(QPointF(plot_.left, y), QPointF(plot_.left + plot_.width, y));
    }
}

void WaterfallPanel::mousePressEvent(QMouseEvent* event) {
    if (image_.isNull() || event->button() != Qt::LeftButton) {
        return;
    }
    // Reverses widgetPointOf to turn the click into picture pixels.
    const QPointF at = (event->position() - origin()) / scale();
    // Half-open bounds: clicks on the label strip or the marker above the plot are ignored.
    if (at.x() < plot_.left || at.x() >= plot_.left + plot_.width || at.y() < plot_.top ||
        at.y() >= plot_.top + plot_.height) {
        return;
    }
    const double offsetHz = plot_.frequencyAtX(at.x());
    if (event->modifiers() & Qt::ControlModifier) {
        // With Ctrl held, neither the offset nor the time is emitted.
        emit channelAdded(offsetHz); // the tuned channel stays where it is
        return;
    }
    // Moves the drawn marker at once, without waiting for a setChannel from outside.
    if (channel_) {
        channel_->offsetHz = offsetHz;
        update();
    }
    emit offsetChosen(offsetHz);
    if (durationSeconds_ > 0 && plot_.height > 0) {
        // For example, a click halfway down the plot with a 120 s recording gives 60 s.
        emit timeChosen((at.y() - plot_.top) / plot_.height * durationSeconds_);
    }
}

} // namespace quarnel::ui
