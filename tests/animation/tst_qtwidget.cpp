/*
 * Checks QtWidget, the base that owns the ARGB32 frame buffer, the 40 ms timer that calls
 * drawFrame(), and the painting of that buffer. FrameWidget replaces the draw step with a counter,
 * so every pixel in the buffer is one the test wrote. The tests resize, show or grab the widget,
 * then compare the buffer or the painted result with images built by cellImage() and blackImage().
 */
#include "qtwidget.h"

#include <QImage>
#include <QTimer>
#include <QtTest>

namespace {

// The smallest draw step: it leaves the buffer as the test painted it.
class FrameWidget : public QtWidget
{
public:
    explicit FrameWidget(QWidget *parent)
        : QtWidget(parent)
    { }

    void drawFrame() override { ++frames; }

    int frames = 0;
    int mouseMoves = 0;

protected:
    // Counts moves that reach the widget, for mouseTracking().
    void mouseMoveEvent(QMouseEvent * /* event */) override { ++mouseMoves; }
};

// A grid of cells, each of one opaque colour of its own, every cell cellSize pixels large.
QImage cellImage(QSize cells, QSize cellSize)
{
    QImage image(cells.width() * cellSize.width(), cells.height() * cellSize.height(),
        QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const int column = x / cellSize.width();
            const int row = y / cellSize.height();
            // Each cell has one colour across all its pixels, so a nearest-pixel resize between
            // two cell sizes gives exactly the other grid.
            image.setPixel(x, y, qRgb(40 * column + 10, 50 * row + 20, 7 * (column + row)));
        }
    }
    return image;
}

QImage blackImage(QSize size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(qRgba(0, 0, 0, 255));
    return image;
}

} // namespace

class tst_QtWidget : public QObject
{
    Q_OBJECT

private slots:
    void initialBuffer_data();
    void initialBuffer();
    void timer();
    void showAtSameSizeKeepsPixels();
    void resizeStretchesLastFrame_data();
    void resizeStretchesLastFrame();
    void paintCopiesBuffer();
    void zeroSizeAndRecovery_data();
    void zeroSizeAndRecovery();
    void mouseTracking();
};

void tst_QtWidget::initialBuffer_data()
{
    QTest::addColumn<bool>("child");
    QTest::addColumn<QSize>("expected");
    // Before any resize, a top-level buffer is 640x480 and a child's is 100x30.
    QTest::newRow("top-level") << false << QSize(640, 480);
    QTest::newRow("child") << true << QSize(100, 30);
}

void tst_QtWidget::initialBuffer()
{
    QFETCH(bool, child);
    QFETCH(QSize, expected);

    QWidget parent;
    FrameWidget widget(child ? &parent : nullptr);
    QImage *buffer = widget.getImage();
    QVERIFY(buffer);
    QCOMPARE(buffer->size(), expected);
    QCOMPARE(buffer->format(), QImage::Format_ARGB32);
    // getImage() returns the same buffer on each call.
    QCOMPARE(widget.getImage(), buffer);
    QCOMPARE(widget.isWindow(), !child);
    // A top-level widget has no frame and stays on top.
    if (!child)
        QCOMPARE(widget.windowFlags() & (Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
            Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
}

// The timer is the widget's own, every 40 ms; it never draws during construction.
void tst_QtWidget::timer()
{
    FrameWidget widget(nullptr);
    // No frame is drawn before the event loop runs.
    QCOMPARE(widget.frames, 0);
    const QList<QTimer *> timers = widget.findChildren<QTimer *>();
    QCOMPARE(timers.size(), 1);
    QCOMPARE(timers.first()->interval(), 40);
    QVERIFY(timers.first()->isActive());
    QVERIFY(!timers.first()->isSingleShot());
    QTRY_VERIFY_WITH_TIMEOUT(widget.frames >= 3, 5000);
}

void tst_QtWidget::showAtSameSizeKeepsPixels()
{
    FrameWidget widget(nullptr);
    // 8 x 80 by 6 x 80 is the initial 640x480, so showing needs no resize and the pixels stay.
    const QImage pattern = cellImage(QSize(8, 6), QSize(80, 80));
    *widget.getImage() = pattern;
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    QCOMPARE(widget.size(), QSize(640, 480));
    QCOMPARE(*widget.getImage(), pattern);
}

void tst_QtWidget::resizeStretchesLastFrame_data()
{
    QTest::addColumn<QSize>("cells");
    QTest::addColumn<QSize>("fromCell");
    QTest::addColumn<QSize>("toCell");

    QTest::newRow("enlarge twice as wide, three times as high")
        << QSize(4, 3) << QSize(1, 1) << QSize(2, 3);
    QTest::newRow("shrink to half") << QSize(5, 4) << QSize(2, 2) << QSize(1, 1);
    QTest::newRow("narrower and higher") << QSize(6, 2) << QSize(3, 1) << QSize(2, 4);
}

// The last frame is stretched to the new size pixel for pixel, its aspect ratio not kept.
void tst_QtWidget::resizeStretchesLastFrame()
{
    QFETCH(QSize, cells);
    QFETCH(QSize, fromCell);
    QFETCH(QSize, toCell);

    QWidget parent;
    parent.resize(400, 300);
    FrameWidget widget(&parent);
    QImage *buffer = widget.getImage();
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));

    const QImage before = cellImage(cells, fromCell);
    // Resizing from the initial 100x30 resizes the buffer too; the test then overwrites it with
    // the pattern.
    widget.resize(before.size());
    QCOMPARE(buffer->size(), before.size());
    *buffer = before;

    const QImage expected = cellImage(cells, toCell);
    widget.resize(expected.size());
    // The same buffer now holds the pattern stretched to the new size.
    QCOMPARE(widget.getImage(), buffer);
    QCOMPARE(*buffer, expected);
}

