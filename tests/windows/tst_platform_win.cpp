// Checks the Windows platform layer on a real Win32 (Wine), plain Win32 and the layer, no Qt:
// what the saver's behaviour does not show, the screen-saver flag read back from the system,
// the results of the calls on bad windows, and the message table. The saver itself, with its
// preview in a host of another process, is run by tst_saver_wine. Prints one line per failure
// and a closing result line; the exit code is the number of failures.

#include "platform.h"
#include "win32check.h"

#include <windows.h>

namespace {

bool sameRect(const NativeRect &a, const NativeRect &b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

const wchar_t previewClass[] = L"qvBrantolTestPreview";
const wchar_t hostClass[] = L"qvBrantolTestHost";

const int hostWidth = 152;
const int hostHeight = 112;

void registerClasses()
{
    WNDCLASSW preview {};
    preview.lpfnWndProc = DefWindowProcW;
    preview.hInstance = GetModuleHandleW(nullptr);
    preview.lpszClassName = previewClass;
    RegisterClassW(&preview);
    WNDCLASSW host {};
    host.lpfnWndProc = DefWindowProcW;
    host.hInstance = GetModuleHandleW(nullptr);
    host.lpszClassName = hostClass;
    RegisterClassW(&host);
}

// A frameless top-level window, as the toolkit makes the preview widget before it is
// reparented.
HWND createPreview()
{
    return CreateWindowExW(WS_EX_TOPMOST, previewClass, L"preview",
        WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 500, 400, 64, 48, nullptr, nullptr,
        GetModuleHandleW(nullptr), nullptr);
}

// The host's preview area is a child control of a dialog, as in the display settings.
HWND createFrame()
{
    return CreateWindowExW(0, hostClass, L"frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 400,
        300, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

HWND createHost(HWND frame, int width, int height)
{
    return CreateWindowExW(0, hostClass, L"host", WS_CHILD | WS_VISIBLE, 20, 30, width, height,
        frame, nullptr, GetModuleHandleW(nullptr), nullptr);
}

HWND deadWindow()
{
    HWND window = createPreview();
    DestroyWindow(window);
    return window;
}

bool screenSaverRunning()
{
    BOOL running = 2;
    SystemParametersInfoW(SPI_GETSCREENSAVERRUNNING, 0, &running, 0);
    return running == TRUE;
}

void testScreenSaverFlag()
{
    // The layer ignores the call's result, so the flag is read back through the system to see
    // that the call was made with the right arguments.
    Platform::setScreenSaverRunning(true);
    check(screenSaverRunning(), "flag: raised after setScreenSaverRunning(true)");
    Platform::setScreenSaverRunning(true);
    Platform::setScreenSaverRunning(false);
    check(!screenSaverRunning(), "flag: lowered after setScreenSaverRunning(false)");
}

void testNativeWindow(HWND host)
{
    check(Platform::nativeWindow(reinterpret_cast<std::uintptr_t>(host)) == host,
        "nativeWindow: the integer of a handle gives that handle");
    check(Platform::nativeWindow(0) == nullptr, "nativeWindow: 0 gives the null handle");
}

void testIsWindow(HWND frame, HWND host)
{
    const struct
    {
        const char *name;
        HWND window;
        bool expected;
    } rows[] = {
        { "isWindow: top-level window", frame, true },
        { "isWindow: child window", host, true },
        { "isWindow: null handle", nullptr, false },
        { "isWindow: destroyed window", deadWindow(), false },
        { "isWindow: number that names no window", Platform::nativeWindow(0x7ffff0), false },
    };
    for (const auto &row : rows)
        check(Platform::isWindow(row.window) == row.expected, row.name);
}

void testClientRect(HWND frame, HWND host)
{
    NativeRect rect { 7, 7, 7, 7 };
    check(Platform::getClientRect(host, &rect), "getClientRect: succeeds on the host");
    check(sameRect(rect, { 0, 0, hostWidth, hostHeight }),
        "getClientRect: host gives 0, 0 and its client size");

    HWND empty = createHost(frame, 0, 0);
    rect = { 7, 7, 7, 7 };
    check(Platform::getClientRect(empty, &rect) && sameRect(rect, { 0, 0, 0, 0 }),
        "getClientRect: an empty host gives an empty rectangle");
    DestroyWindow(empty);

    const struct
    {
        const char *name;
        HWND window;
    } bad[] = {
        { "getClientRect: destroyed window fails and clears the rectangle", deadWindow() },
        { "getClientRect: null handle fails and clears the rectangle", nullptr },
        { "getClientRect: number that names no window fails and clears the rectangle",
            Platform::nativeWindow(0x7ffff0) },
    };
    for (const auto &row : bad) {
        rect = { 7, 7, 7, 7 };
        check(!Platform::getClientRect(row.window, &rect) && sameRect(rect, { 0, 0, 0, 0 }),
            row.name);
    }
    check(!Platform::getClientRect(host, nullptr), "getClientRect: no rectangle to fill fails");
}

void testClassifyMessage()
{
    const struct
    {
        const char *name;
        const char *eventType;
        UINT message;
        WPARAM wParam;
        NativeMessage expected;
    } rows[] = {
        { "classify: WM_DESTROY", "windows_generic_MSG", WM_DESTROY, 0, NativeMessage::Destroy },
        { "classify: WM_DESTROY, other event type", "windows_dispatcher_MSG", WM_DESTROY, 0,
            NativeMessage::Destroy },
        { "classify: WM_DESTROY, no event type", nullptr, WM_DESTROY, 0, NativeMessage::Destroy },
        { "classify: WM_SYSCOMMAND SC_CLOSE", "windows_generic_MSG", WM_SYSCOMMAND, SC_CLOSE,
            NativeMessage::SystemCommand },
        { "classify: WM_SYSCOMMAND SC_SCREENSAVE", "windows_generic_MSG", WM_SYSCOMMAND,
            SC_SCREENSAVE, NativeMessage::SystemCommand },
        { "classify: WM_SYSCOMMAND SC_MONITORPOWER", "windows_generic_MSG", WM_SYSCOMMAND,
            SC_MONITORPOWER, NativeMessage::SystemCommand },
        { "classify: WM_SYSCOMMAND SC_KEYMENU", "windows_generic_MSG", WM_SYSCOMMAND, SC_KEYMENU,
            NativeMessage::SystemCommand },
        { "classify: WM_SYSCOMMAND command 0", "windows_generic_MSG", WM_SYSCOMMAND, 0,
            NativeMessage::SystemCommand },
        { "classify: WM_NULL", "windows_generic_MSG", WM_NULL, 0, NativeMessage::Other },
        { "classify: WM_CLOSE", "windows_generic_MSG", WM_CLOSE, 0, NativeMessage::Other },
        { "classify: WM_NCDESTROY", "windows_generic_MSG", WM_NCDESTROY, 0, NativeMessage::Other },
        { "classify: WM_QUIT", "windows_generic_MSG", WM_QUIT, 0, NativeMessage::Other },
        { "classify: WM_PAINT", "windows_generic_MSG", WM_PAINT, 0, NativeMessage::Other },
        { "classify: WM_KEYDOWN", "windows_generic_MSG", WM_KEYDOWN, VK_ESCAPE,
            NativeMessage::Other },
        { "classify: WM_MOUSEMOVE", "windows_generic_MSG", WM_MOUSEMOVE, 0, NativeMessage::Other },
        { "classify: WM_COMMAND", "windows_generic_MSG", WM_COMMAND, SC_CLOSE,
            NativeMessage::Other },
    };
    for (const auto &row : rows) {
        MSG msg {};
        msg.message = row.message;
        msg.wParam = row.wParam;
        check(Platform::classifyMessage(row.eventType, &msg) == row.expected, row.name);
    }
    check(Platform::classifyMessage("windows_generic_MSG", nullptr) == NativeMessage::Other,
        "classify: no message");
}

// The layer's answer, which no caller in the saver needs but the interface promises.
void testSetParent(HWND host)
{
    HWND preview = createPreview();
    check(Platform::setParent(preview, host), "setParent: succeeds");
    check(GetAncestor(preview, GA_PARENT) == host, "setParent: the host is the parent");
    check(!Platform::setParent(deadWindow(), host), "setParent: a destroyed child fails");
    check(!Platform::setParent(preview, deadWindow()), "setParent: a destroyed parent fails");
    DestroyWindow(preview);
}

} // namespace

int main()
{
    registerClasses();
    HWND frame = createFrame();
    HWND host = createHost(frame, hostWidth, hostHeight);
    testScreenSaverFlag();
    testNativeWindow(host);
    testIsWindow(frame, host);
    testClientRect(frame, host);
    testClassifyMessage();
    testSetParent(host);
    DestroyWindow(frame);

    return finish("tst_platform_win");
}
