#include "player/zrfloatingwindow.h"

#include <QCoreApplication>
#include <QEvent>
#include <QVector>
#include <QWidget>
#include <QWindow>
#include <QX11Info>

#include <cstdlib>
#include <xcb/xcb.h>

namespace {

xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, false, uint16_t(qstrlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// The window's ICCCM WM_STATE as the window manager wrote it: 1 normal, 3 iconic, 0 withdrawn; -1 when there is none,
// as the manager leaves a window it has let go of.
int wmState(xcb_connection_t *connection, xcb_window_t window)
{
    const xcb_atom_t wmState = internAtom(connection, "WM_STATE");
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, false, window, wmState, wmState, 0, 1), nullptr);
    const int state = reply && xcb_get_property_value_length(reply) >= 4
                          ? int(*static_cast<const uint32_t *>(xcb_get_property_value(reply)))
                          : -1;
    std::free(reply);
    return state;
}

bool mapped(xcb_connection_t *connection, xcb_window_t window)
{
    xcb_get_window_attributes_reply_t *attributes =
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr);
    const bool mapped = attributes && attributes->map_state != XCB_MAP_STATE_UNMAPPED;
    std::free(attributes);
    return mapped;
}

// The states the window manager reads as it maps the window; Qt adds its own to them as it maps it. Any left
// from an earlier show (a demand for attention, which some taskbars list whatever the window asks) go.
void setStates(xcb_window_t window)
{
    xcb_connection_t *connection = QX11Info::connection();
    const QVector<xcb_atom_t> states{internAtom(connection, "_NET_WM_STATE_SKIP_TASKBAR"),
                                     internAtom(connection, "_NET_WM_STATE_SKIP_PAGER")};
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, internAtom(connection, "_NET_WM_STATE"),
                        XCB_ATOM_ATOM, 32, uint32_t(states.size()), states.constData());
}

// The window on screen, managed, without both states: a manager that handled an earlier hide after the map
// erased them. They are asked for as for any mapped window (EWMH), once per change of the window's properties.
void askForStates(xcb_window_t window)
{
    xcb_connection_t *connection = QX11Info::connection();
    const xcb_atom_t netState = internAtom(connection, "_NET_WM_STATE");
    const xcb_atom_t skipTaskbar = internAtom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
    const xcb_atom_t skipPager = internAtom(connection, "_NET_WM_STATE_SKIP_PAGER");
    if (wmState(connection, window) != 1)
        return;
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, false, window, netState, XCB_ATOM_ATOM, 0, 32), nullptr);
    if (!reply)
        return;
    const auto *first = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply));
    const QVector<xcb_atom_t> states(first, first + xcb_get_property_value_length(reply) / int(sizeof(xcb_atom_t)));
    std::free(reply);
    if (states.contains(skipTaskbar) && states.contains(skipPager))
        return;
    // One state a message: some managers take only the first of two.
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    for (const xcb_atom_t state : {skipTaskbar, skipPager}) {
        if (states.contains(state))
            continue;
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = netState;
        message.data.data32[0] = 1; // add
        message.data.data32[1] = state;
        message.data.data32[3] = 1; // from an application
        xcb_send_event(connection, false, root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&message));
    }
    xcb_flush(connection);
}

// The manager answers by writing the window's _NET_FRAME_EXTENTS, managed or not (EWMH), once it has handled what
// it had from the program before.
void askForFrameExtents(xcb_window_t window)
{
    xcb_connection_t *connection = QX11Info::connection();
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = internAtom(connection, "_NET_REQUEST_FRAME_EXTENTS");
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_send_event(connection, false, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&message));
    xcb_flush(connection);
}

