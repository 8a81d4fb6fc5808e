#include "platform.h"

#include <windows.h>

namespace Platform {

bool displayAvailable(int /* argc */, const char *const * /* argv */) { return true; }

NativeWindow nativeWindow(std::uintptr_t id) { return reinterpret_cast<HWND>(id); }

void setScreenSaverRunning(bool running)
{
    SystemParametersInfoW(SPI_SETSCREENSAVERRUNNING, running ? TRUE : FALSE, nullptr, 0);
}

bool isWindow(NativeWindow window) { return window && IsWindow(window); }

bool setParent(NativeWindow child, NativeWindow parent)
{
    // SetParent answers with the previous parent, which is the desktop for a top-level window.
    return SetParent(child, parent) != nullptr;
}

bool isChildOf(NativeWindow child, NativeWindow parent)
{
    // GetParent would answer with the owner of a window that is not WS_CHILD.
    return child && parent && IsWindow(child) && GetAncestor(child, GA_PARENT) == parent;
}

bool getClientRect(NativeWindow window, NativeRect *rect)
{
    if (!rect)
        return false;
    // GetClientRect leaves its RECT untouched when it fails; never hand that on.
    RECT client {};
    if (!GetClientRect(window, &client)) {
        *rect = NativeRect { 0, 0, 0, 0 };
        return false;
    }
    *rect = NativeRect { client.left, client.top, client.right, client.bottom };
    return true;
}

NativeMessage classifyMessage(const char * /* eventType */, const void *message)
{
    if (!message)
        return NativeMessage::Other;
    switch (static_cast<const MSG *>(message)->message) {
    case WM_DESTROY:
        return NativeMessage::Destroy;
    case WM_SYSCOMMAND:
        return NativeMessage::SystemCommand;
    default:
        return NativeMessage::Other;
    }
}

} // namespace Platform
