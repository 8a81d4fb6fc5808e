#ifndef PLATFORMRECORD_H
#define PLATFORMRECORD_H

// Linux has no screen-saver-running flag. The X11 layer keeps every raise (true) and lower
// (false) in the order they were asked for, so that their number and order can be checked.
// With QVBRANTOL_FLAG_LOG=<file> in the environment it also appends each of them to that file,
// one line each: "raise" or "lower", then "visible=" and the indexes of the screens that hold
// a visible top-level window at that moment.

#include <vector>

namespace Platform {

std::vector<bool> screenSaverRecord();
void clearScreenSaverRecord();

} // namespace Platform

#endif // PLATFORMRECORD_H
