#ifndef QVBRANTOL3FPROBE_H
#define QVBRANTOL3FPROBE_H

#include "qvbrantol3f.h"

#include <QString>

// Reads and sets the dialog's private state, so that tests can paint any pair of title lines.
class qvBrantol3FProbe
{
public:
    explicit qvBrantol3FProbe(qvBrantol3F *dialog)
        : d(dialog)
    { }

    QString titleLine() const { return d->titleLine; }
    QString subtitleLine() const { return d->subtitleLine; }
    void setTitleLines(const QString &title, const QString &subtitle)
    {
        d->titleLine = title;
        d->subtitleLine = subtitle;
    }
    QtBrantol *preview() const { return d->preview; }

private:
    qvBrantol3F *d;
};

#endif // QVBRANTOL3FPROBE_H
