/*
 * Runs the built executable under a private Xvfb server with one or two screens, driving it with
 * xdotool and inspecting it with xwininfo and screenshots through X11Tools. Each test calls
 * startServer, which also opens an xcb connection for making host windows, and then startProgram.
 * startProgram copies the executable into a fresh temporary folder, optionally writes its ini
 * there, and points the flag log into that folder through the environment. cleanup tears
 * everything down after each test. Saver tests check per-screen geometry, cursor hiding, pixels,
 * which input ends the run and the raise/lower flag log. Preview tests check reparenting into an X
 * host window; bad-handle tests expect exit code 2.
 */
#include "childprocess.h"
#include "mapwatcher.h"
#include "screenshots.h"
#include "x11tools.h"
#include "xvfbserver.h"

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <xcb/xcb.h>

#include <memory>

namespace {

struct WindowInfo
{
    // The id is parsed from the hexadecimal id that xwininfo prints. The geometry is the x, y,
    // width and height from the same line.
    quint32 id = 0;
    QRect geometry;
};

// This is indexed by screen number and matches the sizes that the two-screen tests give
// startServer. Each screen has its own root window, so both rectangles start at 0,0.
const QRect screenRects[] = { QRect(0, 0, 800, 600), QRect(0, 0, 640, 480) };

} // namespace

// The real executable, run under an X server of the test's own and driven the way a user and a
// screen-saver host drive it.
class tst_ShellE2E : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void saverCoversScreens_data();
    void saverCoversScreens();
    void saverEnds_data();
    void saverEnds();
    void fixedPlacement();
    void previewInHost_data();
    void previewInHost();
    void badHandle_data();
    void badHandle();

private:
    bool startServer(const QStringList &screens);
    bool startProgram(
        const QStringList &arguments, int drawMode = -1, bool displayInEnvironment = true);
    X11Tools tools(int screen = 0) const;
    bool xdotool(const QString &command, int screen = 0);
    QList<WindowInfo> saverWindows(int screen);
    bool waitForSaverWindows();
    QStringList flagLog();

    std::unique_ptr<XvfbServer> server;
    std::unique_ptr<ChildProcess> program;
    std::unique_ptr<QTemporaryDir> dir;
    // This stays null until startServer runs, so cleanup only disconnects when a connection was
    // opened.
    xcb_connection_t *c = nullptr;
};

void tst_ShellE2E::initTestCase()
{
    // Every helper used here runs these tools by name, so each one must be found on PATH before
    // any test starts.
    QVERIFY2(QFile::exists(QVBRANTOL_EXE), QVBRANTOL_EXE);
    for (const char *needed : { "Xvfb", "xdotool", "xwininfo", "import" })
        QVERIFY2(!QStandardPaths::findExecutable(needed).isEmpty(), needed);
}

void tst_ShellE2E::cleanup()
{
    // The teardown order matters: the program is killed while its server still exists, and the
    // folder it runs from is removed last.
    if (program) {
        program->kill();
        program->waitForFinished(5000);
        program.reset();
    }
    if (c) {
        xcb_disconnect(c);
        c = nullptr;
    }
    server.reset();
    dir.reset();
}

bool tst_ShellE2E::startServer(const QStringList &screens)
{
    server = std::make_unique<XvfbServer>();
    if (!server->start(screens))
        return false;
    c = xcb_connect(server->display().constData(), nullptr);
    // xcb_connect returns a connection object even on failure and reports the failure through
    // xcb_connection_has_error. c is therefore set in both cases, and cleanup disconnects it
    // either way.
    return !xcb_connection_has_error(c);
}

