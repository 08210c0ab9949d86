#ifndef XKEYS_H
#define XKEYS_H

// Key combinations as another X client sees them, and key presses sent through the X server.
#include "shell/qglobalshortcut.h"
#include "xtool.h"

#include <QRect>
#include <QStringList>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>

// A second client of the test's X server, with its own connection.
class OtherXClient
{
public:
    OtherXClient() : m_connection(xcb_connect(nullptr, nullptr))
    {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }
    ~OtherXClient() { xcb_disconnect(m_connection); }
    OtherXClient(const OtherXClient &) = delete;
    OtherXClient &operator=(const OtherXClient &) = delete;

    // Grabs the combination with just the given lock bits; false when another client holds it.
    bool grab(Qt::Key key, Qt::KeyboardModifiers modifiers, quint16 locks = 0)
    {
        const xcb_void_cookie_t cookie = xcb_grab_key_checked(
            m_connection, 0, m_root, quint16(QGlobalShortCut::nativeModifiers(modifiers) | locks),
            xcb_keycode_t(QGlobalShortCut::nativeKeycode(key)), XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        xcb_generic_error_t *error = xcb_request_check(m_connection, cookie);
        std::free(error);
        return error == nullptr;
    }

    void ungrab(Qt::Key key, Qt::KeyboardModifiers modifiers, quint16 locks = 0)
    {
        xcb_ungrab_key(m_connection, xcb_keycode_t(QGlobalShortCut::nativeKeycode(key)), m_root,
                       quint16(QGlobalShortCut::nativeModifiers(modifiers) | locks));
        sync();
    }

    // What a window manager does with a window it maps late: maps it and gives it the input focus.
    void mapAndFocus(WId window)
    {
        xcb_map_window(m_connection, xcb_window_t(window));
        focus(window);
    }

    // A window of this client over the area, not mapped yet: a window of another program.
    WId createWindow(const QRect &area)
    {
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        const xcb_window_t window = xcb_generate_id(m_connection);
        const uint32_t white = screen->white_pixel;
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, m_root, int16_t(area.x()), int16_t(area.y()),
                          uint16_t(area.width()), uint16_t(area.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, XCB_CW_BACK_PIXEL, &white);
        return WId(window);
    }

    // The keys follow the pointer again, as in a bare X session.
    void focusPointerRoot() { focus(XCB_INPUT_FOCUS_POINTER_ROOT); }

    // The keys to a window, of this client or not, as a click gives them in a session without a manager.
    void focus(WId window)
    {
        xcb_set_input_focus(m_connection, XCB_INPUT_FOCUS_POINTER_ROOT, xcb_window_t(window), XCB_CURRENT_TIME);
        sync();
    }

    // The server's current modifier and lock state.
    quint16 modifierState()
    {
        xcb_query_pointer_reply_t *reply =
            xcb_query_pointer_reply(m_connection, xcb_query_pointer(m_connection, m_root), nullptr);
        const quint16 mask = reply ? reply->mask : 0;
        std::free(reply);
        return mask;
    }

private:
    void sync() { std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr)); }

    xcb_connection_t *m_connection;
    xcb_window_t m_root;
};

// Presses keys through the X server as a keyboard would ("ctrl+alt+F9", "Num_Lock").
inline bool pressKeys(const QString &keys)
{
    return runXTool("xdotool", {"key", keys}).has_value();
}

#endif
