#ifndef XVFBSERVER_H
#define XVFBSERVER_H

#include <QByteArray>
#include <QStringList>

#include <sys/types.h>

// An X server of the test's own. Xvfb picks a free display number and reports it, so tests
// running in parallel never share a display; the server dies with the test process.
class XvfbServer
{
public:
    XvfbServer() = default;
    ~XvfbServer();
    XvfbServer(const XvfbServer &) = delete;
    XvfbServer &operator=(const XvfbServer &) = delete;

    // screens: one "WxHxD" a screen; options: further Xvfb arguments, such as "-dpi", "96".
    bool start(const QStringList &screens, const QStringList &options = {});
    // Starts the server and points this process's Qt at it; to be called before the
    // application object exists. Says on standard error when the server does not start.
    bool startForThisProcess(const QStringList &screens, const QStringList &options = {});
    void stop();
    QByteArray display() const { return name; }

private:
    pid_t pid = -1;
    QByteArray name;
};

#endif // XVFBSERVER_H
