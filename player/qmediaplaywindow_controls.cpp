// The floating controls over the player window, the window modes and the window's own events.
#include "player/qmediaplaywindow.h"

#include "engine/zrqplayobject.h"
#include "player/playbtnwidget.h"
#include "player/qmessageform.h"
#include "player/zrwindowmanager.h"
#include "player/zrwindowstack.h"
#include "playlist/qhiddendlg.h"
#include "services/qianyutil.h"
#include "services/zrcommoninterface.h"
#include "settings_dialog/qsettingdlg.h"
#include "shell/qmenumanager.h"
#include "toolkit/qzrmenu.h"
#include "toolkit/skinimage.h"
#include "shell/newmainwindowflags.h"
#include "ui_qmediaplaywindow.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWindow>

namespace {

// True while the timers keep the controls hidden: the pointer rested, left, or the program
// lost the activation. The next movement inside clears it.
bool bbbb = true;

}

QWidget *QMediaPlayWindow::mainWindow() const
{
    return window();
}

// The main window and the pieces floating over it.
QWidgetList QMediaPlayWindow::playerWindows() const
{
    return {mainWindow(), m_pPlayBtnWidget, m_pHiddenDlg, m_pMessageForm};
}

// Inside means at least 4 pixels within the main window's edges, where the main window or one of
// its floating pieces is what the pointer is over: not another window lying over it.
bool QMediaPlayWindow::pointerInside() const
{
    const QWidget *main = mainWindow();
    const QPoint pointer = QCursor::pos();
    const QPoint offset = pointer - main->mapToGlobal(QPoint(0, 0));
    if (offset.x() < 4 || offset.x() > main->width() - 4 || offset.y() < 4 || offset.y() > main->height() - 4)
        return false;
    return ZrWindowStack::atPointer(playerWindows());
}

// Without a window manager no window is ever made the active one, and Qt's idea of the active window
// may be stale (a modal dialog's focus relayed and given back after another program took the keys):
// the X input focus alone tells, and the program is active unless another program holds it. With a
// manager, one of the four windows is active, or a hidden window of the program holds the activation:
// a dialog closed before the window manager mapped it, which some window managers focus all the same.
// Its keys go to the main window, so the program is active.
bool QMediaPlayWindow::programActive() const
{
    if (!ZrWindowManager::running())
        return !ZrWindowManager::focusElsewhere();
    if (m_bPlayBtnActicate || m_bHistoryActicate || m_bHiddenBtnActicate || m_bMessageActicate)
        return true;
    const QWidget *active = QApplication::activeWindow();
    return active && active->isHidden() && mainWindow()->isVisible();
}

// The overlay stays away in full screen; the bar does not.
void QMediaPlayWindow::showControls()
{
    QWidgetList pieces;
    if (m_pPlayBtnWidget && m_pPlayBtnWidget->isHidden())
        pieces << m_pPlayBtnWidget;
    if (!m_bMainFullScreen && m_pHiddenDlg && m_pHiddenDlg->isHidden())
        pieces << m_pHiddenDlg;
    showFloating(pieces);
}

// A window shown comes up on top of the stack: the program's other windows that lay above the main
// window go back above the pieces, in their order; one not on screen yet is coming on top as well.
void QMediaPlayWindow::showFloating(const QWidgetList &pieces)
{
    if (pieces.isEmpty())
        return;
    QWidgetList others;
    QWidgetList coming;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (!window->isVisible() || playerWindows().contains(window))
            continue;
        others << window;
        if (!window->windowHandle()->isExposed())
            coming << window;
    }
    QWidgetList over = ZrWindowStack::above(mainWindow(), others);
    for (QWidget *window : qAsConst(coming))
        if (!over.contains(window))
            over << window;
    for (QWidget *piece : pieces)
        piece->show();
    for (QWidget *window : qAsConst(over))
        window->raise();
}

