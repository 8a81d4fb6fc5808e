#include "childprocess.h"
#include "mapwatcher.h"
#include "screenshots.h"
#include "x11tools.h"
#include "xvfbserver.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <xcb/xcb.h>

#include <memory>

namespace {

const QSize screenSize(800, 600);

// The preview host's report: one "name value" pair a line.
QMap<QString, QString> hostReport(const QString &output)
{
    QMap<QString, QString> seen;
    for (const QString &line : output.split('\n', Qt::SkipEmptyParts)) {
        const int space = line.indexOf(' ');
        seen.insert(line.left(space), line.mid(space + 1).trimmed());
    }
    return seen;
}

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
    void hostGoesWhilePreviewStarts_data();
    void hostGoesWhilePreviewStarts();
    void badHandle_data();
    void badHandle();
    void dialogOpens_data();
    void dialogOpens();
    void dialogOkSavesMode_data();
    void dialogOkSavesMode();

private:
    QProcessEnvironment environment() const;
    bool startWine(const QStringList &arguments);
    X11Tools tools() const { return X11Tools(server->display()); }
    QString waitForWindow();
    bool waitForCursorHidden();
    bool waitForNewFrames(int count);
    QString saverPath() const { return dir->filePath("saver/qvBrantol.scr"); }
    QString settingsPath() const { return dir->filePath("saver/qvBrantol.ini"); }
    bool writeDrawMode(int mode);
    bool session(const QString &command, const QStringList &arguments = {});

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<XvfbServer> server;
    // Killing the Wine loader and the X server is enough for the rest of the Wine session to end
    // by itself.
    std::unique_ptr<ChildProcess> program;
    xcb_connection_t *c = nullptr;
};

void tst_SaverWine::initTestCase()
{
    QVERIFY2(QFile::exists(QVBRANTOL_DIST "/qvBrantol.scr"), QVBRANTOL_DIST);
    QVERIFY2(QFile::exists(QVBRANTOL_PREVIEW_HOST), QVBRANTOL_PREVIEW_HOST);
    QVERIFY2(QFile::exists(QVBRANTOL_WINE_PREFIX "/.ready"), QVBRANTOL_WINE_PREFIX);
    for (const char *needed : { "Xvfb", "xdotool", "xwininfo", "import", "bash" })
        QVERIFY2(!QStandardPaths::findExecutable(needed).isEmpty(), needed);
}

void tst_SaverWine::init()
{
    // Beside the prefix, on the same file system, so that its files can be linked.
    QVERIFY(QDir().mkpath(QVBRANTOL_WORK_DIR));
    dir = std::make_unique<QTemporaryDir>(QVBRANTOL_WORK_DIR "/case-XXXXXX");
    QVERIFY(dir->isValid());
    QVERIFY(copyTree(QVBRANTOL_DIST, dir->filePath("saver")));

    QVERIFY(session("copy", { dir->filePath("prefix") }));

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
    if (dir)
        session("end");
    if (c) {
        xcb_disconnect(c);
        c = nullptr;
    }
    server.reset();
    dir.reset();
}

// One step of the Wine session of this case's prefix (winesession.sh says which), within a bound.
bool tst_SaverWine::session(const QString &command, const QStringList &arguments)
{
    ChildProcess step;
    step.setProcessEnvironment(environment());
    step.start("bash",
        QStringList { QVBRANTOL_WINE_SESSION, command,
            command == "copy" ? QString(QVBRANTOL_WINE_PREFIX) : dir->filePath("prefix") }
            + arguments);
    if (!step.waitForFinished(60000)) {
        step.kill();
        step.waitForFinished(1000);
        return false;
    }
    return step.exitStatus() == QProcess::NormalExit && step.exitCode() == 0;
}

QProcessEnvironment tst_SaverWine::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("WINE", QVBRANTOL_WINE);
    env.insert("WINESERVER", QVBRANTOL_WINESERVER);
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
    // The script execs Wine, so that the process is Wine's loader and its exit code the program's.
    program->start(
        "bash", QStringList { QVBRANTOL_WINE_SESSION, "run", dir->filePath("prefix") } + arguments);
    return program->waitForStarted(10000);
}

// The first of the saver's mapped top-level windows. Wine names an X window's class after the
// executable, in lower case.
QString tst_SaverWine::waitForWindow()
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 30000 && program->running()) {
        const QStringList windows = tools().visibleWindows({ "--classname", "^qvbrantol\\.scr$" });
        if (!windows.isEmpty())
            return windows.first();
        QTest::qWait(100);
    }
    return QString();
}

bool tst_SaverWine::waitForCursorHidden()
{
    QElapsedTimer clock;
    clock.start();
    while (!tools().cursorHidden() && clock.elapsed() < 10000 && program->running())
        QTest::qWait(50);
    return tools().cursorHidden();
}

