/*
 * Drives qvBrantol1F saver windows with synthetic input and checks which window closes, how the
 * move counter shared by all the windows changes, and what the platform's screen saver record
 * shows. The probe sets that counter before windows are built and reads it afterwards, and init
 * clears the record before each case. Closing is observed through the event loop: runUntilQuit
 * plays a script inside exec, where a quit code of 0 means something ended the loop and 1 means
 * the 300 ms timer ran out.
 */
#include "platformrecord.h"
#include "qvbrantol1f.h"
#include "qvbrantol1fprobe.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>
#include <QtTest>

#include <memory>

class tst_qvBrantol1F : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void events_data();
    void events();
    void moveCountOutlivesWindows();
    void flagFollowsWindows();

private:
    void deliver(const QString &step, qvBrantol1F *window, int n);
    int runUntilQuit(const std::function<void()> &script);
};

// Clearing before each case lets flagFollowsWindows compare the record against only its own
// windows' entries.
void tst_qvBrantol1F::init() { Platform::clearScreenSaverRecord(); }

// Each step names an event and the window (0 or 1) that receives it.
void tst_qvBrantol1F::deliver(const QString &step, qvBrantol1F *window, int n)
{
    const QPoint pos(10 + n, 20 + n); // moves to the same point would be dropped
    // Only the first character is read here; the caller parses the window index from the rest of
    // the step, so "m1" is a move on window 1.
    const QChar kind = step.at(0);
    if (kind == 'm') {
        QTest::mouseMove(window->windowHandle(), pos);
    } else if (kind == 'k') {
        QTest::keyPress(window, Qt::Key_Space);
    } else if (kind == 'K') {
        QTest::keyRelease(window, Qt::Key_Space);
    } else if (kind == 'l') {
        QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, pos);
    } else if (kind == 'r') {
        QTest::mousePress(window, Qt::RightButton, Qt::NoModifier, pos);
    } else if (kind == 'u') {
        QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, pos);
    } else if (kind == 'd') {
        // Double clicks and wheel turns are built by hand and sent synchronously to the window.
        QMouseEvent event(QEvent::MouseButtonDblClick, pos, window->mapToGlobal(pos),
            Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window, &event);
    } else if (kind == 'w') {
        // An angle delta of 120 is one standard wheel notch.
        QWheelEvent event(pos, window->mapToGlobal(pos), QPoint(), QPoint(0, 120), Qt::NoButton,
            Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(window, &event);
    } else {
        QFAIL(qPrintable("unknown step " + step));
    }
}

// Runs the script inside the application's event loop: 0 when something quit the
// application, 1 when the loop ran out of time.
int tst_qvBrantol1F::runUntilQuit(const std::function<void()> &script)
{
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    // The script runs from a zero-time timer so that exec is already running, and a quit during
    // the script ends this loop; the timeout starts after the last step, so the 300 ms count from
    // there.
    QTimer::singleShot(0, [&] {
        script();
        timeout.start(300);
    });
    return QApplication::exec();
}

void tst_qvBrantol1F::events_data()
{
    QTest::addColumn<int>("initialCount");
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("closedWindow"); // -1: none
    QTest::addColumn<int>("finalCount");

    // A key press, a left or right press, or a double click closes the window that receives it and
    // leaves the move counter alone.
    QTest::newRow("key press") << 0 << "k0" << 0 << 0;
    QTest::newRow("left press") << 0 << "l1" << 1 << 0;
    QTest::newRow("right press") << 0 << "r0" << 0 << 0;
    QTest::newRow("double click alone") << 0 << "d1" << 1 << 0;
    // Releases and wheel turns close nothing, so these rows end by the timeout.
    QTest::newRow("key release") << 0 << "K0 K1" << -1 << 0;
    QTest::newRow("button release") << 0 << "u0 u1" << -1 << 0;
    QTest::newRow("wheel") << 0 << "w0 w1 w0" << -1 << 0;
    // The counter is shared: eleven moves split over both windows close neither, and the twelfth
    // closes whichever window received it.
    QTest::newRow("eleven moves on both windows")
        << 0 << "m0 m1 m0 m1 m0 m1 m0 m1 m0 m1 m0" << -1 << 11;
    QTest::newRow("twelfth move closes its receiver")
        << 0 << "m0 m1 m0 m1 m0 m1 m0 m1 m0 m1 m0 m1" << 1 << 12;
    QTest::newRow("six and six") << 0 << "m0 m0 m0 m0 m0 m0 m1 m1 m1 m1 m1 m1" << 1 << 12;
    // Nine earlier moves plus three make twelve, so the second move on window 0 closes it.
    QTest::newRow("earlier moves count") << 9 << "m1 m0 m0" << 0 << 12;
    // The counter is a quint8, so one move from 255 wraps it to 0, and the row still expects the
    // receiver to close.
    QTest::newRow("counter wraps") << 255 << "m0" << 0 << 0;
    QTest::newRow("after the wrap") << 0 << "m1" << -1 << 1;
    // Releases and wheel turns before a press do not stop that press from closing its window.
    QTest::newRow("release then press") << 0 << "u1 K1 w1 l1" << 1 << 0;
}