// The window manager stacks a piece as the main window's only when the main window was on screen as
// the piece was mapped; one mapped before (the overlay at the first show, the bar at a quick start)
// stays below the main window while it is up. They are mapped again once the main window shows. The
// message popup is mapped anew with each message.
void QMediaPlayWindow::mainWindowOnScreen()
{
    QWidgetList pieces;
    for (QWidget *piece : QWidgetList{m_pPlayBtnWidget, m_pHiddenDlg}) {
        if (piece && piece->isVisible()) {
            piece->hide();
            pieces << piece;
        }
    }
    showFloating(pieces);
}

void QMediaPlayWindow::hideControls()
{
    if (m_pHiddenDlg && m_pHiddenDlg->isVisible())
        m_pHiddenDlg->hide();
    if (m_pPlayBtnWidget && m_pPlayBtnWidget->isVisible())
        m_pPlayBtnWidget->hide();
}

void QMediaPlayWindow::posTimer()
{
    if (bbbb)
        return;
    setCursor(Qt::ArrowCursor);
    if (!programActive()) {
        // A dialog over the player took the activation: it goes back to the main window. Without a window
        // manager the X focus alone tells the activity, and another program holds it.
        if (m_bRestoreActivate) {
            m_bHistoryActicate = ZrWindowManager::running();
            m_bRestoreActivate = false;
        }
        hideControls();
        bbbb = true;
        if (m_bMainFullScreen)
            setCursor(Qt::BlankCursor);
        return;
    }
    m_lastCursorPos = QCursor::pos();
    if (m_bMenuShown)
        return;
    if (pointerInside() && !m_bWindowShowTop)
        showControls();
    else
        hideControls();
}

void QMediaPlayWindow::hideTimer()
{
    countDownToHide();
    // Nothing up and the pointer still since the last tick: rest until something happens.
    const QPoint cursor = QCursor::pos();
    const bool barUp = m_pPlayBtnWidget && m_pPlayBtnWidget->isVisible();
    const bool overlayUp = m_pHiddenDlg && m_pHiddenDlg->isVisible();
    if (!barUp && !overlayUp && cursor == m_restCursorPos && !m_bPointerMoved) {
        m_pPosTimer->stop();
        m_pHideTimer->stop();
    }
    m_restCursorPos = cursor;
    m_bPointerMoved = false;
}

void QMediaPlayWindow::wakeControlTimers()
{
    if (m_pHideTimer->isActive())
        return;
    NewMainWindowFlags::m_bMouseInMainWindow = pointerInside();
    m_pPosTimer->start(100);
    m_pHideTimer->start(200);
}

// Fifteen ticks with the pointer where posTimer last saw it, about three seconds, hide the
// controls; any movement starts the count again, also one that ends where it began.
void QMediaPlayWindow::countDownToHide()
{
    if (!pointerInside()) {
        m_nHideCount = 15;
        bbbb = false;
        NewMainWindowFlags::m_bMouseInMainWindow = false;
        return;
    }
    NewMainWindowFlags::m_bMouseInMainWindow = true;
    if (m_bMenuShown || m_bOverPlayBtn)
        return;
    if (QCursor::pos() != m_lastCursorPos || m_bPointerMoved) {
        m_nHideCount = 15;
        bbbb = false;
        return;
    }
    if (m_nHideCount > 0) {
        --m_nHideCount;
        return;
    }
    if (!bbbb) {
        bbbb = true;
        hideControls();
    }
    if (m_bMainFullScreen)
        setCursor(Qt::BlankCursor);
}

void QMediaPlayWindow::updatePlayBtnPos()
{
    if (!m_pPlayBtnWidget && !m_pHiddenDlg && !m_pMessageForm)
        return;
    const int w = width();
    const int h = height();
    const QPoint corner = mapToGlobal(QPoint(0, 0));
    if (m_pPlayBtnWidget)
        m_pPlayBtnWidget->resize(w - 60, 60);
    if (m_pHiddenDlg)
        m_pHiddenDlg->move(corner.x() + w - m_pHiddenDlg->width(), corner.y() + (h - m_pHiddenDlg->height()) / 2);
    if (m_pMessageForm) {
        m_pMessageForm->move(corner.x() + 25, corner.y() + 25);
        m_pMessageForm->resize(w - 25, 50);
    }
    if (m_pPlayBtnWidget)
        m_pPlayBtnWidget->move(corner.x() + 30, corner.y() + h - 12 - m_pPlayBtnWidget->height());
}

