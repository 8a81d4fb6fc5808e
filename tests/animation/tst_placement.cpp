/*
 * Checks where QtBrantol places its picture for a frame, and when it renews its points from the
 * shared random sequence. Each test puts a widget into a known state through prepare(), lists the
 * coming values with RandomSequence::upcoming(), and calls placeRect() or drawFrame(). It then
 * compares the rectangle, the four points held by the probe, and the value RandomSequence::next()
 * returns. That last check counts draws: if next() still returns the value after the listed ones,
 * the widget took exactly as many as expected. The data rows treat counts divisible by 25 as Jump
 * renewals and counts divisible by 50 as Move and Stretch renewals.
 */
#include "qtbrantol.h"
#include "qtbrantolprobe.h"
#include "randomsequence.h"

#include <QImage>
#include <QtTest>

namespace {

// Size of the picture the widget loads by itself; prepare() leaves that picture in place when
// asked for this size.
const QSize embedded(300, 300);
// Largest 32-bit frame count: it is 20 modulo 25 and 45 modulo 50, so it renews in no mode, and
// one more frame wraps the count to 0.
const uint lastCount = 0xffffffffu;

// Puts the widget in the given state: a frame buffer of frameSize, a picture of pictureSize
// (the embedded one when that is its size), a mode, a frame count and the four points.
void prepare(QtBrantol &widget, QSize frameSize, QSize pictureSize, int mode, uint frameCount,
    QPoint start, QPoint target)
{
    QtBrantolProbe probe(&widget);
    *widget.getImage() = QImage(frameSize, QImage::Format_ARGB32);
    // Any other size installs a plain white picture; its colour does not matter here, only its
    // size.
    if (pictureSize != embedded) {
        QImage picture(pictureSize, QImage::Format_RGB32);
        picture.fill(Qt::white);
        probe.setPicture(picture);
    }
    widget.setDrawMode(mode);
    probe.setFrameCount(frameCount);
    // Start and target go in as x0, y0, x1, y1, which the probe's getters read back in that order.
    probe.setPoints(start.x(), start.y(), target.x(), target.y());
}

} // namespace

// Each *_data slot supplies the rows for the slot of the same name, which runs once per row.
class tst_Placement : public QObject
{
    Q_OBJECT

private slots:
    void placement_data();
    void placement();
    void jumpRenewal_data();
    void jumpRenewal();
    void cycleRenewal_data();
    void cycleRenewal();
    void widgetsShareOneSequence();
    void frameCountWraps_data();
    void frameCountWraps();
};

