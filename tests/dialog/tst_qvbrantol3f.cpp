/*
 * Tests qvBrantol3F, a fixed-size dialog whose grid holds seven flag buttons in row 0, a group box
 * with a QtBrantol preview, a group box with a draw-mode list, and an OK/Cancel box. Each run uses
 * one resolution taken from QT_FONT_DPI, and the Resolution table gives the reference sizes and
 * credit-line positions for it. A settings file next to the executable is removed before and after
 * each test, and some tests pre-write it to check how the mode is read and written. The probes
 * reach the preview, its frame counter and picture, and the credit lines. Image helpers find lit
 * rows and build expected frames to compare against paintCredits output. ModalCloser dismisses
 * message boxes so that clicks on OK cannot block.
 */
#include "qtbrantol.h"
#include "qtbrantolprobe.h"
#include "qvbrantol3f.h"
#include "qvbrantol3fprobe.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QtTest>

namespace {

// Each registration of this test runs it at one resolution, given by QT_FONT_DPI.
int requestedDpi() { return qEnvironmentVariableIntValue("QT_FONT_DPI"); }

// Reference values for one resolution; d is matched against the value of QT_FONT_DPI.
struct Resolution
{
    int d;
    QSize dialogSize;
    int tops[4]; // reference tops of credit lines 1 to 4
    int margin; // the contact line ends here above the bottom
};

// The 120 dpi row is the 96 dpi row scaled by 1.25 and rounded: 480 × 1.25 = 600, 19 × 1.25 =
// 23.75 → 24, 139 × 1.25 = 173.75 → 174.
const Resolution resolutions[] = {
    { 96, QSize(480, 384), { 19, 67, 115, 139 }, 19 },
    { 120, QSize(600, 480), { 24, 84, 144, 174 }, 24 },
};

// Null for any resolution not in the table; the data functions then add no rows.
const Resolution *currentResolution()
{
    for (const Resolution &r : resolutions) {
        if (r.d == requestedDpi())
            return &r;
    }
    return nullptr;
}

QString settingsPath() { return QCoreApplication::applicationDirPath() + "/qvBrantol.ini"; }

// Handles a directory at the path as well as a file, since failedWriteIsReported leaves a
// directory there.
void removeSettings()
{
    const QFileInfo info(settingsPath());
    if (info.isDir())
        QDir(settingsPath()).removeRecursively();
    else if (info.exists())
        QFile::remove(settingsPath());
}

// A failed QVERIFY here returns from this helper only; the calling test goes on running but is
// already marked failed.
void writeSettingsFile(const QByteArray &content)
{
    QFile file(settingsPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// The "<no file>" marker lets comparisons tell a missing file apart from an empty one.
QByteArray settingsContent()
{
    QFile file(settingsPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<no file>");
}

// Ignores alpha: any non-zero red, green or blue counts as painted.
bool isLit(QRgb pixel) { return (pixel & 0xffffff) != 0; }

bool rowLit(const QImage &image, int y)
{
    for (int x = 0; x < image.width(); ++x) {
        if (isLit(image.pixel(x, y)))
            return true;
    }
    return false;
}

// The half-open range [from, to) is clamped to the image, so callers may pass rows above 0 or past
// the bottom.
bool rowsLit(const QImage &image, int from, int to)
{
    for (int y = qMax(from, 0); y < qMin(to, image.height()); ++y) {
        if (rowLit(image, y))
            return true;
    }
    return false;
}

// Where something is painted, whatever its brightness: painting the same antialiased text twice
// brightens its edges but must not move it.
QImage litMask(const QImage &image)
{
    QImage mask(image.size(), QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            mask.setPixel(x, y, isLit(image.pixel(x, y)) ? 0xffffffff : 0xff000000);
    }
    return mask;
}

QImage blackImage(const QSize &size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::black);
    return image;
}

// The frame that the preview draws in Fixed mode: the picture centred, a third of the frame's
// height or its own where that is less, on black.
QImage fixedSignFrame(const QImage &picture, const QImage &like)
{
    // For a 400×300 frame and a 600×300 picture: h = min(100, 300) = 100, w = 600 × 100 / 300 =
    // 200, so the picture is drawn at (100, 100) with size 200×100.
    const int W = like.width();
    const int H = like.height();
    const int h = qMin(H / 3, picture.height());
    const int w = picture.width() * h / picture.height();
    QImage frame = blackImage(like.size());
    // The resolution is copied from like, so both images carry the same dots per metre.
    frame.setDotsPerMeterX(like.dotsPerMeterX());
    frame.setDotsPerMeterY(like.dotsPerMeterY());
    QPainter painter(&frame);
    painter.drawImage(QRectF((W - w) / 2, (H - h) / 2, w, h), picture, QRectF(picture.rect()));
    return frame;
}

// Summed in 64 bits so that large images cannot overflow the total.
qint64 brightness(const QImage &image)
{
    qint64 sum = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            sum += qRed(pixel) + qGreen(pixel) + qBlue(pixel);
        }
    }
    return sum;
}

// Reads row 0, columns 0 to 6, and keeps nulls in place so that index = flag number − 1; the list
// is empty if the dialog has no grid layout.
QList<QPushButton *> flagButtonsOf(qvBrantol3F &dialog)
{
    QList<QPushButton *> buttons;
    auto *layout = qobject_cast<QGridLayout *>(dialog.layout());
    for (int column = 0; layout && column < 7; ++column) {
        QLayoutItem *item = layout->itemAtPosition(0, column);
        buttons << (item ? qobject_cast<QPushButton *>(item->widget()) : nullptr);
    }
    return buttons;
}

QPushButton *boxButton(qvBrantol3F &dialog, QDialogButtonBox::StandardButton which)
{
    auto *box = dialog.findChild<QDialogButtonBox *>();
    return box ? box->button(which) : nullptr;
}

// Returns {row, column, rowSpan, columnSpan}, or all −1 when the widget is not in the layout, so a
// missing widget fails the comparison.
QVector<int> cellOf(QGridLayout *layout, QWidget *widget)
{
    int row = -1, column = -1, rowSpan = -1, columnSpan = -1;
    const int index = layout->indexOf(widget);
    if (index >= 0)
        layout->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
    return { row, column, rowSpan, columnSpan };
}

QImage iconImage(const QIcon &icon, const QSize &size)
{
    return icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Closes whatever modal window opens while it runs, and keeps the message boxes' texts.
class ModalCloser : public QObject
{
public:
    // Every 20 ms it records the modal window: a message box by its text, any other window by its
    // class name in angle brackets. It then ends the window, with done(0) for dialogs.
    // informativeTexts stays index-aligned with seen.
    ModalCloser()
    {
        connect(&timer, &QTimer::timeout, this, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal)
                return;
            auto *box = qobject_cast<QMessageBox *>(modal);
            seen << (box ? box->text() : QString("<%1>").arg(modal->metaObject()->className()));
            informativeTexts << (box ? box->informativeText() : QString());
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->done(0);
            else
                modal->close();
        });
        timer.start(20);
    }

