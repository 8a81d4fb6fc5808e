#include "qtbrantol.h"
#include "qtbrantolprobe.h"
#include "randomsequence.h"

#include <QImage>
#include <QTimer>
#include <QtTest>

// A long run of frames drawn one after the other, as hours of a screen saver draw them: every
// mode, the wrap of the frame counter, and a frame size that changes between frames, zero
// included. Run under the sanitizers too, where any bad access or leak fails it.

namespace {

// Every pixel outside r is opaque black.
bool blackOutside(const QImage &frame, const QRect &r)
{
    const QRect inside = r.intersected(frame.rect());
    for (int y = 0; y < frame.height(); ++y) {
        const auto *row = reinterpret_cast<const quint32 *>(frame.constScanLine(y));
        for (int x = 0; x < frame.width(); ++x) {
            if (row[x] != 0xff000000u && !inside.contains(x, y))
                return false;
        }
    }
    return true;
}

// The buffer has the widget's size; an image cannot be 0 pixels wide and 40 high, so a widget
// without area has a null buffer.
QSize frameSize(QSize widgetSize)
{
    return widgetSize.isEmpty() ? QSize(0, 0) : widgetSize;
}

} // namespace

class tst_Soak : public QObject
{
    Q_OBJECT

private slots:
    void hundredThousandFrames();
};

void tst_Soak::hundredThousandFrames()
{
    const quint32 frames = 100000;
    // Sizes small enough for the run to stay short under the sanitizers; each comes back many
    // times, in every phase of every mode.
    const QList<QSize> sizes = { QSize(160, 90), QSize(0, 0), QSize(1, 1), QSize(97, 61),
        QSize(0, 40), QSize(2, 2), QSize(300, 3), QSize(3, 300), QSize(40, 0), QSize(64, 48),
        QSize(33, 200), QSize(640, 360) };
    const QList<int> modes = { 0, 1, 2, 3, 7, -1 };

    QWidget window;
    window.resize(400, 400);
    QtBrantol widget(&window);
    widget.findChild<QTimer *>()->stop();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QtBrantolProbe probe(&widget);
    const quint32 firstCount = 0xffffffffu - frames / 2;
    probe.setFrameCount(firstCount);

    quint32 emitted = 0;
    QImage *carried = nullptr;
    connect(&widget, &QtWidget::drawEvent, this, [&](QImage *image) {
        ++emitted;
        carried = image;
    });

    RandomSequence::seed(20261217);
    int sizeIndex = 0;
    for (quint32 frame = 0; frame < frames; ++frame) {
        // A new size every 7 frames and a new mode every 61, so that both change at every
        // phase of the cycles.
        if (frame % 7 == 0) {
            sizeIndex = (sizeIndex + 1) % sizes.size();
            widget.resize(sizes.at(sizeIndex));
            QCOMPARE(widget.getImage()->size(), frameSize(widget.size()));
        }
        if (frame % 61 == 0)
            widget.setDrawMode(modes.at((frame / 61) % modes.size()));

        if (frame % 97 == 0) {
            // Where this frame's picture goes, found from a copy of the state, then drawn.
            const int x0 = probe.x0(), y0 = probe.y0(), x1 = probe.x1(), y1 = probe.y1();
            RandomSequence::seed(frame);
            const QRect r = widget.placeRect();
            probe.setPoints(x0, y0, x1, y1);
            RandomSequence::seed(frame);
            widget.drawFrame();
            QVERIFY2(blackOutside(*widget.getImage(), r),
                qPrintable(QString("frame %1 drew outside %2,%3 %4x%5")
                               .arg(frame)
                               .arg(r.x())
                               .arg(r.y())
                               .arg(r.width())
                               .arg(r.height())));
        } else {
            widget.drawFrame();
        }
        if (frame % 997 == 0)
            widget.repaint();
    }

    QCOMPARE(probe.frameCount(), quint32(firstCount + frames));
    QVERIFY(probe.frameCount() < firstCount); // the counter went through its wrap
    QCOMPARE(emitted, frames);
    QCOMPARE(carried, widget.getImage());
    QCOMPARE(widget.getImage()->size(), frameSize(widget.size()));
    widget.resize(50, 50);
    QCOMPARE(widget.getImage()->format(), QImage::Format_ARGB32);
}

QTEST_MAIN(tst_Soak)
#include "tst_soak.moc"