void tst_QtWidget::paintCopiesBuffer()
{
    QWidget parent;
    parent.resize(200, 100);
    FrameWidget widget(&parent);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    widget.resize(60, 45);
    // The pattern fits the 60x45 widget exactly.
    const QImage pattern = cellImage(QSize(4, 3), QSize(15, 15));
    *widget.getImage() = pattern;

    // grab() paints the widget, so its image must equal the buffer pixel for pixel.
    const QImage shown = widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(shown, pattern);
}

void tst_QtWidget::zeroSizeAndRecovery_data()
{
    QTest::addColumn<QSize>("empty");
    QTest::newRow("no width") << QSize(0, 40);
    QTest::newRow("no height") << QSize(50, 0);
    QTest::newRow("no area") << QSize(0, 0);
}

// A widget that passes through a zero size gets a buffer of its new size again afterwards.
void tst_QtWidget::zeroSizeAndRecovery()
{
    QFETCH(QSize, empty);

    QWidget parent;
    parent.resize(200, 100);
    FrameWidget widget(&parent);
    QImage *buffer = widget.getImage();
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    widget.resize(80, 60);
    QCOMPARE(buffer->size(), QSize(80, 60));

    // Any zero dimension turns the buffer into a null image of size 0x0.
    widget.resize(empty);
    QCOMPARE(widget.getImage(), buffer);
    QVERIFY(buffer->isNull());
    QCOMPARE(buffer->size(), QSize(0, 0));
    // A second zero size keeps it null, and repaint() then paints once with that null buffer.
    widget.resize(QSize(0, 0));
    QVERIFY(buffer->isNull());
    widget.repaint();

    // With nothing to stretch from, the new buffer is ARGB32 and opaque black.
    widget.resize(70, 20);
    QCOMPARE(widget.getImage(), buffer);
    QCOMPARE(buffer->format(), QImage::Format_ARGB32);
    QCOMPARE(*buffer, blackImage(QSize(70, 20)));

    // Stretching a black buffer keeps it black.
    widget.resize(140, 40);
    QCOMPARE(*buffer, blackImage(QSize(140, 40)));
}

void tst_QtWidget::mouseTracking()
{
    QWidget parent;
    parent.resize(200, 100);
    FrameWidget widget(&parent);
    widget.resize(200, 100);
    // Tracking is on from construction, so moves without a pressed button reach mouseMoveEvent.
    QVERIFY(widget.hasMouseTracking());
    QVERIFY(widget.testAttribute(Qt::WA_MouseTracking));
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));

    QTest::mouseMove(&widget, QPoint(10, 10));
    QTest::mouseMove(&widget, QPoint(60, 40));
    // Move events arrive through the event loop; waiting up to 2 s lets at least one be delivered.
    QTRY_VERIFY_WITH_TIMEOUT(widget.mouseMoves >= 1, 2000);
}

// QTEST_MAIN creates the application and runs every private slot of tst_QtWidget.
QTEST_MAIN(tst_QtWidget)
#include "tst_qtwidget.moc"
