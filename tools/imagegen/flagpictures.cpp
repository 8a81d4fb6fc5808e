/*
 * Paints the seven small flag pictures with QPainter, each into a freshly cleared transparent ARGB
 * image. drawFlagPicture picks the height and one drawing function by number. Each drawing
 * function fills the whole picture before adding any details. The flags with arms share shieldPath
 * and drawCrown, and their arms are placed with fixed pixel sizes rather than sizes scaled to the
 * picture. After the flag, a faint unantialiased one-pixel frame goes round the edge.
 */
#include "flagpictures.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace {

// Shared by all seven pictures; only the height changes with the number.
const int flagWidth = 28;

void fillColumns(QPainter &painter, const QSize &size, const QColor &first, const QColor &second,
    const QColor &third)
{
    // Whole pixels for the bands: an even split would blur the seams at this size.
    const int left = size.width() / 3;
    // The middle band takes the remainder: at width 28, left is 9 and right is 19, so the bands
    // are 9, 10 and 9 pixels wide.
    const int right = size.width() - left;
    painter.fillRect(QRect(0, 0, left, size.height()), first);
    painter.fillRect(QRect(left, 0, right - left, size.height()), second);
    painter.fillRect(QRect(right, 0, size.width() - right, size.height()), third);
}

void drawUnitedKingdom(QPainter &painter, const QSize &size)
{
    const QColor blue(1, 33, 105);
    const QColor red(200, 16, 46);
    painter.fillRect(QRect(QPoint(0, 0), size), blue);
    // Drawn on the flag's own 60 x 30 grid, stretched to the picture.
    painter.save();
    // From here coordinates and pen widths are grid units. At 28 x 18, one unit is about 0.47
    // pixel across and 0.6 down, so stroke widths are stretched unevenly too.
    painter.scale(size.width() / 60.0, size.height() / 30.0);
    painter.setPen(QPen(Qt::white, 6, Qt::SolidLine, Qt::FlatCap));
    // The white diagonals go first, so the red diagonals and the crosses are laid over them.
    painter.drawLine(QPointF(0, 0), QPointF(60, 30));
    painter.drawLine(QPointF(60, 0), QPointF(0, 30));
    // The red saltire is offset in each quarter, as on the real flag.
    painter.setClipRect(QRectF(0, 0, 60, 30));
    painter.setPen(QPen(red, 2, Qt::SolidLine, Qt::FlatCap));
    // Each red half-diagonal runs from a corner to the centre, shifted one grid unit off the true
    // diagonal. The clip set just before trims the flat-capped ends that would stick out past the
    // flag.
    painter.drawLine(QPointF(0, 1), QPointF(30, 16));
    painter.drawLine(QPointF(30, 14), QPointF(60, 29));
    painter.drawLine(QPointF(60, 1), QPointF(30, 16));
    painter.drawLine(QPointF(30, 14), QPointF(0, 29));
    // The crosses come last, white ten units wide and then red six. They also cover the centre,
    // where the red half-diagonals end.
    painter.fillRect(QRectF(25, 0, 10, 30), Qt::white);
    painter.fillRect(QRectF(0, 10, 60, 10), Qt::white);
    painter.fillRect(QRectF(27, 0, 6, 30), red);
    painter.fillRect(QRectF(0, 12, 60, 6), red);
    // Drops the scale and the clip, so later drawing is in pixels again.
    painter.restore();
}

// Straight top, and sides down to 55% of the height, then two quadratic curves that meet in a
// point at the bottom centre. Callers fill, stroke or clip with the same outline.
QPainterPath shieldPath(const QRectF &r)
{
    QPainterPath shield;
    shield.moveTo(r.topLeft());
    shield.lineTo(r.topRight());
    shield.lineTo(r.right(), r.top() + r.height() * 0.55);
    shield.quadTo(r.right(), r.bottom(), r.center().x(), r.bottom());
    shield.quadTo(r.left(), r.bottom(), r.left(), r.top() + r.height() * 0.55);
    shield.closeSubpath();
    return shield;
}

