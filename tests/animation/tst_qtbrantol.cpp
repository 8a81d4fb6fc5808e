/*
 * Checks what QtBrantol draws and signals for a frame. Most tests set the frame buffer through
 * getImage() and the mode, count and points through the probe, then call drawFrame(). They compare
 * the buffer with expectedFrame(), which rebuilds the frame on its own: black ground plus the
 * picture scaled into the rectangle the placement rules give. Other tests cover the drawEvent
 * signal and its timing, the frame count, darkening of the picture, and the initial points. The
 * initial points must come from a generator seeded with the time of day during construction.
 */
#include "qtbrantol.h"
#include "qtbrantolprobe.h"
#include "randomsequence.h"

#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTime>
#include <QtTest>

namespace {

// Background of every frame; the buffer is ARGB32, so alpha takes part in each comparison.
const QRgb opaqueBlack = qRgba(0, 0, 0, 255);

// What a frame must look like: opaque black, and the whole picture scaled pixel by pixel
// into the target rectangle, cut off at the edges of the frame.
QImage expectedFrame(QSize frameSize, const QRect &target, const QImage &picture)
{
    QImage frame(frameSize, QImage::Format_ARGB32);
    frame.fill(opaqueBlack);
    // An empty target, such as a stretch with width 0, leaves the frame all black. scaled() to an
    // empty size would give a null image.
    if (target.isEmpty())
        return frame;
    // FastTransformation samples the nearest pixel, and IgnoreAspectRatio fills the target
    // exactly, so the 300x300 picture becomes 250x350 for a stretch rectangle of that size.
    const QImage scaled
        = picture.scaled(target.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation)
              .convertToFormat(QImage::Format_ARGB32);
    // Only the part inside the frame is copied. x - target.left() maps back into the scaled
    // picture, also when the target starts at a negative coordinate such as -150.
    const QRect visible = target.intersected(frame.rect());
    for (int y = visible.top(); y <= visible.bottom(); ++y) {
        for (int x = visible.left(); x <= visible.right(); ++x)
            frame.setPixel(x, y, scaled.pixel(x - target.left(), y - target.top()));
    }
    return frame;
}

int countPixels(const QImage &image, QRgb colour)
{
    // Counts exact matches of colour; pixel() returns ARGB, so alpha must match too.
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += image.pixel(x, y) == colour ? 1 : 0;
    }
    return count;
}

} // namespace

class tst_QtBrantol : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pictureLoads();
    void frame_data();
    void frame();
    void receiverPaintsOnTheBuffer();
    void frameCountCountsEveryFrame();
    void timerDrawsFrames();
    void firstFrameSeesCountZero_data();
    void firstFrameSeesCountZero();
    void setDrawModeChangesNothingElse();
    void darkenPicture();
    void darkenEmbeddedPicture();
    void initialPoints_data();
    void initialPoints();
    void frameFollowsResize();
};

// Registers QImage * so QSignalSpy can record drawEvent's argument and value<QImage *>() can read
// it back.
void tst_QtBrantol::initTestCase() { qRegisterMetaType<QImage *>(); }

void tst_QtBrantol::pictureLoads()
{
    QtBrantol widget(nullptr);
    // The widget has its picture loaded once it is constructed, before any frame.
    const QImage picture = *QtBrantolProbe(&widget).picture();
    QCOMPARE(picture.size(), QSize(300, 300));
    QCOMPARE(picture.format(), QImage::Format_RGB32);
    QVERIFY(!picture.hasAlphaChannel());
    // The sign: black ground, red ring and bar, a white cigarette.
    QCOMPARE(picture.pixel(0, 0), qRgb(0, 0, 0));
    QCOMPARE(picture.pixel(299, 299), qRgb(0, 0, 0));
    QCOMPARE(picture.pixel(150, 150), qRgb(231, 0, 0));
    QVERIFY(countPixels(picture, qRgb(231, 0, 0)) > 20000);
    QVERIFY(countPixels(picture, qRgb(255, 255, 255)) > 2000);
}

