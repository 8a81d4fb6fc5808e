// A stand-in for the screen-saver host of the display settings: a window with a preview area
// (a child window), into which it starts the saver as "<saver> <switch> <decimal handle>", the
// way the host starts it. It waits for the saver's window to take its place, ends the preview
// the way it was asked to, and prints what it saw as "name value" lines for the test to judge.
//
// Usage: previewhost.exe <saver> <switch> <width> <height> destroy|syscommand
// Exits with 0 when the run got as far as the saver's end (whatever the saver did), else 1.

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

SIZE clientSize(HWND window)
{
    RECT rect {};
    GetClientRect(window, &rect);
    return SIZE { rect.right - rect.left, rect.bottom - rect.top };
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 6
        || (std::strcmp(argv[5], "destroy") != 0 && std::strcmp(argv[5], "syscommand") != 0)) {
        std::fprintf(
            stderr, "usage: previewhost <saver> <switch> <width> <height> destroy|syscommand\n");
        return 1;
    }
    const int width = std::atoi(argv[3]);
    const int height = std::atoi(argv[4]);
    const bool destroyHost = std::strcmp(argv[5], "destroy") == 0;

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

    const bool ended = waitPumping(process.hProcess, 20000);
    if (ended) {
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        std::printf("exit %lu\n", code);
    } else {
        std::printf("exit none\n");
        TerminateProcess(process.hProcess, 99);
        WaitForSingleObject(process.hProcess, 5000);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    DestroyWindow(frame);
    return 0;
}
