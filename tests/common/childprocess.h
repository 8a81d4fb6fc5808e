#ifndef CHILDPROCESS_H
#define CHILDPROCESS_H

#include <QProcess>

// A child that dies with the test, even when the test itself is killed.
class ChildProcess : public QProcess
{
public:
    // Whether it still runs; an end that has come is taken in first, without waiting.
    bool running();
    // Waits up to msecs; true when it has ended, before the call or during the wait.
    bool waitForEnd(int msecs);

protected:
    void setupChildProcess() override;
};

#endif // CHILDPROCESS_H
