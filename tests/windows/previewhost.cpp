// A stand-in for the screen-saver host of the display settings: a window with a preview area
// (a child window), into which it starts the saver as "<saver> <switch> <decimal handle>", the
// way the host starts it. It waits for the saver's window to take its place, ends the preview
// the way it was asked to, and prints what it saw as "name value" lines for the test to judge.
// With early:<ms> it does not wait for the preview: it destroys its window that long after
// starting the saver, as a host closed while the preview starts; with early:window, as soon as
// the saver has made a window of its own, which it then has yet to place in the host.
//
// Usage: previewhost.exe <saver> <switch> <width> <height>
// destroy|syscommand|early:<ms>|early:window Exits with 0 when the run got as far as the saver's
// end (whatever the saver did), else 1.

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace {

const wchar_t hostClass[] = L"qvBrantolTestHost";

void pumpMessages()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Waits for the process to end, or at most the given time, while the host's windows go on
// answering: the saver's calls on the host window are answered by this thread.
bool waitPumping(HANDLE process, DWORD milliseconds)
{
    const ULONGLONG end = GetTickCount64() + milliseconds;
    for (;;) {
        pumpMessages();
        const ULONGLONG now = GetTickCount64();
        if (now >= end)
            return false;
        const DWORD wait = now + 50 < end ? 50 : DWORD(end - now);
        if (MsgWaitForMultipleObjects(1, &process, FALSE, wait, QS_ALLINPUT) == WAIT_OBJECT_0)
            return true;
    }
}

struct Children
{
    DWORD processId;
    HWND first;
    int count;
};

BOOL CALLBACK countChild(HWND window, LPARAM data)
{
    auto *children = reinterpret_cast<Children *>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == children->processId) {
        if (!children->first)
            children->first = window;
        ++children->count;
    }
    return TRUE;
}

// The windows under the host that belong to the saver's process, at any depth.
Children saverChildren(HWND host, DWORD processId)
{
    Children children { processId, nullptr, 0 };
    EnumChildWindows(host, countChild, reinterpret_cast<LPARAM>(&children));
    return children;
}

// Waits for the saver's end while the host goes on answering, and reports it: its exit code and
// how long after the host's last step it came, or "none" when it did not come.
void reportEnd(HANDLE process)
{
    const ULONGLONG start = GetTickCount64();
    const bool ended = waitPumping(process, 20000);
    if (ended) {
        DWORD code = 0;
        GetExitCodeProcess(process, &code);
        std::printf("exit %lu\n", code);
        std::printf("ended-after %llu\n", GetTickCount64() - start);
    } else {
        std::printf("exit none\n");
        TerminateProcess(process, 99);
        WaitForSingleObject(process, 5000);
    }
}

BOOL CALLBACK findTopLevel(HWND window, LPARAM data)
{
    auto *children = reinterpret_cast<Children *>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != children->processId)
        return TRUE;
    children->first = window;
    return FALSE;
}

// Whether the saver has a window yet, at the top level or already in the host.
bool hasWindow(HWND host, DWORD processId)
{
    Children topLevel { processId, nullptr, 0 };
    EnumWindows(findTopLevel, reinterpret_cast<LPARAM>(&topLevel));
    return topLevel.first || saverChildren(host, processId).count > 0;
}

SIZE clientSize(HWND window)
{
    RECT rect {};
    GetClientRect(window, &rect);
    return SIZE { rect.right - rect.left, rect.bottom - rect.top };
}

