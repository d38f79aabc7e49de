// A handheld organizer in a few shapes: case, screen with text lines, key rows, and a link
// cable to the computer.
#include "organizer_picture.hpp"

#include <QPainter>
#include <QPainterPath>

namespace ui::desktop {

void OrganizerPicture::paintEvent(QPaintEvent*) {
    if (kind_ != QLatin1String("organizer")) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawn on a 100 x 100 canvas, scaled to the control.
    painter.scale(width() / 100.0, height() / 100.0);

    // The cable from the left edge into the organizer's port.
    painter.setPen(QPen(QColor(60, 60, 60), 3, Qt::SolidLine, Qt::RoundCap));
    QPainterPath cable(QPointF(2, 92));
    cable.cubicTo(QPointF(10, 70), QPointF(4, 55), QPointF(16, 50));
    painter.drawPath(cable);

    // Case.
    painter.setPen(QPen(QColor(40, 40, 70), 1.5));
    painter.setBrush(QColor(90, 100, 140));
    painter.drawRoundedRect(QRectF(16, 8, 72, 84), 8, 8);

    // Screen with a few lines of data.
    painter.setBrush(QColor(190, 210, 170));
    painter.drawRoundedRect(QRectF(24, 16, 56, 34), 3, 3);
    painter.setPen(QPen(QColor(50, 70, 40), 2));
    for (int line = 0; line < 4; ++line) {
        const double y = 23 + line * 7;
        painter.drawLine(QPointF(29, y), QPointF(line % 2 ? 62 : 74, y));
    }

    // Key rows.
    painter.setPen(QPen(QColor(30, 30, 50), 1));
    painter.setBrush(QColor(225, 225, 235));
    for (int row = 0; row < 4; ++row)
        for (int key = 0; key < 5; ++key)
            painter.drawRoundedRect(QRectF(25 + key * 11, 56 + row * 8.5, 8, 6), 1.5, 1.5);
}

}  // namespace ui::desktop
