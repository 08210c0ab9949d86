#include "toolkit/zrchildwindowgeometry.h"

#include <QEvent>
#include <QWidget>

ZrChildWindowGeometry::ZrChildWindowGeometry(QWidget &child) : QObject(&child) {}

void ZrChildWindowGeometry::keep(QWidget &child)
{
    child.installEventFilter(new ZrChildWindowGeometry(child));
}

// The program's own moves and resizes come as plain events, the window system's notices as spontaneous ones.
bool ZrChildWindowGeometry::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != parent() || (event->type() != QEvent::Move && event->type() != QEvent::Resize))
        return false;
    auto *child = static_cast<QWidget *>(watched);
    if (!event->spontaneous()) {
        m_given = child->geometry();
        return false;
    }
    if (!m_given || child->geometry() == *m_given)
        return false;
    child->setGeometry(*m_given);
    return true;
}
