/*
 * Collects a child's end without blocking, and has the kernel kill the child when its parent dies.
 */
#include "childprocess.h"

#include <csignal>
#include <sys/prctl.h>

bool ChildProcess::running()
{
    waitForFinished(0);
    return state() != QProcess::NotRunning;
}

bool ChildProcess::waitForEnd(int msecs)
{
    return waitForFinished(msecs) || state() == QProcess::NotRunning;
}

void ChildProcess::setupChildProcess() { prctl(PR_SET_PDEATHSIG, SIGKILL); }