// Without WM_TAKE_FOCUS a window that takes no input is one the window manager never focuses; with it, some
// managers make it the active window though it refuses the focus.
void dropTakeFocus(xcb_window_t window)
{
    xcb_connection_t *connection = QX11Info::connection();
    const xcb_atom_t protocols = internAtom(connection, "WM_PROTOCOLS");
    const xcb_atom_t takeFocus = internAtom(connection, "WM_TAKE_FOCUS");
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, false, window, protocols, XCB_ATOM_ATOM, 0, 32), nullptr);
    if (!reply)
        return;
    const auto *first = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply));
    QVector<xcb_atom_t> kept(first, first + xcb_get_property_value_length(reply) / int(sizeof(xcb_atom_t)));
    std::free(reply);
    if (kept.removeAll(takeFocus))
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, protocols, XCB_ATOM_ATOM, 32,
                            uint32_t(kept.size()), kept.constData());
}

}

ZrFloatingWindow::ZrFloatingWindow(QWidget &window, Focus focus) : QObject(&window), m_focus(focus)
{
    if (QX11Info::isPlatformX11())
        QCoreApplication::instance()->installNativeEventFilter(this);
}

ZrFloatingWindow::~ZrFloatingWindow()
{
    if (QCoreApplication *application = QCoreApplication::instance())
        application->removeNativeEventFilter(this);
}

// What the manager made of the shown window, as it tells by the window's properties. A show does not wait for the
// manager to have handled the hide before it: a manager late with the hide lets the window go (withdrawn, or iconic)
// after the show's map, and then either maps it again without the states it erased (they are asked for again), or
// drops the map (icewm). Which one is known once the manager has answered what came after the map: a window it still
// does not hold as a normal one and that is still unmapped then is given its states and mapped again.
bool ZrFloatingWindow::nativeEventFilter(const QByteArray &eventType, void *message, long *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
        return false;
    const auto *notify = reinterpret_cast<const xcb_property_notify_event_t *>(event);
    const auto *window = static_cast<const QWidget *>(parent());
    const QWindow *native = window->windowHandle();
    if (!native || !window->isVisible() || notify->window != xcb_window_t(native->winId()))
        return false;
    xcb_connection_t *connection = QX11Info::connection();
    const xcb_window_t own = notify->window;
    if (notify->atom == internAtom(connection, "_NET_WM_STATE")) {
        askForStates(own);
    } else if (notify->atom == internAtom(connection, "WM_STATE")) {
        const int state = wmState(connection, own);
        if (state == 1) {
            askForStates(own);
        } else if (state == 3 && !mapped(connection, own)) {
            // Held as hidden: a map asks for it back (ICCCM).
            xcb_map_window(connection, own);
            xcb_flush(connection);
        } else if (!mapped(connection, own)) {
            m_letGoWhileShown = true;
            askForFrameExtents(own);
        }
    } else if (notify->atom == internAtom(connection, "_NET_FRAME_EXTENTS") && m_letGoWhileShown) {
        m_letGoWhileShown = false;
        if (wmState(connection, own) <= 0 && !mapped(connection, own)) {
            setStates(own);
            xcb_map_window(connection, own);
            xcb_flush(connection);
        }
    }
    return false;
}

void ZrFloatingWindow::attach(QWidget &window, Focus focus)
{
    window.installEventFilter(new ZrFloatingWindow(window, focus));
}

// The show event comes before the native window is mapped. A window shown as one that takes no focus is one the
// manager neither activates nor marks as waiting for the user.
bool ZrFloatingWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != parent())
        return false;
    auto *window = static_cast<QWidget *>(watched);
    QWindow *native = window->windowHandle();
    if (!native)
        return false;
    if (event->type() == QEvent::Show) {
        m_letGoWhileShown = false;
        native->setFlag(Qt::WindowDoesNotAcceptFocus);
        if (const QWidget *owner = window->parentWidget())
            native->setTransientParent(owner->window()->windowHandle());
        if (QX11Info::isPlatformX11()) {
            setStates(xcb_window_t(native->winId()));
            dropTakeFocus(xcb_window_t(native->winId()));
        }
    } else if (event->type() == QEvent::MouseButtonPress && m_focus == Focus::OnClick
               && native->flags().testFlag(Qt::WindowDoesNotAcceptFocus)) {
        native->setFlag(Qt::WindowDoesNotAcceptFocus, false);
        window->activateWindow();
    }
    return false;
}
