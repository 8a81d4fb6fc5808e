/*
 * Tests how the animation widget loads and saves its draw mode in qvBrantol.ini beside the test
 * executable. init and cleanup clear whatever is at that path, file or directory, so each case
 * starts with nothing there. The read cases put nothing, a file or a directory at the path, then
 * build a widget and compare the mode it reports. The write cases may lay down an earlier file,
 * set a mode, write it, check the raw lines, and read it back with a second widget. Other cases
 * check that reading alone creates no file, that a directory blocks writing, and that destroying
 * the widget writes nothing.
 */
#include "qtbrantol.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

namespace {

// What read() puts at the settings path before building the widget; the data column holds it as an
// int.
enum PathKind { Nothing, File, Directory };

} // namespace

class tst_Settings : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void settingsPath();
    void read_data();
    void read();
    void readWithoutFileCreatesNone();
    void write_data();
    void write();
    void writeIntoDirectory();
    void destructionWritesNothing();

private:
    QString path() const;
    void removeSettings();
    void writeFile(const QByteArray &content);
};

QString tst_Settings::path() const
{
    return QCoreApplication::applicationDirPath() + "/qvBrantol.ini";
}

// A directory needs removeRecursively because QFile::remove cannot delete it; the final check
// records a failure against the running case if anything is left.
void tst_Settings::removeSettings()
{
    const QFileInfo info(path());
    if (info.isDir())
        QDir(path()).removeRecursively();
    else if (info.exists())
        QFile::remove(path());
    QVERIFY(!QFileInfo::exists(path()));
}

// The toolkit keeps parsed settings files and reads one again only when its size or time
// changed, so every file a test writes gets a time of its own.
void tst_Settings::writeFile(const QByteArray &content)
{
    // Shared by every call in the run, so the first write gets the base time plus 1 s, the second
    // plus 2 s, and no two files share a time.
    static int written = 0;
    QFile file(path());
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), qint64(content.size()));
    // Flushed before the time is set, so no buffered bytes written at close can move the
    // modification time again.
    QVERIFY(file.flush());
    const QDateTime stamp = QDateTime(QDate(2001, 1, 1), QTime(0, 0)).addSecs(++written);
    QVERIFY(file.setFileTime(stamp, QFileDevice::FileModificationTime));
    file.close();
}

void tst_Settings::init() { removeSettings(); }

void tst_Settings::cleanup() { removeSettings(); }

void tst_Settings::settingsPath()
{
    QtBrantol widget(nullptr);
    QCOMPARE(widget.getSettingsPath(), path());
}

void tst_Settings::read_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("expected");

    // A fixed 4096-byte pattern, the same on every run (i = 0 gives 13, i = 1 gives 110), that the
    // widget must reject and fall back to 0.
    QByteArray garbage;
    for (int i = 0; i < 4096; ++i)
        garbage.append(char((i * 97 + 13) & 0xff));

    // With no file the mode stays 1. Any file or directory that is present but gives no readable
    // key yields 0. Values outside 0..3, such as 7 and -1, come back unchanged.
    QTest::newRow("no file") << int(Nothing) << QByteArray() << 1;
    QTest::newRow("fixed") << int(File) << QByteArray("[General]\nDrawMode=0\n") << 0;
    QTest::newRow("jump") << int(File) << QByteArray("[General]\nDrawMode=1\n") << 1;
    QTest::newRow("move") << int(File) << QByteArray("[General]\nDrawMode=2\n") << 2;
    QTest::newRow("stretch") << int(File) << QByteArray("[General]\nDrawMode=3\n") << 3;
    QTest::newRow("out of range 7") << int(File) << QByteArray("[General]\nDrawMode=7\n") << 7;
    QTest::newRow("negative -1") << int(File) << QByteArray("[General]\nDrawMode=-1\n") << -1;
    QTest::newRow("key missing") << int(File) << QByteArray("[General]\nOther=2\n") << 0;
    QTest::newRow("key in another section")
        << int(File) << QByteArray("[Other]\nDrawMode=2\n") << 0;
    QTest::newRow("not a number") << int(File) << QByteArray("[General]\nDrawMode=abc\n") << 0;
    QTest::newRow("empty file") << int(File) << QByteArray("") << 0;
    QTest::newRow("binary garbage") << int(File) << garbage << 0;
    QTest::newRow("directory at the path") << int(Directory) << QByteArray() << 0;
}

