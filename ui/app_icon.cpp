#include "ui/app_icon.h"

#include <cmath>
#include <numbers>

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace quarnel::ui {

namespace {

// Drawn on a 64-unit square and scaled, so every size has the same picture.
QPixmap drawIcon(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 64.0, size / 64.0);

    // The dial: a dark face with a bright rim.
    QRadialGradient face(QPointF(26, 22), 40);
    face.setColorAt(0.0, QColor(70, 84, 110));
    face.setColorAt(1.0, QColor(24, 30, 46));
    painter.setBrush(face);
    painter.setPen(QPen(QColor(190, 200, 215), 3));
    painter.drawEllipse(QPointF(32, 32), 28, 28);

    // Scale marks on the upper three quarters, as on a tuning knob.
    painter.setPen(QPen(QColor(230, 235, 240), 2, Qt::SolidLine, Qt::RoundCap));
    for (int mark = 0; mark <= 8; ++mark) {
        const double angle = std::numbers::pi * (1.25 - 0.1875 * mark);
        const double c = std::cos(angle);
        const double s = -std::sin(angle);
        painter.drawLine(QPointF(32 + 20 * c, 32 + 20 * s), QPointF(32 + 24 * c, 32 + 24 * s));
    }

    // The waveform: a decaying tone across the dial's centre.
    QPainterPath wave;
    for (int step = 0; step <= 80; ++step) {
        const double x = 10 + 44.0 * step / 80;
        const double t = step / 80.0;
        const double y = 34 - 12 * std::exp(-1.6 * t) * std::sin(2 * std::numbers::pi * 3.5 * t);
        if (step == 0) {
            wave.moveTo(x, y);
        } else {
            wave.lineTo(x, y);
        }
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(255, 190, 40), 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(wave);

    // The pointer of the dial.
    painter.setPen(QPen(QColor(235, 60, 50), 3, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(32, 32), QPointF(32 + 15 * std::cos(0.35 * std::numbers::pi),
                                              32 - 15 * std::sin(0.35 * std::numbers::pi)));
    return pixmap;
}

} // namespace

QIcon quarnelIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        icon.addPixmap(drawIcon(size));
    }
    return icon;
}

} // namespace quarnel::ui