// Frames that draw nothing from the generator: every "Fixed" case, the moving modes between
// renewals, and the frames that cannot renew (no frame buffer, a picture without height).
void tst_Placement::placement_data()
{
    QTest::addColumn<QSize>("frameSize");
    QTest::addColumn<QSize>("pictureSize");
    QTest::addColumn<int>("mode");
    QTest::addColumn<uint>("frameCount");
    QTest::addColumn<QPoint>("start");
    QTest::addColumn<QPoint>("target");
    QTest::addColumn<QRect>("expected");

    const QPoint a(100, 900);
    const QPoint b(1100, 100);

    // Fixed centres the picture with its height capped at a third of the frame: 1080 / 3 = 360
    // leaves 300, and (1920 - 300) / 2 = 810, (1080 - 300) / 2 = 390.
    QTest::newRow("fixed 1920x1080")
        << QSize(1920, 1080) << embedded << 0 << 0u << a << b << QRect(810, 390, 300, 300);
    // 768 / 3 = 256 is below 300, so the picture shrinks to 256 and sits at (1366 - 256) / 2 =
    // 555.
    QTest::newRow("fixed 1366x768 third of the height")
        << QSize(1366, 768) << embedded << 0 << 0u << a << b << QRect(555, 256, 256, 256);
    // Fixed ignores the frame count; 480 / 3 = 160 and (640 - 160) / 2 = 240.
    QTest::newRow("fixed 640x480")
        << QSize(640, 480) << embedded << 0 << 7u << a << b << QRect(240, 160, 160, 160);
    QTest::newRow("fixed 100x30") << QSize(100, 30) << embedded << 0 << 0u << a << b
                                  << QRect(45, 10, 10, 10);
    QTest::newRow("fixed 1921x1081 halves truncated")
        << QSize(1921, 1081) << embedded << 0 << 0u << a << b << QRect(810, 390, 300, 300);
    // (99 - 300) / 2 = -100.5 becomes -100, not -101, because integer division truncates toward
    // zero.
    QTest::newRow("fixed 99x1080 truncated toward zero")
        << QSize(99, 1080) << embedded << 0 << 0u << a << b << QRect(-100, 390, 300, 300);
    // 2 / 3 = 0 leaves no drawn size, but the empty rectangle still sits at the centre, (2 - 0) /
    // 2 = 1.
    QTest::newRow("fixed 2x2 empty")
        << QSize(2, 2) << embedded << 0 << 0u << a << b << QRect(1, 1, 0, 0);
    QTest::newRow("fixed 5x1 empty")
        << QSize(5, 1) << embedded << 0 << 0u << a << b << QRect(2, 0, 0, 0);
    QTest::newRow("fixed no frame buffer")
        << QSize(0, 0) << embedded << 0 << 0u << a << b << QRect(0, 0, 0, 0);
    // Width follows the picture's aspect ratio: height 480 / 3 = 160, width 400 * 160 / 200 = 320,
    // left (640 - 320) / 2 = 160.
    QTest::newRow("fixed picture 400x200")
        << QSize(640, 480) << QSize(400, 200) << 0 << 0u << a << b << QRect(160, 160, 320, 160);
    // 301 * 160 / 300 = 160.53 becomes 160.
    QTest::newRow("fixed picture 301x300 width truncated")
        << QSize(640, 480) << QSize(301, 300) << 0 << 0u << a << b << QRect(240, 160, 160, 160);
    // Modes outside 1 to 3 place like Fixed, even on counts that would renew a moving mode.
    QTest::newRow("mode 4 like fixed on a renewal frame")
        << QSize(1920, 1080) << embedded << 4 << 0u << a << b << QRect(810, 390, 300, 300);
    QTest::newRow("mode -1 like fixed on a renewal frame")
        << QSize(1920, 1080) << embedded << -1 << 50u << a << b << QRect(810, 390, 300, 300);
    QTest::newRow("mode 7 like fixed")
        << QSize(1366, 768) << embedded << 7 << 25u << a << b << QRect(555, 256, 256, 256);

    // Jump centres the drawn size on (x0, y0): 1000 - 150 = 850 and 920 - 150 = 770. Count 26 is
    // one past a renewal, so the start is used as given.
    QTest::newRow("jump frame 26 keeps its place")
        << QSize(1920, 1080) << embedded << 1 << 26u << QPoint(1000, 920) << b
        << QRect(850, 770, 300, 300);
    QTest::newRow("jump centred on the origin") << QSize(1920, 1080) << embedded << 1 << 1u
                                                << QPoint(0, 0) << b << QRect(-150, -150, 300, 300);
    // 639 - 160 / 2 = 559; count 49 is the last before the renewal at 50.
    QTest::newRow("jump 640x480 last frame of a jump")
        << QSize(640, 480) << embedded << 1 << 49u << QPoint(639, 479) << b
        << QRect(559, 399, 160, 160);
    QTest::newRow("jump frameCount 2^32-1 phase 20")
        << QSize(1920, 1080) << embedded << 1 << lastCount << QPoint(1000, 920) << b
        << QRect(850, 770, 300, 300);
    QTest::newRow("jump 2x2 empty")
        << QSize(2, 2) << embedded << 1 << 3u << QPoint(1, 1) << b << QRect(1, 1, 0, 0);

    // Move centres the picture on start + (target - start) * phase / 50, where phase is the count
    // modulo 50: x = 100 + 1000 * 25 / 50 = 600, y = 900 - 800 * 25 / 50 = 500, less 150 each.
    QTest::newRow("move phase 25")
        << QSize(1920, 1080) << embedded << 2 << 25u << a << b << QRect(450, 350, 300, 300);
    // x = 100 + 980 = 1080 and y = 900 - 784 = 116, so the top is 116 - 150 = -34.
    QTest::newRow("move phase 49")
        << QSize(1920, 1080) << embedded << 2 << 49u << a << b << QRect(930, -34, 300, 300);
    // 175 modulo 50 is 25, the same place as the phase 25 row.
    QTest::newRow("move phase 25 of a later cycle")
        << QSize(1920, 1080) << embedded << 2 << 175u << a << b << QRect(450, 350, 300, 300);
    // -7 * 1 / 50 and 7 * 1 / 50 both truncate to 0, leaving the picture centred on the start
    // (507, 500).
    QTest::newRow("move fraction dropped toward the start")
        << QSize(1920, 1080) << embedded << 2 << 1u << QPoint(507, 500) << QPoint(500, 507)
        << QRect(357, 350, 300, 300);
    // -101 * 1 / 50 truncates to -2, so x = 998 and the left edge is 848.
    QTest::newRow("move -101 / 50 is -2")
        << QSize(1920, 1080) << embedded << 2 << 1u << QPoint(1000, 500) << QPoint(899, 500)
        << QRect(848, 350, 300, 300);
    // x = 100 + 1000 * 45 / 50 = 1000 and y = 900 - 720 = 180.
    QTest::newRow("move frameCount 2^32-1 phase 45")
        << QSize(1920, 1080) << embedded << 2 << lastCount << a << b << QRect(850, 30, 300, 300);
    QTest::newRow("move 2x1 empty")
        << QSize(2, 1) << embedded << 2 << 10u << QPoint(0, 0) << QPoint(1, 0) << QRect(0, 0, 0, 0);

    // Stretch anchors a rectangle at start minus half the drawn size. Its width and height are
    // (target - start + drawn size) * phase / 50, reaching left or up from the anchor when
    // negative. Here the anchor is (850, 150); width (-800 + 300) * 25 / 50 = -250 puts the left
    // edge at 600, and height (400 + 300) * 25 / 50 = 350.
    QTest::newRow("stretch toward the lower left")
        << QSize(1920, 1080) << embedded << 3 << 25u << QPoint(1000, 300) << QPoint(200, 700)
        << QRect(600, 150, 250, 350);
    // Height (-700 + 300) * 25 / 50 = -200 reaches up from 650 to 450.
    QTest::newRow("stretch toward the upper left")
        << QSize(1920, 1080) << embedded << 3 << 25u << QPoint(1000, 800) << QPoint(200, 100)
        << QRect(600, 450, 250, 200);
    // Width (1000 + 300) * 25 / 50 = 650 and height (500 + 300) * 25 / 50 = 400.
    QTest::newRow("stretch toward the lower right phase 25")
        << QSize(1920, 1080) << embedded << 3 << 25u << QPoint(100, 200) << QPoint(1100, 700)
        << QRect(-50, 50, 650, 400);
    QTest::newRow("stretch toward the lower right phase 49")
        << QSize(1920, 1080) << embedded << 3 << 49u << QPoint(100, 200) << QPoint(1100, 700)
        << QRect(-50, 50, 1274, 784);
    // dx = -300 cancels the drawn size, giving width 0; height 300 * 1 / 50 = 6.
    QTest::newRow("stretch dx 0 phase 1")
        << QSize(1920, 1080) << embedded << 3 << 1u << QPoint(1000, 500) << QPoint(700, 500)
        << QRect(850, 350, 0, 6);
    QTest::newRow("stretch dx 0 phase 49")
        << QSize(1920, 1080) << embedded << 3 << 49u << QPoint(1000, 500) << QPoint(700, 500)
        << QRect(850, 350, 0, 294);
    // (-401 + 300) * 1 / 50 = -2 reaches two pixels left of 850.
    QTest::newRow("stretch dx -101 phase 1")
        << QSize(1920, 1080) << embedded << 3 << 1u << QPoint(1000, 500) << QPoint(599, 500)
        << QRect(848, 350, 2, 6);
    // With start on target only the drawn size grows: 300 * 10 / 50 = 60.
    QTest::newRow("stretch start on target phase 10")
        << QSize(1920, 1080) << embedded << 3 << 10u << QPoint(500, 400) << QPoint(500, 400)
        << QRect(350, 250, 60, 60);
    // 1300 * 45 / 50 = 1170 and 800 * 45 / 50 = 720.
    QTest::newRow("stretch frameCount 2^32-1 phase 45")
        << QSize(1920, 1080) << embedded << 3 << lastCount << QPoint(100, 200) << QPoint(1100, 700)
        << QRect(-50, 50, 1170, 720);
    // Drawn size 2 / 3 = 0 and dy = -1 give -1 * 10 / 50 = 0 in both directions.
    QTest::newRow("stretch 1x2 empty")
        << QSize(1, 2) << embedded << 3 << 10u << QPoint(0, 1) << QPoint(0, 0) << QRect(0, 1, 0, 0);

    // A frame buffer without pixels cannot take a renewal: the points stay and nothing shows.
    QTest::newRow("jump renewal without frame buffer")
        << QSize(0, 0) << embedded << 1 << 25u << a << b << QRect();
    QTest::newRow("move renewal without frame buffer")
        << QSize(0, 0) << embedded << 2 << 50u << a << b << QRect();
    QTest::newRow("stretch renewal without frame buffer")
        << QSize(0, 0) << embedded << 3 << 0u << a << b << QRect();
    // Between renewals, a jump with no frame buffer keeps its points and centres size 0 on them.
    QTest::newRow("jump without frame buffer between renewals")
        << QSize(0, 0) << embedded << 1 << 26u << QPoint(5, 6) << b << QRect(5, 6, 0, 0);

    // A picture without height has no drawn size in any mode.
    QTest::newRow("fixed picture without height")
        << QSize(640, 480) << QSize(0, 0) << 0 << 1u << a << b << QRect();
    QTest::newRow("jump renewal picture without height")
        << QSize(640, 480) << QSize(0, 0) << 1 << 0u << a << b << QRect();
    QTest::newRow("move picture without height")
        << QSize(640, 480) << QSize(0, 0) << 2 << 3u << a << b << QRect();
    QTest::newRow("stretch renewal picture without height")
        << QSize(640, 480) << QSize(0, 0) << 3 << 50u << a << b << QRect();
}