void QMediaPlayWindow::ResizeVideoWindow()
{
    ui->m_mediaVideo->resize(size());
    if (m_pPlayObject)
        m_pPlayObject->ResizeVideoWindow(true);
    ui->m_mediaAudio->resize(size());
    ui->m_cover->resize(size());
}

void QMediaPlayWindow::fullScreenPlayer()
{
    emit emitIsFullScreen();
    setAcceptDrops(true);
}

void QMediaPlayWindow::OnBtnFullScreen()
{
    fullScreenPlayer();
}

void QMediaPlayWindow::OnBtnExitFullScreen()
{
    fullScreenPlayer();
}

void QMediaPlayWindow::mediaMouseDoubleClickEvent(QMouseEvent *)
{
    fullScreenPlayer();
}

// Taken here: passed on, the main window's frame would maximise over the full screen.
void QMediaPlayWindow::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
    fullScreenPlayer();
}

// Esc and the window sizes of the menus leave full screen; the main window's toggle does it.
void QMediaPlayWindow::fullScreenToNormal()
{
    if (m_bMainFullScreen)
        emit emitIsFullScreen();
    setAcceptDrops(true);
}

void QMediaPlayWindow::mainIsFullScreen(bool mainfullScreen)
{
    m_bMainFullScreen = mainfullScreen;
}

void QMediaPlayWindow::windowAlwaysFront()
{
    m_bAlwaysFront = !m_bAlwaysFront;
    Qt::WindowFlags mainFlags = Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint;
    if (m_bAlwaysFront)
        mainFlags |= Qt::WindowStaysOnTopHint;
    // The main window keeps its native window: the picture's GL surface lives inside it.
    QWidget *main = mainWindow();
    ZrCommonInterface::setWindowFlagsInPlace(*main, mainFlags);
    main->show();
    const Qt::WindowFlags dialogFlags = Qt::Dialog | Qt::FramelessWindowHint;
    if (m_bMainFullScreen) {
        if (m_pPlayBtnWidget)
            m_pPlayBtnWidget->setWindowFlags(dialogFlags | Qt::WindowStaysOnTopHint);
    } else {
        if (m_pPlayBtnWidget)
            m_pPlayBtnWidget->setWindowFlags(dialogFlags);
        if (m_pHiddenDlg)
            m_pHiddenDlg->setWindowFlags(dialogFlags);
    }
    if (m_pSettingDlg) {
        m_pSettingDlg->setWindowFlags(m_bAlwaysFront ? dialogFlags | Qt::WindowStaysOnTopHint : dialogFlags);
        m_pSettingDlg->setFontSettingDlgTOTop(m_bAlwaysFront);
    }
    if (m_pMenuManager)
        m_pMenuManager->setAlwaysFront(m_bAlwaysFront);
}

void QMediaPlayWindow::normalToShow()
{
    if (m_pShowTimer->isActive())
        NewMainWindowFlags::m_bMouseEnter = true;
    m_bWindowShowTop = true;
    m_bRestoreActivate = true;
    m_bMenuShown = true;
}

void QMediaPlayWindow::normalToHide()
{
    NewMainWindowFlags::m_bMouseEnter = false;
    m_bWindowShowTop = false;
    m_bMenuShown = false;
}

void QMediaPlayWindow::widgetEnterEvent(QEvent *)
{
    setCursor(Qt::ArrowCursor);
    m_bOverPlayBtn = true;
}

void QMediaPlayWindow::widgetLeaveEvent(QEvent *)
{
    m_bOverPlayBtn = false;
}

void QMediaPlayWindow::widgetMouseMoveEvent(QMouseEvent *)
{
}

void QMediaPlayWindow::mediaVideoMouseMoveEvent(QMouseEvent *)
{
    setCursor(Qt::ArrowCursor);
}

void QMediaPlayWindow::mediaVideoMousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        setCursor(Qt::ArrowCursor);
    else if (m_pMenuManager)
        m_pMenuManager->getNormalMenu()->popup(event->globalPos());
}

