/*
 * Tests a qvBrantol2F preview hosted in the native window that Platform::nativeWindow(0) returns,
 * without running the program. Preview makes the protected nativeEvent public, so rows can feed it
 * X events and check which ones close it. Other tests check that keys, clicks and moves leave the
 * preview open with an arrow cursor and no screen-saver record. A preview with no area keeps its
 * frame timer ticking without painting, and it paints again once it is resized.
 */
#include "platformrecord.h"
#include "qtbrantolprobe.h"
#include "qvbrantol2f.h"

#include <QCursor>
#include <QEventLoop>
#include <QImage>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include <xcb/xcb.h>

#include <memory>

namespace {

class Preview : public qvBrantol2F
{
public:
    explicit Preview(NativeWindow *host)
        : qvBrantol2F(host, nullptr)
    { }
    using qvBrantol2F::nativeEvent;
};

// Offscreen has no host windows: every handle gives a preview without area.
std::unique_ptr<Preview> shownPreview()
{
    NativeWindow host = Platform::nativeWindow(0);
    auto preview = std::make_unique<Preview>(&host);
    preview->show();
    return preview;
}

} // namespace

class tst_qvBrantol2F : public QObject
{
    Q_OBJECT

private slots:
    void nativeEvent_data();
    void nativeEvent();
    void inputDoesNotClose();
    void emptyHostKeepsAnimating();
};

void tst_qvBrantol2F::nativeEvent_data()
{
    QTest::addColumn<QByteArray>("eventType");
    // Each row also fixes the expected result: a closing event must be reported as handled and
    // must hide the preview.
    QTest::addColumn<int>("responseType"); // -1: no message at all
    QTest::addColumn<bool>("closes");

    const QByteArray xcb("xcb_generic_event_t");
    QTest::newRow("no message") << xcb << -1 << false;
    QTest::newRow("destroy notify") << xcb << int(XCB_DESTROY_NOTIFY) << true;
    // In the X protocol the high bit 0x80 of response_type marks an event sent with SendEvent, so
    // this row expects the handler to mask that bit off before comparing.
    QTest::newRow("destroy notify sent by a client") << xcb << (0x80 | XCB_DESTROY_NOTIFY) << true;
    QTest::newRow("unmap notify") << xcb << int(XCB_UNMAP_NOTIFY) << false;
    QTest::newRow("expose") << xcb << int(XCB_EXPOSE) << false;
    QTest::newRow("key press") << xcb << int(XCB_KEY_PRESS) << false;
    QTest::newRow("client message without a server") << xcb << int(XCB_CLIENT_MESSAGE) << false;
    // The same response type under a non-xcb eventType string must be left alone, so the handler
    // has to check eventType before reading the message.
    QTest::newRow("destroy notify of another event kind")
        << QByteArray("windows_generic_MSG") << int(XCB_DESTROY_NOTIFY) << false;
}

void tst_qvBrantol2F::nativeEvent()
{
    QFETCH(QByteArray, eventType);
    QFETCH(int, responseType);
    QFETCH(bool, closes);

    std::unique_ptr<Preview> preview = shownPreview();
    QVERIFY(preview->isVisible());

    // The struct is zero-filled, so any xcb event type the handler reads through this pointer
    // stays inside the object and sees zero in every field but response_type.
    xcb_client_message_event_t event = {}; // the largest of the events used here
    event.response_type = uint8_t(responseType);
    // This is a sentinel: no row expects the handler to write the result, and the last check
    // proves it stayed 1234.
    long result = 1234;
    const bool handled
        = preview->nativeEvent(eventType, responseType < 0 ? nullptr : &event, &result);

    QCOMPARE(handled, closes);
    QCOMPARE(preview->isVisible(), !closes);
    QCOMPARE(result, 1234L);
}

void tst_qvBrantol2F::inputDoesNotClose()
{
    // The record is cleared first, so the empty check at the end reflects only this test's input.
    Platform::clearScreenSaverRecord();
    std::unique_ptr<Preview> preview = shownPreview();
    preview->resize(100, 100); // so that a point inside it exists
    QVERIFY(QTest::qWaitForWindowExposed(preview.get()));

    QEventLoop loop;
    // The input is sent from inside the running loop, so anything the widget queues in reply is
    // processed before the 300 ms timer ends the loop with 1.
    QTimer::singleShot(0, &loop, [&] {
        QTest::keyClick(preview.get(), Qt::Key_Escape);
        QTest::mouseClick(preview.get(), Qt::LeftButton);
        // These are twenty real moves, with x stepping from 5 to 24 at y 5.
        for (int n = 0; n < 20; ++n)
            QTest::mouseMove(preview->windowHandle(), QPoint(5 + n, 5));
        QTimer::singleShot(300, &loop, [&] { loop.exit(1); });
    });
    // A return of 1 shows that the loop was ended by the timer.
    QCOMPARE(loop.exec(), 1);
    QVERIFY(preview->isVisible());
    QVERIFY(Platform::screenSaverRecord().empty());
    QCOMPARE(preview->cursor().shape(), Qt::ArrowCursor);
}

void tst_qvBrantol2F::emptyHostKeepsAnimating()
{
    int frames = 0;
    int paintedFrames = 0;
    std::unique_ptr<Preview> preview = shownPreview();
    QCOMPARE(preview->pos(), QPoint(0, 0));
    QVERIFY(preview->size().isEmpty());
    // The probe's frameCount is read before and after, to show that frames are still announced
    // while nothing can be painted.
    QtBrantolProbe probe(preview.get());
    connect(preview.get(), &QtWidget::drawEvent, this, [&](QImage *image) {
        ++frames;
        // A null image marks a frame that was announced but not painted, so only non-null images
        // count as painted.
        paintedFrames += !image->isNull();
    });

    // The timer keeps ticking without an area: frames are counted and announced, none painted.
    const quint32 before = probe.frameCount();
    QTRY_VERIFY_WITH_TIMEOUT(frames >= 3, 5000);
    QVERIFY(probe.frameCount() >= before + 3);
    QCOMPARE(paintedFrames, 0);
    QVERIFY(preview->isVisible());

    // Once the preview gets an area the animation draws into it again: the centred sign puts
    // ink on the black frame.
    preview->setDrawMode(0);
    preview->resize(60, 40);
    QTRY_VERIFY_WITH_TIMEOUT(paintedFrames >= 1, 5000);
    const QImage *image = preview->getImage();
    QCOMPARE(image->size(), QSize(60, 40));
    QCOMPARE(image->pixelColor(0, 0), QColor(Qt::black));
    int lit = 0;
    for (int y = 0; y < image->height(); ++y) {
        for (int x = 0; x < image->width(); ++x)
            lit += (image->pixel(x, y) & 0xffffff) != 0;
    }
    QVERIFY2(lit > 0, "no sign drawn after the resize");
}

QTEST_MAIN(tst_qvBrantol2F)
#include "tst_qvbrantol2f.moc"
