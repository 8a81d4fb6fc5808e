#ifndef MAPWATCHER_H
#define MAPWATCHER_H

#include <xcb/xcb.h>

// Counts the windows mapped on the first screen of a connection's display while it watches, so
// that a program that must show nothing is caught even by a window shown only for a moment.
class MapWatcher
{
public:
    // Watches from the moment the server has taken the request in.
    explicit MapWatcher(xcb_connection_t *connection);
    // The windows mapped so far, everything that the server did before this call included.
    int maps();

private:
    xcb_connection_t *c;
    int count = 0;
};

#endif // MAPWATCHER_H