void tst_QtBrantol::frame_data()
{
    QTest::addColumn<QSize>("frameSize");
    QTest::addColumn<int>("mode");
    QTest::addColumn<uint>("frameCount");
    QTest::addColumn<QPoint>("start");
    QTest::addColumn<QPoint>("target");
    QTest::addColumn<QRect>("expected");

    // Rectangles follow the placement rules checked in tst_placement: 1920x1080 keeps 300 pixels,
    // and 640x480 shrinks to 480 / 3 = 160.
    QTest::newRow("fixed 1920x1080 unscaled")
        << QSize(1920, 1080) << 0 << 0u << QPoint() << QPoint() << QRect(810, 390, 300, 300);
    QTest::newRow("fixed 640x480 scaled down")
        << QSize(640, 480) << 0 << 5u << QPoint() << QPoint() << QRect(240, 160, 160, 160);
    QTest::newRow("mode 7 like fixed")
        << QSize(640, 480) << 7 << 0u << QPoint() << QPoint() << QRect(240, 160, 160, 160);
    QTest::newRow("jump over the top left corner")
        << QSize(1920, 1080) << 1 << 1u << QPoint(0, 0) << QPoint() << QRect(-150, -150, 300, 300);
    QTest::newRow("jump over the bottom right corner")
        << QSize(640, 480) << 1 << 3u << QPoint(639, 479) << QPoint() << QRect(559, 399, 160, 160);
    QTest::newRow("move halfway") << QSize(1920, 1080) << 2 << 25u << QPoint(100, 900)
                                  << QPoint(1100, 100) << QRect(450, 350, 300, 300);
    QTest::newRow("stretch toward the lower left")
        << QSize(1920, 1080) << 3 << 25u << QPoint(1000, 300) << QPoint(200, 700)
        << QRect(600, 150, 250, 350);
    // Anchor (560 - 80, 400 - 80) = (480, 320), width (79 + 160) * 45 / 50 = 215. The part right
    // of 640 and below 480 is cut off.
    QTest::newRow("stretch beyond the frame") << QSize(640, 480) << 3 << 45u << QPoint(560, 400)
                                              << QPoint(639, 479) << QRect(480, 320, 215, 215);
    // A width of 0 makes the rectangle empty, so the frame is only black.
    QTest::newRow("stretch without width draws nothing")
        << QSize(1920, 1080) << 3 << 49u << QPoint(1000, 500) << QPoint(700, 500)
        << QRect(850, 350, 0, 294);
}

// One frame: black everywhere but the picture in its place, announced once, after painting
// on the buffer has ended.
void tst_QtBrantol::frame()
{
    QFETCH(QSize, frameSize);
    QFETCH(int, mode);
    QFETCH(uint, frameCount);
    QFETCH(QPoint, start);
    QFETCH(QPoint, target);
    QFETCH(QRect, expected);

    QtBrantol widget(nullptr);
    QtBrantolProbe probe(&widget);
    QImage *buffer = widget.getImage();
    *buffer = QImage(frameSize, QImage::Format_ARGB32);
    // A translucent green fill that the frame must replace everywhere, so any pixel left undrawn
    // shows up in the comparison.
    buffer->fill(qRgba(30, 200, 90, 60));
    widget.setDrawMode(mode);
    probe.setFrameCount(frameCount);
    probe.setPoints(start.x(), start.y(), target.x(), target.y());

    int emitted = 0;
    QImage *carried = nullptr;
    quint32 countAtSignal = 0;
    bool paintingAtSignal = true;
    QImage atSignal;
    // The receiver records the frame as it stands when the signal arrives.
    connect(&widget, &QtWidget::drawEvent, this, [&](QImage *image) {
        ++emitted;
        carried = image;
        countAtSignal = probe.frameCount();
        paintingAtSignal = image->paintingActive();
        atSignal = image->copy();
    });

    widget.drawFrame();

    QCOMPARE(emitted, 1);
    QCOMPARE(carried, buffer);
    // The count has already gone up when the signal is sent.
    QCOMPARE(countAtSignal, frameCount + 1);
    // Painting has ended, so a receiver may open its own QPainter on the image.
    QVERIFY(!paintingAtSignal);
    QCOMPARE(atSignal, expectedFrame(frameSize, expected, *probe.picture()));
    // The buffer after drawFrame() returns equals what the receiver saw, so nothing is drawn after
    // the signal.
    QCOMPARE(*buffer, atSignal);
}

void tst_QtBrantol::receiverPaintsOnTheBuffer()
{
    QtBrantol widget(nullptr);
    widget.setDrawMode(0);
    bool painterOpened = false;
    connect(&widget, &QtWidget::drawEvent, this, [&](QImage *image) {
        QPainter painter(image);
        painterOpened = painter.isActive();
        // Covers x 0 to 3 and y 0 to 2.
        painter.fillRect(0, 0, 4, 3, Qt::white);
    });

    widget.drawFrame();

    QVERIFY(painterOpened);
    QCOMPARE(widget.getImage()->pixel(3, 2), qRgba(255, 255, 255, 255));
    // (4, 3) lies just outside the white block and far from the picture, which sits at (240, 160)
    // in the default 640x480 buffer, so it stays black.
    QCOMPARE(widget.getImage()->pixel(4, 3), opaqueBlack);
}

