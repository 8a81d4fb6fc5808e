/*
 * Draws a picture onto the inherited frame buffer each frame, placed by draw mode: centred,
 * jumping every 25 frames, or moving or stretching between random points over 50, with the mode
 * kept in an INI file.
 */
#ifndef QTBRANTOL_H
#define QTBRANTOL_H

#include "qtwidget.h"

#include <QImage>
#include <QRect>
#include <QString>

class QtBrantol : public QtWidget
{
    Q_OBJECT

public:
    explicit QtBrantol(QWidget *parent);
    ~QtBrantol() override;

    int getDrawMode();
    void setDrawMode(const int &mode);
    void darkenPicture();
    void readSettings();
    bool writeSettings();
    QString getSettingsPath();
    QRect placeRect();
    void drawFrame() override;

private:
    friend class QtBrantolProbe;

    const QImage *pictureSource();

    QString settingsPath;
    int drawMode;
    int x0;
    int x1;
    int y0;
    int y1;
    quint32 frameCount;
    QImage *picture;
    QImage pictureView;
};

#endif // QTBRANTOL_H