void tst_qvBrantol1F::events()
{
    QFETCH(int, initialCount);
    QFETCH(QString, script);
    QFETCH(int, closedWindow);
    QFETCH(int, finalCount);

    qvBrantol1FProbe::setMoveCount(quint8(initialCount));
    std::unique_ptr<qvBrantol1F> windows[2]
        = { std::make_unique<qvBrantol1F>(nullptr), std::make_unique<qvBrantol1F>(nullptr) };
    windows[0]->setGeometry(0, 0, 200, 200);
    windows[1]->setGeometry(300, 0, 200, 200);
    for (auto &window : windows) {
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    const QStringList steps = script.split(' ');
    const int code = runUntilQuit([&] {
        for (int n = 0; n < steps.size(); ++n)
            deliver(steps.at(n), windows[steps.at(n).mid(1).toInt()].get(), n);
    });

    // Exit code 0 means a window ended the loop, and 1 that the timeout did.
    QCOMPARE(code, closedWindow < 0 ? 1 : 0);
    for (int i = 0; i < 2; ++i)
        QCOMPARE(windows[i]->isVisible(), i != closedWindow);
    QCOMPARE(int(qvBrantol1FProbe::moveCount()), finalCount);
}

void tst_qvBrantol1F::moveCountOutlivesWindows()
{
    qvBrantol1FProbe::setMoveCount(0);
    auto first = std::make_unique<qvBrantol1F>(nullptr);
    first->show();
    QVERIFY(QTest::qWaitForWindowExposed(first.get()));
    // These moves are delivered outside runUntilQuit, yet still count, and the seven survive the
    // window's destruction.
    for (int n = 0; n < 7; ++n)
        QTest::mouseMove(first->windowHandle(), QPoint(5 + n, 5));
    first.reset();
    QCOMPARE(int(qvBrantol1FProbe::moveCount()), 7);

    qvBrantol1F second(nullptr);
    // Building a new window does not reset the counter.
    QCOMPARE(int(qvBrantol1FProbe::moveCount()), 7);
    second.show();
    QVERIFY(QTest::qWaitForWindowExposed(&second));
    const int code = runUntilQuit([&] {
        for (int n = 0; n < 4; ++n)
            QTest::mouseMove(second.windowHandle(), QPoint(40 + n, 5));
        // After four more moves the count is 11 and the window stays open; the fifth brings it to
        // 12 and closes it.
        QVERIFY(second.isVisible());
        QTest::mouseMove(second.windowHandle(), QPoint(60, 5));
    });
    QCOMPARE(code, 0);
    QVERIFY(!second.isVisible());
}

void tst_qvBrantol1F::flagFollowsWindows()
{
    auto first = std::make_unique<qvBrantol1F>(nullptr);
    // Each construction appends true to the record, and the cursor is blanked at construction,
    // before any show.
    QCOMPARE(Platform::screenSaverRecord(), std::vector<bool>({ true }));
    auto second = std::make_unique<qvBrantol1F>(nullptr);
    QCOMPARE(Platform::screenSaverRecord(), std::vector<bool>({ true, true }));
    QCOMPARE(first->cursor().shape(), Qt::BlankCursor);
    QCOMPARE(second->cursor().shape(), Qt::BlankCursor);

    // Closing leaves the flag alone; only the destruction lowers it.
    first->show();
    first->close();
    // Closing a window adds no entry; only the destructors append false, in the order the windows
    // are destroyed.
    QCOMPARE(Platform::screenSaverRecord().size(), size_t(2));
    second.reset();
    QCOMPARE(Platform::screenSaverRecord(), std::vector<bool>({ true, true, false }));
    first.reset();
    QCOMPARE(Platform::screenSaverRecord(), std::vector<bool>({ true, true, false, false }));
}

QTEST_MAIN(tst_qvBrantol1F)
#include "tst_qvbrantol1f.moc"
