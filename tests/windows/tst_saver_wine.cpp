#include "xvfbserver.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <xcb/xcb.h>

#include <csignal>
#include <memory>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A child that dies with the test, even when the test itself is killed. Killing the Wine
// loader and the X server is enough for the rest of that Wine session to end by itself.
class ChildProcess : public QProcess
{
protected:
    void setupChildProcess() override { prctl(PR_SET_PDEATHSIG, SIGKILL); }
};

const QSize screenSize(800, 600);

// QVBRANTOL_SHOT_DIR=<folder> keeps the screenshots for a look.
void keepScreenshot(const QImage &shot, const QString &name)
{
    const QString folder = qEnvironmentVariable("QVBRANTOL_SHOT_DIR");
    if (!folder.isEmpty())
        shot.save(QDir(folder).filePath(name));
}

bool isSignRed(QRgb pixel) { return qRed(pixel) > 200 && qGreen(pixel) < 80 && qBlue(pixel) < 80; }

bool copyTree(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = to + file.mid(from.size());
        if (!QDir().mkpath(QFileInfo(target).path()) || !QFile::copy(file, target))
            return false;
    }
    return true;
}

} // namespace

// The Windows saver, built for Windows, run under Wine on an X server of the test's own and
// driven the way a user and the screen-saver host drive it. Each case runs a copy of the
// saver's folder (its settings file lives beside it) in a copy of the Wine prefix of its own.
class tst_SaverWine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void saverCoversScreen_data();
    void saverCoversScreen();
    void saverEnds_data();
    void saverEnds();
    void fixedPlacement();
    void previewInHost_data();
    void previewInHost();
    void badHandle_data();
    void badHandle();
    void dialogOpens_data();
    void dialogOpens();
    void dialogOkSavesMode_data();
    void dialogOkSavesMode();

private:
    QProcessEnvironment environment() const;
    bool startWine(const QStringList &arguments);
    bool running();
    bool waitForEnd(int msecs);
    QByteArray tool(const QString &name, const QStringList &arguments);
    bool xdotool(const QString &command);
    QStringList visibleWindows();
    QString waitForWindow();
    QRect geometry(const QString &window);
    bool cursorHidden();
    bool waitForCursorHidden();
    bool waitForNewFrames(int count);
    QImage screenshot(const QString &window);
    QString saverPath() const { return dir->filePath("saver/qvBrantol.scr"); }
    QString settingsPath() const { return dir->filePath("saver/qvBrantol.ini"); }
    bool writeDrawMode(int mode);
    void removeServerFolder();

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<XvfbServer> server;
    std::unique_ptr<ChildProcess> program;
    xcb_connection_t *c = nullptr;
};

void tst_SaverWine::initTestCase()
{
    QVERIFY2(QFile::exists(QVBRANTOL_DIST "/qvBrantol.scr"), QVBRANTOL_DIST);
    QVERIFY2(QFile::exists(QVBRANTOL_PREVIEW_HOST), QVBRANTOL_PREVIEW_HOST);
    QVERIFY2(QFile::exists(QVBRANTOL_WINE_PREFIX "/.ready"), QVBRANTOL_WINE_PREFIX);
    for (const char *needed : { "Xvfb", "xdotool", "xwininfo", "import", "cp" })
        QVERIFY2(!QStandardPaths::findExecutable(needed).isEmpty(), needed);
}

void tst_SaverWine::init()
{
    // Beside the prefix, on the same file system, so that its files can be linked.
    QVERIFY(QDir().mkpath(QVBRANTOL_WORK_DIR));
    dir = std::make_unique<QTemporaryDir>(QVBRANTOL_WORK_DIR "/case-XXXXXX");
    QVERIFY(dir->isValid());
    QVERIFY(copyTree(QVBRANTOL_DIST, dir->filePath("saver")));

    // The prefix's files are linked, not copied (it is some 700 MB), but those that Wine
    // rewrites, the registry, are copied: linked, a change would reach every other copy.
    ChildProcess cp;
    cp.start("cp", { "-al", QVBRANTOL_WINE_PREFIX, dir->filePath("prefix") });
    QVERIFY(cp.waitForFinished(60000));
    QCOMPARE(cp.exitCode(), 0);
    for (const char *name : { "system.reg", "user.reg", "userdef.reg" }) {
        const QString copy = dir->filePath(QString("prefix/") + name);
        QVERIFY(QFile::remove(copy));
        QVERIFY(QFile::copy(QString(QVBRANTOL_WINE_PREFIX "/") + name, copy));
    }

    server = std::make_unique<XvfbServer>();
    QVERIFY(
        server->start({ QString("%1x%2x24").arg(screenSize.width()).arg(screenSize.height()) }));
    c = xcb_connect(server->display().constData(), nullptr);
    QVERIFY(!xcb_connection_has_error(c));
}

