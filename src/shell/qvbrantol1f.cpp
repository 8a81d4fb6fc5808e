/*
 * Full-screen saver window: building one raises the screen-saver-running flag and destroying it
 * lowers it, and any click or key, or enough mouse moves, closes it and quits the application.
 */
#include "qvbrantol1f.h"

#include "platform.h"

#include <QCoreApplication>
#include <QCursor>

quint8 qvBrantol1F::moveCount = 0;

qvBrantol1F::qvBrantol1F(QWidget *parent)
    : QtBrantol(parent)
{
    setCursor(QCursor(Qt::BlankCursor));
    Platform::setScreenSaverRunning(true);
}

qvBrantol1F::~qvBrantol1F() { Platform::setScreenSaverRunning(false); }

void qvBrantol1F::mousePressEvent(QMouseEvent * /* event */) { close(); }

void qvBrantol1F::mouseMoveEvent(QMouseEvent * /* event */)
{
    // The count before this move decides, summed over all windows: counts 0 to 10 pass, so the
    // twelfth move closes.
    const quint8 v = moveCount;
    moveCount = quint8(v + 1);
    if (v > 10)
        close();
}

void qvBrantol1F::keyPressEvent(QKeyEvent * /* event */) { close(); }

void qvBrantol1F::closeEvent(QCloseEvent * /* event */) { QCoreApplication::quit(); }