// Only placeRect() runs, so afterwards the sequence, points, count and mode must all be as
// prepared. Every row here therefore neither draws values nor advances the count.
void tst_Placement::placement()
{
    QFETCH(QSize, frameSize);
    QFETCH(QSize, pictureSize);
    QFETCH(int, mode);
    QFETCH(uint, frameCount);
    QFETCH(QPoint, start);
    QFETCH(QPoint, target);
    QFETCH(QRect, expected);

    QtBrantol widget(nullptr);
    QtBrantolProbe probe(&widget);
    prepare(widget, frameSize, pictureSize, mode, frameCount, start, target);
    // next() must still return the first value listed here, showing that placeRect() took none.
    const QVector<int> coming = RandomSequence::upcoming(4711, 1);

    QCOMPARE(widget.placeRect(), expected);

    QCOMPARE(RandomSequence::next(), coming.at(0));
    QCOMPARE(QPoint(probe.x0(), probe.y0()), start);
    QCOMPARE(QPoint(probe.x1(), probe.y1()), target);
    QCOMPARE(probe.frameCount(), frameCount);
    QCOMPARE(widget.getDrawMode(), mode);
}

void tst_Placement::jumpRenewal_data()
{
    QTest::addColumn<QSize>("frameSize");
    QTest::addColumn<uint>("frameCount");
    QTest::addColumn<QSize>("drawnSize");

    QTest::newRow("1920x1080 first frame") << QSize(1920, 1080) << 0u << QSize(300, 300);
    QTest::newRow("1920x1080 frame 25") << QSize(1920, 1080) << 25u << QSize(300, 300);
    QTest::newRow("640x480 frame 50") << QSize(640, 480) << 50u << QSize(160, 160);
    // 2^32 - 21 is divisible by 25, so it renews like frame 0.
    QTest::newRow("100x30 frame 2^32-21") << QSize(100, 30) << lastCount - 20 << QSize(10, 10);
    // Drawn size 1 / 3 = 0, and the new centre is a value % 1, which is 0.
    QTest::newRow("1x1 frame 75") << QSize(1, 1) << 75u << QSize(0, 0);
}

