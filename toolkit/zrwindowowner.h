#ifndef ZRWINDOWOWNER_H
#define ZRWINDOWOWNER_H

class QWidget;

// Tells the window manager which of the program's windows a top-level window belongs to (on X11 its
// WM_TRANSIENT_FOR): the manager then stacks it above that window, also above one that fills the screen
// or stays on top, and lets it take the keys. Qt names the parent's window for a window with a parent
// widget; a window without one (the settings dialog) names its owner here each time it is shown, since
// new window flags give it a new native window.
class ZrWindowOwner
{
public:
    // Shows the window over the owner's window (none: over no window in particular) and gives it the keys;
    // a window already shown is raised and activated again.
    static void showOver(QWidget &window, const QWidget *owner);
};

#endif
