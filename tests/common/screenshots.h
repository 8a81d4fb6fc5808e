#ifndef SCREENSHOTS_H
#define SCREENSHOTS_H

#include <QImage>
#include <QRect>

#include <functional>

// What the end-to-end tests look for in a screenshot of the saver.

// QVBRANTOL_SHOT_DIR=<folder> keeps the screenshots for a look.
void keepScreenshot(const QImage &shot, const QString &name);

bool isBlack(QRgb pixel);
bool isWhite(QRgb pixel);
bool isSignRed(QRgb pixel);
int countPixels(const QImage &image, const std::function<bool(QRgb)> &matches);

// The screen as the saver must show it with the sign still: black, the picture drawn into sign.
QImage signFrame(const QImage &picture, const QSize &screen, const QRect &sign);

#endif // SCREENSHOTS_H
