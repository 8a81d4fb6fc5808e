#include "qtbrantol.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName("qvBrantol Qt");
    QtBrantol brantol(nullptr);
    brantol.show();
    return app.exec();
}
