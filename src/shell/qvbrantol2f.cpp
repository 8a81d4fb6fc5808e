/*
 * Preview window inside a host's native window: the constructor reparents it under the host and
 * sizes it to the host's client area, and a destroy or system-command message closes it.
 */
#include "qvbrantol2f.h"

#include <QByteArray>

qvBrantol2F::qvBrantol2F(NativeWindow *host, QWidget *parent)
    : QtBrantol(parent)
{
    // The result goes unchecked here; runPreview checks with isChildOf afterwards.
    Platform::setParent(Platform::nativeWindow(winId()), *host);
    // A host without a client rectangle leaves the preview at (0, 0) with no area.
    NativeRect rect = { 0, 0, 0, 0 };
    Platform::getClientRect(*host, &rect);
    move(rect.left, rect.top);
    resize(rect.right - rect.left, rect.bottom - rect.top);
}

qvBrantol2F::~qvBrantol2F() = default;

bool qvBrantol2F::nativeEvent(const QByteArray &eventType, void *message, long * /* result */)
{
    if (!message)
        return false;
    const NativeMessage kind = Platform::classifyMessage(eventType.constData(), message);
    // Returning true marks the message handled, so Qt skips it.
    if (kind == NativeMessage::Destroy || kind == NativeMessage::SystemCommand) {
        close();
        return true;
    }
    return false;
}