    QStringList seen;
    QStringList informativeTexts;

private:
    QTimer timer;
};

} // namespace

class tst_qvBrantol3F : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void resolutionIsTheRequestedOne();
    void fixedSize_data();
    void fixedSize();
    void widgetTree();
    void flagButtons_data();
    void flagButtons();
    void slotSignatures();

    void listOpensOnModeRead_data();
    void listOpensOnModeRead();
    void choosingRowChangesPreviewOnly();
    void okWritesMode_data();
    void okWritesMode();
    void closingWithoutOkWritesNothing_data();
    void closingWithoutOkWritesNothing();
    void failedWriteIsReported();

    void creditLinePlaces_data();
    void creditLinePlaces();
    void emptyTitleLeavesRowEmpty_data();
    void emptyTitleLeavesRowEmpty();
    void secondPaintingKeepsLines();
    void previewFramesCarryCredits();
    void previewShowsSignDarkened();
    void flagClickRedrawsWithPair_data();
    void flagClickRedrawsWithPair();
};

// The first credit line shows the application's name, which creditLinePlaces changes and then
// restores.
void tst_qvBrantol3F::initTestCase() { QCoreApplication::setApplicationName("qvBrantol Qt"); }

void tst_qvBrantol3F::init() { removeSettings(); }

void tst_qvBrantol3F::cleanup() { removeSettings(); }

void tst_qvBrantol3F::resolutionIsTheRequestedOne()
{
    // Fails here, with one clear message, when the environment asks for a resolution the table
    // lacks.
    QVERIFY2(currentResolution(), "QT_FONT_DPI must be 96 or 120");
    qvBrantol3F dialog(nullptr);
    QCOMPARE(dialog.logicalDpiX(), requestedDpi());
    QCOMPARE(dialog.logicalDpiY(), requestedDpi());
}

void tst_qvBrantol3F::fixedSize_data()
{
    QTest::addColumn<QSize>("size");
    // Adds no row for an unknown resolution, so only resolutionIsTheRequestedOne fails in that
    // case.
    if (const Resolution *r = currentResolution())
        QTest::newRow(qPrintable(QString("%1 dpi").arg(r->d))) << r->dialogSize;
}

