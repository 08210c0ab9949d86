#include "toolkit/zrwindowowner.h"

#include <QWidget>
#include <QWindow>

void ZrWindowOwner::showOver(QWidget &window, const QWidget *owner)
{
    // The native window is made first: the window manager reads the owner as the window is mapped.
    window.winId();
    if (QWindow *ownerWindow = owner ? owner->window()->windowHandle() : nullptr)
        window.windowHandle()->setTransientParent(ownerWindow);
    window.show();
    window.raise();
    window.activateWindow();
}
