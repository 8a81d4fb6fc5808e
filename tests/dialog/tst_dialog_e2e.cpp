#include "childprocess.h"
#include "qtbrantol.h"
#include "qvbrantol3f.h"
#include "x11tools.h"
#include "xvfbserver.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QtTest>

#include <memory>

namespace {

// What a screenshot of the preview holds. The preview is black where nothing is drawn; the
// darkened sign is at most half bright, so pure white comes only from the credits.
struct PreviewInk
{
    PreviewInk() = default;
    explicit PreviewInk(const QImage &preview)
        : area(preview.width() * preview.height())
        , width(preview.width())
        , nameLeft(preview.width())
    {
        for (int y = 0; y < preview.height(); ++y) {
            for (int x = 0; x < preview.width(); ++x) {
                const QRgb pixel = preview.pixel(x, y) & 0xffffff;
                black += pixel == 0;
                white += pixel == 0xffffff;
                // The first credit line stands in the upper part of the preview.
                if (pixel == 0xffffff && y >= 19 && y < 48) {
                    nameLeft = qMin(nameLeft, x);
                    nameRight = qMax(nameRight, x);
                }
            }
        }
    }

    bool nameCentred() const { return qAbs((nameLeft + nameRight) / 2 - width / 2) <= 3; }
    bool showsCredits() const
    {
        return black > area / 2 && white > 100 && nameRight > nameLeft && nameCentred();
    }

    int area = 0;
    int width = 0;
    int black = 0;
    int white = 0;
    int nameLeft = 0;
    int nameRight = -1;
};

} // namespace

class tst_DialogEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void configurationModeOpens_data();
    void configurationModeOpens();
    void previewShowsCredits();
    void okWritesDrawMode();
    void okThatCannotWriteSaysSo();

private:
    bool startProgram(const QStringList &arguments);
    bool waitForWindow();
    QStringList visibleWindows();
    bool clickOk();
    bool waitForExit();
    QString settingsPath() const { return folder->filePath("qvBrantol.ini"); }

    // Places inside the dialog, taken from a dialog built in this process on the same server.
    QSize dialogSize;
    QPoint okCentre;
    QRect previewRect;

    // The server that main() started for this process.
    const X11Tools tools { qgetenv("DISPLAY") };
    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<ChildProcess> program;
    QString window;
};

void tst_DialogEndToEnd::initTestCase()
{
    QVERIFY(QFile::exists(QVBRANTOL_EXECUTABLE));
    QCOMPARE(QGuiApplication::platformName(), QString("xcb"));
    qvBrantol3F dialog(nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.logicalDpiY(), 96);
    dialogSize = dialog.size();
    QPushButton *ok = dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
    okCentre = ok->mapTo(&dialog, ok->rect().center());
    auto *preview = dialog.findChild<QtBrantol *>();
    previewRect = QRect(preview->mapTo(&dialog, QPoint(0, 0)), preview->size());
    dialog.reject();
}

void tst_DialogEndToEnd::init()
{
    // The executable keeps its settings beside itself: each case runs a copy of its own.
    folder = std::make_unique<QTemporaryDir>();
    QVERIFY(folder->isValid());
    const QString copy = folder->filePath("qvBrantol");
    QVERIFY(QFile::copy(QVBRANTOL_EXECUTABLE, copy));
    QVERIFY(QFile::setPermissions(copy, QFile::permissions(QVBRANTOL_EXECUTABLE)));
    window.clear();
}

void tst_DialogEndToEnd::cleanup()
{
    if (program && program->state() != QProcess::NotRunning) {
        program->kill();
        program->waitForFinished(5000);
    }
    program.reset();
    folder.reset();
}

bool tst_DialogEndToEnd::startProgram(const QStringList &arguments)
{
    program = std::make_unique<ChildProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "xcb");
    program->setProcessEnvironment(environment);
    program->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program->start(folder->filePath("qvBrantol"), arguments);
    return program->waitForStarted(10000);
}

QStringList tst_DialogEndToEnd::visibleWindows()
{
    return tools.visibleWindows({ "--pid", QString::number(program->processId()) });
}

bool tst_DialogEndToEnd::waitForWindow()
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 15000 && program->state() == QProcess::Running) {
        const QStringList found = visibleWindows();
        if (!found.isEmpty()) {
            window = found.first();
            return true;
        }
        QTest::qWait(100);
    }
    return false;
}

bool tst_DialogEndToEnd::clickOk()
{
    return tools.xdotool(QString("mousemove --window %1 %2 %3 click 1")
                             .arg(window)
                             .arg(okCentre.x())
                             .arg(okCentre.y()));
}