void tst_SaverWine::cleanup()
{
    if (program) {
        program->kill();
        program->waitForFinished(5000);
        program.reset();
    }
    // Ends every process of this case's Wine session, the saver's children and Wine's own
    // services among them.
    if (dir) {
        ChildProcess kill;
        kill.setProcessEnvironment(environment());
        kill.start(QVBRANTOL_WINESERVER, { "-k" });
        if (!kill.waitForFinished(30000))
            kill.kill();
        kill.waitForFinished(1000);
        removeServerFolder();
    }
    if (c) {
        xcb_disconnect(c);
        c = nullptr;
    }
    server.reset();
    dir.reset();
}

// The server of a Wine session leaves its folder behind, named after the prefix's device and
// inode, holding a lock file: one more in /tmp for every case, unless removed. Debian's Wine
// keeps these folders in a folder of /tmp named in the prefix's file "wineserver", Wine's own
// in /tmp/.wine-<uid>.
void tst_SaverWine::removeServerFolder()
{
    const QString prefix = dir->filePath("prefix");
    struct stat info;
    if (stat(QFile::encodeName(prefix).constData(), &info) != 0)
        return;
    const QString name = QString("server-%1-%2")
                             .arg(qulonglong(info.st_dev), 0, 16)
                             .arg(qulonglong(info.st_ino), 0, 16);
    QFile named(prefix + "/wineserver");
    QStringList parents { QString("/tmp/.wine-%1").arg(getuid()) };
    if (named.open(QIODevice::ReadOnly))
        parents << "/tmp/" + QString::fromLocal8Bit(named.readAll().trimmed());
    for (const QString &parent : parents) {
        QFile::remove(parent + '/' + name + "/lock");
        QDir(parent).rmdir(name);
    }
}

QProcessEnvironment tst_SaverWine::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("WINEPREFIX", dir->filePath("prefix"));
    env.insert("WINEARCH", "win64");
    env.insert("WINEDEBUG", "-all");
    // No Mono or Gecko installer dialogs and no menu entries in the user's home.
    env.insert("WINEDLLOVERRIDES", "mscoree,mshtml=;winemenubuilder.exe=d");
    if (server)
        env.insert("DISPLAY", server->display());
    return env;
}

bool tst_SaverWine::startWine(const QStringList &arguments)
{
    program = std::make_unique<ChildProcess>();
    program->setProcessEnvironment(environment());
    // Elsewhere than the saver's folder: the settings file belongs beside the executable,
    // not in the working directory.
    program->setWorkingDirectory(dir->path());
    program->start(QVBRANTOL_WINE, arguments);
    return program->waitForStarted(10000);
}

bool tst_SaverWine::running()
{
    program->waitForFinished(0);
    return program->state() != QProcess::NotRunning;
}

bool tst_SaverWine::waitForEnd(int msecs)
{
    return program->waitForFinished(msecs) || program->state() == QProcess::NotRunning;
}

QByteArray tst_SaverWine::tool(const QString &name, const QStringList &arguments)
{
    ChildProcess process;
    process.setProcessEnvironment(environment());
    process.start(name, arguments);
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(1000);
        return QByteArray();
    }
    return process.readAllStandardOutput();
}

bool tst_SaverWine::xdotool(const QString &command)
{
    ChildProcess process;
    process.setProcessEnvironment(environment());
    process.start("xdotool", command.split(' '));
    const bool done = process.waitForFinished(10000) && process.exitCode() == 0;
    if (!done)
        process.kill();
    process.waitForFinished(1000);
    return done;
}

// The saver's mapped top-level windows. Wine names an X window's class after the executable,
// in lower case.
QStringList tst_SaverWine::visibleWindows()
{
    const QByteArray found
        = tool("xdotool", { "search", "--onlyvisible", "--classname", "^qvbrantol\\.scr$" });
    QStringList windows;
    for (const QByteArray &line : found.split('\n')) {
        if (!line.trimmed().isEmpty())
            windows << QString::fromLatin1(line.trimmed());
    }
    return windows;
}