// Empty frames count too: a frame buffer without pixels, or the first frame of a stretch.
void tst_QtBrantol::frameCountCountsEveryFrame()
{
    QtBrantol widget(nullptr);
    QtBrantolProbe probe(&widget);
    QImage *buffer = widget.getImage();
    widget.setDrawMode(3);
    QSignalSpy spy(&widget, SIGNAL(drawEvent(QImage *)));
    QCOMPARE(probe.frameCount(), 0u);

    // Count 0 renews the stretch with phase 0, an empty rectangle, yet the frame still counts.
    widget.drawFrame();
    *buffer = QImage();
    // Two frames with a null buffer.
    widget.drawFrame();
    widget.drawFrame();
    *buffer = QImage(320, 200, QImage::Format_ARGB32);
    // Four frames on a 320x200 buffer, seven in all.
    for (int i = 0; i < 4; ++i)
        widget.drawFrame();

    QCOMPARE(probe.frameCount(), 7u);
    QCOMPARE(spy.count(), 7);
    // Each emission carries the same pointer: assigning an image through it changes the contents,
    // not the address.
    for (const QList<QVariant> &arguments : spy)
        QCOMPARE(arguments.at(0).value<QImage *>(), buffer);
}

void tst_QtBrantol::timerDrawsFrames()
{
    QtBrantol widget(nullptr);
    QtBrantolProbe probe(&widget);
    QSignalSpy spy(&widget, SIGNAL(drawEvent(QImage *)));
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    QTRY_VERIFY_WITH_TIMEOUT(spy.count() >= 3, 5000);
    // Every timer frame both counts and emits, so the two totals match.
    QCOMPARE(probe.frameCount(), quint32(spy.count()));
}

void tst_QtBrantol::firstFrameSeesCountZero_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("jump") << 1;
    QTest::newRow("move") << 2;
}

// The first frame renews the points: in Jump the centre, in Move the target, the
// constructor's target becoming the start.
void tst_QtBrantol::firstFrameSeesCountZero()
{
    QFETCH(int, mode);

    QtBrantol widget(nullptr);
    QtBrantolProbe probe(&widget);
    widget.setDrawMode(mode);
    // The target as left by the constructor, before any frame.
    const QPoint initialTarget(probe.x1(), probe.y1());
    const QVector<int> coming = RandomSequence::upcoming(8642, 2);

    widget.drawFrame();

    // A top-level widget starts with a 640x480 buffer.
    const QPoint drawn(coming.at(0) % 640, coming.at(1) % 480);
    if (mode == 1) {
        QCOMPARE(QPoint(probe.x0(), probe.y0()), drawn);
    } else {
        QCOMPARE(QPoint(probe.x0(), probe.y0()), initialTarget);
        QCOMPARE(QPoint(probe.x1(), probe.y1()), drawn);
    }
    QCOMPARE(probe.frameCount(), 1u);
}

void tst_QtBrantol::setDrawModeChangesNothingElse()
{
    QtBrantol widget(nullptr);
    QtBrantolProbe probe(&widget);
    widget.setDrawMode(0);
    // Two fixed frames leave count 2 and a drawn image; switching to Stretch must not redraw,
    // renew or reset anything.
    widget.drawFrame();
    widget.drawFrame();
    const QImage shown = *widget.getImage();
    const QPoint start(probe.x0(), probe.y0());
    const QPoint target(probe.x1(), probe.y1());

    widget.setDrawMode(3);

    QCOMPARE(widget.getDrawMode(), 3);
    QCOMPARE(probe.frameCount(), 2u);
    QCOMPARE(QPoint(probe.x0(), probe.y0()), start);
    QCOMPARE(QPoint(probe.x1(), probe.y1()), target);
    QCOMPARE(*widget.getImage(), shown);
}

void tst_QtBrantol::darkenPicture()
{
    QtBrantol widget(nullptr);
    QtBrantolProbe probe(&widget);
    QImage white(5, 3, QImage::Format_RGB32);
    white.fill(Qt::white);
    probe.setPicture(white);

    QImage expected(5, 3, QImage::Format_RGB32);
    // 255 / 2 = 127, then 127 / 2 = 63, with alpha staying 255.
    widget.darkenPicture();
    expected.fill(qRgba(127, 127, 127, 255));
    QCOMPARE(*probe.picture(), expected);
    widget.darkenPicture();
    expected.fill(qRgba(63, 63, 63, 255));
    QCOMPARE(*probe.picture(), expected);
    QCOMPARE(qAlpha(probe.picture()->pixel(4, 2)), 255);
}

