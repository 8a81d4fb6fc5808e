#ifndef WIN32CHECK_H
#define WIN32CHECK_H

#include <cstdio>

// The Win32 test programs' checks: one line a failure, printed at once so that it stands
// before whatever a later crash would cut off, and the number of failures as the exit code.

inline int failures = 0;

inline void check(bool ok, const char *what)
{
    if (!ok) {
        ++failures;
        std::printf("FAIL: %s\n", what);
        std::fflush(stdout);
    }
}

// Prints the closing result line; returns the exit code.
inline int finish(const char *program)
{
    std::printf("%s: %s (%d failures)\n", program, failures ? "FAIL" : "PASS", failures);
    return failures;
}

#endif // WIN32CHECK_H