void QMediaPlayWindow::mousePressEvent(QMouseEvent *event)
{
    QWidget::mousePressEvent(event);
    mediaVideoMousePressEvent(event);
}

void QMediaPlayWindow::mouseMoveEvent(QMouseEvent *event)
{
    QWidget::mouseMoveEvent(event);
    setCursor(Qt::ArrowCursor);
}

void QMediaPlayWindow::enterEvent(QEvent *event)
{
    QWidget::enterEvent(event);
    setCursor(Qt::ArrowCursor);
}

void QMediaPlayWindow::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
}

// The menu manager's filter, installed after this one, carries out the keys.
void QMediaPlayWindow::keyPressEvent(QKeyEvent *event)
{
    QWidget::keyPressEvent(event);
}

bool QMediaPlayWindow::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseMove:
        // Qt passes on a move only where the position changed: one that came back to where a tick
        // saw the pointer before has moved all the same.
        if (event->spontaneous())
            m_bPointerMoved = true;
        wakeControlTimers();
        break;
    case QEvent::Enter:
    case QEvent::Leave:
        followCrossing(watched, event->type());
        wakeControlTimers();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
        wakeControlTimers();
        break;
    case QEvent::Show:
        if (watched == m_pPlayBtnWidget || watched == m_pHiddenDlg)
            wakeControlTimers();
        break;
    case QEvent::Hide:
        if (watched == mainWindow())
            m_bMainOnScreen = false;
        break;
    case QEvent::Expose:
        if (!m_bMainOnScreen && watched == mainWindow()->windowHandle() && mainWindow()->windowHandle()->isExposed()) {
            m_bMainOnScreen = true;
            mainWindowOnScreen();
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// The pointer left the main window's native windows for none of the program's: one that enters them again
// entered from outside and moved, though it may be back at the point it left (a warp, a touch screen), where
// Qt tells of no move.
void QMediaPlayWindow::followCrossing(const QObject *watched, QEvent::Type type)
{
    if (!watched->isWindowType())
        return;
    const QWindow *main = mainWindow()->windowHandle();
    const auto *window = static_cast<const QWindow *>(watched);
    const bool ofMain = main && (window == main || main->isAncestorOf(window));
    if (type == QEvent::Leave) {
        m_bPointerLeft = m_bPointerLeft || ofMain;
        return;
    }
    if (ofMain && m_bPointerLeft)
        m_bPointerMoved = true;
    m_bPointerLeft = false;
}

void QMediaPlayWindow::posTimerWin()
{
    m_bCursorInMain = mainWindow()->frameGeometry().contains(QCursor::pos());
}

// Six ticks with the pointer in the main window, or one outside it, hide the controls; a pointer
// that entered the main window, or rests on the controls, starts the count again.
void QMediaPlayWindow::showTimer()
{
    if (m_bOverPlayBtn)
        return;
    if (NewMainWindowFlags::m_bMouseEnter) {
        NewMainWindowFlags::m_bMouseEnter = false;
        m_nShowCount = 0;
        return;
    }
    if (m_bCursorInMain && ++m_nShowCount < 6)
        return;
    m_pShowTimer->stop();
    hideControls();
    if (m_bMainFullScreen)
        setCursor(Qt::BlankCursor);
    m_nShowCount = 0;
}

void QMediaPlayWindow::setChildWindowTop(bool top)
{
    if (top)
        showControls();
    else
        hideControls();
}

void QMediaPlayWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!ui->m_mediaAudio->isHidden() || !ui->m_mediaVideo->isHidden())
        return;
    painter.fillRect(rect(), QColor(1, 1, 1));
    const QImage picture = sharedSkinImage(QIAnyUtil::getResourcePath() + "/images/playIcon.png");
    if (picture.isNull())
        return;
    painter.drawImage(QPoint((width() - picture.width() / 2) / 2, (height() - picture.height() / 2) / 2), picture);
}

void QMediaPlayWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    ResizeVideoWindow();
    updatePlayBtnPos();
}

void QMediaPlayWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    ResizeVideoWindow();
    updatePlayBtnPos();
}

void QMediaPlayWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_bDataLoaded)
        return;
    loadData();
    ResizeVideoWindow();
    updatePlayBtnPos();
}
