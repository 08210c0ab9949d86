// The main window's frame: title-bar buttons, the Help menu, the playlist panel toggle and the
// window modes.
#include "shell/newmainwindow.h"

#include "engine/qconverteroperate.h"
#include "player/playbtnwidget.h"
#include "player/qmediaplaywindow.h"
#include "player/qmessageform.h"
#include "playlist/qhiddendlg.h"
#include "playlist/qplaylistdlg.h"
#include "services/qianyutil.h"
#include "services/qsettingxml.h"
#include "services/zrcommoninterface.h"
#include "services/zrlogging.h"
#include "settings_dialog/qsettingdlg.h"
#include "shell/qaboutdlg.h"
#include "shell/qmenumanager.h"
#include "shell/qzrprojectplatform.h"
#include "toolkit/qinitctrlstyle.h"
#include "toolkit/qzrbuttonext.h"
#include "toolkit/qzrmenu.h"
#include "ui_newmainwindow.h"

#include <QCursor>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QTimer>

namespace {

// Height of the title band; the media window and the playlist panel both start at this y. With the
// 4-pixel bottom margin, the children get the window height minus 30.
const int TopBand = 26;
// The shown layout reserves 268 pixels of width: a 4-pixel left margin, a 4-pixel gap, this
// 256-pixel panel and a 4-pixel right margin. For w = 1000 the media window is 732 wide and the
// panel starts at x = 740.
const int PanelWidth = 256;
// Duration of each slide, in milliseconds, as QPropertyAnimation counts it.
const int AnimationTime = 150;
// 500 + 256 = 756, so growing a window at the hidden minimum by PanelWidth lands exactly on this
// shown minimum.
const QSize ShownMinimum(756, 300);
const QSize HiddenMinimum(500, 300);

}

// The max and restore buttons are both created here. updateMaxButtons later keeps exactly one of
// them visible.
void NewMainWindow::initControls()
{
    // The menu button stays hidden, but resizeEvent still keeps it just left of the minimise
    // button.
    ui->m_btnMenu->hide();
    const QString images = QIAnyUtil::getResourcePath() + "/images/";
    addCloseBtn(images + "btn_close.png", true);
    addMinBtn(images + "btn_min.png", true);
    addMaxBtn(images + "btn_max.png", true);
    addRestoreBtn(images + "btn_normal.png", false);
    ui->m_btnMenu->setButtonImage(QIAnyUtil::getResourcePath() + "/images/btn_menu.png", true);
    ui->m_btnMenu->setToolTip(tr("Menu"));
    connect(m_btnClose, &QPushButton::clicked, this, &NewMainWindow::OnBtnClose);
    connect(m_btnMin, &QPushButton::clicked, this, &NewMainWindow::OnMin);
    connect(m_btnMax, &QPushButton::clicked, this, &NewMainWindow::OnMax);
    connect(m_btnRestore, &QPushButton::clicked, this, &NewMainWindow::onRestore);
    connect(ui->m_btnMenu, &QPushButton::clicked, this, &NewMainWindow::onMenu);
}

// The menu bar is a widget in the top band, right of the title-bar buttons.
void NewMainWindow::InitMenu()
{
    m_actHome = new QAction(tr("&Home"), this);
    m_actHelp = new QAction(tr("Help"), this);
    m_actAbout = new QAction("About", this);
    m_actPrefer = new QAction("Preferences", this);
    m_actUpdates = new QAction(tr("Check for Updates"), this);

    auto *helpMenu = new QZRMenu(tr("Help"), this);
    QInitCtrlStyle::InitZrMenu(helpMenu);
    m_pHelpMenu = helpMenu;
    m_pHelpMenu->addAction(m_actHelp);
    m_pHelpMenu->addAction(m_actAbout);
    m_pHelpMenu->addAction(m_actHome);
    m_pHelpMenu->addSeparator();
    m_pHelpMenu->addAction(m_actUpdates);
    m_pMenuBar->addMenu(m_pHelpMenu);
    m_pMenuBar->setStyleSheet("QMenuBar { background: transparent; color: white; }"
                              "QMenuBar::item:selected { background: rgb(73, 73, 73); }");
    // The style sheet is applied before the font is measured, so the width below uses the font the
    // bar will really draw with.
    m_pMenuBar->ensurePolished();
    // title() returns a copy, so removing the mnemonic '&' does not change the menu's own title.
    const int titleWidth = m_pMenuBar->fontMetrics().horizontalAdvance(m_pHelpMenu->title().remove('&'));
    // The bar sits at x = 72 and is as tall as the title band. A title 30 pixels wide gives a bar
    // 60 pixels wide.
    m_pMenuBar->setGeometry(72, 0, titleWidth + 30, TopBand);

    // While the Help popup is open, the static QMediaPlayWindow::m_bWindowShowTop flag is true. It
    // is set back to false when the popup closes.
    connect(m_pHelpMenu, &QMenu::aboutToShow, this, &NewMainWindow::normalToShow);
    connect(m_pHelpMenu, &QMenu::aboutToHide, this, &NewMainWindow::normalToHide);
    connect(m_actHome, &QAction::triggered, this, &NewMainWindow::ActOnHome);
    connect(m_actHelp, &QAction::triggered, this, &NewMainWindow::ActOnHelp);
    connect(m_actAbout, &QAction::triggered, this, &NewMainWindow::ActOnAbout);
    connect(m_actUpdates, &QAction::triggered, this, &NewMainWindow::ActOnUpdates);
}

