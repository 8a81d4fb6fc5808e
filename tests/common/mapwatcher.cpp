#include "mapwatcher.h"

#include <cstdlib>

namespace {

// A round trip: the server has handled every earlier request, and its events have arrived.
void sync(xcb_connection_t *c)
{
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

} // namespace

MapWatcher::MapWatcher(xcb_connection_t *connection)
    : c(connection)
{
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const uint32_t mask[] = { XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY };
    xcb_change_window_attributes(c, screen->root, XCB_CW_EVENT_MASK, mask);
    sync(c);
}

int MapWatcher::maps()
{
    sync(c);
    while (xcb_generic_event_t *event = xcb_poll_for_event(c)) {
        count += (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
        free(event);
    }
    return count;
}