void tst_Placement::jumpRenewal()
{
    QFETCH(QSize, frameSize);
    QFETCH(uint, frameCount);
    QFETCH(QSize, drawnSize);

    QtBrantol widget(nullptr);
    QtBrantolProbe probe(&widget);
    const QPoint target(17, 23);
    prepare(widget, frameSize, embedded, 1, frameCount, QPoint(3, 4), target);
    // Two values go to the new centre; the third must remain for next().
    const QVector<int> coming = RandomSequence::upcoming(1234, 3);

    const QRect renewed = widget.placeRect();

    // The renewed centre is each value taken modulo the frame's width and height; the target is
    // left alone.
    const QPoint centre(coming.at(0) % frameSize.width(), coming.at(1) % frameSize.height());
    QCOMPARE(QPoint(probe.x0(), probe.y0()), centre);
    QCOMPARE(QPoint(probe.x1(), probe.y1()), target);
    QCOMPARE(RandomSequence::next(), coming.at(2));
    const QRect expected(centre.x() - drawnSize.width() / 2, centre.y() - drawnSize.height() / 2,
        drawnSize.width(), drawnSize.height());
    QCOMPARE(renewed, expected);

    // The next frame keeps the place and draws nothing.
    probe.setFrameCount(frameCount + 1);
    // The frame after a renewal must take no value, so next() must return this first one.
    const QVector<int> later = RandomSequence::upcoming(99, 1);
    QCOMPARE(widget.placeRect(), expected);
    QCOMPARE(RandomSequence::next(), later.at(0));
}