// Every channel of every pixel halves, rounded down: the sign's red turns (115, 0, 0).
void tst_QtBrantol::darkenEmbeddedPicture()
{
    QtBrantol widget(nullptr);
    QtBrantolProbe probe(&widget);
    QImage expected = *probe.picture();
    // expected gets its own copy of the pixels before the loop, so the widget's picture stays as
    // loaded until darkenPicture() runs.
    expected.detach();
    for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x) {
            const QRgb p = expected.pixel(x, y);
            expected.setPixel(x, y, qRgb(qRed(p) / 2, qGreen(p) / 2, qBlue(p) / 2));
        }
    }

    widget.darkenPicture();

    QCOMPARE(*probe.picture(), expected);
    QCOMPARE(probe.picture()->pixel(150, 150), qRgb(115, 0, 0));
}

void tst_QtBrantol::initialPoints_data()
{
    QTest::addColumn<bool>("child");
    QTest::addColumn<QSize>("initialSize");
    QTest::addColumn<QSize>("laterSize");
    // A top-level buffer starts at 640x480 and a child's at 100x30. The later sizes differ, to
    // show the points are not rescaled.
    QTest::newRow("top-level") << false << QSize(640, 480) << QSize(300, 200);
    QTest::newRow("child") << true << QSize(100, 30) << QSize(500, 400);
}

// Each construction seeds the generator with the time of day and takes four values from it,
// within the frame buffer's initial size whatever size the widget gets afterwards.
void tst_QtBrantol::initialPoints()
{
    QFETCH(bool, child);
    QFETCH(QSize, initialSize);
    QFETCH(QSize, laterSize);

    QWidget parent;
    parent.resize(600, 500);
    // The seed taken during construction lies between these two readings, in milliseconds since
    // midnight.
    const int before = QTime::currentTime().msecsSinceStartOfDay();
    QtBrantol widget(child ? &parent : nullptr);
    const int after = QTime::currentTime().msecsSinceStartOfDay();
    // Across midnight the range from before to after is not contiguous, so the check cannot run.
    if (after < before)
        return QTest::qSkip("the clock passed midnight", __FILE__, __LINE__);
    QtBrantolProbe probe(&widget);
    const QPoint start(probe.x0(), probe.y0());
    const QPoint target(probe.x1(), probe.y1());

    const QRect initial(QPoint(0, 0), initialSize);
    QVERIFY(initial.contains(start));
    QVERIFY(initial.contains(target));
    bool seeded = false;
    // Tries each millisecond in the range. A match means the four values came from that seed, in
    // the order start x, start y, target x, target y, each taken modulo the initial buffer size.
    for (int seed = before; seed <= after && !seeded; ++seed) {
        const QVector<int> v = RandomSequence::upcoming(uint(seed), 4);
        seeded = start == QPoint(v.at(0) % initialSize.width(), v.at(1) % initialSize.height())
            && target == QPoint(v.at(2) % initialSize.width(), v.at(3) % initialSize.height());
    }
    QVERIFY2(seeded, "the points do not come from a seed taken during construction");

    // Resizing and showing gives the buffer the later size, while the points stay as they were.
    widget.resize(laterSize);
    (child ? &parent : static_cast<QWidget *>(&widget))->show();
    QTRY_COMPARE_WITH_TIMEOUT(widget.getImage()->size(), laterSize, 5000);
    QCOMPARE(QPoint(probe.x0(), probe.y0()), start);
    QCOMPARE(QPoint(probe.x1(), probe.y1()), target);
}

// After a resize the frame is drawn at the widget's new size.
void tst_QtBrantol::frameFollowsResize()
{
    QWidget parent;
    parent.resize(400, 200);
    QtBrantol widget(&parent);
    QtBrantolProbe probe(&widget);
    widget.setDrawMode(0);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));

    widget.resize(300, 90);
    // 90 / 3 = 30, and centring gives (300 - 30) / 2 = 135 and (90 - 30) / 2 = 30.
    widget.drawFrame();

    QCOMPARE(*widget.getImage(),
        expectedFrame(QSize(300, 90), QRect(135, 30, 30, 30), *probe.picture()));
}

QTEST_MAIN(tst_QtBrantol)
#include "tst_qtbrantol.moc"
