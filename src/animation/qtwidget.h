/*
 * An abstract frameless, always-on-top widget that calls drawFrame() every 40 ms, then paints its
 * ARGB32 buffer through an RGB32 view of the same bytes.
 */
#ifndef QTWIDGET_H
#define QTWIDGET_H

#include <QImage>
#include <QWidget>

class QTimer;

class QtWidget : public QWidget
{
    Q_OBJECT

public:
    explicit QtWidget(QWidget *parent);
    ~QtWidget() override;

    QImage *getImage();
    virtual void drawFrame() = 0;

signals:
    void drawEvent(QImage *_pImage);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    QImage *opaqueFrame();

private slots:
    void slotTimer();

private:
    QImage *frameBuffer;
    QTimer *frameTimer;
    QImage frameView;
};

#endif // QTWIDGET_H
