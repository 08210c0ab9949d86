#include "player/zrwindowstack.h"

#include <QApplication>
#include <QCursor>
#include <QVector>
#include <QWidget>
#include <QX11Info>

#include <algorithm>
#include <cstdlib>
#include <xcb/xcb.h>

namespace {

// The children of the window, bottom first, and its parent.
QVector<xcb_window_t> children(xcb_connection_t *connection, xcb_window_t window, xcb_window_t *parent)
{
    xcb_query_tree_reply_t *reply = xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
    if (!reply)
        return {};
    const xcb_window_t *first = xcb_query_tree_children(reply);
    QVector<xcb_window_t> list(first, first + xcb_query_tree_children_length(reply));
    if (parent)
        *parent = reply->parent;
    std::free(reply);
    return list;
}

// A window manager puts each window in a frame of its own: the child of the root holding the
// window is what the root stacks. 0 for a window the X server does not know.
xcb_window_t stacked(xcb_connection_t *connection, xcb_window_t root, xcb_window_t window)
{
    while (window) {
        xcb_window_t parent = 0;
        children(connection, window, &parent);
        if (parent == root)
            return window;
        window = parent;
    }
    return 0;
}

}

QWidgetList ZrWindowStack::above(const QWidget *window, const QWidgetList &windows)
{
    if (!QX11Info::isPlatformX11() || !window->windowHandle())
        return {};
    xcb_connection_t *connection = QX11Info::connection();
    const xcb_window_t root = QX11Info::appRootWindow();
    const QVector<xcb_window_t> order = children(connection, root, nullptr);
    const int base = order.indexOf(stacked(connection, root, xcb_window_t(window->winId())));
    if (base < 0)
        return {};
    QVector<QPair<int, QWidget *>> placed;
    for (QWidget *other : windows) {
        if (!other->windowHandle())
            continue;
        const int position = order.indexOf(stacked(connection, root, xcb_window_t(other->winId())));
        if (position > base)
            placed.append({position, other});
    }
    std::sort(placed.begin(), placed.end(),
              [](const QPair<int, QWidget *> &a, const QPair<int, QWidget *> &b) { return a.first < b.first; });
    QWidgetList list;
    for (const auto &entry : qAsConst(placed))
        list << entry.second;
    return list;
}

// Only the root is asked what lies under the pointer: a walk down through the windows there would meet
// those of other programs, and one gone meanwhile makes the X server answer with an error.
QWidget *ZrWindowStack::atPointer(const QWidgetList &windows)
{
    if (!QX11Info::isPlatformX11()) {
        QWidget *top = QApplication::topLevelAt(QCursor::pos());
        return windows.contains(top) ? top : nullptr;
    }
    xcb_connection_t *connection = QX11Info::connection();
    const xcb_window_t root = QX11Info::appRootWindow();
    xcb_query_pointer_reply_t *reply =
        xcb_query_pointer_reply(connection, xcb_query_pointer(connection, root), nullptr);
    if (!reply)
        return nullptr;
    const xcb_window_t top = reply->same_screen ? reply->child : 0;
    std::free(reply);
    if (!top)
        return nullptr;
    for (QWidget *window : windows)
        if (window && window->isVisible() && window->internalWinId() &&
            stacked(connection, root, xcb_window_t(window->internalWinId())) == top)
            return window;
    return nullptr;
}