// Runs a copy of the executable from a folder of its own, so that its settings file is this
// test's alone.
bool tst_ShellE2E::startProgram(
    const QStringList &arguments, int drawMode, bool displayInEnvironment)
{
    dir = std::make_unique<QTemporaryDir>();
    if (!dir->isValid())
        return false;
    const QString exe = dir->filePath("qvBrantol");
    if (!QFile::copy(QVBRANTOL_EXE, exe))
        return false;
    // With the default of -1 no ini is written, so the program starts with its own settings. Draw
    // mode 0, for example, writes the three lines "[General]", "DrawMode=0" and an empty line.
    if (drawMode >= 0) {
        QFile ini(dir->filePath("qvBrantol.ini"));
        if (!ini.open(QIODevice::WriteOnly))
            return false;
        ini.write("[General]\nDrawMode=" + QByteArray::number(drawMode) + "\n");
    }

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // When DISPLAY is removed, the program can only reach the server through an explicit -display
    // argument.
    if (displayInEnvironment)
        env.insert("DISPLAY", server->display());
    else
        env.remove("DISPLAY");
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("XDG_RUNTIME_DIR", dir->path());
    // The program writes its raise/lower lines to this path, and flagLog reads them back from the
    // same folder.
    env.insert("QVBRANTOL_FLAG_LOG", dir->filePath("flag.log"));
    program = std::make_unique<ChildProcess>();
    program->setProcessEnvironment(env);
    program->start(exe, arguments);
    // This only waits for the process to start. Tests wait for its windows separately.
    return program->waitForStarted(5000);
}

X11Tools tst_ShellE2E::tools(int screen) const
{
    // A screen number is appended to the display name as ".<screen>", so each tool talks to that
    // screen's root.
    return X11Tools(server->display() + '.' + QByteArray::number(screen));
}

bool tst_ShellE2E::xdotool(const QString &command, int screen)
{
    const bool done = tools(screen).xdotool(command);
    // The fixed pause gives the program time to take the event before the caller checks whether it
    // is still running.
    QTest::qWait(200); // lets the program take the event
    return done;
}

// The mapped windows of the program on one screen, from xwininfo's tree.
QList<WindowInfo> tst_ShellE2E::saverWindows(int screen)
{
    const QString tree = tools(screen).output("xwininfo", { "-root", "-children" });
    // The pattern captures the id, width, height, x and y of each top-level "qvBrantol Qt" window.
    // The QRect below reorders them into x, y, width, height.
    static const QRegularExpression line(
        R"(^\s+(0x[0-9a-f]+) "qvBrantol Qt": \("qvBrantol" "qvBrantol Qt"\)\s+(\d+)x(\d+)\+(-?\d+)\+(-?\d+))",
        QRegularExpression::MultilineOption);
    QList<WindowInfo> windows;
    QRegularExpressionMatchIterator it = line.globalMatch(tree);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const QString id = m.captured(1);
        const QString info = tools(screen).output("xwininfo", { "-id", id });
        // The tree also lists unmapped windows, so each candidate is queried again and only
        // viewable windows are kept.
        if (!info.contains("Map State: IsViewable"))
            continue;
        WindowInfo window;
        window.id = id.toUInt(nullptr, 16);
        window.geometry = QRect(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(2).toInt(),
            m.captured(3).toInt());
        windows.append(window);
    }
    return windows;
}

bool tst_ShellE2E::waitForSaverWindows()
{
    QElapsedTimer clock;
    clock.start();
    // This polls every 100 ms for up to 10 s and gives up early if the program exits. It requires
    // exactly one window on each of two screens, so it suits only two-screen servers.
    while (clock.elapsed() < 10000 && program->running()) {
        if (saverWindows(0).size() == 1 && saverWindows(1).size() == 1)
            return true;
        QTest::qWait(100);
    }
    return false;
}

QStringList tst_ShellE2E::flagLog()
{
    QFile file(dir->filePath("flag.log"));
    // A missing log reads as an empty list, which previewInHost expects.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

void tst_ShellE2E::saverCoversScreens_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("lower case") << QStringList { "/s" };
    QTest::newRow("upper case") << QStringList { "/S" };
    // Arguments after the first switch must not change the mode.
    QTest::newRow("further arguments ignored") << QStringList { "/s", "/p", "1234" };
}

