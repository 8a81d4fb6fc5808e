#include "platform.h"
#include "platformrecord.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QScreen>
#include <QStringList>
#include <QWindow>
#include <QX11Info>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<bool> flagRecord;

bool onX11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

// Qt's own connection, so that every question is asked of the display that Qt opened, and
// asked after the requests that Qt has made so far.
xcb_connection_t *connection() { return onX11() ? QX11Info::connection() : nullptr; }

bool isWindowId(NativeWindow window) { return window != 0 && window <= 0xffffffffu; }

xcb_atom_t wmProtocolsAtom()
{
    static xcb_atom_t atom = XCB_ATOM_NONE;
    if (atom != XCB_ATOM_NONE)
        return atom;
    xcb_connection_t *c = connection();
    if (!c)
        return XCB_ATOM_NONE;
    const char name[] = "WM_PROTOCOLS";
    xcb_intern_atom_reply_t *reply
        = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
    if (reply) {
        atom = reply->atom;
        std::free(reply);
    }
    return atom;
}

QWindow *qtWindow(NativeWindow id)
{
    const QWindowList windows = QGuiApplication::allWindows();
    for (QWindow *window : windows) {
        // winId() would create a window that has no native window yet.
        if (window->handle() && window->winId() == id)
            return window;
    }
    return nullptr;
}

// The stand-ins of foreign hosts live until the application goes, then they let go of their
// children so that each child window stays its widget's to destroy.
QList<QPointer<QWindow>> foreignWindows;

void deleteForeignWindows()
{
    for (const QPointer<QWindow> &host : qAsConst(foreignWindows)) {
        if (!host)
            continue;
        const QObjectList children = host->children();
        for (QObject *child : children) {
            if (auto *window = qobject_cast<QWindow *>(child))
                window->setParent(nullptr);
        }
        delete host;
    }
    foreignWindows.clear();
}

QWindow *foreignWindow(NativeWindow id)
{
    if (foreignWindows.isEmpty())
        qAddPostRoutine(deleteForeignWindows);
    QWindow *host = QWindow::fromWinId(WId(id));
    foreignWindows.append(host);
    return host;
}

QString visibleScreens()
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    QList<int> indexes;
    const QWindowList windows = QGuiApplication::topLevelWindows();
    for (const QWindow *window : windows) {
        if (window->isVisible())
            indexes.append(screens.indexOf(window->screen()));
    }
    std::sort(indexes.begin(), indexes.end());
    QStringList names;
    for (int index : indexes)
        names.append(QString::number(index));
    return names.join(QLatin1Char(','));
}

void logFlag(bool running)
{
    const QString path = qEnvironmentVariable("QVBRANTOL_FLAG_LOG");
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return;
    const QString line = QLatin1String(running ? "raise" : "lower") + QLatin1String(" visible=")
        + visibleScreens() + QLatin1Char('\n');
    file.write(line.toUtf8());
}

// Qt takes its own options with one dash or two.
bool isQtOption(const char *argument, const char *option)
{
    if (!argument || argument[0] != '-')
        return false;
    return std::strcmp(argument + (argument[1] == '-' ? 2 : 1), option) == 0;
}

const char *lastOptionValue(int argc, const char *const *argv, const char *option)
{
    const char *value = nullptr;
    for (int i = 1; i + 1 < argc; ++i) {
        if (isQtOption(argv[i], option))
            value = argv[++i];
    }
    return value;
}

// The platforms that QGuiApplication tries, in order, each until one starts: the -platform
// argument, else QT_QPA_PLATFORM, else Wayland in a Wayland session with xcb after it, else xcb.
// Each name may go on with options after a colon.
std::vector<std::string> platformsTried(int argc, const char *const *argv)
{
    const char *session = std::getenv("XDG_SESSION_TYPE");
    std::string names = session && std::strcmp(session, "wayland") == 0 ? "wayland;xcb" : "xcb";
    const char *variable = std::getenv("QT_QPA_PLATFORM");
    if (variable && *variable)
        names = variable;
    if (const char *argument = lastOptionValue(argc, argv, "platform"))
        names = argument;
    std::transform(names.begin(), names.end(), names.begin(),
        [](unsigned char c) { return char(std::tolower(c)); });

    std::vector<std::string> platforms;
    std::string::size_type start = 0;
    for (;;) {
        const std::string::size_type end = names.find(';', start);
        const std::string entry = names.substr(start, end - start);
        platforms.push_back(entry.substr(0, entry.find(':')));
        if (end == std::string::npos)
            return platforms;
        start = end + 1;
    }
}

