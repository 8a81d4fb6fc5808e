#include "signpicture.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace {

const QColor signRed(231, 0, 0);

void drawCigarette(QPainter &painter, qreal s)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    // Body, a little below the centre, lying horizontally.
    const QRectF body(0.20 * s, 0.55 * s, 0.52 * s, 0.085 * s);
    painter.drawRoundedRect(body, 0.01 * s, 0.01 * s);
    // The lit end: a short ragged ash tip after a thin dark seam.
    QPainterPath tip;
    tip.moveTo(0.735 * s, 0.55 * s);
    tip.lineTo(0.77 * s, 0.55 * s);
    tip.lineTo(0.79 * s, 0.565 * s);
    tip.lineTo(0.775 * s, 0.58 * s);
    tip.lineTo(0.795 * s, 0.595 * s);
    tip.lineTo(0.775 * s, 0.61 * s);
    tip.lineTo(0.79 * s, 0.625 * s);
    tip.lineTo(0.77 * s, 0.635 * s);
    tip.lineTo(0.735 * s, 0.635 * s);
    tip.closeSubpath();
    painter.drawPath(tip);

    // Two thin curls of smoke rising from the lit end.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, 0.014 * s, Qt::SolidLine, Qt::RoundCap));
    QPainterPath curl1;
    curl1.moveTo(0.765 * s, 0.535 * s);
    curl1.cubicTo(0.70 * s, 0.48 * s, 0.82 * s, 0.43 * s, 0.76 * s, 0.36 * s);
    curl1.cubicTo(0.72 * s, 0.31 * s, 0.80 * s, 0.27 * s, 0.78 * s, 0.23 * s);
    painter.drawPath(curl1);
    QPainterPath curl2;
    curl2.moveTo(0.785 * s, 0.535 * s);
    curl2.cubicTo(0.86 * s, 0.49 * s, 0.78 * s, 0.44 * s, 0.84 * s, 0.38 * s);
    curl2.cubicTo(0.88 * s, 0.34 * s, 0.83 * s, 0.31 * s, 0.85 * s, 0.28 * s);
    painter.drawPath(curl2);
}

} // namespace

QImage drawSignPicture(int size)
{
    const qreal s = size;
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    drawCigarette(painter, s);

    const QPointF centre(s / 2, s / 2);
    const qreal outer = 0.485 * s;
    const qreal ringWidth = 0.10 * s;
    const qreal inner = outer - ringWidth;
    const qreal barWidth = 0.10 * s;
    const qreal gap = 0.025 * s;

    // The bar runs from the upper left to the lower right inside the ring; a black band on
    // each side of it cuts the cigarette where the bar crosses it.
    QPainterPath inside;
    inside.addEllipse(centre, inner + 1, inner + 1);
    painter.setClipPath(inside);
    const QPointF a(centre.x() - inner, centre.y() - inner);
    const QPointF b(centre.x() + inner, centre.y() + inner);
    painter.setPen(QPen(Qt::black, barWidth + 2 * gap, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(a, b);
    painter.setPen(QPen(signRed, barWidth, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(a, b);
    painter.setClipping(false);

    QPainterPath ring;
    ring.addEllipse(centre, outer, outer);
    ring.addEllipse(centre, inner, inner);
    painter.setPen(Qt::NoPen);
    painter.setBrush(signRed);
    painter.drawPath(ring);
    painter.end();
    return image;
}
