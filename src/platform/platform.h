#ifndef PLATFORM_H
#define PLATFORM_H

// The few operating-system calls of the saver, behind one interface with one implementation
// per platform. Free of Qt, so that the Windows implementation compiles on its own.

#include <cstdint>

#ifdef _WIN32
struct HWND__;
using NativeWindow = HWND__ *;
#else
using NativeWindow = std::uintptr_t; // an X11 window id
#endif

struct NativeRect
{
    int left;
    int top;
    int right;
    int bottom;
};

enum class NativeMessage { Other, Destroy, SystemCommand };

namespace Platform {

// Whether the display that Qt would open for these arguments can be reached, asked before the
// application starts (true where Qt would open no X11 display).
bool displayAvailable(int argc, const char *const *argv);
NativeWindow nativeWindow(std::uintptr_t id);
void setScreenSaverRunning(bool running);
bool isWindow(NativeWindow window);
bool setParent(NativeWindow child, NativeWindow parent);
// Whether child is, at this moment, a window whose parent is the given window.
bool isChildOf(NativeWindow child, NativeWindow parent);
bool getClientRect(NativeWindow window, NativeRect *rect);
NativeMessage classifyMessage(const char *eventType, const void *message);

} // namespace Platform

#endif // PLATFORM_H