void tst_qvBrantol3F::fixedSize()
{
    QFETCH(QSize, size);
    qvBrantol3F dialog(nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.size(), size);
    QCOMPARE(dialog.minimumSize(), size);
    QCOMPARE(dialog.maximumSize(), size);
    // With the minimum equal to the maximum, a larger resize is clamped back to the fixed size.
    dialog.resize(size + QSize(100, 100));
    QCOMPARE(dialog.size(), size);
}

void tst_qvBrantol3F::widgetTree()
{
    qvBrantol3F dialog(nullptr);
    qvBrantol3FProbe probe(&dialog);
    QCOMPARE(dialog.windowType(), Qt::Dialog);
    QVERIFY(dialog.windowTitle().isEmpty());

    auto *layout = qobject_cast<QGridLayout *>(dialog.layout());
    QVERIFY(layout);
    QCOMPARE(layout->rowCount(), 4);
    QCOMPARE(layout->columnCount(), 7);

    const QList<QGroupBox *> boxes
        = dialog.findChildren<QGroupBox *>(QString(), Qt::FindDirectChildrenOnly);
    QCOMPARE(boxes.size(), 2);
    // The group boxes are told apart by which one holds the preview, not by their order among the
    // children.
    QGroupBox *previewBox
        = probe.preview()->parentWidget() == boxes.at(0) ? boxes.at(0) : boxes.at(1);
    QGroupBox *modeBox = previewBox == boxes.at(0) ? boxes.at(1) : boxes.at(0);
    QCOMPARE(probe.preview()->parentWidget(), previewBox);
    // Below the flag row, each box spans all seven columns in a row of its own: preview in row 1,
    // mode in row 2, buttons in row 3.
    QCOMPARE(cellOf(layout, previewBox), QVector<int>({ 1, 0, 1, 7 }));
    QCOMPARE(cellOf(layout, modeBox), QVector<int>({ 2, 0, 1, 7 }));
    auto *buttonBox = dialog.findChild<QDialogButtonBox *>();
    QVERIFY(buttonBox);
    QCOMPARE(cellOf(layout, buttonBox), QVector<int>({ 3, 0, 1, 7 }));

    QVERIFY(previewBox->title().isEmpty());
    QCOMPARE(previewBox->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    QCOMPARE(previewBox->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    auto *previewLayout = qobject_cast<QGridLayout *>(previewBox->layout());
    QVERIFY(previewLayout);
    QCOMPARE(previewLayout->count(), 1);
    QCOMPARE(cellOf(previewLayout, probe.preview()), QVector<int>({ 0, 0, 1, 1 }));

    QVERIFY(modeBox->title().isEmpty());
    auto *modeLayout = qobject_cast<QGridLayout *>(modeBox->layout());
    QVERIFY(modeLayout);
    QCOMPARE(modeLayout->count(), 2);
    auto *label = modeBox->findChild<QLabel *>();
    auto *list = modeBox->findChild<QComboBox *>();
    QVERIFY(label && list);
    QCOMPARE(label->text(), QString("Draw mode:"));
    QCOMPARE(cellOf(modeLayout, label), QVector<int>({ 0, 0, 1, 1 }));
    QCOMPARE(cellOf(modeLayout, list), QVector<int>({ 1, 0, 1, 1 }));
    QStringList rows;
    for (int row = 0; row < list->count(); ++row) {
        rows << list->itemText(row);
        QVERIFY(list->itemIcon(row).isNull());
        QVERIFY(!list->itemData(row).isValid());
    }
    QCOMPARE(rows, QStringList({ "Fixed", "Jump", "Move", "Stretch" }));

    QCOMPARE(buttonBox->standardButtons(), QDialogButtonBox::Cancel | QDialogButtonBox::Ok);
    const QSize iconSize(16, 16);
    QStyle *style = QApplication::style();
    const QImage okIcon = iconImage(style->standardIcon(QStyle::SP_DialogOkButton), iconSize);
    const QImage cancelIcon
        = iconImage(style->standardIcon(QStyle::SP_DialogCancelButton), iconSize);
    // The standard icons must differ, or the two icon comparisons below could not tell OK from
    // Cancel.
    QVERIFY(okIcon != cancelIcon);
    QCOMPARE(iconImage(buttonBox->button(QDialogButtonBox::Ok)->icon(), iconSize), okIcon);
    QCOMPARE(iconImage(buttonBox->button(QDialogButtonBox::Cancel)->icon(), iconSize), cancelIcon);
}

void tst_qvBrantol3F::flagButtons_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QSize>("size");
    QTest::newRow("1 United Kingdom") << 1 << QSize(28, 18);
    QTest::newRow("2 Galicia") << 2 << QSize(28, 18);
    QTest::newRow("3 Spain") << 3 << QSize(28, 18);
    QTest::newRow("4 France") << 4 << QSize(28, 17);
    QTest::newRow("5 Germany") << 5 << QSize(28, 17);
    QTest::newRow("6 Italy") << 6 << QSize(28, 17);
    QTest::newRow("7 Portugal") << 7 << QSize(28, 18);
}

void tst_qvBrantol3F::flagButtons()
{
    QFETCH(int, number);
    QFETCH(QSize, size);
    const QImage picture(QString(":/Images/flag%1.png").arg(number));
    QCOMPARE(picture.size(), size);
    QVERIFY(picture.hasAlphaChannel());
    QCOMPARE(picture.depth(), 32);

    qvBrantol3F dialog(nullptr);
    // value() gives null for a missing column, which QVERIFY then reports.
    QPushButton *button = flagButtonsOf(dialog).value(number - 1);
    QVERIFY(button);
    QCOMPARE(button->parentWidget(), &dialog);
    QVERIFY(button->text().isEmpty());
    QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);
    // A single available size means the icon was built from this one picture.
    QCOMPARE(button->icon().availableSizes(), QList<QSize>({ size }));
    QCOMPARE(iconImage(button->icon(), size), picture.convertToFormat(QImage::Format_ARGB32));
}

