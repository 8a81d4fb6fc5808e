/*
 * Exercises the X11 side of the platform layer and the qvBrantol2F preview on an X server that
 * main starts before QApplication exists, so Qt connects to that server. The test opens a second
 * xcb connection of its own, so the host windows it creates belong to a different client than Qt's
 * widgets. The cases check window identity, client rectangles, reparenting, message
 * classification, and how a preview embeds into and closes with its host. The helpers wrap xcb
 * round trips, and sync makes earlier requests take effect before a check reads state back. Hosts
 * that may still hold a Qt window are kept in hosts and destroyed only in cleanupTestCase.
 */
#include "platform.h"
#include "qvbrantol2f.h"
#include "xvfbserver.h"

#include <QApplication>
#include <QImage>
#include <QWidget>
#include <QtTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

// The X11 side of the platform layer and the preview window, in process, on an X server of the
// test's own.
class tst_PlatformX11 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void isWindow_data();
    void isWindow();
    void clientRect();
    void setParent_data();
    void setParent();
    void classifyMessage_data();
    void classifyMessage();
    void previewEmbedsInHost();
    void previewCloses_data();
    void previewCloses();

private:
    xcb_window_t createHost(int x, int y, int width, int height);
    void sync();
    xcb_atom_t atom(const char *name);
    void sendProtocolMessage(xcb_window_t window, const char *type, const char *protocol);
    QRect geometry(xcb_window_t window);
    xcb_window_t parentOf(xcb_window_t window);

    xcb_connection_t *c = nullptr;
    xcb_screen_t *screen = nullptr;
    QVector<xcb_window_t> hosts;
};

void tst_PlatformX11::initTestCase()
{
    // Every later case calls xcb directly, so the run must stop here if Qt chose another backend.
    QCOMPARE(QGuiApplication::platformName(), QString("xcb"));
    // A null display name makes xcb open the display named by DISPLAY, giving the test a client
    // connection separate from Qt's.
    c = xcb_connect(nullptr, nullptr);
    QVERIFY(!xcb_connection_has_error(c));
    // Only the first screen is used; its root and root visual parent and describe every host.
    screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
}

void tst_PlatformX11::cleanupTestCase()
{
    // The hosts go last, once Qt has destroyed every preview inside them.
    QTest::qWait(100);
    for (xcb_window_t host : qAsConst(hosts))
        xcb_destroy_window(c, host);
    sync();
    xcb_disconnect(c);
}

// Creates a white, mapped child of the root with a two-pixel border, and returns only after a
// sync, so callers can query it at once.
xcb_window_t tst_PlatformX11::createHost(int x, int y, int width, int height)
{
    const xcb_window_t window = xcb_generate_id(c);
    const uint32_t values[] = { screen->white_pixel };
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, int16_t(x), int16_t(y),
        uint16_t(width), uint16_t(height), 2, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
        XCB_CW_BACK_PIXEL, values);
    xcb_map_window(c, window);
    sync();
    return window;
}

