/*
 * Tests QtButtonColor, a QPushButton subclass that shows its colour through a "background-color"
 * style sheet, emits colorChanged on every setColor, and opens a QColorDialog when clicked. The
 * tests check the meta-object, construction, the sheet and signal that setColor produces, the
 * rendered face, and getColor after polishing. ColorDialogDriver answers the dialog for the click
 * tests. Its timers can only fire inside the dialog's own event loop, so it must be created before
 * QTest::mouseClick. Its recorded fields are read once the click returns.
 */
#include "qtbuttoncolor.h"

#include <QApplication>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QMetaMethod>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

namespace {

// How ColorDialogDriver ends the dialog; in click_data only AcceptDialog rows expect the colour to
// be applied.
enum DialogAction { AcceptDialog, CancelButton, EscapeKey, CloseWindow };

// Answers the modal colour dialog that a click opens. It looks for the dialog from short
// single-shot timers, a bounded number of times, and a watchdog rejects any colour dialog
// still open, so that a test cannot hang inside the dialog's event loop.
class ColorDialogDriver : public QObject
{
public:
    // Arms the first poll and the watchdog at once; because this driver is the timers' context
    // object, neither callback runs once the driver is destroyed.
    ColorDialogDriver(DialogAction action, const QColor &pick)
        : dialogAction(action)
        , pickColor(pick)
    {
        QTimer::singleShot(retryMs, this, [this] { tick(); });
        QTimer::singleShot(watchdogMs, this, [this] { watchdog(); });
    }

    // Snapshot of the dialog taken by tick before it acts, read by the tests after the click
    // returns; found stays false if no dialog ever appeared.
    bool found = false;
    bool watchdogFired = false;
    QWidget *dialogParent = nullptr;
    QColor initialColor;
    QString title;
    QColorDialog::ColorDialogOptions options;

private:
    // Polling lasts at most 250 × 20 ms = 5000 ms, half the 10000 ms watchdog, so polling gives up
    // well before the watchdog fires.
    static constexpr int retryMs = 20;
    static constexpr int maxTries = 250;
    static constexpr int watchdogMs = 10000;

    // Prefers the active modal widget, then falls back to any visible top-level QColorDialog, so
    // the dialog is found even before it becomes the active modal widget.
    static QColorDialog *openDialog()
    {
        if (auto *dialog = qobject_cast<QColorDialog *>(QApplication::activeModalWidget()))
            return dialog;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<QColorDialog *>(widget);
            if (dialog && dialog->isVisible())
                return dialog;
        }
        return nullptr;
    }

