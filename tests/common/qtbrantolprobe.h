#ifndef QTBRANTOLPROBE_H
#define QTBRANTOLPROBE_H

#include "qtbrantol.h"

#include <QString>

// Reads and sets the animation widget's private state, so that tests can start a frame from
// any point of its cycle.
class QtBrantolProbe
{
public:
    explicit QtBrantolProbe(QtBrantol *widget)
        : w(widget)
    {
    }

    QString settingsPath() const { return w->settingsPath; }
    quint32 frameCount() const { return w->frameCount; }
    void setFrameCount(quint32 count) { w->frameCount = count; }
    int x0() const { return w->x0; }
    int y0() const { return w->y0; }
    int x1() const { return w->x1; }
    int y1() const { return w->y1; }
    void setPoints(int x0, int y0, int x1, int y1)
    {
        w->x0 = x0;
        w->y0 = y0;
        w->x1 = x1;
        w->y1 = y1;
    }
    QImage *picture() const { return w->picture; }
    void setPicture(const QImage &image) { *w->picture = image; }

private:
    QtBrantol *w;
};

#endif // QTBRANTOLPROBE_H