QString tst_SaverWine::waitForWindow()
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 30000 && running()) {
        const QStringList windows = visibleWindows();
        if (!windows.isEmpty())
            return windows.first();
        QTest::qWait(100);
    }
    return QString();
}

QRect tst_SaverWine::geometry(const QString &window)
{
    const QString info = tool("xwininfo", { "-id", window });
    auto field = [&info](const QString &name) {
        const QRegularExpression line(
            "^\\s*" + name + ":\\s+(-?\\d+)$", QRegularExpression::MultilineOption);
        const QRegularExpressionMatch m = line.match(info);
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    };
    return QRect(field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"),
        field("Height"));
}

// The cursor that the server shows where the pointer is: hidden when every pixel is clear.
bool tst_SaverWine::cursorHidden()
{
    Display *display = XOpenDisplay(server->display().constData());
    if (!display)
        return false;
    bool hidden = false;
    int event, error;
    if (XFixesQueryExtension(display, &event, &error)) {
        if (XFixesCursorImage *image = XFixesGetCursorImage(display)) {
            hidden = true;
            for (int i = 0; i < image->width * image->height; ++i)
                hidden = hidden && (image->pixels[i] & 0xff000000u) == 0;
            XFree(image);
        }
    }
    XCloseDisplay(display);
    return hidden;
}

bool tst_SaverWine::waitForCursorHidden()
{
    QElapsedTimer clock;
    clock.start();
    while (!cursorHidden() && clock.elapsed() < 10000 && running())
        QTest::qWait(50);
    return cursorHidden();
}

// New frames on the screen, drawn after this was called. The saver reads its X events before it
// draws the next frame; so whatever reached the X server before this call, the window's
// appearance or an input step, the saver has taken in by the second frame. A saver that has
// closed its window draws no more frames.
bool tst_SaverWine::waitForNewFrames(int count)
{
    QImage last = screenshot("root");
    QElapsedTimer clock;
    clock.start();
    while (count > 0 && clock.elapsed() < 10000 && running()) {
        const QImage shot = screenshot("root");
        if (shot != last) {
            last = shot;
            --count;
        }
    }
    return count == 0;
}

QImage tst_SaverWine::screenshot(const QString &window)
{
    return QImage::fromData(tool("import", { "-window", window, "png:-" }), "PNG")
        .convertToFormat(QImage::Format_RGB32);
}

bool tst_SaverWine::writeDrawMode(int mode)
{
    QFile ini(settingsPath());
    return ini.open(QIODevice::WriteOnly)
        && ini.write("[General]\r\nDrawMode=" + QByteArray::number(mode) + "\r\n") > 0;
}

void tst_SaverWine::saverCoversScreen_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("/s") << "/s";
    QTest::newRow("/S") << "/S";
}

void tst_SaverWine::saverCoversScreen()
{
    QFETCH(QString, mode);
    QVERIFY(!cursorHidden()); // the server's own cursor shows before the saver starts
    QVERIFY(startWine({ saverPath(), mode }));
    const QString window = waitForWindow();
    QVERIFY(!window.isEmpty());
    QCOMPARE(geometry(window), QRect(QPoint(0, 0), screenSize));
    QVERIFY(waitForCursorHidden());

    // Black, with the sign somewhere: a few red pixels, once the first frames are shown.
    QImage shot;
    int black = 0;
    int red = 0;
    QElapsedTimer clock;
    clock.start();
    do {
        shot = screenshot("root");
        black = red = 0;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                const QRgb pixel = shot.pixel(x, y);
                black += (pixel & 0xffffff) == 0;
                red += isSignRed(pixel);
            }
        }
    } while (red <= 50 && clock.elapsed() < 10000);
    keepScreenshot(shot, "wine-saver.png");
    QCOMPARE(shot.size(), screenSize);
    QVERIFY2(black > shot.width() * shot.height() / 2, qPrintable(QString::number(black)));
    QVERIFY2(red > 50, qPrintable(QString::number(red)));
    QVERIFY(running());
}

void tst_SaverWine::saverEnds_data()
{
    QTest::addColumn<QStringList>("steps"); // xdotool commands
    QTest::addColumn<int>("endingStep"); // the steps before it leave the saver running

    QTest::newRow("key press") << QStringList { "key a" } << 0;
    QTest::newRow("mouse press") << QStringList { "mousedown 1" } << 0;
    QStringList moves;
    for (int i = 0; i < 12; ++i)
        moves << QString("mousemove %1 %2").arg(100 + 17 * i).arg(80 + 11 * i);
    QTest::newRow("twelfth mouse move") << moves << 11;
}

