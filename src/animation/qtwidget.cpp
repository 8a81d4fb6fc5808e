#include "qtwidget.h"

#include <QImage>
#include <QPainter>
#include <QTimer>

QtWidget::QtWidget(QWidget *parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    frameBuffer = new QImage(width(), height(), QImage::Format_ARGB32);
    // Shown before the first tick: black, never whatever the allocation held.
    frameBuffer->fill(Qt::black);
    frameTimer = new QTimer(this);
    setAttribute(Qt::WA_MouseTracking, true);
    // The frame covers the whole widget: no background to paint under it.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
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
    painter.drawImage(QPointF(0, 0), *opaqueFrame());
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

// The frame buffer's own pixels, seen as RGB32. Every pixel of a frame is opaque, and an opaque
// pixel has the same bytes in ARGB32 and RGB32; the raster engine copies and draws into RGB32
// without converting every pixel from and to ARGB32, which costs more than the copy itself.
// The view follows the buffer's memory, which moves at a resize or when a shared copy detaches.
QImage *QtWidget::opaqueFrame()
{
    uchar *bits = frameBuffer->bits();
    if (frameView.constBits() != bits || frameView.size() != frameBuffer->size()
        || frameView.bytesPerLine() != frameBuffer->bytesPerLine()) {
        if (frameBuffer->isNull())
            frameView = QImage();
        else
            frameView = QImage(bits, frameBuffer->width(), frameBuffer->height(),
                               frameBuffer->bytesPerLine(), QImage::Format_RGB32);
    }
    return &frameView;
}
