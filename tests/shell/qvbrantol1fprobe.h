#ifndef QVBRANTOL1FPROBE_H
#define QVBRANTOL1FPROBE_H

#include "qvbrantol1f.h"

// Reads and sets the program-wide move counter of the saver windows.
class qvBrantol1FProbe
{
public:
    static quint8 moveCount() { return qvBrantol1F::moveCount; }
    static void setMoveCount(quint8 count) { qvBrantol1F::moveCount = count; }
};

#endif // QVBRANTOL1FPROBE_H