// Qt looks for platform plugins in the folder given by -platformpluginpath or
// QT_QPA_PLATFORM_PLUGIN_PATH, then in "platforms" under each of its library paths.
bool waylandPluginInstalled(int argc, const char *const *argv)
{
    QStringList folders;
    const char *given = lastOptionValue(argc, argv, "platformpluginpath");
    folders << (given ? QString::fromLocal8Bit(given)
                      : qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH"));
    QStringList libraryPaths
        = qEnvironmentVariable("QT_PLUGIN_PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    libraryPaths << QLibraryInfo::location(QLibraryInfo::PluginsPath)
                 << QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    for (const QString &path : qAsConst(libraryPaths))
        folders << path + QLatin1String("/platforms");
    for (const QString &folder : qAsConst(folders)) {
        if (!folder.isEmpty()
            && !QDir(folder)
                    .entryList({ QStringLiteral("libqwayland*.so") }, QDir::Files)
                    .isEmpty())
            return true;
    }
    return false;
}

// Where libwayland's client connects: WAYLAND_DISPLAY (wayland-0 by default), a path of its own
// or a name in XDG_RUNTIME_DIR; or a socket handed over in WAYLAND_SOCKET.
bool waylandDisplayReachable()
{
    if (qEnvironmentVariableIsSet("WAYLAND_SOCKET"))
        return true;
    std::string path = qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        ? std::string("wayland-0")
        : std::string(std::getenv("WAYLAND_DISPLAY"));
    if (path.front() != '/') {
        const char *runtime = std::getenv("XDG_RUNTIME_DIR");
        if (!runtime || !*runtime)
            return false;
        path = std::string(runtime) + '/' + path;
    }
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool reached = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return reached;
}

// Qt's X11 platform aborts unless the server answers and has the screen that the display name
// asks for (":0.1" is screen 1).
bool xcbDisplayUsable(const char *name)
{
    int screen = 0;
    xcb_connection_t *c = xcb_connect(name, &screen);
    const bool usable = xcb_connection_has_error(c) == 0 && screen >= 0
        && screen < xcb_setup_roots_length(xcb_get_setup(c));
    xcb_disconnect(c);
    return usable;
}

} // namespace

namespace Platform {

bool displayAvailable(int argc, const char *const *argv)
{
    for (const std::string &platform : platformsTried(argc, argv)) {
        if (platform == "xcb") {
            // The display Qt's X11 platform opens: its -display argument, else DISPLAY.
            if (xcbDisplayUsable(lastOptionValue(argc, argv, "display")))
                return true;
        } else if (platform.compare(0, 7, "wayland") == 0) {
            if (waylandPluginInstalled(argc, argv) && waylandDisplayReachable())
                return true;
        } else {
            return true; // a platform without an X display, such as offscreen
        }
    }
    return false;
}

NativeWindow nativeWindow(std::uintptr_t id) { return id; }

void setScreenSaverRunning(bool running)
{
    flagRecord.push_back(running);
    logFlag(running);
}

bool isWindow(NativeWindow window)
{
    xcb_connection_t *c = connection();
    if (!c || !isWindowId(window))
        return false;
    xcb_get_window_attributes_reply_t *reply = xcb_get_window_attributes_reply(
        c, xcb_get_window_attributes(c, xcb_window_t(window)), nullptr);
    const bool exists = reply != nullptr;
    std::free(reply);
    return exists;
}

bool setParent(NativeWindow child, NativeWindow parent)
{
    xcb_connection_t *c = connection();
    if (!c || !isWindowId(child) || !isWindowId(parent))
        return false;
    // Asked and checked here, so that a parent that has gone (or one on another screen) gives
    // false, not an X error in Qt's log and a window left where it was.
    const xcb_void_cookie_t cookie
        = xcb_reparent_window_checked(c, xcb_window_t(child), xcb_window_t(parent), 0, 0);
    xcb_generic_error_t *error = xcb_request_check(c, cookie);
    const bool failed = error != nullptr;
    std::free(error);
    if (failed)
        return false;
    // Qt is told too when the child is one of ours, so that it places the window relative to
    // its new parent and keeps its own tree of windows right.
    if (QWindow *window = qtWindow(child)) {
        QWindow *host = qtWindow(parent);
        if (!host)
            host = foreignWindow(parent);
        window->setParent(host);
    }
    return true;
}

bool isChildOf(NativeWindow child, NativeWindow parent)
{
    xcb_connection_t *c = connection();
    if (!c || !isWindowId(child) || !isWindowId(parent))
        return false;
    xcb_query_tree_reply_t *reply
        = xcb_query_tree_reply(c, xcb_query_tree(c, xcb_window_t(child)), nullptr);
    const bool isChild = reply && reply->parent == xcb_window_t(parent);
    std::free(reply);
    return isChild;
}

bool getClientRect(NativeWindow window, NativeRect *rect)
{
    xcb_connection_t *c = connection();
    if (!c || !rect || !isWindowId(window))
        return false;
    xcb_get_geometry_reply_t *reply
        = xcb_get_geometry_reply(c, xcb_get_geometry(c, xcb_window_t(window)), nullptr);
    if (!reply)
        return false;
    rect->left = 0;
    rect->top = 0;
    rect->right = reply->width;
    rect->bottom = reply->height;
    std::free(reply);
    return true;
}

NativeMessage classifyMessage(const char *eventType, const void *message)
{
    if (!message || !eventType || std::strcmp(eventType, "xcb_generic_event_t") != 0)
        return NativeMessage::Other;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The high bit only tells that another client sent the event.
    switch (event->response_type & 0x7f) {
    case XCB_DESTROY_NOTIFY:
        return NativeMessage::Destroy;
    case XCB_CLIENT_MESSAGE: {
        // The window manager's protocol messages (WM_DELETE_WINDOW, WM_TAKE_FOCUS, ...) are
        // X11's commands from the system to a window.
        const auto *client = static_cast<const xcb_client_message_event_t *>(message);
        const xcb_atom_t protocols = wmProtocolsAtom();
        if (protocols != XCB_ATOM_NONE && client->type == protocols)
            return NativeMessage::SystemCommand;
        return NativeMessage::Other;
    }
    default:
        return NativeMessage::Other;
    }
}

std::vector<bool> screenSaverRecord() { return flagRecord; }

void clearScreenSaverRecord() { flagRecord.clear(); }

} // namespace Platform
