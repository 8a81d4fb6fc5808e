#include "qtbrantol.h"
#include "qtbrantolprobe.h"

#include <QtTest>

class tst_QtBrantol : public QObject
{
    Q_OBJECT

private slots:
    void pictureLoads();
};

void tst_QtBrantol::pictureLoads()
{
    QtBrantol widget(nullptr);
    QtBrantolProbe probe(&widget);
    QCOMPARE(probe.picture()->size(), QSize(300, 300));
    QCOMPARE(probe.picture()->format(), QImage::Format_RGB32);
}

QTEST_MAIN(tst_QtBrantol)
#include "tst_qtbrantol.moc"
