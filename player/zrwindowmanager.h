#ifndef ZRWINDOWMANAGER_H
#define ZRWINDOWMANAGER_H

#include <xcb/xproto.h>

// What the window manager says on the X server (EWMH), and what stands in its place when none runs: a bare X session,
// or one whose manager has ended under the running program.
class ZrWindowManager
{
public:
    static xcb_atom_t atom(const char *name);
    // The root names the manager's check window, which names itself. A manager that ended leaves the root naming a
    // window that is gone. True off X11.
    static bool running();
    // The X input focus lies in a window of another program. Not where it is in one of the program's windows, on the
    // root, with the pointer, or nowhere: what a bare X session and a killed manager leave.
    static bool focusElsewhere();
};

#endif