void tst_qvBrantol3F::slotSignatures()
{
    // The connections are made by these signature strings.
    const QMetaObject *meta = &qvBrantol3F::staticMetaObject;
    QStringList signatures;
    // Every method the class adds must be a private slot, so the dialog declares no signals of its
    // own.
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        QCOMPARE(meta->method(i).methodType(), QMetaMethod::Slot);
        QCOMPARE(meta->method(i).access(), QMetaMethod::Private);
        signatures << meta->method(i).methodSignature();
    }
    QCOMPARE(signatures,
        QStringList({ "slotButton1()", "slotButton2()", "slotButton3()", "slotButton4()",
            "slotButton5()", "slotButton6()", "slotButton7()", "slotCancel()",
            "slotComboBox21(int)", "slotBrantol(QImage*)", "slotOk()" }));
    const QMetaMethod comboSlot = meta->method(meta->indexOfSlot("slotComboBox21(int)"));
    QCOMPARE(comboSlot.parameterNames(), QList<QByteArray>({ "_iIndex" }));
}

void tst_qvBrantol3F::listOpensOnModeRead_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("mode");
    // With no file, the mode read is 1, which selects the "Jump" row.
    QTest::newRow("no file: Jump") << QByteArray() << 1 << 1;
    QTest::newRow("3: Stretch") << QByteArray("[General]\nDrawMode=3\n") << 3 << 3;
    QTest::newRow("0: Fixed") << QByteArray("[General]\nDrawMode=0\n") << 0 << 0;
    // Modes 7 and −1 have no row, so the list shows no selection while the preview keeps the mode
    // that was read.
    QTest::newRow("7: no row") << QByteArray("[General]\nDrawMode=7\n") << -1 << 7;
    QTest::newRow("-1: no row") << QByteArray("[General]\nDrawMode=-1\n") << -1 << -1;
}

void tst_qvBrantol3F::listOpensOnModeRead()
{
    QFETCH(QByteArray, file);
    QFETCH(int, row);
    QFETCH(int, mode);
    if (!file.isNull())
        writeSettingsFile(file);

    qvBrantol3F dialog(nullptr);
    qvBrantol3FProbe probe(&dialog);
    QCOMPARE(QtBrantolProbe(probe.preview()).settingsPath(), settingsPath());
    auto *list = dialog.findChild<QComboBox *>();
    QVERIFY(list);
    QCOMPARE(list->currentIndex(), row);
    // Had the list's slot run while the rows were added or selected, a mode outside the rows
    // would have been replaced.
    QCOMPARE(probe.preview()->getDrawMode(), mode);
    // Opening the dialog must neither create the file nor rewrite it.
    QCOMPARE(settingsContent(), file.isNull() ? QByteArray("<no file>") : file);
}

void tst_qvBrantol3F::choosingRowChangesPreviewOnly()
{
    qvBrantol3F dialog(nullptr);
    qvBrantol3FProbe probe(&dialog);
    QtBrantolProbe previewProbe(probe.preview());
    auto *list = dialog.findChild<QComboBox *>();
    QVERIFY(list);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(list->currentText(), QString("Jump"));

    // Down moves from "Jump" (row 1) to "Move" (row 2), and the mode changes without an extra
    // frame being drawn or the file being written.
    const quint32 frames = previewProbe.frameCount();
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->currentText(), QString("Move"));
    QCOMPARE(probe.preview()->getDrawMode(), 2);
    QCOMPARE(previewProbe.frameCount(), frames);
    QVERIFY(!QFile::exists(settingsPath()));
}