void tst_ShellE2E::saverCoversScreens()
{
    QFETCH(QStringList, arguments);
    QVERIFY(startServer({ "800x600x24", "640x480x24" }));
    QVERIFY(!tools(0).cursorHidden()); // the server's own cursor shows before the saver starts

    QVERIFY(startProgram(arguments));
    QVERIFY(waitForSaverWindows());
    for (int screen = 0; screen < 2; ++screen) {
        const QList<WindowInfo> windows = saverWindows(screen);
        QCOMPARE(windows.size(), 1);
        QCOMPARE(windows.first().geometry, screenRects[screen]);

        // The pointer is moved onto this screen first, so cursorHidden checks the cursor over the
        // saver's window there.
        QVERIFY(xdotool(QString("mousemove --screen %1 50 50").arg(screen)));
        QVERIFY(tools(screen).cursorHidden());

        const QImage shot = tools(screen).screenshot("root");
        QCOMPARE(shot.size(), screenRects[screen].size());
        const int black = countPixels(shot, isBlack);
        const int red = countPixels(shot, isSignRed);
        // More than half the screen must be black; on 800x600 that means over 240000 pixels.
        QVERIFY2(black > shot.width() * shot.height() / 2, qPrintable(QString::number(black)));
        QVERIFY2(red > 50, qPrintable(QString::number(red)));
        keepScreenshot(shot, QString("saver-screen%1.png").arg(screen));
    }
    QVERIFY(program->running());
    // Any key press must end the saver with a normal exit and code 0.
    QVERIFY(xdotool("key a"));
    QVERIFY(program->waitForEnd(5000));
    QCOMPARE(program->exitStatus(), QProcess::NormalExit);
    QCOMPARE(program->exitCode(), 0);
}

void tst_ShellE2E::saverEnds_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QStringList>("steps"); // "screen:xdotool command"
    QTest::addColumn<int>("endingStep"); // the steps before it leave the saver running
    QTest::addColumn<int>("closedScreen"); // -1: either

    QTest::newRow("key press") << "/s" << QStringList { "0:key a" } << 0 << -1;
    QTest::newRow("key press, upper case switch")
        << "/S" << QStringList { "1:key Escape" } << 0 << -1;
    // In click rows, the move alone must not end the saver, but the press at step 1 must, and only
    // the window on the clicked screen closes first.
    QTest::newRow("left click on the first screen")
        << "/s" << QStringList { "0:mousemove --screen 0 10 10", "0:click 1" } << 1 << 0;
    QTest::newRow("right press on the second screen")
        << "/s" << QStringList { "1:mousemove --screen 1 10 10", "1:mousedown 3" } << 1 << 1;
    // The release, key release and wheel clicks 4 and 5 at steps 1 to 5 must all leave the saver
    // running; only the left click at step 6 ends it.
    QTest::newRow("releases and wheel do not end it")
        << "/s"
        << QStringList { "0:mousemove --screen 0 10 10", "0:mouseup 1", "0:keyup a", "0:click 4",
               "0:click 5", "0:mouseup 3", "0:click 1" }
        << 6 << 0;

    QStringList moves;
    for (int i = 0; i < 12; ++i) {
        // Odd i goes to screen 0 and even i to screen 1. The first move, i=0, goes to 20,30 on
        // screen 1, and the last, i=11, goes to 97,85 on screen 0. Every move lands on a new
        // point, so each one is a real motion.
        const int screen = i % 2 ? 0 : 1; // the twelfth lands on the first screen
        moves << QString("%1:mousemove --screen %1 %2 %3")
                     .arg(screen)
                     .arg(20 + 7 * i)
                     .arg(30 + 5 * i);
    }
    QTest::newRow("twelfth move over both screens") << "/s" << moves << 11 << 0;
    QStringList sixAndSix;
    for (int i = 0; i < 12; ++i) {
        const int screen = i < 6 ? 0 : 1;
        // X runs from 30 to 129 in steps of 9 at y 40: six moves on screen 0, then six on screen
        // 1. The count spans both screens, so the twelfth move ends the saver on screen 1.
        sixAndSix << QString("%1:mousemove --screen %1 %2 40").arg(screen).arg(30 + 9 * i);
    }
    QTest::newRow("six moves on each screen") << "/S" << sixAndSix << 11 << 1;
}