void tst_SaverWine::saverEnds()
{
    QFETCH(QStringList, steps);
    QFETCH(int, endingStep);

    // "Move" changes every frame, so that new frames show the saver at work. A window shown
    // under the pointer gets a first mouse move from the system, which Qt takes as the
    // pointer's entry, not as a move; Wine sends it once the saver reads its X events, and a
    // move made before then would merge with it and go uncounted.
    QVERIFY(writeDrawMode(2));
    QVERIFY(startWine({ saverPath(), "/s" }));
    QVERIFY(!waitForWindow().isEmpty());
    QVERIFY(waitForNewFrames(2));

    for (int i = 0; i < steps.size(); ++i) {
        QVERIFY(xdotool(steps.at(i)));
        // Still drawing after it has taken the step in: the step did not end it. (Under Wine
        // with no window manager, a closed window stays mapped and the process alive for two
        // more seconds, while Wine waits for a window manager to confirm the unmapping.)
        if (i < endingStep)
            QVERIFY2(waitForNewFrames(2), qPrintable("ended by step " + QString::number(i)));
    }
    QVERIFY(waitForEnd(10000));
    QCOMPARE(program->exitStatus(), QProcess::NormalExit);
    QCOMPARE(program->exitCode(), 0);
}

// "Fixed" centres the sign at a third of the screen's height, as the settings file beside the
// saver asks: the same file the dialog writes.
void tst_SaverWine::fixedPlacement()
{
    QVERIFY(writeDrawMode(0));
    QVERIFY(startWine({ saverPath(), "/s" }));
    QVERIFY(!waitForWindow().isEmpty());

    const QImage picture(QVBRANTOL_PICTURE);
    QCOMPARE(picture.size(), QSize(300, 300));
    const int H = screenSize.height();
    const int W = screenSize.width();
    const int h = qMin(300, H / 3);
    const QRect expectedRect((W - h) / 2, (H - h) / 2, h, h);
    QImage frame(screenSize, QImage::Format_ARGB32);
    frame.fill(Qt::black);
    {
        QPainter painter(&frame);
        painter.drawImage(QRectF(expectedRect), picture, QRectF(0, 0, 300, 300));
    }
    const QImage expected = frame.convertToFormat(QImage::Format_RGB32);

    QImage shot;
    QElapsedTimer clock;
    clock.start();
    do {
        shot = screenshot("root");
    } while (shot != expected && clock.elapsed() < 10000);
    keepScreenshot(shot, "wine-fixed.png");
    QCOMPARE(shot, expected);
    QVERIFY(xdotool("key a"));
    QVERIFY(waitForEnd(10000));
    QCOMPARE(program->exitCode(), 0);
}

void tst_SaverWine::previewInHost_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("ending");

    QTest::newRow("host destroyed") << "/p" << QSize(152, 112) << "destroy";
    QTest::newRow("system command") << "/p" << QSize(152, 112) << "syscommand";
    QTest::newRow("upper case switch, larger host") << "/P" << QSize(320, 240) << "destroy";
}

// The host is a Win32 program of its own that starts the saver into its preview area, as the
// display settings do, and reports what it sees. Under Wine here, a child window of another
// process is not drawn at all (a plain Win32 child of a second process stays just as
// invisible), so the window hierarchy, the size and the end are checked, not pixels.
void tst_SaverWine::previewInHost()
{
    QFETCH(QString, mode);
    QFETCH(QSize, size);
    QFETCH(QString, ending);

    QVERIFY(startWine({ QVBRANTOL_PREVIEW_HOST, "Z:" + saverPath(), mode,
        QString::number(size.width()), QString::number(size.height()), ending }));
    QVERIFY(waitForEnd(90000));
    const QString output = QString::fromLocal8Bit(program->readAllStandardOutput());
    const QString errors = QString::fromLocal8Bit(program->readAllStandardError());
    QCOMPARE(program->exitCode(), 0);

    QMap<QString, QString> seen;
    for (const QString &line : output.split('\n', Qt::SkipEmptyParts)) {
        const int space = line.indexOf(' ');
        seen.insert(line.left(space), line.mid(space + 1).trimmed());
    }
    const QString context = output + errors;
    QVERIFY2(seen.value("host").toULongLong() != 0, qPrintable(context));
    QCOMPARE(seen.value("children"), QString("1"));
    QCOMPARE(seen.value("parent-is-host"), QString("1"));
    QCOMPARE(seen.value("visible"), QString("1"));
    QCOMPARE(seen.value("size"), QString("%1x%2").arg(size.width()).arg(size.height()));
    QCOMPARE(seen.value("position"), QString("0,0"));
    QCOMPARE(seen.value("running"), QString("1"));
    QCOMPARE(seen.value("exit"), QString("0"));
}

