/*
 * Declares the preview window that lives in a host's native window and closes when the host goes.
 */
#ifndef QVBRANTOL2F_H
#define QVBRANTOL2F_H

#include "platform.h"
#include "qtbrantol.h"

class qvBrantol2F : public QtBrantol
{
    Q_OBJECT

public:
    qvBrantol2F(NativeWindow *host, QWidget *parent);
    ~qvBrantol2F() override;

protected:
    bool nativeEvent(const QByteArray &eventType, void *message, long *result) override;
};

#endif // QVBRANTOL2F_H