void NewMainWindow::ActOnAbout()
{
    QAboutDlg::showAbout(this);
}

void NewMainWindow::ActOnHelp()
{
    QZRProjectPlatform::openWebPage("help");
}

void NewMainWindow::ActOnHome()
{
    QZRProjectPlatform::openWebPage("home");
}

// The preferences have no dialog of their own; the action is in no menu.
void NewMainWindow::ActOnPreferDlg()
{
}

void NewMainWindow::ActOnUpdates()
{
    QZRProjectPlatform::checkForUpdate();
}

void NewMainWindow::setAutoUpdate(bool bUpdate)
{
    QZRProjectPlatform::setAutoCheckUpdate(bUpdate);
}

// The log path is passed on as a UTF-8 std::string, the form ZrCommonInterface takes.
void NewMainWindow::ActShowLog()
{
    ZrCommonInterface::showFileInFolder(QConverterOperate::getLogFilePath().toUtf8().toStdString());
}

void NewMainWindow::OnMin()
{
    // The hidden dialog, the message form and the play button widget are hidden before the window
    // is minimised.
    m_pHiddenDlg->hide();
    m_pMessageForm->hide();
    m_pPlayBtnWidget->hide();
    showMinimized();
}

void NewMainWindow::OnMax()
{
    // Maximise and restore both go through the same OnBtnMax toggle; only the button sync
    // afterwards differs in name.
    OnBtnMax();
    updateMaxButtons();
}

void NewMainWindow::onRestore()
{
    OnBtnMax();
    updateMaxButtons();
}

void NewMainWindow::resizeShow()
{
    updateMaxButtons();
}

void NewMainWindow::updateMaxButtons()
{
    // Both buttons sit in the same place, so exactly one is shown: max when the window is not
    // maximised, restore when it is.
    m_btnMax->setHidden(isMaxSize());
    m_btnRestore->setVisible(isMaxSize());
}

// The button and its popup are never built.
void NewMainWindow::onMenu()
{
}

void NewMainWindow::normalToShow()
{
    QMediaPlayWindow::m_bWindowShowTop = true;
}

void NewMainWindow::normalToHide()
{
    QMediaPlayWindow::m_bWindowShowTop = false;
}

void NewMainWindow::setScreenSize(QSize size)
{
    // Adds the frame around a picture: 8 pixels of margins when the panel is hidden, 268 when it
    // is shown, and 30 for the title band plus the bottom margin. A 640x360 picture with the panel
    // shown gives 908x390, and resetControlLocation then gives the media window exactly 640x360.
    resize(size.width() + (m_bPlayListHidden ? 8 : 268), size.height() + 30);
}

void NewMainWindow::playerToChangeTitle(QString filename)
{
    // With no file name the title is only the program name; otherwise it is "ZRPlayer - name".
    setDlgTitle(filename.isEmpty() ? QString("%1").arg("ZRPlayer") : QString("%1 - %2").arg("ZRPlayer", filename));
    update();
}

QPropertyAnimation *NewMainWindow::animate(QWidget *widget, const QRect &from, const QRect &to)
{
    // The animation is parented to the window and deletes itself when it stops. It is kept in
    // m_animations so the next toggle can stop it, and it is returned so the caller can connect to
    // its end.
    auto *animation = new QPropertyAnimation(widget, "geometry", this);
    animation->setDuration(AnimationTime);
    animation->setStartValue(from);
    animation->setEndValue(to);
    m_animations.append(animation);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    return animation;
}