// A filled outline with three points: the outer two at 30% of the height and the middle one at the
// top, with dips to 60% between them. fillPath leaves the painter's pen and brush as they were.
void drawCrown(QPainter &painter, const QRectF &r, const QColor &gold)
{
    QPainterPath crown;
    crown.moveTo(r.left(), r.bottom());
    crown.lineTo(r.left(), r.top() + r.height() * 0.3);
    crown.lineTo(r.left() + r.width() * 0.25, r.top() + r.height() * 0.6);
    crown.lineTo(r.center().x(), r.top());
    crown.lineTo(r.right() - r.width() * 0.25, r.top() + r.height() * 0.6);
    crown.lineTo(r.right(), r.top() + r.height() * 0.3);
    crown.lineTo(r.right(), r.bottom());
    crown.closeSubpath();
    painter.fillPath(crown, gold);
}

void drawGalicia(QPainter &painter, const QSize &size)
{
    const QColor band(0, 153, 204);
    const QColor shieldBlue(0, 82, 165);
    const QColor gold(240, 190, 40);
    const qreal w = size.width();
    const qreal h = size.height();
    painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
    // A band 22% of each side wide, running from the top left corner to the bottom right one.
    QPainterPath diagonal;
    diagonal.moveTo(0, 0);
    diagonal.lineTo(w * 0.22, 0);
    diagonal.lineTo(w, h * 0.78);
    diagonal.lineTo(w, h);
    diagonal.lineTo(w * 0.78, h);
    diagonal.lineTo(0, h * 0.22);
    diagonal.closeSubpath();
    painter.fillPath(diagonal, band);

    // The arms on the band: a blue shield with a golden chalice under a crown.
    const QRectF shield(w / 2 - 3.5, h / 2 - 3, 7, 8.5);
    // Filled first, then stroked in white with no brush, so the white edge lies over the blue.
    painter.fillPath(shieldPath(shield), shieldBlue);
    painter.setPen(QPen(Qt::white, 0.8));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shieldPath(shield));
    // The chalice takes the gold brush with no pen, so it keeps its exact outline.
    painter.setPen(Qt::NoPen);
    painter.setBrush(gold);
    QPainterPath chalice;
    const qreal cx = shield.center().x();
    chalice.moveTo(cx - 2, shield.top() + 1.8);
    chalice.lineTo(cx + 2, shield.top() + 1.8);
    chalice.lineTo(cx + 0.6, shield.top() + 4.2);
    chalice.lineTo(cx + 0.6, shield.top() + 5.4);
    chalice.lineTo(cx + 1.6, shield.top() + 6.4);
    chalice.lineTo(cx - 1.6, shield.top() + 6.4);
    chalice.lineTo(cx - 0.6, shield.top() + 5.4);
    chalice.lineTo(cx - 0.6, shield.top() + 4.2);
    chalice.closeSubpath();
    painter.drawPath(chalice);
    // Six wide from half a pixel in, so it is centred over the 7-wide shield; its bottom sits 0.2
    // above the shield's top.
    drawCrown(painter, QRectF(shield.left() + 0.5, shield.top() - 3.2, 6, 3), gold);
}

void drawSpain(QPainter &painter, const QSize &size)
{
    const QColor red(170, 21, 27);
    const QColor yellow(241, 191, 0);
    const qreal w = size.width();
    const qreal h = size.height();
    painter.fillRect(QRectF(0, 0, w, h), red);
    // The yellow band is the middle half: at height 18 it runs from 4.5 to 13.5.
    painter.fillRect(QRectF(0, h / 4, w, h / 2), yellow);

    // The arms toward the hoist: a quartered shield between the two pillars, crowned.
    const QRectF shield(w * 0.30 - 2.5, h / 2 - 2.5, 5, 6);
    painter.save();
    // Clipping to the shield lets the quarters be plain rectangles that still follow its curved
    // bottom. The first fill is what is left showing in the upper left quarter.
    painter.setClipPath(shieldPath(shield));
    painter.fillRect(shield, QColor(200, 30, 40));
    painter.fillRect(QRectF(shield.center().x(), shield.top(), 2.5, 3), QColor(235, 230, 225));
    painter.fillRect(QRectF(shield.left(), shield.top() + 3, 2.5, 3), QColor(235, 230, 225));
    painter.fillRect(QRectF(shield.center().x(), shield.top() + 3, 2.5, 3), QColor(220, 40, 40));
    painter.restore();
    painter.setPen(QPen(QColor(120, 80, 20), 0.6));
    painter.setBrush(Qt::NoBrush);
    // Stroked after restore, so the clip does not cut away the outer half of the outline.
    painter.drawPath(shieldPath(shield));
    painter.setPen(Qt::NoPen);
    const QColor pillar(150, 150, 160);
    // Each pillar is 1 pixel wide and stands 1 pixel off its side of the shield.
    painter.fillRect(QRectF(shield.left() - 2, shield.top() + 0.5, 1, 5.5), pillar);
    painter.fillRect(QRectF(shield.right() + 1, shield.top() + 0.5, 1, 5.5), pillar);
    // Four wide from half a pixel in, centred over the 5-wide shield.
    drawCrown(painter, QRectF(shield.left() + 0.5, shield.top() - 2.2, 4, 2), QColor(200, 150, 0));
}