// New frames on the screen, drawn after this was called. The saver reads its X events before it
// draws the next frame; so whatever reached the X server before this call, the window's
// appearance or an input step, the saver has taken in by the second frame. A saver that has
// closed its window draws no more frames.
bool tst_SaverWine::waitForNewFrames(int count)
{
    QImage last = tools().screenshot("root");
    QElapsedTimer clock;
    clock.start();
    while (count > 0 && clock.elapsed() < 10000 && program->running()) {
        const QImage shot = tools().screenshot("root");
        if (shot != last) {
            last = shot;
            --count;
        }
    }
    return count == 0;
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
    QVERIFY(!tools().cursorHidden()); // the server's own cursor shows before the saver starts
    QVERIFY(startWine({ saverPath(), mode }));
    const QString window = waitForWindow();
    QVERIFY(!window.isEmpty());
    QCOMPARE(tools().geometry(window), QRect(QPoint(0, 0), screenSize));
    QVERIFY(waitForCursorHidden());

    // Black, with the sign somewhere: a few red pixels, once the first frames are shown.
    const QImage shot = tools().screenshotUntil(
        "root", [](const QImage &image) { return countPixels(image, isSignRed) > 50; }, 10000);
    const int black = countPixels(shot, isBlack);
    const int red = countPixels(shot, isSignRed);
    keepScreenshot(shot, "wine-saver.png");
    QCOMPARE(shot.size(), screenSize);
    QVERIFY2(black > shot.width() * shot.height() / 2, qPrintable(QString::number(black)));
    QVERIFY2(red > 50, qPrintable(QString::number(red)));
    // Still hidden a frame later: as Wine sets a window up, the server can show no cursor for a
    // moment, whatever cursor the window asks for.
    QVERIFY(waitForNewFrames(1));
    QVERIFY(tools().cursorHidden());
    QVERIFY(program->running());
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
        QVERIFY(tools().xdotool(steps.at(i)));
        // Still drawing after it has taken the step in: the step did not end it. (Under Wine
        // with no window manager, a closed window stays mapped and the process alive for two
        // more seconds, while Wine waits for a window manager to confirm the unmapping.)
        if (i < endingStep)
            QVERIFY2(waitForNewFrames(2), qPrintable("ended by step " + QString::number(i)));
    }
    QVERIFY(program->waitForEnd(10000));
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
    const QImage expected = signFrame(picture, screenSize, QRect((W - h) / 2, (H - h) / 2, h, h));
    const QImage shot = tools().screenshotUntil(
        "root", [&expected](const QImage &image) { return image == expected; }, 10000);
    keepScreenshot(shot, "wine-fixed.png");
    QCOMPARE(shot, expected);
    QVERIFY(tools().xdotool("key a"));
    QVERIFY(program->waitForEnd(10000));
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
    QVERIFY(program->waitForEnd(90000));
    const QString output = QString::fromLocal8Bit(program->readAllStandardOutput());
    const QString errors = QString::fromLocal8Bit(program->readAllStandardError());
    QCOMPARE(program->exitCode(), 0);

    const QMap<QString, QString> seen = hostReport(output);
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

void tst_SaverWine::hostGoesWhilePreviewStarts_data()
{
    // When the host goes: a time after the saver's start, in ms, or as soon as the saver has a
    // window of its own, which falls between the saver's check of the handle and the window's
    // placement wherever the timing of this machine puts it.
    QTest::addColumn<QString>("when");

    for (const char *delay : { "0", "300", "800", "1500" })
        QTest::addRow("after %s ms", delay) << QString(delay);
    QTest::newRow("once the saver has a window") << "window";
}

// A host closed while the preview starts: the saver must end by itself, with the bad-handle
// outcome where its window never got into the host, or with 0 where it was already there.
void tst_SaverWine::hostGoesWhilePreviewStarts()
{
    QFETCH(QString, when);

    QVERIFY(startWine(
        { QVBRANTOL_PREVIEW_HOST, "Z:" + saverPath(), "/p", "152", "112", "early:" + when }));
    QVERIFY(program->waitForEnd(90000));
    const QString output = QString::fromLocal8Bit(program->readAllStandardOutput());
    const QString errors = QString::fromLocal8Bit(program->readAllStandardError());
    const QString context = output + errors;
    QCOMPARE(program->exitCode(), 0);

    const QMap<QString, QString> seen = hostReport(output);
    QVERIFY2(seen.contains("children-before-destroy"), qPrintable(context));
    const QString exit = seen.value("exit");
    if (exit == "0")
        QVERIFY2(seen.value("children-before-destroy") == "1", qPrintable(context));
    else
        QVERIFY2(exit == "2", qPrintable(context));
    QVERIFY2(seen.value("ended-after").toInt() < 10000, qPrintable(context));
    const int lines
        = errors.count(QRegularExpression("^qvBrantol: ", QRegularExpression::MultilineOption));
    QVERIFY2(lines == (exit == "2" ? 1 : 0), qPrintable(context));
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
    MapWatcher watcher(c);

    QVERIFY(startWine(QStringList { saverPath() } + arguments));
    QVERIFY(program->waitForEnd(60000));
    QCOMPARE(program->exitStatus(), QProcess::NormalExit);
    const QByteArray error = program->readAllStandardError();
    QCOMPARE(program->exitCode(), 2);
    QVERIFY2(error.count('\n') == 1 && error.endsWith('\n') && error.size() > 10, error);
    QCOMPARE(watcher.maps(), 0);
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
    QCOMPARE(tools().geometry(window).size(), QSize(480, 384));

    QVERIFY(tools().xdotool("windowfocus --sync " + window));
    QVERIFY(tools().xdotool("key Escape"));
    QVERIFY(program->waitForEnd(10000));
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
    QVERIFY(tools().xdotool("windowfocus --sync " + window));
    for (const QString &key : QStringList { "shift+Tab", choice, "Return" })
        QVERIFY(tools().xdotool("key " + key));
    QVERIFY(program->waitForEnd(10000));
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