// A toggle stops the previous pair first, so its end cannot hide a panel shown since. The stored
// state decides, not the panel's visibility: a panel sliding out, or one left beyond the right edge
// by full screen, is still visible.
void NewMainWindow::isHiddenPlayList()
{
    // Stopping an animation made with DeleteWhenStopped deletes it, and the QPointer then reads
    // null. A slide-out stopped before its end never emits finished, so its hide is not run.
    for (const QPointer<QPropertyAnimation> &animation : qAsConst(m_animations))
        if (animation)
            animation->stop();
    m_animations.clear();

    // A missing setting reads as "N", so the first toggle hides the panel.
    m_bPlayListHidden = QSettingXml::getItemValue("PlayList_Hide_Item", "PlayList_Hide_Item_Value", "N") == "Y";
    const int w = width();
    const int h = height();
    if (m_bPlayListHidden) {
        m_bPlayListHidden = false;
        QSettingXml::setItemValue("PlayList_Hide_Item", "PlayList_Hide_Item_Value", "N");
        // A window wider than the shown minimum has room to slide the panel in. For w = 1000 the
        // media window shrinks to 732, and the panel moves from x = 996 to x = 740.
        if (w > ShownMinimum.width()) {
            setMinimumSize(ShownMinimum);
            animate(m_pMediaPlayWindow, m_pMediaPlayWindow->geometry(), QRect(4, TopBand, w - 268, h - 30));
            m_pPlayListDlg->setVisible(true);
            animate(m_pPlayListDlg, QRect(w - 4, TopBand, PanelWidth, h - 30),
                    QRect(w - 260, TopBand, PanelWidth, h - 30));
        } else {
            // A window too narrow for both grows by the panel's width instead, with no slide. A
            // hidden-layout window 500 wide becomes 756 wide.
            resize(w + PanelWidth, h);
            setMinimumSize(ShownMinimum);
            m_pPlayListDlg->setVisible(true);
            resetControlLocation();
        }
    } else {
        m_bPlayListHidden = true;
        QSettingXml::setItemValue("PlayList_Hide_Item", "PlayList_Hide_Item_Value", "Y");
        // The minimum is lowered before the slide, so the user can shrink the window as soon as
        // the panel goes.
        setMinimumSize(HiddenMinimum);
        animate(m_pMediaPlayWindow, m_pMediaPlayWindow->geometry(), QRect(4, TopBand, w - 8, h - 30));
        QPropertyAnimation *slide = animate(m_pPlayListDlg, m_pPlayListDlg->geometry(),
                                            QRect(w - 4, TopBand, PanelWidth, h - 30));
        // The panel is hidden only once its slide has reached x = w - 4.
        connect(slide, &QPropertyAnimation::finished, m_pPlayListDlg, &QWidget::hide);
    }
    // Both paths then let the media window refit its video, move its play button and show the
    // toggle button's new state.
    m_pMediaPlayWindow->ResizeVideoWindow();
    m_pMediaPlayWindow->updatePlayBtnPos();
    m_pMediaPlayWindow->setHiddenPlayListBtnState(m_bPlayListHidden);
}

void NewMainWindow::fullScreenWindow()
{
    if (isFullScreen()) {
        m_pPlayListDlg->show();
        m_pHiddenDlg->show();
        // m_bFullscreen tells windowAlwaysFront which flags the play button widget gets.
        m_bFullscreen = false;
        showNormal();
        resetControlLocation();
        m_pPlayBtnWidget->setFullScreen(false);
        emit emitMainWinwowFullScreen(false);
    } else {
        // The panel and the hidden dialog are hidden before going full screen. There,
        // resetControlLocation gives the media window the whole screen.
        m_pPlayListDlg->hide();
        m_pHiddenDlg->hide();
        showFullScreen();
        resetControlLocation();
        m_bFullscreen = true;
        m_pPlayBtnWidget->setFullScreen(true);
        emit emitMainWinwowFullScreen(true);
    }
}

void NewMainWindow::windowAlwaysFront()
{
    // Flips the stored state first; every flag set below reads the new value.
    m_bAlwaysFront = !m_bAlwaysFront;
    const Qt::WindowFlags frame = Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint;
    const Qt::WindowFlags dialog = Qt::Dialog | Qt::FramelessWindowHint;
    ZrCommonInterface::setWindowFlagsInPlace(*this, m_bAlwaysFront ? frame | Qt::WindowStaysOnTopHint : frame);
    // Changing a widget's window flags hides it in Qt, so the main window is shown again.
    show();
    // In full screen the play button widget stays on top whether or not always-front is on.
    // Outside full screen it and the hidden dialog get plain dialog flags.
    if (m_bFullscreen) {
        m_pPlayBtnWidget->setWindowFlags(dialog | Qt::WindowStaysOnTopHint);
    } else {
        m_pPlayBtnWidget->setWindowFlags(dialog);
        m_pHiddenDlg->setWindowFlags(dialog);
    }
    if (m_pSettingDlg) {
        m_pSettingDlg->setWindowFlags(m_bAlwaysFront ? dialog | Qt::WindowStaysOnTopHint : dialog);
        m_pSettingDlg->setFontSettingDlgTOTop(m_bAlwaysFront);
    }
    // Keeps the menu's always-front check mark in step with the window.
    m_pMenuManager->setAlwaysFront(m_bAlwaysFront);
}

