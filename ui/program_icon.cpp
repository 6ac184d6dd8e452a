#include "ui/program_icon.h"

#include <QPainter>

namespace plaitrex {

// Drawn on a grid of 16 units, so that every size has the same picture; packaging/plaitrex.svg
// is the same drawing for the scalable icon.
QImage ProgramIcon(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, size > 16);
    painter.scale(size / 16.0, size / 16.0);
    painter.setPen(QPen(QColor(0, 0, 128), 16.0 / size));
    painter.setBrush(Qt::white);
    painter.drawRect(QRectF(0.5, 0.5, 15, 15));
    painter.setPen(QPen(QColor(0, 128, 0), 1.5));
    for (double y : {3.5, 6.5, 9.5}) painter.drawLine(QPointF(2, y), QPointF(6, y));
    painter.setPen(QPen(QColor(192, 0, 0), 1.5));
    painter.drawLine(QPointF(6.5, 3.5), QPointF(9, 6.5));
    painter.drawLine(QPointF(6.5, 9.5), QPointF(9, 6.5));
    painter.drawLine(QPointF(9, 6.5), QPointF(14, 6.5));
    painter.drawLine(QPointF(2, 13), QPointF(14, 13));
    return image;
}

}  // namespace plaitrex