void tst_qvBrantol3F::okWritesMode_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("choice");
    QTest::addColumn<int>("written");
    // Without a choice, OK writes back the mode that was read, even 7, which has no row.
    QTest::newRow("no file, untouched") << QByteArray() << -1 << 1;
    QTest::newRow("no file, Move") << QByteArray() << 2 << 2;
    QTest::newRow("3, Fixed") << QByteArray("[General]\nDrawMode=3\n") << 0 << 0;
    QTest::newRow("7, untouched") << QByteArray("[General]\nDrawMode=7\n") << -1 << 7;
    QTest::newRow("7, Jump") << QByteArray("[General]\nDrawMode=7\n") << 1 << 1;
}

void tst_qvBrantol3F::okWritesMode()
{
    QFETCH(QByteArray, file);
    QFETCH(int, choice);
    QFETCH(int, written);
    if (!file.isNull())
        writeSettingsFile(file);

    qvBrantol3F dialog(nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    if (choice >= 0)
        dialog.findChild<QComboBox *>()->setCurrentIndex(choice);
    QPushButton *ok = boxButton(dialog, QDialogButtonBox::Ok);
    QVERIFY(ok);

    // Needed in case a message box opens, so the click cannot block; the test expects none on a
    // successful write.
    ModalCloser closer;
    QTest::mouseClick(ok, Qt::LeftButton);
    QCOMPARE(closer.seen, QStringList());
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QSettings settings(settingsPath(), QSettings::IniFormat);
    QCOMPARE(settings.value("DrawMode").toString(), QString::number(written));
}

void tst_qvBrantol3F::closingWithoutOkWritesNothing_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("how");
    // Three ways of closing times two file states gives six rows.
    for (const char *how : { "Cancel", "Escape", "close" }) {
        QTest::newRow(qPrintable(QString("no file, %1").arg(how))) << QByteArray() << QString(how);
        QTest::newRow(qPrintable(QString("3, %1").arg(how)))
            << QByteArray("[General]\nDrawMode=3\n") << QString(how);
    }
}

void tst_qvBrantol3F::closingWithoutOkWritesNothing()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, how);
    if (!file.isNull())
        writeSettingsFile(file);
    const QByteArray before = settingsContent();

    qvBrantol3F dialog(nullptr);
    qvBrantol3FProbe probe(&dialog);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Mode 2 differs both from the default 1 and from the 3 in the file, so any write would show.
    dialog.findChild<QComboBox *>()->setCurrentIndex(2);
    QCOMPARE(probe.preview()->getDrawMode(), 2);

    if (how == "Cancel")
        QTest::mouseClick(boxButton(dialog, QDialogButtonBox::Cancel), Qt::LeftButton);
    else if (how == "Escape")
        QTest::keyClick(&dialog, Qt::Key_Escape);
    else
        dialog.close();
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(settingsContent(), before);
}