// Waits for the preview to take its place in the host, reports what it sees, then ends the
// preview the way it was asked to.
void watchPreview(HWND host, const PROCESS_INFORMATION &process, bool destroyHost)
{
    // The saver makes its window, reparents it into the host, sizes it and only then shows it:
    // a shown child at the host's size is the preview in place.
    const SIZE expected = clientSize(host);
    const auto inPlace = [&] {
        const Children children = saverChildren(host, process.dwProcessId);
        if (!children.first || !IsWindowVisible(children.first))
            return false;
        const SIZE size = clientSize(children.first);
        return size.cx == expected.cx && size.cy == expected.cy;
    };
    const ULONGLONG end = GetTickCount64() + 30000;
    while (!inPlace() && GetTickCount64() < end
        && WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT)
        waitPumping(process.hProcess, 50);

    const Children children = saverChildren(host, process.dwProcessId);
    std::printf("children %d\n", children.count);
    if (children.first) {
        const SIZE size = clientSize(children.first);
        POINT origin { 0, 0 };
        MapWindowPoints(children.first, host, &origin, 1);
        std::printf("parent-is-host %d\n", GetAncestor(children.first, GA_PARENT) == host);
        std::printf("visible %d\n", IsWindowVisible(children.first) ? 1 : 0);
        std::printf("size %ldx%ld\n", size.cx, size.cy);
        std::printf("position %ld,%ld\n", origin.x, origin.y);
    }
    std::printf("running %d\n", WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT);
    std::fflush(stdout);

    // A command whose default handling leaves the window alone: only the saver's own handling
    // of system commands can end it. (SC_CLOSE would end any Qt window, through WM_CLOSE.)
    if (destroyHost)
        DestroyWindow(host);
    else if (children.first)
        PostMessageW(children.first, WM_SYSCOMMAND, SC_SCREENSAVE, 0);
}

} // namespace

int main(int argc, char *argv[])
{
    const char *ending = argc == 6 ? argv[5] : "";
    const bool early = std::strncmp(ending, "early:", 6) == 0;
    if (!early && std::strcmp(ending, "destroy") != 0 && std::strcmp(ending, "syscommand") != 0) {
        std::fprintf(stderr,
            "usage: previewhost <saver> <switch> <width> <height> "
            "destroy|syscommand|early:<ms>|early:window\n");
        return 1;
    }
    const int width = std::atoi(argv[3]);
    const int height = std::atoi(argv[4]);
    const bool destroyHost = std::strcmp(ending, "destroy") == 0;

    WNDCLASSW windowClass {};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = hostClass;
    RegisterClassW(&windowClass);
    // The preview area is a child control of a dialog, as in the display settings.
    HWND frame = CreateWindowExW(0, hostClass, L"preview host", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
        10, 10, width + 100, height + 120, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    HWND host = CreateWindowExW(0, hostClass, L"preview area", WS_CHILD | WS_VISIBLE, 40, 50, width,
        height, frame, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!frame || !host) {
        std::fprintf(stderr, "previewhost: the host window could not be made\n");
        return 1;
    }
    const unsigned long long handle = reinterpret_cast<std::uintptr_t>(host);
    std::printf("host %llu\n", handle);

    wchar_t commandLine[4 * MAX_PATH];
    std::swprintf(commandLine, sizeof commandLine / sizeof *commandLine, L"\"%hs\" %hs %llu",
        argv[1], argv[2], handle);
    STARTUPINFOW startup {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process {};
    if (!CreateProcessW(nullptr, commandLine, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
            &process)) {
        std::fprintf(stderr, "previewhost: the saver did not start (error %lu)\n", GetLastError());
        DestroyWindow(frame);
        return 1;
    }

    if (early && std::strcmp(ending + 6, "window") == 0) {
        const ULONGLONG end = GetTickCount64() + 30000;
        while (!hasWindow(host, process.dwProcessId) && GetTickCount64() < end
            && !waitPumping(process.hProcess, 1)) { }
    } else if (early) {
        waitPumping(process.hProcess, DWORD(std::atoi(ending + 6)));
    }
    if (early) {
        std::printf("children-before-destroy %d\n", saverChildren(host, process.dwProcessId).count);
        DestroyWindow(host);
    } else {
        watchPreview(host, process, destroyHost);
    }
    reportEnd(process.hProcess);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    DestroyWindow(frame);
    return 0;
}
