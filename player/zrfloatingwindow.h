#ifndef ZRFLOATINGWINDOW_H
#define ZRFLOATINGWINDOW_H

#include <QObject>

class QWidget;

// Makes a top-level window a part of the main window rather than a window of its own: the control bar,
// the playlist handle and the messages floating over the picture. It is transient for the main window,
// so the window manager stacks it with that window; it is neither a task of the taskbar nor a window of
// the pager; and it does not take the focus as it shows, so that the main window stays the active one
// (one in full screen keeps a desktop's panel under it). The widget keeps its own flags; the native
// window is told each time it is shown. Each show maps a native window the manager has never seen: the one of
// the last show goes as the window is hidden. A show never waits for the manager, and the manager never gets a map
// of a window it still holds from before, which it would take for a request to activate it (icewm then takes a
// full-screen main window out of the layer above its taskbar, and keeps it out once the part refuses the focus).
class ZrFloatingWindow : public QObject
{
    Q_OBJECT

public:
    // Never: the window never takes the focus, not on a click either. OnClick: a click gives it the focus,
    // for the keys it takes itself.
    enum class Focus { Never, OnClick };

    // Once per window; the window owns what this adds to it.
    static void attach(QWidget &window, Focus focus = Focus::Never);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ZrFloatingWindow(QWidget &window, Focus focus);

    const Focus m_focus;
};

#endif