void tst_Placement::cycleRenewal_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QSize>("frameSize");
    QTest::addColumn<uint>("frameCount");
    QTest::addColumn<QPoint>("start");
    QTest::addColumn<QPoint>("target");
    QTest::addColumn<QRect>("expected");

    // A renewal turns the old target into the start and restarts the phase at 0, so Move centres
    // on (1100, 100): 1100 - 150 = 950, 100 - 150 = -50.
    QTest::newRow("move frame 50 centred on the old target")
        << 2 << QSize(1920, 1080) << 50u << QPoint(100, 900) << QPoint(1100, 100)
        << QRect(950, -50, 300, 300);
    QTest::newRow("move first frame") << 2 << QSize(1920, 1080) << 0u << QPoint(100, 900)
                                      << QPoint(1100, 100) << QRect(950, -50, 300, 300);
    // 150 is divisible by 50; the old target (99, 29) less 10 / 2 gives (94, 24).
    QTest::newRow("move 100x30 frame 150")
        << 2 << QSize(100, 30) << 150u << QPoint(0, 0) << QPoint(99, 29) << QRect(94, 24, 10, 10);
    // Stretch anchors at the old target less 150, with phase 0 giving no size.
    QTest::newRow("stretch frame 100 empty") << 3 << QSize(1920, 1080) << 100u << QPoint(100, 200)
                                             << QPoint(1100, 700) << QRect(950, 550, 0, 0);
    // 600 - 80 = 520 and 10 - 80 = -70; phase 0 gives width and height 0.
    QTest::newRow("stretch 640x480 first frame empty")
        << 3 << QSize(640, 480) << 0u << QPoint(5, 5) << QPoint(600, 10) << QRect(520, -70, 0, 0);
}

