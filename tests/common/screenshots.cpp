/*
 * Helpers for screenshot checks: saving only when a folder is named in the environment, colour
 * tests that ignore alpha, a pixel counter, and the expected frame for a still sign.
 */
#include "screenshots.h"

#include <QDir>
#include <QPainter>

void keepScreenshot(const QImage &shot, const QString &name)
{
    const QString folder = qEnvironmentVariable("QVBRANTOL_SHOT_DIR");
    if (!folder.isEmpty())
        shot.save(QDir(folder).filePath(name));
}

bool isBlack(QRgb pixel) { return (pixel & 0xffffff) == 0; }

bool isWhite(QRgb pixel) { return (pixel & 0xffffff) == 0xffffff; }

// Loose thresholds, so a red that scaling or smoothing has shifted still counts.
bool isSignRed(QRgb pixel) { return qRed(pixel) > 200 && qGreen(pixel) < 80 && qBlue(pixel) < 80; }

int countPixels(const QImage &image, const std::function<bool(QRgb)> &matches)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += matches(image.pixel(x, y));
    }
    return count;
}

QImage signFrame(const QImage &picture, const QSize &screen, const QRect &sign)
{
    QImage frame(screen, QImage::Format_ARGB32);
    frame.fill(Qt::black);
    {
        QPainter painter(&frame);
        painter.drawImage(QRectF(sign), picture, QRectF(picture.rect()));
    }
    // Converted to RGB32, the format X11Tools::screenshot returns, so frames compare pixel for
    // pixel.
    return frame.convertToFormat(QImage::Format_RGB32);
}
