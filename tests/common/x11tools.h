#ifndef X11TOOLS_H
#define X11TOOLS_H

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QStringList>

#include <functional>

// The X tools that the end-to-end tests read and drive a display with (xdotool, xwininfo,
// ImageMagick's import), each run against one display and within a bound.
class X11Tools
{
public:
    // display: as in DISPLAY, with a screen number where a test has several screens.
    explicit X11Tools(const QByteArray &display);

    // Runs the tool to its end; false when it fails or runs over ten seconds. output, where
    // given, gets what it wrote on standard output once it has ended.
    bool run(
        const QString &program, const QStringList &arguments, QByteArray *output = nullptr) const;
    // What the tool wrote on standard output, whether it succeeded or not.
    QByteArray output(const QString &program, const QStringList &arguments) const;
    // command: xdotool's arguments, separated by single spaces.
    bool xdotool(const QString &command) const;
    // The ids of the mapped windows that "xdotool search --onlyvisible" finds by criteria.
    QStringList visibleWindows(const QStringList &criteria) const;
    // The window's place on the screen and its size, from xwininfo; -1 for what is not read.
    QRect geometry(const QString &window) const;
    // The window ("root": the whole screen) as RGB32; null when import fails.
    QImage screenshot(const QString &window) const;
    // Screenshots until one passes or msecs have passed: the last one taken.
    QImage screenshotUntil(
        const QString &window, const std::function<bool(const QImage &)> &passes, int msecs) const;
    // The cursor that the server shows where the pointer is: hidden when every pixel is clear.
    bool cursorHidden() const;

private:
    QByteArray displayName;
};

#endif // X11TOOLS_H