void tst_Placement::cycleRenewal()
{
    QFETCH(int, mode);
    QFETCH(QSize, frameSize);
    QFETCH(uint, frameCount);
    QFETCH(QPoint, start);
    QFETCH(QPoint, target);
    QFETCH(QRect, expected);

    QtBrantol widget(nullptr);
    QtBrantolProbe probe(&widget);
    prepare(widget, frameSize, embedded, mode, frameCount, start, target);
    const QVector<int> coming = RandomSequence::upcoming(2468, 3);

    QCOMPARE(widget.placeRect(), expected);

    QCOMPARE(QPoint(probe.x0(), probe.y0()), target);
    // The new target takes the first two values modulo the frame size, and the third stays
    // untaken.
    QCOMPARE(QPoint(probe.x1(), probe.y1()),
        QPoint(coming.at(0) % frameSize.width(), coming.at(1) % frameSize.height()));
    QCOMPARE(RandomSequence::next(), coming.at(2));
}

// Widgets that renew one after the other take successive values of the one sequence.
void tst_Placement::widgetsShareOneSequence()
{
    QtBrantol first(nullptr);
    QtBrantol second(nullptr);
    QtBrantolProbe firstProbe(&first);
    QtBrantolProbe secondProbe(&second);
    prepare(first, QSize(1920, 1080), embedded, 1, 25u, QPoint(0, 0), QPoint(0, 0));
    prepare(second, QSize(640, 480), embedded, 2, 50u, QPoint(0, 0), QPoint(7, 9));
    const QVector<int> coming = RandomSequence::upcoming(777, 4);

    // The order of these two calls decides which widget gets which pair of values.
    first.placeRect();
    second.placeRect();

    QCOMPARE(
        QPoint(firstProbe.x0(), firstProbe.y0()), QPoint(coming.at(0) % 1920, coming.at(1) % 1080));
    // The move renewal makes the old target (7, 9) the new start.
    QCOMPARE(QPoint(secondProbe.x0(), secondProbe.y0()), QPoint(7, 9));
    QCOMPARE(
        QPoint(secondProbe.x1(), secondProbe.y1()), QPoint(coming.at(2) % 640, coming.at(3) % 480));
}

void tst_Placement::frameCountWraps_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("jump") << 1;
    QTest::newRow("move") << 2;
    QTest::newRow("stretch") << 3;
}

// The last count before the wrap is no renewal; the frame that sees 0 renews.
void tst_Placement::frameCountWraps()
{
    QFETCH(int, mode);

    QtBrantol widget(nullptr);
    QtBrantolProbe probe(&widget);
    const QPoint start(100, 200);
    const QPoint target(1100, 700);
    prepare(widget, QSize(1920, 1080), embedded, mode, lastCount, start, target);
    const QVector<int> coming = RandomSequence::upcoming(31337, 2);

    // Placement reads the count before the increment: 2^32 - 1 renews nothing, and the increment
    // wraps the count to 0.
    widget.drawFrame();
    QCOMPARE(probe.frameCount(), 0u);
    QCOMPARE(QPoint(probe.x0(), probe.y0()), start);
    QCOMPARE(QPoint(probe.x1(), probe.y1()), target);

    // This frame sees count 0 and renews: a jump draws a new centre, while move and stretch draw a
    // new target.
    widget.drawFrame();
    QCOMPARE(probe.frameCount(), 1u);
    const QPoint drawn(coming.at(0) % 1920, coming.at(1) % 1080);
    if (mode == 1) {
        QCOMPARE(QPoint(probe.x0(), probe.y0()), drawn);
    } else {
        QCOMPARE(QPoint(probe.x0(), probe.y0()), target);
        QCOMPARE(QPoint(probe.x1(), probe.y1()), drawn);
    }
}

QTEST_MAIN(tst_Placement)
#include "tst_placement.moc"