    void tick()
    {
        QColorDialog *dialog = openDialog();
        // Each miss re-arms one more single-shot; after maxTries misses the polling stops silently
        // and the test reports "no colour dialog opened".
        if (!dialog) {
            if (++tries < maxTries)
                QTimer::singleShot(retryMs, this, [this] { tick(); });
            return;
        }
        // Recorded before acting, because AcceptDialog may call setCurrentColor, and initialColor
        // must be the colour the button passed in.
        found = true;
        dialogParent = dialog->parentWidget();
        initialColor = dialog->currentColor();
        title = dialog->windowTitle();
        options = dialog->options();

        // If no button box is found, the Accept and Cancel cases click nothing; the dialog then
        // stays open until the watchdog rejects it, which the tests report through watchdogFired.
        auto *buttons = dialog->findChild<QDialogButtonBox *>();
        switch (dialogAction) {
        case AcceptDialog:
            // An invalid pick accepts whatever colour the dialog opened with, as the "accept-same"
            // row expects.
            if (pickColor.isValid())
                dialog->setCurrentColor(pickColor);
            if (buttons)
                QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
            break;
        case CancelButton:
            if (buttons)
                QTest::mouseClick(buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
            break;
        case EscapeKey:
            QTest::keyClick(dialog, Qt::Key_Escape);
            break;
        case CloseWindow:
            dialog->close();
            break;
        }
    }

    // Rejects dialogs until openDialog finds none, so several stacked colour dialogs are all
    // closed, and marks the run as failed through watchdogFired.
    void watchdog()
    {
        while (QColorDialog *dialog = openDialog()) {
            watchdogFired = true;
            dialog->reject();
        }
    }

    DialogAction dialogAction;
    QColor pickColor;
    int tries = 0;
};

// Expected sheet text; for example QColor(0x20, 0x40, 0x80) gives "background-color: #204080", and
// any alpha is dropped by name().
QString sheetOf(const QColor &color) { return QStringLiteral("background-color: ") + color.name(); }

// Renders an unparented button of the given colour and converts the result to ARGB32, so per-pixel
// alpha checks and image comparisons use one format.
QImage faceOf(const QColor &color)
{
    QtButtonColor button(color, nullptr);
    button.resize(80, 30);
    button.show();
    return button.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

// Lets DialogAction be used as a QTest data column and fetched with QFETCH.
Q_DECLARE_METATYPE(DialogAction)

class tst_QtButtonColor : public QObject
{
    Q_OBJECT

private slots:
    void metaObject();
    void construction();
    void receiverHearsNothingFromConstruction();
    void setColor_data();
    void setColor();
    void setColorTwice();
    void translucentFaceIsOpaque();
    void getColorAfterPolish_data();
    void getColorAfterPolish();
    void click_data();
    void click();
    void dialogParent_data();
    void dialogParent();
};

// The class adds exactly two methods, the public signal first and then the private slot, and no
// properties, enums, class info or invokable constructors.
void tst_QtButtonColor::metaObject()
{
    const QMetaObject &meta = QtButtonColor::staticMetaObject;
    QCOMPARE(meta.className(), "QtButtonColor");
    QCOMPARE(meta.superClass(), &QPushButton::staticMetaObject);
    QCOMPARE(meta.methodCount() - meta.methodOffset(), 2);

    const QMetaMethod signal = meta.method(meta.methodOffset());
    QCOMPARE(signal.methodSignature(), QByteArray("colorChanged(QColor)"));
    QCOMPARE(signal.methodType(), QMetaMethod::Signal);
    QCOMPARE(signal.access(), QMetaMethod::Public);
    QCOMPARE(signal.parameterNames(), QList<QByteArray>() << "_cColor");

    const QMetaMethod slot = meta.method(meta.methodOffset() + 1);
    QCOMPARE(slot.methodSignature(), QByteArray("slotClicked()"));
    QCOMPARE(slot.methodType(), QMetaMethod::Slot);
    QCOMPARE(slot.access(), QMetaMethod::Private);

    QCOMPARE(meta.propertyCount(), meta.propertyOffset());
    QCOMPARE(meta.enumeratorCount(), meta.enumeratorOffset());
    QCOMPARE(meta.classInfoCount(), meta.classInfoOffset());
    QCOMPARE(meta.constructorCount(), 0);
}

void tst_QtButtonColor::construction()
{
    QWidget host;
    QtButtonColor button(Qt::red, &host);
    QCOMPARE(button.styleSheet(), QStringLiteral("background-color: #ff0000"));
    QCOMPARE(button.cursor().shape(), Qt::PointingHandCursor);
    QVERIFY(button.text().isEmpty());
    QVERIFY(button.icon().isNull());
    QCOMPARE(button.parentWidget(), &host);
}

// The constructor's own emission is over before anyone can connect: a receiver connected at once
// hears nothing until the first setColor, even after the event loop has run for a while.
void tst_QtButtonColor::receiverHearsNothingFromConstruction()
{
    // The 100 ms wait runs the event loop, so an emission queued by the constructor would reach
    // the spy here.
    QtButtonColor button(Qt::red, nullptr);
    QSignalSpy spy(&button, SIGNAL(colorChanged(QColor)));
    QVERIFY(spy.isValid());
    QTest::qWait(100);
    QCOMPARE(spy.count(), 0);

    button.setColor(Qt::blue);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).value<QColor>(), QColor(Qt::blue));
}

