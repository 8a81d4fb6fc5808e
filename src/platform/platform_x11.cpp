#include "platform.h"
#include "platformrecord.h"

#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QStringList>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::vector<bool> flagRecord;

bool onX11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

// A connection of the layer's own to the display that Qt uses: it only asks the server
// questions, and it never sees events meant for Qt's windows.
class Connection
{
public:
    ~Connection()
    {
        if (connection)
            xcb_disconnect(connection);
    }

    xcb_connection_t *get()
    {
        if (!opened) {
            opened = true;
            connection = xcb_connect(nullptr, nullptr);
            if (xcb_connection_has_error(connection)) {
                xcb_disconnect(connection);
                connection = nullptr;
            }
        }
        return connection;
    }

private:
    bool opened = false;
    xcb_connection_t *connection = nullptr;
};

xcb_connection_t *connection()
{
    if (!onX11())
        return nullptr;
    static Connection shared;
    return shared.get();
}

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

// The platform that QGuiApplication tries first: the -platform argument, else QT_QPA_PLATFORM,
// else Wayland in a Wayland session, else xcb. A name may go on with options (":") and with
// further platforms to fall back on (";").
std::string firstPlatform(int argc, const char *const *argv)
{
    const char *session = std::getenv("XDG_SESSION_TYPE");
    std::string name = session && std::strcmp(session, "wayland") == 0 ? "wayland" : "xcb";
    const char *variable = std::getenv("QT_QPA_PLATFORM");
    if (variable && *variable)
        name = variable;
    if (const char *argument = lastOptionValue(argc, argv, "platform"))
        name = argument;
    name = name.substr(0, name.find_first_of(":;"));
    std::transform(name.begin(), name.end(), name.begin(),
        [](unsigned char c) { return char(std::tolower(c)); });
    return name;
}

} // namespace

namespace Platform {

bool displayAvailable(int argc, const char *const *argv)
{
    if (firstPlatform(argc, argv) != "xcb")
        return true;
    // The display Qt's X11 platform opens: its -display argument, else DISPLAY.
    xcb_connection_t *c = xcb_connect(lastOptionValue(argc, argv, "display"), nullptr);
    const bool connected = xcb_connection_has_error(c) == 0;
    xcb_disconnect(c);
    return connected;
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
    if (!c || window == 0 || window > 0xffffffffu)
        return false;
    xcb_get_window_attributes_reply_t *reply = xcb_get_window_attributes_reply(
        c, xcb_get_window_attributes(c, xcb_window_t(window)), nullptr);
    const bool exists = reply != nullptr;
    std::free(reply);
    return exists;
}

bool setParent(NativeWindow child, NativeWindow parent)
{
    if (!onX11() || !isWindow(parent))
        return false;
    // Through Qt when the child is one of ours, so that Qt places it relative to its new
    // parent and keeps its own tree of windows right.
    if (QWindow *window = qtWindow(child)) {
        QWindow *host = qtWindow(parent);
        if (!host)
            host = foreignWindow(parent);
        window->setParent(host);
        return true;
    }
    xcb_connection_t *c = connection();
    if (child == 0 || child > 0xffffffffu)
        return false;
    const xcb_void_cookie_t cookie
        = xcb_reparent_window_checked(c, xcb_window_t(child), xcb_window_t(parent), 0, 0);
    xcb_generic_error_t *error = xcb_request_check(c, cookie);
    const bool done = error == nullptr;
    std::free(error);
    return done;
}

bool getClientRect(NativeWindow window, NativeRect *rect)
{
    xcb_connection_t *c = connection();
    if (!c || !rect || window == 0 || window > 0xffffffffu)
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