void tst_ShellE2E::saverEnds()
{
    QFETCH(QString, mode);
    QFETCH(QStringList, steps);
    QFETCH(int, endingStep);
    QFETCH(int, closedScreen);

    QVERIFY(startServer({ "800x600x24", "640x480x24" }));
    QVERIFY(startProgram({ mode }));
    QVERIFY(waitForSaverWindows());
    // Before any input, each of the two windows has logged one raise with an empty visible list.
    QCOMPARE(flagLog(), QStringList({ "raise visible=", "raise visible=" }));

    for (int i = 0; i < steps.size(); ++i) {
        const int colon = steps.at(i).indexOf(':');
        // The text before the first colon is the screen; for example, "1:key Escape" runs "key
        // Escape" on screen 1.
        QVERIFY(xdotool(steps.at(i).mid(colon + 1), steps.at(i).left(colon).toInt()));
        // Only steps before endingStep are checked, so the ending step and any later ones may end
        // the program.
        if (i < endingStep)
            QVERIFY2(program->running(), qPrintable("ended by step " + QString::number(i)));
    }
    QVERIFY(program->waitForEnd(5000));
    QCOMPARE(program->exitStatus(), QProcess::NormalExit);
    QCOMPARE(program->exitCode(), 0);

    // Raised by each window before any was shown; lowered by each, the last-created first.
    // The screens listed are those still showing a saver window at that moment: the window
    // that closed hides at once, the others stay until they are destroyed.
    const QStringList log = flagLog();
    const QStringList closedFirst
        = { "raise visible=", "raise visible=", "lower visible=1", "lower visible=" };
    const QStringList closedSecond
        = { "raise visible=", "raise visible=", "lower visible=0", "lower visible=0" };
    if (closedScreen == 0)
        QCOMPARE(log, closedFirst);
    else if (closedScreen == 1)
        QCOMPARE(log, closedSecond);
    else
        QVERIFY2(log == closedFirst || log == closedSecond, qPrintable(log.join(" | ")));
}

// "Fixed" centres the sign at a third of the screen's height.
void tst_ShellE2E::fixedPlacement()
{
    QVERIFY(startServer({ "800x600x24", "640x480x24" }));
    QVERIFY(startProgram({ "/s" }, 0));
    QVERIFY(waitForSaverWindows());

    const QImage picture(QVBRANTOL_PICTURE);
    QCOMPARE(picture.size(), QSize(300, 300));
    // The sign's side is a third of the screen's height: 200 on 600, or 160 on 480. It is centred,
    // so 800x600 gives x (800-200)/2=300 and y (600-200)/2=200, and 640x480 gives 240,160.
    const QRect expectedRects[] = { QRect(300, 200, 200, 200), QRect(240, 160, 160, 160) };
    for (int screen = 0; screen < 2; ++screen) {
        const QImage expected
            = signFrame(picture, screenRects[screen].size(), expectedRects[screen]);
        // This retakes the screenshot until it matches the expected frame exactly or 5000 ms pass.
        // The compare then reports the last shot taken.
        const QImage shot = tools(screen).screenshotUntil(
            "root", [&expected](const QImage &image) { return image == expected; }, 5000);
        QCOMPARE(shot, expected);
    }
    QVERIFY(xdotool("key a"));
    QVERIFY(program->waitForEnd(5000));
    QCOMPARE(program->exitCode(), 0);
}