// A hidden panel lies beyond the right edge, so showing it can slide it in.
void NewMainWindow::resetControlLocation()
{
    setTitleRect(QRect());
    // Events can arrive before the children are built; until both exist, nothing is laid out.
    if (!m_pMediaPlayWindow || !m_pPlayListDlg)
        return;
    const int w = width();
    const int h = height();
    if (isFullScreen()) {
        // In full screen the media window fills the whole window, with no band and no margins.
        m_pMediaPlayWindow->setGeometry(0, 0, w, h);
        m_pPlayListDlg->hide();
        return;
    }
    m_pPlayListDlg->setGeometry(m_pMediaPlayWindow->width() + 8, TopBand, PanelWidth, h - 30);
    m_pMediaPlayWindow->setGeometry(4, TopBand, m_bPlayListHidden ? w - 8 : w - 268, h - 30);
}

void NewMainWindow::resizeEvent(QResizeEvent *event)
{
    QZRMainWindowEx::resizeEvent(event);
    // Keeps the menu button against the left side of the minimise button at the top edge.
    ui->m_btnMenu->move(m_btnMin->x() - ui->m_btnMenu->width(), 0);
    resetControlLocation();
}

void NewMainWindow::showEvent(QShowEvent *event)
{
    QZRMainWindowEx::showEvent(event);
    resetControlLocation();
    if (!m_startPaths.isEmpty()) {
        // The start paths are copied and cleared first, so a later show does not play them again.
        const QStringList paths = m_startPaths;
        m_startPaths.clear();
        // Queued so the drop runs after the window has finished showing.
        QMetaObject::invokeMethod(this, [this, paths] { dropOnPlayer(paths); }, Qt::QueuedConnection);
    }
}

void NewMainWindow::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    resetControlLocation();
    // The play button's position is recomputed whenever the window moves.
    if (m_pMediaPlayWindow)
        m_pMediaPlayWindow->updatePlayBtnPos();
}

void NewMainWindow::changeEvent(QEvent *)
{
    // Any change event makes the media window recompute its play button's position.
    if (m_pMediaPlayWindow)
        m_pMediaPlayWindow->updatePlayBtnPos();
}

void NewMainWindow::setFrameGeomtry(QMouseEvent *event)
{
    // The layout is reset before the base class handles the frame drag.
    resetControlLocation();
    QZRMainWindowEx::setFrameGeomtry(event);
}

void NewMainWindow::mouseMoveEvent(QMouseEvent *event)
{
    QZRMainWindowEx::mouseMoveEvent(event);
    // The base class handles the move first, then listeners get the same event.
    emit emitMouseMoveEvent(event);
}

void NewMainWindow::mouseDoubleClickEvent(QMouseEvent *event)
{
    QZRMainWindowEx::mouseDoubleClickEvent(event);
    // The base class may change the window's maximised state, so the max and restore buttons are
    // synced afterwards.
    updateMaxButtons();
}

void NewMainWindow::enterEvent(QEvent *event)
{
    QZRMainWindowEx::enterEvent(event);
    m_bMouseEnter = true;
}

void NewMainWindow::leaveEvent(QEvent *event)
{
    QZRMainWindowEx::leaveEvent(event);
}

void NewMainWindow::keyReleaseEvent(QKeyEvent *event)
{
    QZRMainWindowEx::keyReleaseEvent(event);
}

// A forced relayout: one pixel larger and back.
void NewMainWindow::showTimer()
{
    // Stopped first, so each start of the timer gives one relayout.
    m_pShowTimer->stop();
    const QSize current = size();
    resize(current + QSize(1, 1));
    resize(current);
}

// The program's icon in the desktop's tray; a desktop without a tray is told of and the program
// goes on without it.
void NewMainWindow::InitSystemTray()
{
    // A second call keeps the existing icon, so at most one tray icon exists.
    if (m_pSystemTray)
        return;
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        qWarning("System tray: this desktop has none, the program goes on without its icon there");
        return;
    }
    m_pSystemTray = new QSystemTrayIcon(QIcon(QIAnyUtil::getResourcePath() + "/images/icon600x600.png"), this);
    m_pSystemTray->setToolTip("ZRPlayer");
    connect(m_pSystemTray, &QSystemTrayIcon::activated, this, &NewMainWindow::iconActivated);
    m_pSystemTray->show();
}

void NewMainWindow::iconActivated(QSystemTrayIcon::ActivationReason reason)
{
    // Only a single click or a double-click restores the window; other activations are ignored.
    if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger)
        showNormal();
}

void NewMainWindow::recordPlayAndPauseST()
{
    qCDebug(lcZRPlayer) << "............recordPlayAndPauseST..........";
}