// Waits until the server has carried out every request of the test's connection.
void tst_PlatformX11::sync()
{
    // The request needs a reply, and replies arrive in request order, so when this one comes back
    // the server has handled every earlier request; the reply itself is freed unread.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

xcb_atom_t tst_PlatformX11::atom(const char *name)
{
    // With only_if_exists set to 0 the server creates a missing atom, so the name always maps to
    // an atom unless the request fails, in which case the result is XCB_ATOM_NONE.
    xcb_intern_atom_reply_t *reply
        = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(qstrlen(name)), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return value;
}

void tst_PlatformX11::sendProtocolMessage(
    xcb_window_t window, const char *type, const char *protocol)
{
    xcb_client_message_event_t event = {};
    event.response_type = XCB_CLIENT_MESSAGE;
    // Format 32 makes the five data words 32-bit values: word 0 carries the protocol atom and word
    // 1 the timestamp, the layout of ICCCM WM_PROTOCOLS messages.
    event.format = 32;
    event.window = window;
    event.type = atom(type);
    event.data.data32[0] = atom(protocol);
    event.data.data32[1] = XCB_CURRENT_TIME;
    // No event mask: the message goes to the client that made the window.
    xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
    xcb_flush(c);
}

QRect tst_PlatformX11::geometry(xcb_window_t window)
{
    xcb_get_geometry_reply_t *reply
        = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    // A destroyed or invalid window gives no reply and an empty QRect; x and y are relative to the
    // parent, not the root.
    if (!reply)
        return QRect();
    const QRect rect(reply->x, reply->y, reply->width, reply->height);
    std::free(reply);
    return rect;
}

xcb_window_t tst_PlatformX11::parentOf(xcb_window_t window)
{
    xcb_query_tree_reply_t *reply = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
    // A window that no longer exists reports XCB_WINDOW_NONE as its parent.
    const xcb_window_t parent = reply ? reply->parent : xcb_window_t(XCB_WINDOW_NONE);
    std::free(reply);
    return parent;
}

void tst_PlatformX11::isWindow_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<bool>("expected");

    QTest::newRow("window of another client") << "host" << true;
    QTest::newRow("root window") << "root" << true;
    QTest::newRow("destroyed window") << "destroyed" << false;
    QTest::newRow("zero") << "zero" << false;
    QTest::newRow("id never given out") << "unused" << false;
    QTest::newRow("beyond 32 bits") << "wide" << false;
}

void tst_PlatformX11::isWindow()
{
    QFETCH(QString, which);
    QFETCH(bool, expected);

    const xcb_window_t host = createHost(10, 10, 50, 50);
    // The id is held as a uintptr_t so the wide row can carry bits above the 32 bits of an X
    // window id.
    std::uintptr_t id = host;
    if (which == "root") {
        id = screen->root;
    } else if (which == "destroyed") {
        xcb_destroy_window(c, host);
        sync();
    } else if (which == "zero") {
        id = 0;
    } else if (which == "unused") {
        id = 0x1fffff0;
    } else if (which == "wide") {
        // For example host 0x400001 becomes 0x100400001: its low 32 bits name a live window, yet
        // the row expects false, so the high bits must not be dropped.
        id = (std::uintptr_t(1) << 32) | host;
    }
    QCOMPARE(Platform::isWindow(Platform::nativeWindow(id)), expected);
    xcb_destroy_window(c, host);
    xcb_flush(c);
}

void tst_PlatformX11::clientRect()
{
    const xcb_window_t host = createHost(40, 50, 321, 123);
    // The sevens are a sentinel: on success all four fields are overwritten, and on failure they
    // must come back untouched, as the second half checks.
    NativeRect rect = { 7, 7, 7, 7 };
    QVERIFY(Platform::getClientRect(Platform::nativeWindow(host), &rect));
    // The rectangle is in the window's own coordinates, so the host's position 40,50 does not
    // appear; right and bottom are exclusive, giving width 321 - 0 = 321.
    QCOMPARE(QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top),
        QRect(0, 0, 321, 123));

    xcb_destroy_window(c, host);
    sync();
    rect = { 7, 7, 7, 7 };
    QVERIFY(!Platform::getClientRect(Platform::nativeWindow(host), &rect));
    // The raw fields are compared here, not a width and height, so each of the four must still be
    // 7.
    QCOMPARE(QRect(rect.left, rect.top, rect.right, rect.bottom), QRect(7, 7, 7, 7));
}

void tst_PlatformX11::setParent_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<bool>("placed");

    QTest::newRow("window of another client") << "host" << true;
    QTest::newRow("destroyed window") << "destroyed" << false;
    QTest::newRow("zero") << "zero" << false;
}

