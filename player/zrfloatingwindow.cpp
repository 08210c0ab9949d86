#include "player/zrfloatingwindow.h"

#include "player/zrwindowmanager.h"

#include <QCoreApplication>
#include <QEvent>
#include <QVector>
#include <QWidget>
#include <QWindow>
#include <QX11Info>

#include <cstdlib>
#include <xcb/xcb.h>

namespace {

// The states the window manager reads as it maps the window; Qt adds its own to them as it maps it.
void setStates(xcb_window_t window)
{
    xcb_connection_t *connection = QX11Info::connection();
    const QVector<xcb_atom_t> states{ZrWindowManager::atom("_NET_WM_STATE_SKIP_TASKBAR"),
                                     ZrWindowManager::atom("_NET_WM_STATE_SKIP_PAGER")};
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, ZrWindowManager::atom("_NET_WM_STATE"),
                        XCB_ATOM_ATOM, 32, uint32_t(states.size()), states.constData());
}

// Without WM_TAKE_FOCUS a window that takes no input is one the window manager never focuses; with it, some
// managers make it the active window though it refuses the focus.
void dropTakeFocus(xcb_window_t window)
{
    xcb_connection_t *connection = QX11Info::connection();
    const xcb_atom_t protocols = ZrWindowManager::atom("WM_PROTOCOLS");
    const xcb_atom_t takeFocus = ZrWindowManager::atom("WM_TAKE_FOCUS");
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
}

void ZrFloatingWindow::attach(QWidget &window, Focus focus)
{
    window.installEventFilter(new ZrFloatingWindow(window, focus));
}

// The show event comes before the native window is mapped, and before it is made again when a hide let the last one
// go. A window shown as one that takes no focus is one the manager neither activates nor marks as waiting for the
// user. A hidden window's native window goes at once: a manager late with the hide may still hold it, or not have
// taken in its last map yet, and would take a map of it for a request to activate it.
bool ZrFloatingWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != parent())
        return false;
    auto *window = static_cast<QWidget *>(watched);
    QWindow *native = window->windowHandle();
    if (!native)
        return false;
    if (event->type() == QEvent::Show) {
        native->setFlag(Qt::WindowDoesNotAcceptFocus);
        if (const QWidget *owner = window->parentWidget())
            native->setTransientParent(owner->window()->windowHandle());
        if (QX11Info::isPlatformX11()) {
            setStates(xcb_window_t(native->winId()));
            dropTakeFocus(xcb_window_t(native->winId()));
        }
    } else if (event->type() == QEvent::Hide && window->isHidden() && native->handle() && QX11Info::isPlatformX11()) {
        // The X server tells that the pointer left a window unmapped under it, but Qt hears it only of a window still
        // there: it is told here, so that the window and its controls leave their hover states behind.
        if (window->underMouse()) {
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(native, &leave);
        }
        native->destroy();
    } else if (event->type() == QEvent::MouseButtonPress && m_focus == Focus::OnClick
               && native->flags().testFlag(Qt::WindowDoesNotAcceptFocus)) {
        native->setFlag(Qt::WindowDoesNotAcceptFocus, false);
        window->activateWindow();
    }
    return false;
}
