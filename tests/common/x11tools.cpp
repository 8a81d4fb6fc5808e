/*
 * Runs X command-line tools against one display and reads the cursor through Xlib. run is the one
 * place a process starts; output, xdotool, visibleWindows, geometry and screenshot build on it,
 * each parsing the tool's standard output. Each child is a ChildProcess, and a tool running over
 * ten seconds is killed.
 */
#include "x11tools.h"

#include "childprocess.h"

#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

X11Tools::X11Tools(const QByteArray &display)
    : displayName(display)
{ }

bool X11Tools::run(const QString &program, const QStringList &arguments, QByteArray *output) const
{
    // The system environment is kept, so only DISPLAY differs from this process's own.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", displayName);
    ChildProcess process;
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    // A hung tool is killed and collected; output is then left untouched.
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(1000);
        return false;
    }
    if (output)
        *output = process.readAllStandardOutput();
    // A crash or nonzero exit counts as failure even when output was read.
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QByteArray X11Tools::output(const QString &program, const QStringList &arguments) const
{
    QByteArray output;
    // run's result is ignored: a failing tool's output still comes back, and a timed-out one gives
    // empty bytes.
    run(program, arguments, &output);
    return output;
}

// Split on single spaces, so no argument can hold a space.
bool X11Tools::xdotool(const QString &command) const { return run("xdotool", command.split(' ')); }

QStringList X11Tools::visibleWindows(const QStringList &criteria) const
{
    const QByteArray found
        = output("xdotool", QStringList { "search", "--onlyvisible" } + criteria);
    QStringList windows;
    for (const QByteArray &line : found.split('\n')) {
        if (!line.trimmed().isEmpty())
            windows << QString::fromLatin1(line.trimmed());
    }
    return windows;
}

QRect X11Tools::geometry(const QString &window) const
{
    const QString info = output("xwininfo", { "-id", window });
    // Matches a whole line of xwininfo output, such as "  Width: 480", giving 480; a field not
    // found gives -1.
    auto field = [&info](const QString &name) {
        const QRegularExpression line(
            "^\\s*" + name + ":\\s+(-?\\d+)$", QRegularExpression::MultilineOption);
        const QRegularExpressionMatch m = line.match(info);
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    };
    return QRect(field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"),
        field("Height"));
}

QImage X11Tools::screenshot(const QString &window) const
{
    QByteArray png;
    if (!run("import", { "-window", window, "png:-" }, &png))
        return QImage();
    // Bytes that are not a PNG give a null image, which stays null after conversion.
    return QImage::fromData(png, "PNG").convertToFormat(QImage::Format_RGB32);
}

QImage X11Tools::screenshotUntil(
    const QString &window, const std::function<bool(const QImage &)> &passes, int msecs) const
{
    QImage shot;
    QElapsedTimer clock;
    clock.start();
    // Takes at least one shot, even when msecs is 0, with no pause between shots; passes may
    // receive a null image.
    do {
        shot = screenshot(window);
    } while (!passes(shot) && clock.elapsed() < msecs);
    return shot;
}

bool X11Tools::cursorHidden() const
{
    // A connection of its own for each call, closed before returning; no connection or no XFixes
    // reports the cursor as shown.
    Display *connection = XOpenDisplay(displayName.constData());
    if (!connection)
        return false;
    bool hidden = false;
    int event, error;
    if (XFixesQueryExtension(connection, &event, &error)) {
        if (XFixesCursorImage *image = XFixesGetCursorImage(connection)) {
            hidden = true;
            // Hidden only when every pixel's alpha byte is zero; a cursor image of zero size
            // counts as hidden.
            for (int i = 0; i < image->width * image->height; ++i)
                hidden = hidden && (image->pixels[i] & 0xff000000u) == 0;
            XFree(image);
        }
    }
    XCloseDisplay(connection);
    return hidden;
}