void tst_QtButtonColor::setColor_data()
{
    QTest::addColumn<QColor>("color");
    QTest::addColumn<QString>("sheet");

    QTest::newRow("opaque-rgb") << QColor(0x12, 0xab, 0xef) << "background-color: #12abef";
    // The alpha of 64 is lost in the sheet, because the colour's name carries only red, green and
    // blue.
    QTest::newRow("translucent") << QColor(255, 0, 0, 64) << "background-color: #ff0000";
    QTest::newRow("transparent") << QColor(Qt::transparent) << "background-color: #000000";
    QTest::newRow("hsv-spec") << QColor::fromHsv(120, 255, 255) << "background-color: #00ff00";
    QTest::newRow("cmyk-spec") << QColor::fromCmyk(0, 255, 255, 0) << "background-color: #ff0000";
    // An invalid colour is not refused: the sheet gets the name QColor gives it.
    QTest::newRow("invalid") << QColor() << "background-color: #000000";
}

void tst_QtButtonColor::setColor()
{
    QFETCH(QColor, color);
    QFETCH(QString, sheet);

    QtButtonColor button(Qt::white, nullptr);
    QSignalSpy spy(&button, SIGNAL(colorChanged(QColor)));
    button.setColor(color);

    QCOMPARE(button.styleSheet(), sheet);
    QCOMPARE(spy.count(), 1);
    const QColor emitted = spy.at(0).at(0).value<QColor>();
    // Emitted exactly as given: colour model, alpha and validity included.
    QCOMPARE(emitted, color);
    QCOMPARE(emitted.spec(), color.spec());
    QCOMPARE(emitted.alpha(), color.alpha());
    QCOMPARE(emitted.isValid(), color.isValid());
}

void tst_QtButtonColor::setColorTwice()
{
    QtButtonColor button(Qt::white, nullptr);
    QSignalSpy spy(&button, SIGNAL(colorChanged(QColor)));
    const QColor first(10, 20, 30);
    const QColor second(200, 100, 50, 128);
    button.setColor(first);
    button.setColor(second);

    QCOMPARE(button.styleSheet(), sheetOf(second));
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(0).at(0).value<QColor>(), first);
    QCOMPARE(spy.at(1).at(0).value<QColor>(), second);

    // The same colour again is not skipped.
    button.setColor(second);
    QCOMPARE(spy.count(), 3);
}

void tst_QtButtonColor::translucentFaceIsOpaque()
{
    const QColor translucent(200, 30, 60, 80);
    QtButtonColor button(Qt::white, nullptr);
    QSignalSpy spy(&button, SIGNAL(colorChanged(QColor)));
    button.setColor(translucent);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).value<QColor>().alpha(), 80);

    // Every pixel of the face must be fully opaque even though the colour's alpha is 80.
    const QImage face = faceOf(translucent);
    QVERIFY(!face.isNull());
    for (int y = 0; y < face.height(); ++y) {
        for (int x = 0; x < face.width(); ++x) {
            if (qAlpha(face.pixel(x, y)) != 255)
                QFAIL(qPrintable(QString("pixel (%1, %2) is not opaque").arg(x).arg(y)));
        }
    }
    // The face is that of the same colour without alpha, and not a default button's face.
    QCOMPARE(face, faceOf(QColor(200, 30, 60)));
    // Guards against a face that ignores the colour: a different hue must give a different image.
    QVERIFY(face != faceOf(QColor(30, 200, 60)));
}

void tst_QtButtonColor::getColorAfterPolish_data()
{
    QTest::addColumn<bool>("withParent");
    QTest::addColumn<bool>("shown");

    QTest::newRow("top-level-polished") << false << false;
    QTest::newRow("top-level-shown") << false << true;
    QTest::newRow("child-polished") << true << false;
    QTest::newRow("child-shown") << true << true;
}