// The result and the check afterwards both tell what the server did with the window.
void tst_PlatformX11::setParent()
{
    QFETCH(QString, which);
    QFETCH(bool, placed);

    const xcb_window_t host = createHost(10, 10, 80, 60);
    NativeWindow parent = Platform::nativeWindow(host);
    if (which == "destroyed") {
        xcb_destroy_window(c, host);
        sync();
    } else if (which == "zero") {
        parent = Platform::nativeWindow(0);
    }
    // winId forces a native X window for the widget, which starts as a child of the root.
    QWidget widget;
    const NativeWindow own = Platform::nativeWindow(widget.winId());
    QCOMPARE(Platform::setParent(own, parent), placed);
    QCOMPARE(Platform::isChildOf(own, parent), placed);
    // The server is asked directly: a failed setParent must leave the widget under the root.
    QCOMPARE(parentOf(xcb_window_t(own)), placed ? host : screen->root);
    // isChildOf must answer for the one real parent only, so the other candidate is rejected in
    // both outcomes.
    QVERIFY(!Platform::isChildOf(own, Platform::nativeWindow(placed ? screen->root : host)));
    // The host is destroyed in cleanupTestCase, after Qt has had time to destroy the widget's
    // window.
    hosts.append(host);
}

void tst_PlatformX11::classifyMessage_data()
{
    QTest::addColumn<QByteArray>("eventType");
    QTest::addColumn<int>("responseType"); // -1: no message
    QTest::addColumn<QByteArray>("messageType");
    QTest::addColumn<int>("expected");

    const QByteArray xcb("xcb_generic_event_t");
    const int other = int(NativeMessage::Other);
    const int destroy = int(NativeMessage::Destroy);
    const int command = int(NativeMessage::SystemCommand);
    QTest::newRow("no message") << xcb << -1 << QByteArray() << other;
    QTest::newRow("destroy notify") << xcb << int(XCB_DESTROY_NOTIFY) << QByteArray() << destroy;
    // X sets bit 0x80 on events delivered through SendEvent, and the classification must ignore
    // that bit.
    QTest::newRow("sent destroy notify")
        << xcb << (0x80 | XCB_DESTROY_NOTIFY) << QByteArray() << destroy;
    QTest::newRow("window manager protocol")
        << xcb << int(XCB_CLIENT_MESSAGE) << QByteArray("WM_PROTOCOLS") << command;
    QTest::newRow("sent window manager protocol")
        << xcb << (0x80 | XCB_CLIENT_MESSAGE) << QByteArray("WM_PROTOCOLS") << command;
    QTest::newRow("other client message")
        << xcb << int(XCB_CLIENT_MESSAGE) << QByteArray("_NET_WM_STATE") << other;
    QTest::newRow("client message without type")
        << xcb << int(XCB_CLIENT_MESSAGE) << QByteArray() << other;
    QTest::newRow("reparent notify") << xcb << int(XCB_REPARENT_NOTIFY) << QByteArray() << other;
    QTest::newRow("button press") << xcb << int(XCB_BUTTON_PRESS) << QByteArray() << other;
    // The event type string decides first: a non-xcb type yields Other whatever the bytes say.
    QTest::newRow("not an xcb event")
        << QByteArray("windows_generic_MSG") << int(XCB_DESTROY_NOTIFY) << QByteArray() << other;
}

void tst_PlatformX11::classifyMessage()
{
    QFETCH(QByteArray, eventType);
    QFETCH(int, responseType);
    QFETCH(QByteArray, messageType);
    QFETCH(int, expected);

    // The first byte of every X event is response_type, so this client message struct also stands
    // in for a destroy notify or button press; the no-message row passes a null pointer instead.
    xcb_client_message_event_t event = {};
    event.response_type = uint8_t(responseType);
    event.format = 32;
    event.type = messageType.isEmpty() ? xcb_atom_t(XCB_ATOM_NONE) : atom(messageType);
    const NativeMessage kind
        = Platform::classifyMessage(eventType.constData(), responseType < 0 ? nullptr : &event);
    QCOMPARE(int(kind), expected);
}

