#include "qtbrantol.h"
#include "qtbrantolprobe.h"
#include "randomsequence.h"

#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QtTest>

// The draw step and the paint handler work on views of the frame buffer in other formats, for
// speed. These tests draw the same frames the plain way, straight into an ARGB32 buffer, and
// require the very same bytes, in every mode, at sizes odd and even, with the picture stretched
// and hanging over the edges.

namespace {

// The frame as drawn into an ARGB32 buffer itself, with the painter's defaults.
void drawPlainFrame(QImage *frame, const QImage &picture, const QRect &r)
{
    frame->fill(Qt::black);
    if (frame->isNull())
        return;
    QPainter painter(frame);
    painter.drawImage(QRectF(r.left(), r.top(), r.width(), r.height()), picture,
        QRectF(0, 0, picture.width(), picture.height()), Qt::AutoColor);
}

enum class Picture { Embedded, Darkened, Odd, Translucent, Premultiplied };

// Pictures in each format the draw step may meet: every pixel of its own colour, so that a
// source pixel picked one off shows.
QImage patternPicture(QSize size, QImage::Format format, bool translucent)
{
    QImage image(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const int alpha = translucent ? (x * 37 + y * 11) % 256 : 255;
            image.setPixel(x, y, qRgba((x * 7) % 256, (y * 5) % 256, (x + y) % 256, alpha));
        }
    }
    return image.convertToFormat(format);
}

} // namespace

class tst_FrameBytes : public QObject
{
    Q_OBJECT

private slots:
    void sameBytesAsPlainDrawing_data();
    void sameBytesAsPlainDrawing();
    void viewFollowsSharedBuffer();
};

void tst_FrameBytes::sameBytesAsPlainDrawing_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("picture");
    QTest::addColumn<QRect>("points"); // start point (x, y) and target point (width, height)
    QTest::addColumn<quint32>("firstCount");

    const QList<QSize> sizes = { QSize(1920, 1080), QSize(641, 479), QSize(99, 1080),
        QSize(1366, 768), QSize(3, 7), QSize(1, 1) };
    const QList<int> modes = { 0, 1, 2, 3, 7 };
    for (const QSize &size : sizes) {
        for (int mode : modes) {
            // From corner to corner, so that the first cycles hang over every edge.
            const QRect points(0, 0, size.width() - 1, size.height() - 1);
            QTest::addRow("%dx%d mode %d", size.width(), size.height(), mode)
                << size << mode << int(Picture::Embedded) << points << 0u;
        }
    }
    const QRect inside(600, 50, 20, 470);
    for (int mode : { 2, 3 }) {
        QTest::addRow("darkened mode %d", mode)
            << QSize(641, 479) << mode << int(Picture::Darkened) << inside << 0u;
        QTest::addRow("odd picture mode %d", mode)
            << QSize(641, 479) << mode << int(Picture::Odd) << inside << 0u;
        QTest::addRow("translucent picture mode %d", mode)
            << QSize(641, 479) << mode << int(Picture::Translucent) << inside << 0u;
        QTest::addRow("premultiplied picture mode %d", mode)
            << QSize(641, 479) << mode << int(Picture::Premultiplied) << inside << 0u;
        QTest::addRow("across the wrap mode %d", mode)
            << QSize(800, 600) << mode << int(Picture::Embedded) << inside << 0xffffffc0u;
    }
}

void tst_FrameBytes::sameBytesAsPlainDrawing()
{
    QFETCH(QSize, size);
    QFETCH(int, mode);
    QFETCH(int, picture);
    QFETCH(QRect, points);
    QFETCH(quint32, firstCount);

    QtBrantol widget(nullptr);
    widget.findChild<QTimer *>()->stop();
    widget.resize(size);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    QCOMPARE(widget.getImage()->size(), size);

    QtBrantolProbe probe(&widget);
    switch (Picture(picture)) {
    case Picture::Embedded:
        break;
    case Picture::Darkened:
        widget.darkenPicture();
        break;
    case Picture::Odd:
        probe.setPicture(patternPicture(QSize(37, 23), QImage::Format_RGB32, false));
        break;
    case Picture::Translucent:
        probe.setPicture(patternPicture(QSize(40, 30), QImage::Format_ARGB32, true));
        break;
    case Picture::Premultiplied:
        probe.setPicture(
            patternPicture(QSize(40, 30), QImage::Format_ARGB32_Premultiplied, true));
        break;
    }
    widget.setDrawMode(mode);
    probe.setFrameCount(firstCount);
    probe.setPoints(points.x(), points.y(), points.width(), points.height());

    // Four cycles of Move and Stretch; the random points renew from a known seed.
    QImage expected(size, QImage::Format_ARGB32);
    for (uint frame = 0; frame < 200; ++frame) {
        const int x0 = probe.x0(), y0 = probe.y0(), x1 = probe.x1(), y1 = probe.y1();
        RandomSequence::seed(frame + 1);
        const QRect r = widget.placeRect();
        probe.setPoints(x0, y0, x1, y1);
        RandomSequence::seed(frame + 1);
        widget.drawFrame();

        drawPlainFrame(&expected, *probe.picture(), r);
        if (*widget.getImage() != expected)
            qWarning("frame %u, rectangle %d,%d %dx%d", frame, r.x(), r.y(), r.width(),
                r.height());
        QCOMPARE(*widget.getImage(), expected);
        if (frame % 25 == 12) {
            // What the paint handler shows: the buffer's own bytes.
            const QImage shown = widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
            QCOMPARE(shown, expected);
        }
    }
    QCOMPARE(probe.frameCount(), firstCount + 200u);
}

// A copy of the buffer taken by a caller shares its pixels until the next frame writes them: the
// frame must go into the widget's own buffer and leave the copy as it was.
void tst_FrameBytes::viewFollowsSharedBuffer()
{
    QtBrantol widget(nullptr);
    widget.findChild<QTimer *>()->stop();
    widget.resize(320, 240);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    widget.setDrawMode(0);
    widget.drawFrame();
    const QImage first = *widget.getImage();
    const QImage firstCopy = first.copy();

    widget.setDrawMode(3);
    QtBrantolProbe(&widget).setPoints(10, 10, 300, 200);
    QtBrantolProbe(&widget).setFrameCount(30);
    widget.drawFrame();
    QCOMPARE(first, firstCopy);
    QVERIFY(*widget.getImage() != first);
    const QImage shown = widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(shown, *widget.getImage());

    // A resize moves the pixels to a new block; the next frame and paint follow it.
    widget.resize(200, 100);
    QCOMPARE(widget.getImage()->size(), QSize(200, 100));
    widget.drawFrame();
    const QImage resized = widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(resized, *widget.getImage());
}

QTEST_MAIN(tst_FrameBytes)
#include "tst_framebytes.moc"
