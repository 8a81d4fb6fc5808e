/*
 * A button whose face shows a colour; clicking opens a colour dialog, and each set colour emits
 * colorChanged.
 */
#ifndef QTBUTTONCOLOR_H
#define QTBUTTONCOLOR_H

#include <QColor>
#include <QPushButton>

class QtButtonColor : public QPushButton
{
    Q_OBJECT

public:
    QtButtonColor(const QColor &color, QWidget *parent);

    void setColor(const QColor &color);
    QColor getColor() const;

signals:
    void colorChanged(const QColor &_cColor);

private slots:
    void slotClicked();
};

#endif // QTBUTTONCOLOR_H