void tst_QtButtonColor::getColorAfterPolish()
{
    QFETCH(bool, withParent);
    QFETCH(bool, shown);

    QWidget host;
    const QColor initial(0x12, 0x34, 0x56);
    QtButtonColor button(initial, withParent ? &host : nullptr);
    // The window to show is the host when the button has a parent, else the button itself.
    QWidget *window = withParent ? &host : static_cast<QWidget *>(&button);
    if (shown) {
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
    } else {
        // Applies the style sheet without showing anything, so the palette that getColor reads is
        // already set.
        button.ensurePolished();
    }
    QCOMPARE(button.getColor(), initial);

    // Once applied, a new sheet reaches the palette at once; the alpha is gone with the name.
    button.setColor(QColor(0xfe, 0xdc, 0xba, 0x40));
    QCOMPARE(button.getColor(), QColor(0xfe, 0xdc, 0xba));
}

void tst_QtButtonColor::click_data()
{
    QTest::addColumn<DialogAction>("action");
    QTest::addColumn<QColor>("pick");
    QTest::addColumn<bool>("applied");
    QTest::addColumn<QColor>("expected");

    // Must equal the initial colour used in click(), since the untouched rows expect it back.
    const QColor initial(0x20, 0x40, 0x80);
    QTest::newRow("accept-other") << AcceptDialog << QColor(0xc0, 0x60, 0x10) << true
                                  << QColor(0xc0, 0x60, 0x10);
    QTest::newRow("accept-same") << AcceptDialog << QColor() << true << initial;
    QTest::newRow("cancel-button") << CancelButton << QColor() << false << initial;
    QTest::newRow("escape-key") << EscapeKey << QColor() << false << initial;
    QTest::newRow("close-window") << CloseWindow << QColor() << false << initial;
}

void tst_QtButtonColor::click()
{
    QFETCH(DialogAction, action);
    QFETCH(QColor, pick);
    QFETCH(bool, applied);
    QFETCH(QColor, expected);

    const QColor initial(0x20, 0x40, 0x80);
    QWidget host;
    QtButtonColor button(initial, &host);
    // QTest::mouseClick hits the widget's centre, so the button gets a fixed, visible place inside
    // the exposed host.
    host.resize(200, 100);
    button.setGeometry(10, 10, 80, 30);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QSignalSpy spy(&button, SIGNAL(colorChanged(QColor)));

    // Created before the click, because the click does not return until the dialog is closed and
    // only the driver's timers can close it.
    ColorDialogDriver driver(action, pick);
    QTest::mouseClick(&button, Qt::LeftButton);

    QVERIFY2(driver.found, "no colour dialog opened");
    QVERIFY2(!driver.watchdogFired, "the colour dialog had to be closed by the watchdog");
    QCOMPARE(driver.initialColor, initial);
    // The sheet and getColor must both show the expected colour, whether it was applied or kept.
    QCOMPARE(button.styleSheet(), sheetOf(expected));
    QCOMPARE(button.getColor(), expected);
    if (applied) {
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).value<QColor>(), expected);
    } else {
        QCOMPARE(spy.count(), 0);
    }
}

void tst_QtButtonColor::dialogParent_data()
{
    QTest::addColumn<bool>("withParent");

    QTest::newRow("without-parent") << false;
    QTest::newRow("with-parent") << true;
}

void tst_QtButtonColor::dialogParent()
{
    QFETCH(bool, withParent);

    QWidget host;
    // Without a parent the button is its own window, and the dialog is expected to have no parent
    // either.
    QtButtonColor button(Qt::yellow, withParent ? &host : nullptr);
    QWidget *window = withParent ? &host : static_cast<QWidget *>(&button);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));

    ColorDialogDriver driver(CancelButton, QColor());
    QTest::mouseClick(&button, Qt::LeftButton);

    QVERIFY2(driver.found, "no colour dialog opened");
    QVERIFY(!driver.watchdogFired);
    // The dialog's parent is the button's parent widget, which is null for a top-level button.
    QCOMPARE(driver.dialogParent, withParent ? &host : nullptr);
    // No title and no options given: the dialog keeps its own defaults.
    QCOMPARE(driver.title, QColorDialog().windowTitle());
    QCOMPARE(driver.options, QColorDialog::ColorDialogOptions());
}

QTEST_MAIN(tst_QtButtonColor)
#include "tst_qtbuttoncolor.moc"