void tst_ShellE2E::previewInHost_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("handle"); // how the host's id is written, "%1" for its decimal
    QTest::addColumn<bool>("displayArgument"); // the display given by -display, without DISPLAY
    QTest::addColumn<QString>("ending");

    QTest::newRow("host destroyed") << "/p"
                                    << "%1" << false << "destroy";
    QTest::newRow("host destroyed, upper case switch") << "/P"
                                                       << "%1" << false << "destroy";
    QTest::newRow("window manager asks to close") << "/p"
                                                  << "%1" << false << "WM_DELETE_WINDOW";
    // Decimal, whatever its first digit: not read as octal.
    QTest::newRow("handle with a leading zero") << "/p"
                                                << "0%1" << false << "destroy";
    QTest::newRow("display named by -display") << "/p"
                                               << "%1" << true << "destroy";
}

void tst_ShellE2E::previewInHost()
{
    QFETCH(QString, mode);
    QFETCH(QString, handle);
    QFETCH(bool, displayArgument);
    QFETCH(QString, ending);

    QVERIFY(startServer({ "800x600x24" }));
    // The host is a white 320x240 window at 50,60 on the first screen, so any part the preview
    // leaves uncovered shows as white.
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t host = xcb_generate_id(c);
    const uint32_t white[] = { screen->white_pixel };
    xcb_create_window(c, XCB_COPY_FROM_PARENT, host, screen->root, 50, 60, 320, 240, 0,
        XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, white);
    xcb_map_window(c, host);
    xcb_flush(c);

    // The trailing "ignored" argument must not matter; handle.arg writes the host id in decimal,
    // with a leading 0 in one row.
    QStringList arguments { mode, handle.arg(host), "ignored" };
    if (displayArgument)
        arguments = QStringList { "-display", server->display() } + arguments;
    QVERIFY(startProgram(arguments, -1, !displayArgument));
    const QString hostId = "0x" + QString::number(host, 16);
    QString child;
    QElapsedTimer clock;
    clock.start();
    static const QRegularExpression line(
        R"(^\s+(0x[0-9a-f]+) "qvBrantol Qt")", QRegularExpression::MultilineOption);
    // This polls the host's children every 100 ms, for up to 10 s, until a viewable "qvBrantol Qt"
    // child appears.
    while (child.isEmpty() && clock.elapsed() < 10000 && program->running()) {
        const QString tree = tools().output("xwininfo", { "-id", hostId, "-children" });
        const QRegularExpressionMatch m = line.match(tree);
        if (m.hasMatch()
            && tools().output("xwininfo", { "-id", m.captured(1) }).contains("IsViewable"))
            child = m.captured(1);
        else
            QTest::qWait(100);
    }
    QVERIFY(!child.isEmpty());
    const QString info = tools().output("xwininfo", { "-id", child });
    // The child must sit at the host's origin at exactly the host's 320x240 size.
    QVERIFY(info.contains("Relative upper-left X:  0\n"));
    QVERIFY(info.contains("Relative upper-left Y:  0\n"));
    QVERIFY(info.contains("Width: 320\n"));
    QVERIFY(info.contains("Height: 240\n"));

    // Black with the sign, covering the white host.
    const QImage shot = tools().screenshotUntil(
        hostId, [](const QImage &image) { return countPixels(image, isSignRed) > 20; }, 5000);
    const int red = countPixels(shot, isSignRed);
    const int white_ = countPixels(shot, isWhite);
    QCOMPARE(shot.size(), QSize(320, 240));
    QVERIFY2(red > 20, qPrintable(QString::number(red)));
    // Fewer than a tenth of the host's pixels, 7680, may still be white.
    QVERIFY2(white_ < 320 * 240 / 10, qPrintable(QString::number(white_)));
    keepScreenshot(shot, "preview-host.png");

    // In preview mode, none of this input may end the program, unlike in saver mode.
    for (const char *command :
        { "mousemove 150 150", "click 1", "click 3", "key a", "key Escape", "mousemove 200 180" }) {
        QVERIFY(xdotool(command));
        QVERIFY2(program->running(), command);
    }

    if (ending == "destroy") {
        xcb_destroy_window(c, host);
    } else {
        auto atom = [this](const char *name) {
            // The atom is interned with only_if_exists 0, so it is created if it is missing; a
            // failed reply gives XCB_ATOM_NONE.
            xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
                c, xcb_intern_atom(c, 0, uint16_t(qstrlen(name)), name), nullptr);
            const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
            free(reply);
            return value;
        };
        xcb_client_message_event_t event = {};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = child.toUInt(nullptr, 16);
        event.type = atom("WM_PROTOCOLS");
        event.data.data32[0] = atom(ending.toLatin1().constData());
        // SendEvent with an empty event mask delivers the message to the client that created the
        // child window, which is the program.
        xcb_send_event(
            c, 0, event.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
    }
    // The flush is needed on both paths; without it the destroy or the message could stay queued
    // on this connection.
    xcb_flush(c);
    QVERIFY(program->waitForEnd(5000));
    QCOMPARE(program->exitStatus(), QProcess::NormalExit);
    QCOMPARE(program->exitCode(), 0);
    // A preview run writes no raise or lower lines, so the log is missing or empty.
    QVERIFY(flagLog().isEmpty());
}

