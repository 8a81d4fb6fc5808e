#include "qtbuttoncolor.h"

#include <QColorDialog>
#include <QCursor>

QtButtonColor::QtButtonColor(const QColor &color, QWidget *parent)
    : QPushButton(parent)
{
    setCursor(QCursor(Qt::PointingHandCursor));
    // Nothing is connected yet, so this first emission reaches nobody.
    setColor(color);
    connect(this, SIGNAL(clicked()), this, SLOT(slotClicked()));
}

void QtButtonColor::setColor(const QColor &color)
{
    // The name carries no alpha: the face is always painted opaque, while the signal keeps
    // the colour exactly as given.
    setStyleSheet(QString("background-color: %1").arg(color.name()));
    emit colorChanged(color);
}

QColor QtButtonColor::getColor() const
{
    // The style sheet fills the palette's window role once it is applied to the button.
    return palette().color(QPalette::Current, QPalette::Window);
}

void QtButtonColor::slotClicked()
{
    const QColor color = QColorDialog::getColor(
        getColor(), parentWidget(), QString(), QColorDialog::ColorDialogOptions());
    // A cancelled or closed dialog gives an invalid colour: keep the current one.
    if (color.isValid())
        setColor(color);
}
