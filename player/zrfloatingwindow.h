#ifndef ZRFLOATINGWINDOW_H
#define ZRFLOATINGWINDOW_H

#include <QAbstractNativeEventFilter>
#include <QObject>

class QWidget;

// Makes a top-level window a part of the main window rather than a window of its own: the control bar,
// the playlist handle and the messages floating over the picture. It is transient for the main window,
// so the window manager stacks it with that window; it is neither a task of the taskbar nor a window of
// the pager; and it does not take the focus as it shows, so that the main window stays the active one
// (one in full screen keeps a desktop's panel under it). The widget keeps its own flags; the native
// window is told each time it is shown, since the window manager drops its states as it is hidden and
// new flags give it a new native window. A show never waits for the manager: one late with an earlier hide may
// map the window without its states, which are then asked for again, or drop the map, which is then made again.
class ZrFloatingWindow : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    // Never: the window never takes the focus, not on a click either. OnClick: a click gives it the focus,
    // for the keys it takes itself.
    enum class Focus { Never, OnClick };

    // Once per window; the window owns what this adds to it.
    static void attach(QWidget &window, Focus focus = Focus::Never);

    ~ZrFloatingWindow() override;

    bool nativeEventFilter(const QByteArray &eventType, void *message, long *result) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ZrFloatingWindow(QWidget &window, Focus focus);

    const Focus m_focus;
    // The manager let the window go while shown, and was asked to answer once it has handled the show's map.
    bool m_letGoWhileShown = false;
};

#endif