bool tst_DialogEndToEnd::waitForExit()
{
    return program->waitForFinished(10000) && program->exitStatus() == QProcess::NormalExit
        && program->exitCode() == 0;
}

void tst_DialogEndToEnd::configurationModeOpens_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("no argument") << QStringList();
    QTest::newRow("/c") << QStringList({ "/c" });
    QTest::newRow("/c:1234") << QStringList({ "/c:1234" });
    QTest::newRow("/s:1") << QStringList({ "/s:1" });
    QTest::newRow("/p:1234") << QStringList({ "/p:1234" });
}

void tst_DialogEndToEnd::configurationModeOpens()
{
    QFETCH(QStringList, arguments);
    QVERIFY(startProgram(arguments));
    QVERIFY(waitForWindow());
    QCOMPARE(tools.geometry(window).size(), QSize(480, 384));

    // Escape closes the dialog without saving, and the run ends with it.
    QVERIFY(tools.xdotool("windowfocus --sync " + window));
    QVERIFY(tools.xdotool("key --clearmodifiers Escape"));
    QVERIFY(waitForExit());
    QVERIFY(!QFile::exists(settingsPath()));
}

void tst_DialogEndToEnd::previewShowsCredits()
{
    QVERIFY(startProgram({}));
    QVERIFY(waitForWindow());
    const QRect geometry = tools.geometry(window);
    QCOMPARE(geometry.size(), dialogSize);

    // The first frames with credits come a few ticks after the window shows, later on a busy
    // machine: screenshots are taken until they show the credits or the time is up.
    PreviewInk ink;
    QElapsedTimer clock;
    clock.start();
    do {
        const QImage screen = tools.screenshot("root");
        QVERIFY(!screen.isNull());
        ink = PreviewInk(screen.copy(previewRect.translated(geometry.topLeft())));
        if (ink.showsCredits())
            break;
        QTest::qWait(100);
    } while (clock.elapsed() < 15000);

    QVERIFY2(ink.black > ink.area / 2,
        qPrintable(QString("%1 of %2 black").arg(ink.black).arg(ink.area)));
    QVERIFY2(ink.white > 100, qPrintable(QString("%1 white pixels").arg(ink.white)));
    QVERIFY(ink.nameRight > ink.nameLeft);
    QVERIFY2(ink.nameCentred(),
        qPrintable(QString("%1 to %2 in %3").arg(ink.nameLeft).arg(ink.nameRight).arg(ink.width)));

    QVERIFY(tools.xdotool("windowfocus --sync " + window));
    QVERIFY(tools.xdotool("key --clearmodifiers Escape"));
    QVERIFY(waitForExit());
}

void tst_DialogEndToEnd::okWritesDrawMode()
{
    QVERIFY(startProgram({}));
    QVERIFY(waitForWindow());
    QCOMPARE(tools.geometry(window).size(), dialogSize);
    QVERIFY(clickOk());
    QVERIFY(waitForExit());
    QVERIFY(QFile::exists(settingsPath()));
    QSettings settings(settingsPath(), QSettings::IniFormat);
    QCOMPARE(settings.value("DrawMode").toString(), QString("1"));
}

void tst_DialogEndToEnd::okThatCannotWriteSaysSo()
{
    // A directory where the settings file belongs: the write must fail.
    QVERIFY(QDir(folder->path()).mkdir("qvBrantol.ini"));
    QVERIFY(startProgram({}));
    QVERIFY(waitForWindow());
    QVERIFY(clickOk());

    // The message opens as a second window, and the run goes on until it is answered.
    QString message;
    QElapsedTimer clock;
    clock.start();
    while (message.isEmpty() && clock.elapsed() < 10000) {
        for (const QString &found : visibleWindows()) {
            if (found != window)
                message = found;
        }
        QTest::qWait(100);
    }
    QVERIFY(!message.isEmpty());
    QCOMPARE(program->state(), QProcess::Running);
    QVERIFY(tools.xdotool("windowfocus --sync " + message));
    QVERIFY(tools.xdotool("key --clearmodifiers Return"));
    QVERIFY(waitForExit());
    QVERIFY(QFileInfo(settingsPath()).isDir());
    QVERIFY(QDir(settingsPath()).isEmpty());
}

int main(int argc, char *argv[])
{
    // The server must run before the application object connects to it.
    XvfbServer server;
    if (!server.startForThisProcess({ "1024x768x24" }, { "-dpi", "96" }))
        return 1;
    int result;
    {
        QApplication app(argc, argv);
        QCoreApplication::setApplicationName("qvBrantol Qt");
        tst_DialogEndToEnd test;
        result = QTest::qExec(&test, argc, argv);
    }
    server.stop();
    return result;
}

#include "tst_dialog_e2e.moc"