void tst_qvBrantol3F::failedWriteIsReported()
{
    // A directory standing at the settings path cannot be written as a file.
    QVERIFY(QDir().mkpath(settingsPath()));
    qvBrantol3F dialog(nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    ModalCloser closer;
    QTest::mouseClick(boxButton(dialog, QDialogButtonBox::Ok), Qt::LeftButton);
    QCOMPARE(closer.seen.size(), 1);
    QVERIFY2(closer.seen.at(0).contains("draw mode was not saved"), qPrintable(closer.seen.at(0)));
    // The path stands apart from the sentence, so that wrapping the sentence never splits it.
    QCOMPARE(closer.informativeTexts.at(0), QDir::toNativeSeparators(settingsPath()));
    QVERIFY(!dialog.isVisible());
    // The dialog is still accepted after a failed write; the failure is only reported in the
    // message box.
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(QFileInfo(settingsPath()).isDir());
    // Nothing may have been written inside the directory either.
    QVERIFY(QDir(settingsPath()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

void tst_qvBrantol3F::creditLinePlaces_data()
{
    QTest::addColumn<int>("d");
    QTest::addColumn<QVector<int>>("tops");
    QTest::addColumn<int>("margin");
    if (const Resolution *r = currentResolution()) {
        QTest::newRow(qPrintable(QString("%1 dpi").arg(r->d)))
            << r->d << QVector<int>(std::begin(r->tops), std::end(r->tops)) << r->margin;
    }
}

void tst_qvBrantol3F::creditLinePlaces()
{
    QFETCH(int, d);
    QFETCH(QVector<int>, tops);
    QFETCH(int, margin);
    qvBrantol3F dialog(nullptr);
    QCOMPARE(dialog.logicalDpiY(), d);
    // An odd width: every line is centred on column 150.
    QImage image = blackImage(QSize(301, 360));
    dialog.paintCredits(&image);
    const int h = image.height();
    // The line spacing is taken from the third and fourth tops: 139 − 115 = 24 at 96 dpi, 174 −
    // 144 = 30 at 120 dpi.
    const int step = tops.at(3) - tops.at(2);

    // Each line's pixels begin at its reference top or a little below, never above it.
    QVector<int> bandEnds = { tops.at(1), tops.at(2), tops.at(3), tops.at(3) + step };
    for (int line = 0; line < 4; ++line) {
        const int top = tops.at(line);
        // Allowed drop below the top: 96/12 = 8 and 96/16 = 6 rows at 96 dpi, 10 and 7 at 120 dpi.
        const int slack = line == 0 ? d / 12 : d / 16;
        // Rows just above each top must be dark: from row 0 for the first line, and 3 rows up for
        // the others.
        QVERIFY2(!rowsLit(image, line == 0 ? 0 : top - 3, top), qPrintable(QString::number(line)));
        int first = top;
        while (first < bandEnds.at(line) && !rowLit(image, first))
            ++first;
        QVERIFY2(first <= top + slack,
            qPrintable(QString("line %1 begins at %2, top %3").arg(line + 1).arg(first).arg(top)));
    }
    // The contact line ends at the bottom margin or a little above it.
    QVERIFY(!rowsLit(image, h - margin, h));
    int last = h - margin - 1;
    // Searches upward for the contact line's last lit row, within one line spacing above the
    // margin.
    while (last > h - margin - step && !rowLit(image, last))
        --last;
    // d/32 rows of slack, which is 3 at both 96 and 120 dpi.
    QVERIFY2(last >= h - margin - 1 - d / 32,
        qPrintable(QString("contact line ends at %1, h - m = %2").arg(last).arg(h - margin)));
    // The gap between the fourth line's band and the contact line must be empty.
    QVERIFY(!rowsLit(image, tops.at(3) + step, h - margin - step));

    // Every line is centred on w / 2.
    QVector<int> bandStarts = { tops.at(0), tops.at(1), tops.at(2), tops.at(3), h - margin - step };
    bandEnds << h - margin;
    for (int line = 0; line < 5; ++line) {
        int left = image.width(), right = -1;
        for (int y = bandStarts.at(line); y < bandEnds.at(line); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (isLit(image.pixel(x, y))) {
                    left = qMin(left, x);
                    right = qMax(right, x);
                }
            }
        }
        QVERIFY2(right >= 0, qPrintable(QString("line %1 is empty").arg(line + 1)));
        // The line's horizontal middle must lie within 2 px of column 150.
        QVERIFY2(qAbs((left + right) / 2.0 - 150) <= 2.0,
            qPrintable(QString("line %1 spans %2 to %3").arg(line + 1).arg(left).arg(right)));
    }

    // White ink: antialiasing greys its edges but never tints them.
    int white = 0;
    QString tinted;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            // Keeps only the last tinted pixel found, which is enough for the failure message.
            if (qRed(pixel) != qGreen(pixel) || qGreen(pixel) != qBlue(pixel))
                tinted = QString("pixel (%1, %2) is #%3").arg(x).arg(y).arg(pixel, 8, 16);
            white += (pixel & 0xffffff) == 0xffffff;
        }
    }
    QVERIFY2(tinted.isEmpty(), qPrintable(tinted));
    QVERIFY2(white > 0, "no white pixel");

    // The first line is the application's name: another name changes that line and no other.
    const QString name = QCoreApplication::applicationName();
    // The name is restored even if a check below returns early.
    const auto restoreName = qScopeGuard([&] { QCoreApplication::setApplicationName(name); });
    QCoreApplication::setApplicationName("Another name");
    QImage renamed = blackImage(image.size());
    dialog.paintCredits(&renamed);
    const int w = image.width();
    // Only the band above the second line's top may change with the name; everything from there
    // down must stay identical.
    QVERIFY(renamed.copy(0, 0, w, tops.at(1)) != image.copy(0, 0, w, tops.at(1)));
    QCOMPARE(renamed.copy(0, tops.at(1), w, h - tops.at(1)),
        image.copy(0, tops.at(1), w, h - tops.at(1)));
}

void tst_qvBrantol3F::emptyTitleLeavesRowEmpty_data()
{
    QTest::addColumn<bool>("emptyTitle");
    QTest::addColumn<int>("line"); // index into the reference tops
    QTest::newRow("empty title") << true << 2;
    QTest::newRow("empty subtitle") << false << 3;
}

void tst_qvBrantol3F::emptyTitleLeavesRowEmpty()
{
    QFETCH(bool, emptyTitle);
    QFETCH(int, line);
    const Resolution *r = currentResolution();
    QVERIFY(r);
    // The checked band is one spacing tall; for the title at 96 dpi it covers rows 115 to 139.
    const int top = r->tops[line];
    const int bottom = top + (r->tops[3] - r->tops[2]);

    qvBrantol3F dialog(nullptr);
    qvBrantol3FProbe probe(&dialog);
    QImage full = blackImage(QSize(400, 360));
    dialog.paintCredits(&full);
    const QString title = probe.titleLine();
    const QString subtitle = probe.subtitleLine();
    // Clears one of the two lines and keeps the other, so only that line's band may go dark.
    probe.setTitleLines(emptyTitle ? QString() : title, emptyTitle ? subtitle : QString());
    QImage partial = blackImage(full.size());
    dialog.paintCredits(&partial);

    QVERIFY(rowsLit(full, top, bottom));
    QVERIFY(!rowsLit(partial, top, bottom));
    QCOMPARE(partial.copy(0, 0, 400, top), full.copy(0, 0, 400, top));
    QCOMPARE(partial.copy(0, bottom, 400, 360 - bottom), full.copy(0, bottom, 400, 360 - bottom));
}

void tst_qvBrantol3F::secondPaintingKeepsLines()
{
    qvBrantol3F dialog(nullptr);
    QImage once = blackImage(QSize(400, 360));
    dialog.paintCredits(&once);
    QImage twice = blackImage(once.size());
    dialog.paintCredits(&twice);
    dialog.paintCredits(&twice);
    QVERIFY(rowsLit(once, 0, once.height()));
    // Compares only where ink falls, since painting twice brightens antialiased edges.
    QCOMPARE(litMask(twice), litMask(once));
}

void tst_qvBrantol3F::previewFramesCarryCredits()
{
    qvBrantol3F dialog(nullptr);
    qvBrantol3FProbe probe(&dialog);
    QtBrantolProbe previewProbe(probe.preview());
    // A black picture leaves nothing but the credits in the frame.
    previewProbe.setPicture(blackImage(QSize(300, 300)).convertToFormat(QImage::Format_RGB32));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const quint32 shown = previewProbe.frameCount();
    // Waits up to 5 s for two more frames after exposure, so that the frame being checked was
    // drawn from the black picture.
    QTRY_VERIFY_WITH_TIMEOUT(previewProbe.frameCount() >= shown + 2, 5000);

    const QImage *frame = probe.preview()->getImage();
    QCOMPARE(frame->size(), probe.preview()->size());
    QImage expected = blackImage(frame->size());
    dialog.paintCredits(&expected);
    // The frame must equal black plus one painting of the credits.
    QCOMPARE(*frame, expected);
}

// The dialog's preview shows the embedded sign with every channel halved, under the credits.
void tst_qvBrantol3F::previewShowsSignDarkened()
{
    // Fixed: the sign's place follows from the frame's size alone.
    writeSettingsFile("[General]\nDrawMode=0\n");
    qvBrantol3F dialog(nullptr);
    qvBrantol3FProbe probe(&dialog);
    QtBrantolProbe previewProbe(probe.preview());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const quint32 shown = previewProbe.frameCount();
    QTRY_VERIFY_WITH_TIMEOUT(previewProbe.frameCount() >= shown + 2, 5000);

    const QImage *frame = probe.preview()->getImage();
    const QImage sign(":/Images/qvBrantol.png");
    // Halves each channel; for example (200, 101, 50) becomes (100, 50, 25).
    QImage darkened = sign.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < darkened.height(); ++y) {
        for (int x = 0; x < darkened.width(); ++x) {
            const QRgb p = darkened.pixel(x, y);
            darkened.setPixel(x, y, qRgb(qRed(p) / 2, qGreen(p) / 2, qBlue(p) / 2));
        }
    }
    // Both expected frames get the credits, so the only difference between them is the sign's
    // brightness.
    QImage expected = fixedSignFrame(darkened, *frame);
    dialog.paintCredits(&expected);
    QImage fullBright = fixedSignFrame(sign, *frame);
    dialog.paintCredits(&fullBright);
    // Else the sign would be too small or too hidden under the credits for the test to see it.
    QVERIFY(brightness(fullBright) > brightness(expected));

    QVERIFY2(*frame == expected,
        qPrintable(QString("the preview's brightness is %1; the darkened sign gives %2, the sign "
                           "at full brightness %3")
                       .arg(brightness(*frame))
                       .arg(brightness(expected))
                       .arg(brightness(fullBright))));
}