void tst_SaverWine::badHandle_data()
{
    QTest::addColumn<QStringList>("arguments");

    QTest::newRow("no handle") << QStringList { "/p" };
    QTest::newRow("empty") << QStringList { "/p", "" };
    QTest::newRow("letters") << QStringList { "/p", "abc" };
    QTest::newRow("zero") << QStringList { "/P", "0" };
    // Past the highest index of a window handle that Wine hands out.
    QTest::newRow("names no window") << QStringList { "/p", "8388592" };
}

void tst_SaverWine::badHandle()
{
    QFETCH(QStringList, arguments);

    // Watch for any window that gets mapped.
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const uint32_t mask[] = { XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY };
    xcb_change_window_attributes(c, screen->root, XCB_CW_EVENT_MASK, mask);
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));

    QVERIFY(startWine(QStringList { saverPath() } + arguments));
    QVERIFY(waitForEnd(60000));
    QCOMPARE(program->exitStatus(), QProcess::NormalExit);
    const QByteArray error = program->readAllStandardError();
    QCOMPARE(program->exitCode(), 2);
    QVERIFY2(error.count('\n') == 1 && error.endsWith('\n') && error.size() > 10, error);

    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    int maps = 0;
    while (xcb_generic_event_t *event = xcb_poll_for_event(c)) {
        maps += (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
        free(event);
    }
    QCOMPARE(maps, 0);
}

void tst_SaverWine::dialogOpens_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("no argument") << QStringList();
    QTest::newRow("/c") << QStringList { "/c" };
}

void tst_SaverWine::dialogOpens()
{
    QFETCH(QStringList, arguments);
    QVERIFY(startWine(QStringList { saverPath() } + arguments));
    const QString window = waitForWindow();
    QVERIFY(!window.isEmpty());
    // Five by four inches at Wine's 96 dots per inch.
    QCOMPARE(geometry(window).size(), QSize(480, 384));

    QVERIFY(xdotool("windowfocus --sync " + window));
    QVERIFY(xdotool("key Escape"));
    QVERIFY(waitForEnd(10000));
    QCOMPARE(program->exitStatus(), QProcess::NormalExit);
    QCOMPARE(program->exitCode(), 0);
    QVERIFY(!QFile::exists(settingsPath()));
}

void tst_SaverWine::dialogOkSavesMode_data()
{
    QTest::addColumn<QString>("choice"); // a key on the draw-mode list
    QTest::addColumn<int>("mode");
    QTest::newRow("first mode") << "Home" << 0;
    QTest::newRow("last mode") << "End" << 3;
}

void tst_SaverWine::dialogOkSavesMode()
{
    QFETCH(QString, choice);
    QFETCH(int, mode);
    QVERIFY(startWine({ saverPath() }));
    const QString window = waitForWindow();
    QVERIFY(!window.isEmpty());

    // The dialog opens with the focus on OK, its default button; the list comes before it.
    // Return on the list is taken by the default button.
    QVERIFY(xdotool("windowfocus --sync " + window));
    for (const QString &key : QStringList { "shift+Tab", choice, "Return" })
        QVERIFY(xdotool("key " + key));
    QVERIFY(waitForEnd(10000));
    QCOMPARE(program->exitStatus(), QProcess::NormalExit);
    QCOMPARE(program->exitCode(), 0);

    QFile ini(settingsPath());
    QVERIFY(ini.open(QIODevice::ReadOnly));
    const QByteArray text = ini.readAll();
    QVERIFY2(text.startsWith("[General]"), text);
    QSettings settings(settingsPath(), QSettings::IniFormat);
    QCOMPARE(settings.childGroups(), QStringList());
    QCOMPARE(settings.value("DrawMode").toString(), QString::number(mode));
}

QTEST_GUILESS_MAIN(tst_SaverWine)
#include "tst_saver_wine.moc"
