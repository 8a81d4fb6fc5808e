// Checks the Windows platform layer and the executable's resources on a real Win32 (Wine):
// plain Win32 and the layer, no Qt. Prints one line per failure and a closing result line;
// the exit code is the number of failures.
//
// Run without arguments it is the host: it makes windows, checks the layer on them, and
// starts itself a second time as "preview <decimal handle>", the way the screen-saver host
// starts the saver, so that the preview's window lives in another process than its host.

#include "platform.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#ifndef QVBRANTOL_VERSION
#error "QVBRANTOL_VERSION must name the project's version, as \"1.0.0\""
#endif

namespace {

int failures = 0;

void check(bool ok, const char *what)
{
    if (!ok) {
        ++failures;
        std::printf("FAIL: %s\n", what);
        std::fflush(stdout);
    }
}

bool sameRect(const NativeRect &a, const NativeRect &b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// What the preview's window procedure saw, each message passed through classifyMessage as
// the toolkit would hand it over.
struct Seen
{
    int destroys = 0;
    NativeMessage destroyKind = NativeMessage::Other;
    int systemCommands = 0;
    NativeMessage systemCommandKind = NativeMessage::Other;
};

Seen seen;

LRESULT CALLBACK previewProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    MSG msg {};
    msg.hwnd = window;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    if (message == WM_DESTROY) {
        ++seen.destroys;
        seen.destroyKind = Platform::classifyMessage("windows_generic_MSG", &msg);
    } else if (message == WM_SYSCOMMAND) {
        ++seen.systemCommands;
        seen.systemCommandKind = Platform::classifyMessage("windows_generic_MSG", &msg);
        return 0; // recorded only: the default would close the window
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

const wchar_t previewClass[] = L"qvBrantolTestPreview";
const wchar_t hostClass[] = L"qvBrantolTestHost";

const int hostWidth = 152;
const int hostHeight = 112;

void registerClasses()
{
    WNDCLASSW preview {};
    preview.lpfnWndProc = previewProc;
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

void pumpMessages()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Waits for a handle while keeping this thread's windows answering; false on time-out.
bool waitPumping(HANDLE handle, DWORD milliseconds)
{
    const ULONGLONG end = GetTickCount64() + milliseconds;
    for (;;) {
        pumpMessages();
        const ULONGLONG now = GetTickCount64();
        if (now >= end)
            return false;
        const DWORD result = MsgWaitForMultipleObjects(
            handle ? 1 : 0, handle ? &handle : nullptr, FALSE, DWORD(end - now), QS_ALLINPUT);
        if (handle && result == WAIT_OBJECT_0)
            return true;
    }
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

// The preview in the same thread as its host: reparenting, a system command, and the
// destruction of the host reaching the preview.
void testPreviewInThread(HWND frame)
{
    HWND host = createHost(frame, hostWidth, hostHeight);
    HWND preview = createPreview();
    check(Platform::setParent(preview, host), "setParent: succeeds");
    check(GetAncestor(preview, GA_PARENT) == host, "setParent: the host is the preview's parent");
    check(!Platform::setParent(deadWindow(), host), "setParent: a destroyed child fails");

    seen = Seen();
    SendMessageW(preview, WM_SYSCOMMAND, SC_SCREENSAVE, 0);
    check(seen.systemCommands == 1 && seen.systemCommandKind == NativeMessage::SystemCommand,
        "preview: a system command is classified as SystemCommand");

    DestroyWindow(host);
    check(seen.destroys == 1, "preview: destroying the host sends the preview WM_DESTROY");
    check(seen.destroyKind == NativeMessage::Destroy,
        "preview: that WM_DESTROY is classified as Destroy");
    check(!Platform::isWindow(preview), "preview: gone with its host");
}

// The preview's half of the other-process test: started with the host's handle in decimal.
int runPreview(const char *handleText)
{
    registerClasses();
    const HWND host = Platform::nativeWindow(std::strtoull(handleText, nullptr, 10));
    check(Platform::isWindow(host), "other process: the handle names the host");
    HWND preview = createPreview();
    check(Platform::setParent(preview, host), "other process: setParent succeeds");
    check(GetAncestor(preview, GA_PARENT) == host, "other process: the host is the parent");
    NativeRect rect { 7, 7, 7, 7 };
    check(Platform::getClientRect(host, &rect), "other process: getClientRect succeeds");
    check(sameRect(rect, { 0, 0, hostWidth, hostHeight }),
        "other process: the client rectangle is the host's client area");
    MoveWindow(preview, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
    ShowWindow(preview, SW_SHOWNA);

    // Lives until the host's end reaches it.
    const ULONGLONG end = GetTickCount64() + 20000;
    seen = Seen();
    while (seen.destroys == 0 && GetTickCount64() < end)
        waitPumping(nullptr, 50);
    check(seen.destroys == 1, "other process: destroying the host sends the preview WM_DESTROY");
    check(seen.destroyKind == NativeMessage::Destroy,
        "other process: that WM_DESTROY is classified as Destroy");
    return failures;
}

void testPreviewInOtherProcess(HWND frame)
{
    HWND host = createHost(frame, hostWidth, hostHeight);
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    wchar_t commandLine[2 * MAX_PATH];
    std::swprintf(commandLine, sizeof commandLine / sizeof *commandLine, L"\"%ls\" preview %llu",
        self, static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(host)));
    STARTUPINFOW startup {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process {};
    if (!CreateProcessW(
            self, commandLine, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        check(false, "other process: the preview process starts");
        DestroyWindow(host);
        return;
    }

    // The preview shows itself only after its own checks of the host, which must not be
    // destroyed before then: a child window alone is not yet the preview in place.
    const auto previewShown = [host] {
        const HWND child = GetWindow(host, GW_CHILD);
        return child && (GetWindowLongW(child, GWL_STYLE) & WS_VISIBLE);
    };
    const ULONGLONG end = GetTickCount64() + 20000;
    while (!previewShown() && GetTickCount64() < end)
        waitPumping(process.hProcess, 50);
    check(previewShown(), "other process: the preview becomes the host's shown child");

    DestroyWindow(host);
    const bool ended = waitPumping(process.hProcess, 20000);
    check(ended, "other process: the preview process ends after its host is destroyed");
    if (!ended)
        TerminateProcess(process.hProcess, 99);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    check(code == 0, "other process: the preview process reports no failure");
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

// The icon and version block of the resource script, linked into this program.
void testResources()
{
    HRSRC group = FindResourceW(nullptr, L"IDI_ICON1", MAKEINTRESOURCEW(14)); // RT_GROUP_ICON
    check(group != nullptr, "resources: icon group IDI_ICON1");
    if (group) {
        // The group: a six-byte header with the count, then 14-byte entries whose first byte
        // is the width, 0 meaning 256.
        const auto *data
            = static_cast<const unsigned char *>(LockResource(LoadResource(nullptr, group)));
        const int count = data[4] | data[5] << 8;
        bool sizes[4] = {};
        for (int i = 0; i < count; ++i) {
            const int width = data[6 + 14 * i] ? data[6 + 14 * i] : 256;
            sizes[0] |= width == 16;
            sizes[1] |= width == 32;
            sizes[2] |= width == 48;
            sizes[3] |= width == 256;
        }
        check(sizes[0] && sizes[1] && sizes[2] && sizes[3],
            "resources: icon at 16, 32, 48 and 256 pixels");
        HICON icon = static_cast<HICON>(
            LoadImageW(GetModuleHandleW(nullptr), L"IDI_ICON1", IMAGE_ICON, 32, 32, 0));
        check(icon != nullptr, "resources: the icon loads");
        if (icon)
            DestroyIcon(icon);
    }

    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(self, &ignored);
    check(size > 0, "resources: version block");
    if (size == 0)
        return;
    void *block = std::malloc(size);
    GetFileVersionInfoW(self, 0, size, block);

    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT length = 0;
    check(VerQueryValueW(block, L"\\", reinterpret_cast<void **>(&fixed), &length) && fixed,
        "resources: fixed version");
    if (fixed) {
        unsigned major = 0, minor = 0, patch = 0;
        std::sscanf(QVBRANTOL_VERSION, "%u.%u.%u", &major, &minor, &patch);
        check(fixed->dwFileVersionMS == (major << 16 | minor)
                && fixed->dwFileVersionLS == patch << 16
                && fixed->dwProductVersionMS == fixed->dwFileVersionMS
                && fixed->dwProductVersionLS == fixed->dwFileVersionLS,
            "resources: file and product version are the project's version");
        check(fixed->dwFileType == VFT_APP, "resources: file type application");
    }

    wchar_t version[32];
    std::swprintf(version, 32, L"%hs", QVBRANTOL_VERSION);
    const struct
    {
        const wchar_t *key;
        const wchar_t *expected;
        const char *name;
    } strings[] = {
        { L"OriginalFilename", L"qvBrantol.scr", "resources: OriginalFilename qvBrantol.scr" },
        { L"InternalName", L"qvBrantol", "resources: InternalName qvBrantol" },
        { L"ProductName", L"qvBrantol", "resources: ProductName qvBrantol" },
        { L"FileDescription", L"qvBrantol screen saver", "resources: FileDescription" },
        { L"FileVersion", version, "resources: FileVersion is the project's version" },
        { L"ProductVersion", version, "resources: ProductVersion is the project's version" },
    };
    for (const auto &row : strings) {
        wchar_t path[128];
        std::swprintf(path, 128, L"\\StringFileInfo\\040904b0\\%ls", row.key);
        wchar_t *value = nullptr;
        const bool found
            = VerQueryValueW(block, path, reinterpret_cast<void **>(&value), &length) && value;
        check(found && std::wcscmp(value, row.expected) == 0, row.name);
    }
    std::free(block);
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 3 && std::strcmp(argv[1], "preview") == 0)
        return runPreview(argv[2]);

    registerClasses();
    HWND frame = createFrame();
    HWND host = createHost(frame, hostWidth, hostHeight);
    testScreenSaverFlag();
    testNativeWindow(host);
    testIsWindow(frame, host);
    testClientRect(frame, host);
    testClassifyMessage();
    testPreviewInThread(frame);
    testPreviewInOtherProcess(frame);
    testResources();
    DestroyWindow(frame);

    std::printf("tst_platform_win: %s (%d failures)\n", failures ? "FAIL" : "PASS", failures);
    return failures;
}