void tst_qvBrantol3F::flagClickRedrawsWithPair_data()
{
    QTest::addColumn<int>("flag");
    QTest::addColumn<int>("clickedBefore");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("subtitle");
    QTest::addColumn<int>("titleBytes");
    QTest::addColumn<int>("subtitleBytes");
    QTest::newRow("1 English") << 1 << 0 << "Civil engineer"
                               << "Fluid mechanics and computational science" << 14 << 41;
    // The byte counts pin the UTF-8 encoding: this title has 37 characters and two ñ of 2 bytes
    // each, giving 39 bytes. Together with the NFC checks they rule out decomposed accents.
    QTest::newRow("2 Galician") << 2 << 0 << "Enxeñeiro de camiños, canais e portos"
                                << "Mecánica de fluidos e ciencia computacional" << 39 << 44;
    QTest::newRow("3 Spanish") << 3 << 0 << "Ingeniero de caminos, canales y puertos"
                               << "Mecánica de fluidos y ciencia computacional" << 39 << 44;
    QTest::newRow("4 French") << 4 << 0 << "Ingénieur civil"
                              << "La mécanique des fluides et la science informatique" << 16 << 52;
    QTest::newRow("5 German") << 5 << 0 << "Bauingenieur"
                              << "Flüssig Mechaniks und Wissenschaftlich Rechnen" << 12 << 47;
    QTest::newRow("6 Italian") << 6 << 0 << "Ingegnere civile"
                               << "Meccanica dei fluidi e informatica" << 16 << 34;
    QTest::newRow("7 Portuguese") << 7 << 0 << "Engenheiro de estradas, canais e portos"
                                  << "Mecânica dos Fluidos e ciência da computação" << 39 << 48;
    QTest::newRow("1 after 3") << 1 << 3 << "Civil engineer"
                               << "Fluid mechanics and computational science" << 14 << 41;
    QTest::newRow("5 twice") << 5 << 5 << "Bauingenieur"
                             << "Flüssig Mechaniks und Wissenschaftlich Rechnen" << 12 << 47;
}

