#ifndef ZRWINDOWSTACK_H
#define ZRWINDOWSTACK_H

#include <QWidgetList>

class QWidget;

// The order in which the X server stacks the program's top-level windows: where Qt's own idea of a
// window's place can lag behind the window manager's.
class ZrWindowStack
{
public:
    // Those of the windows that lie above the window, bottom first; none off X11.
    static QWidgetList above(const QWidget *window, const QWidgetList &windows);
    // The one of the windows the pointer is over, none where another window, the program's or not, lies
    // over them there.
    static QWidget *atPointer(const QWidgetList &windows);
};

#endif
