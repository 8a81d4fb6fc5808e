#include "qtwidget.h"

#include <QImage>
#include <QPainter>
#include <QTimer>

QtWidget::QtWidget(QWidget *parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    frameBuffer = new QImage(width(), height(), QImage::Format_ARGB32);
    frameTimer = new QTimer(this);
    setAttribute(Qt::WA_MouseTracking, true);
    connect(frameTimer, SIGNAL(timeout()), this, SLOT(slotTimer()));
    frameTimer->start(40);
}

QtWidget::~QtWidget()
{
    delete frameBuffer;
}

QImage *QtWidget::getImage()
{
    return frameBuffer;
}

void QtWidget::slotTimer()
{
    drawFrame();
    update();
}

void QtWidget::paintEvent(QPaintEvent * /* event */)
{
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), *frameBuffer);
    painter.end();
}

void QtWidget::resizeEvent(QResizeEvent * /* event */)
{
    const QSize newSize = size();
    if (newSize.isEmpty()) {
        *frameBuffer = QImage();
    } else if (frameBuffer->isNull()) {
        // A buffer that went through a zero size has nothing left to stretch: start it anew,
        // or a window that was once empty would stay black for ever.
        *frameBuffer = QImage(newSize, QImage::Format_ARGB32);
        frameBuffer->fill(Qt::black);
    } else {
        *frameBuffer = frameBuffer->scaled(newSize, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    }
}