void tst_qvBrantol3F::flagClickRedrawsWithPair()
{
    QFETCH(int, flag);
    QFETCH(int, clickedBefore);
    QFETCH(QString, title);
    QFETCH(QString, subtitle);
    QFETCH(int, titleBytes);
    QFETCH(int, subtitleBytes);

    qvBrantol3F dialog(nullptr);
    qvBrantol3FProbe probe(&dialog);
    QtBrantolProbe previewProbe(probe.preview());
    previewProbe.setPicture(blackImage(QSize(300, 300)).convertToFormat(QImage::Format_RGB32));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QList<QPushButton *> flags = flagButtonsOf(dialog);
    QVERIFY(!flags.contains(nullptr));
    // Zero means that no flag was clicked beforehand.
    if (clickedBefore)
        QTest::mouseClick(flags.at(clickedBefore - 1), Qt::LeftButton);

    // Connected after the dialog's own slot, so it sees the frame as the slot left it.
    QImage frameInClick;
    quint32 countInClick = 0;
    // The dialog is the context object, so this lambda stops being called once the dialog is gone.
    connect(flags.at(flag - 1), &QPushButton::clicked, &dialog, [&] {
        frameInClick = probe.preview()->getImage()->copy();
        countInClick = previewProbe.frameCount();
    });
    const quint32 countBefore = previewProbe.frameCount();
    QTest::mouseClick(flags.at(flag - 1), Qt::LeftButton);
    // The click draws exactly one new frame before this lambda runs.
    QCOMPARE(countInClick, countBefore + 1);

    QCOMPARE(probe.titleLine(), title);
    QCOMPARE(probe.subtitleLine(), subtitle);
    QCOMPARE(probe.titleLine().toUtf8().size(), titleBytes);
    QCOMPARE(probe.subtitleLine().toUtf8().size(), subtitleBytes);
    QCOMPARE(probe.titleLine().normalized(QString::NormalizationForm_C), title);
    QCOMPARE(probe.subtitleLine().normalized(QString::NormalizationForm_C), subtitle);

    // The click's frame: black, then the credits through the frame's signal and once more.
    QImage expected = blackImage(frameInClick.size());
    // Copies the click frame's resolution so that the credits are painted on the same terms as in
    // the preview.
    expected.setDotsPerMeterX(frameInClick.dotsPerMeterX());
    expected.setDotsPerMeterY(frameInClick.dotsPerMeterY());
    dialog.paintCredits(&expected);
    dialog.paintCredits(&expected);
    QCOMPARE(frameInClick, expected);
}

QTEST_MAIN(tst_qvBrantol3F)
#include "tst_qvbrantol3f.moc"
