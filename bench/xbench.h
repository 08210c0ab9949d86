#ifndef XBENCH_H
#define XBENCH_H

// What the benches that watch a program's windows through Xlib share.
#include <X11/Xlib.h>

#include <ctime>

// Windows come and go while the tree is read; an error about one that went is no reason to stop.
inline int ignoreXError(Display *, XErrorEvent *)
{
    return 0;
}

inline double monotonicSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

#endif