void tst_PlatformX11::previewEmbedsInHost()
{
    const xcb_window_t host = createHost(30, 40, 300, 200);
    NativeWindow handle = Platform::nativeWindow(host);
    // The preview receives the host's handle by address and is expected to reparent itself into
    // the host.
    auto preview = std::make_unique<qvBrantol2F>(&handle, nullptr);
    preview->show();
    const xcb_window_t own = xcb_window_t(preview->winId());

    // Reparenting and resizing happen asynchronously on the server, so the checks poll for up to
    // five seconds.
    QTRY_COMPARE_WITH_TIMEOUT(parentOf(own), host, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(geometry(own), QRect(0, 0, 300, 200), 5000);
    QCOMPARE(preview->geometry(), QRect(0, 0, 300, 200));
    // The preview's image is expected to take the host's size, 300 by 200.
    QTRY_COMPARE_WITH_TIMEOUT(preview->getImage()->size(), QSize(300, 200), 5000);

    // Set once: the preview does not follow the host.
    const uint32_t size[] = { 500, 400 };
    xcb_configure_window(c, host, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
    xcb_flush(c);
    // A fixed wait is used because the check is that nothing changes, which polling cannot show.
    QTest::qWait(300);
    QCOMPARE(geometry(host).size(), QSize(500, 400));
    QCOMPARE(geometry(own), QRect(0, 0, 300, 200));
    QVERIFY(preview->isVisible());

    // The preview goes first; its host stays alive until cleanupTestCase.
    preview.reset();
    hosts.append(host);
}

void tst_PlatformX11::previewCloses_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("closes");

    QTest::newRow("host destroyed") << "destroy host" << true;
    QTest::newRow("delete window") << "WM_DELETE_WINDOW" << true;
    // WM_TAKE_FOCUS closes the preview just as WM_DELETE_WINDOW does, while unmapping the host or
    // a foreign client message leaves it open.
    QTest::newRow("take focus") << "WM_TAKE_FOCUS" << true;
    QTest::newRow("host unmapped") << "unmap host" << false;
    QTest::newRow("other client message") << "_NET_WM_STATE" << false;
}

void tst_PlatformX11::previewCloses()
{
    QFETCH(QString, action);
    QFETCH(bool, closes);

    const xcb_window_t host = createHost(0, 0, 120, 90);
    NativeWindow handle = Platform::nativeWindow(host);
    auto preview = std::make_unique<qvBrantol2F>(&handle, nullptr);
    preview->show();
    const xcb_window_t own = xcb_window_t(preview->winId());
    QTRY_COMPARE_WITH_TIMEOUT(parentOf(own), host, 5000);
    // The short wait lets the preview finish settling into the host before the action is sent.
    QTest::qWait(100);

    if (action == "destroy host") {
        xcb_destroy_window(c, host);
    } else if (action == "unmap host") {
        xcb_unmap_window(c, host);
    } else if (action == "_NET_WM_STATE") {
        // _NET_WM_STATE is not WM_PROTOCOLS, so the preview must ignore it even though it carries
        // an atom in word 0.
        sendProtocolMessage(own, "_NET_WM_STATE", "_NET_WM_STATE_ABOVE");
    } else {
        // The row's action text doubles as the protocol atom's name.
        sendProtocolMessage(own, "WM_PROTOCOLS", action.toLatin1().constData());
    }
    // Destroy and unmap requests are only buffered until this flush; sendProtocolMessage has
    // already flushed its own message.
    xcb_flush(c);

    if (closes) {
        QTRY_VERIFY_WITH_TIMEOUT(!preview->isVisible(), 5000);
    } else {
        // Staying open can only be shown by waiting a fixed time and then checking.
        QTest::qWait(500);
        QVERIFY(preview->isVisible());
    }
    preview.reset();
    hosts.append(host);
}

int main(int argc, char *argv[])
{
    // The server must run before QApplication is built, so Qt connects to it; a 640x480 screen at
    // depth 24 is requested, and main returns 1 if it does not start.
    XvfbServer server;
    if (!server.startForThisProcess({ "640x480x24" }))
        return 1;
    int result;
    {
        QApplication app(argc, argv);
        tst_PlatformX11 test;
        result = QTest::qExec(&test, argc, argv);
    }
    return result;
}

#include "tst_platformx11.moc"
