/*
 * Starts Xvfb with fork and exec, reads the display number it picks from a pipe passed to
 * -displayfd, and stops it with SIGTERM, then SIGKILL. start first stops any earlier server, so
 * one object holds at most one; the destructor stops it too. startForThisProcess also points this
 * process's Qt at the server.
 */
#include "xvfbserver.h"

#include <QElapsedTimer>
#include <QThread>

#include <cerrno>
#include <cstdio>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

XvfbServer::~XvfbServer() { stop(); }

bool XvfbServer::start(const QStringList &screens, const QStringList &options)
{
    stop();
    int fds[2];
    if (pipe(fds) != 0)
        return false;

    QList<QByteArray> arguments
        = { "Xvfb", "-displayfd", QByteArray::number(fds[1]), "-nolisten", "tcp", "-noreset" };
    for (int i = 0; i < screens.size(); ++i)
        arguments << "-screen" << QByteArray::number(i) << screens.at(i).toLatin1();
    for (const QString &option : options)
        arguments << option.toLatin1();
    // argv points into arguments, which outlive the exec, so the child does nothing but exec.
    std::vector<char *> argv;
    for (QByteArray &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    const pid_t parent = getpid();
    pid = fork();
    if (pid == 0) {
        // If the parent died before prctl took effect, the parent id differs and the child exits
        // at once.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(127);
        close(fds[0]);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execvp("Xvfb", argv.data());
        _exit(127);
    }
    // With the parent's write end closed, read returns 0 once Xvfb exits, ending the loop.
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return false;
    }

    QByteArray number;
    QElapsedTimer clock;
    clock.start();
    // One byte at a time until a newline or ten seconds; the 100 ms poll keeps the clock checked.
    while (!number.endsWith('\n') && clock.elapsed() < 10000) {
        pollfd p = { fds[0], POLLIN, 0 };
        if (poll(&p, 1, 100) <= 0)
            continue;
        char c;
        if (read(fds[0], &c, 1) != 1)
            break;
        number.append(c);
    }
    close(fds[0]);
    if (!number.endsWith('\n')) {
        stop();
        return false;
    }
    // A report of "1\n" gives ":1".
    name = ':' + number.trimmed();
    return true;
}

bool XvfbServer::startForThisProcess(const QStringList &screens, const QStringList &options)
{
    if (!start(screens, options)) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return false;
    }
    qputenv("DISPLAY", name);
    qputenv("QT_QPA_PLATFORM", "xcb");
    return true;
}

void XvfbServer::stop()
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    // Up to 50 checks 20 ms apart, about a second, before SIGKILL and a blocking wait that
    // collects the child.
    for (int i = 0; i < 50; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = -1;
            return;
        }
        QThread::msleep(20);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
}