void tst_Settings::read()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, content);
    QFETCH(int, expected);

    // Nothing leaves the path empty, as init left it.
    if (kind == Directory)
        QVERIFY(QDir().mkpath(path()));
    else if (kind == File)
        writeFile(content);

    QtBrantol widget(nullptr);
    QCOMPARE(widget.getDrawMode(), expected);
}

void tst_Settings::readWithoutFileCreatesNone()
{
    QtBrantol widget(nullptr);
    QCOMPARE(widget.getDrawMode(), 1);
    // A second explicit read with no file keeps the mode at 1 and must not create the file.
    widget.readSettings();
    QCOMPARE(widget.getDrawMode(), 1);
    QVERIFY(!QFileInfo::exists(path()));
}

void tst_Settings::write_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<int>("mode");

    QTest::newRow("stretch, no file") << QByteArray() << 3;
    QTest::newRow("fixed, no file") << QByteArray() << 0;
    QTest::newRow("7, no file") << QByteArray() << 7;
    QTest::newRow("-1, no file") << QByteArray() << -1;
    QTest::newRow("move over jump") << QByteArray("[General]\nDrawMode=1\n") << 2;
    QTest::newRow("jump, same value") << QByteArray("[General]\nDrawMode=1\n") << 1;
    // This earlier file has the key outside any section and a value that is not a number; the
    // write must still leave a well-formed [General] entry.
    QTest::newRow("stretch over garbage") << QByteArray("DrawMode=abc\n") << 3;
}

void tst_Settings::write()
{
    QFETCH(QByteArray, before);
    QFETCH(int, mode);

    // An empty before means no earlier file, since init removed it.
    if (!before.isEmpty())
        writeFile(before);

    {
        // The widget is destroyed before the file is read, so the file must be complete after
        // writeSettings alone.
        QtBrantol widget(nullptr);
        widget.setDrawMode(mode);
        QVERIFY(widget.writeSettings());
        QVERIFY(QFileInfo(path()).isFile());
    }

    QFile file(path());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Whole lines are compared, so a value with a suffix or a stray carriage return fails the
    // check; on failure the lines are shown joined by '|'.
    const QList<QByteArray> lines = file.readAll().split('\n');
    QVERIFY2(lines.contains("[General]"), lines.join('|').constData());
    QVERIFY2(lines.contains("DrawMode=" + QByteArray::number(mode)), lines.join('|').constData());

    // A fresh widget must load exactly the mode written, including the out-of-range ones.
    QtBrantol reader(nullptr);
    QCOMPARE(reader.getDrawMode(), mode);
}

// A settings path that cannot be written is reported and left as it is.
void tst_Settings::writeIntoDirectory()
{
    QVERIFY(QDir().mkpath(path()));
    QtBrantol widget(nullptr);
    // A directory at the path reads as 0, the same as the read row for it.
    QCOMPARE(widget.getDrawMode(), 0);
    widget.setDrawMode(3);
    QVERIFY(!widget.writeSettings());
    // A failed write keeps the mode in memory.
    QCOMPARE(widget.getDrawMode(), 3);
    QVERIFY(QFileInfo(path()).isDir());
    QVERIFY(QDir(path()).isEmpty());
}

void tst_Settings::destructionWritesNothing()
{
    {
        QtBrantol widget(nullptr);
        widget.setDrawMode(2);
    }
    // Destruction alone, after a mode change, must leave the path empty.
    QVERIFY(!QFileInfo::exists(path()));
}

QTEST_MAIN(tst_Settings)
#include "tst_settings.moc"