void drawFrance(QPainter &painter, const QSize &size)
{
    fillColumns(painter, size, QColor(0, 85, 164), Qt::white, QColor(239, 65, 53));
}

void drawGermany(QPainter &painter, const QSize &size)
{
    // The same split as fillColumns, by rows: at height 17 the stripes are 5, 7 and 5 pixels.
    const int top = size.height() / 3;
    const int bottom = size.height() - top;
    painter.fillRect(QRect(0, 0, size.width(), top), Qt::black);
    painter.fillRect(QRect(0, top, size.width(), bottom - top), QColor(221, 0, 0));
    painter.fillRect(QRect(0, bottom, size.width(), size.height() - bottom), QColor(255, 206, 0));
}

void drawItaly(QPainter &painter, const QSize &size)
{
    fillColumns(painter, size, QColor(0, 146, 70), Qt::white, QColor(206, 43, 55));
}

void drawPortugal(QPainter &painter, const QSize &size)
{
    const QColor green(0, 102, 0);
    const QColor red(255, 0, 0);
    const QColor gold(255, 204, 0);
    // Integer division: at width 28 the green part is 11 pixels, and the arms are centred on that
    // seam.
    const int border = size.width() * 2 / 5;
    painter.fillRect(QRect(0, 0, border, size.height()), green);
    painter.fillRect(QRect(border, 0, size.width() - border, size.height()), red);

    // The armillary sphere on the border, the shield over it.
    const QPointF centre(border, size.height() / 2.0);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(gold, 1.1));
    // With the brush off, this draws only a ring.
    painter.drawEllipse(centre, 4.6, 4.6);
    painter.setPen(QPen(gold, 0.7));
    painter.drawLine(
        QPointF(centre.x() - 4.4, centre.y() + 1.3), QPointF(centre.x() + 4.4, centre.y() - 1.3));
    const QRectF shield(centre.x() - 2.5, centre.y() - 3, 5, 6);
    painter.setPen(Qt::NoPen);
    painter.fillPath(shieldPath(shield), red);
    // An inset copy in white leaves a red rim 0.9 wide.
    painter.fillPath(shieldPath(shield.adjusted(0.9, 0.9, -0.9, -0.9)), Qt::white);
    // The dots take this brush, with the pen still off.
    painter.setBrush(QColor(0, 40, 160));
    painter.drawEllipse(QPointF(centre.x(), centre.y() - 0.6), 0.7, 0.7);
    painter.drawEllipse(QPointF(centre.x(), centre.y() + 1.2), 0.7, 0.7);
}

} // namespace

QImage drawFlagPicture(int number)
{
    // France, Germany and Italy are 17 high; every other number, unknown ones included, gives 18.
    const int height = number >= 4 && number <= 6 ? 17 : 18;
    const QSize size(flagWidth, height);
    QImage image(size, QImage::Format_ARGB32);
    // Pixels a flag leaves unpainted stay transparent. An unknown number gives an empty picture
    // with only the frame.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    switch (number) {
    case 1:
        drawUnitedKingdom(painter, size);
        break;
    case 2:
        drawGalicia(painter, size);
        break;
    case 3:
        drawSpain(painter, size);
        break;
    case 4:
        drawFrance(painter, size);
        break;
    case 5:
        drawGermany(painter, size);
        break;
    case 6:
        drawItaly(painter, size);
        break;
    case 7:
        drawPortugal(painter, size);
        break;
    default:
        break;
    }
    // A faint edge keeps the white flags apart from a light button face.
    painter.setRenderHint(QPainter::Antialiasing, false);
    // With antialiasing off, the 1-pixel frame lands on whole pixels. The rectangle is one short
    // each way, so the frame covers the last column and row instead of falling outside.
    painter.setPen(QColor(0, 0, 0, 60));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRect(0, 0, size.width() - 1, size.height() - 1));
    // Ends painting before the image is returned.
    painter.end();
    return image;
}
