/*
 * Reads window-manager state straight from the X server over Qt's XCB connection. Each query sends
 * one request, waits for its reply, frees the reply and turns a missing reply into a neutral
 * value: 0, XCB_ATOM_NONE or XCB_NONE. running and focusElsewhere return a fixed answer off X11
 * before they touch the connection, so callers need no platform test of their own.
 */
#include "player/zrwindowmanager.h"

#include <QGuiApplication>
#include <QWindow>
#include <QX11Info>

#include <cstdlib>
#include <xcb/xcb.h>

namespace {

// The window a window's property names, 0 when it names none or the window is gone.
xcb_window_t named(xcb_window_t window, xcb_atom_t property)
{
    xcb_connection_t *connection = QX11Info::connection();
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, false, window, property, XCB_ATOM_WINDOW, 0, 1), nullptr);
    xcb_window_t found = 0;
    // Only a 32-bit value exactly one window long counts; an empty property, a value of another
    // size, or no reply at all (which an unknown window gives) leaves 0.
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) == int(sizeof(xcb_window_t)))
        found = *static_cast<const xcb_window_t *>(xcb_get_property_value(reply));
    std::free(reply);
    return found;
}

}

xcb_atom_t ZrWindowManager::atom(const char *name)
{
    xcb_connection_t *connection = QX11Info::connection();
    // With only_if_exists false the server creates the atom when no atom has that name, so any
    // reply carries a usable atom.
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, false, uint16_t(qstrlen(name)), name), nullptr);
    const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return found;
}

bool ZrWindowManager::running()
{
    if (!QX11Info::isPlatformX11())
        return true;
    const xcb_atom_t check = atom("_NET_SUPPORTING_WM_CHECK");
    // The same atom names the check window on the root and on the check window itself; both
    // lookups go through named, so a stale root entry yields 0 at the second step.
    const xcb_window_t window = named(QX11Info::appRootWindow(), check);
    return window && named(window, check) == window;
}

bool ZrWindowManager::focusElsewhere()
{
    if (!QX11Info::isPlatformX11())
        return false;
    xcb_connection_t *connection = QX11Info::connection();
    xcb_get_input_focus_reply_t *reply =
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    const xcb_window_t focus = reply ? reply->focus : xcb_window_t(XCB_NONE);
    std::free(reply);
    if (focus == XCB_NONE || focus == XCB_INPUT_FOCUS_POINTER_ROOT || focus == QX11Info::appRootWindow())
        return false;
    const QWindowList windows = QGuiApplication::allWindows();
    for (const QWindow *window : windows)
        if (window->handle() && xcb_window_t(window->winId()) == focus)
            return false;
    return true;
}