void tst_ShellE2E::badHandle_data()
{
    QTest::addColumn<QStringList>("arguments"); // "%1": a window's id in decimal, "%2" in hex

    QTest::newRow("no handle") << QStringList { "/p" };
    QTest::newRow("letters") << QStringList { "/p", "abc" };
    QTest::newRow("hexadecimal") << QStringList { "/p", "0x400000" };
    QTest::newRow("hexadecimal of a window") << QStringList { "/p", "0x%2" };
    QTest::newRow("zero") << QStringList { "/P", "0" };
    QTest::newRow("negative") << QStringList { "/p", "-4194304" };
    QTest::newRow("beyond 32 bits") << QStringList { "/p", "99999999999" };
    QTest::newRow("names no window") << QStringList { "/p", "unused" };
    // A window that exists but cannot take the preview: X11 reparents only within a screen.
    QTest::newRow("host on another screen") << QStringList { "/p", "%1" };
}

void tst_ShellE2E::badHandle()
{
    QFETCH(QStringList, arguments);

    QVERIFY(startServer({ "800x600x24", "640x480x24" }));
    // A freshly generated id that is never created names no window.
    if (arguments.value(1) == "unused")
        arguments[1] = QString::number(xcb_generate_id(c));
    if (arguments.value(1).contains('%')) {
        // A mapped window on the first screen, or on the second where the row says so.
        xcb_screen_iterator_t roots = xcb_setup_roots_iterator(xcb_get_setup(c));
        // The data tag picks the second screen's root. A window there exists but cannot be the
        // preview's parent.
        if (QString(QTest::currentDataTag()).contains("another screen"))
            xcb_screen_next(&roots);
        const xcb_window_t host = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, host, roots.data->root, 10, 10, 200, 150, 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, roots.data->root_visual, 0, nullptr);
        xcb_map_window(c, host);
        xcb_flush(c);
        // %1 becomes the id in decimal and %2 in hexadecimal, so "0x%2" is the window's hex id.
        arguments[1].replace("%1", QString::number(host)).replace("%2", QString::number(host, 16));
    }
    // Watch for any window that the program maps.
    MapWatcher watcher(c);

    QVERIFY(startProgram(arguments));
    QVERIFY(program->waitForEnd(5000));
    QCOMPARE(program->exitStatus(), QProcess::NormalExit);
    // Every rejected handle must give exit code 2 and exactly one line of more than 10 bytes on
    // stderr.
    QCOMPARE(program->exitCode(), 2);
    const QByteArray error = program->readAllStandardError();
    QVERIFY2(error.count('\n') == 1, error);
    QVERIFY(error.endsWith('\n') && error.size() > 10);
    QCOMPARE(watcher.maps(), 0);
}

// This uses a QCoreApplication: the test shows no windows of its own and only drives other
// processes.
QTEST_GUILESS_MAIN(tst_ShellE2E)
#include "tst_shell_e2e.moc"
