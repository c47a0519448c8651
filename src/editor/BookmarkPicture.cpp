#include "editor/BookmarkPicture.h"

#include <QPainter>
#include <QPainterPath>

QPixmap bookmarkPicture()
{
    QPixmap picture(100, 100);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);

    // A ribbon hanging from the top edge, with a notch at its foot.
    QPainterPath ribbon;
    ribbon.moveTo(30, 0);
    ribbon.lineTo(70, 0);
    ribbon.lineTo(70, 92);
    ribbon.lineTo(50, 74);
    ribbon.lineTo(30, 92);
    ribbon.closeSubpath();
    QLinearGradient shade(30, 0, 70, 0);
    shade.setColorAt(0, QColor(150, 20, 30));
    shade.setColorAt(0.5, QColor(215, 45, 55));
    shade.setColorAt(1, QColor(150, 20, 30));
    painter.fillPath(ribbon, shade);
    painter.setPen(QPen(QColor(90, 10, 20), 2));
    painter.drawPath(ribbon);

    // A stitched seam down the middle.
    painter.setPen(QPen(QColor(255, 220, 120), 2, Qt::DashLine));
    painter.drawLine(QPointF(50, 6), QPointF(50, 64));
    return picture;
}
