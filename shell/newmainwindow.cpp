/*
 * Builds the program's top-level window and the components behind it. The constructor makes the
 * shared components in initData, then the player window and the playlist panel in initDlg, which
 * hands them those components and connects the panel's play requests to the player and the
 * player's next, previous and failure signals back. initUpdateState must come after, since it sets
 * up both windows from stored settings. The settings dialogs are made only on request and torn
 * down on close. Paths given at start reach the player as a synthetic drag and drop, and an
 * application-wide event filter sends keys that land on hidden windows to this one.
 */
#include "shell/newmainwindow.h"

#include "codec/rqcodec.h"
#include "engine/qconverteroperate.h"
#include "engine/qmediainfos.h"
#include "engine/qmediasettingmanager.h"
#include "engine/zrqplayobject.h"
#include "player/playbtnwidget.h"
#include "player/qmediaplaywindow.h"
#include "player/qmessageform.h"
#include "playlist/qhiddendlg.h"
#include "playlist/qplayhistorymanager.h"
#include "playlist/qplaylistdlg.h"
#include "services/qianyutil.h"
#include "services/qsettingxml.h"
#include "services/zrcommoninterface.h"
#include "settings_dialog/qsettingdlg.h"
#include "settings_dialog/qsubtitlesettingdlg.h"
#include "shell/qmenumanager.h"
#include "shell/qshortcutmanager.h"
#include "toolkit/qzrmessagebox.h"
#include "toolkit/zrchildwindowgeometry.h"
#include "ui_newmainwindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QWindow>

namespace {

// A stored number, 0 when the text is none.
int storedInt(const QString &item, const QString &key, const QString &defaultValue)
{
    // QString::toInt yields 0 for text that is no number, so an empty or garbled stored value
    // reads as 0.
    return QSettingXml::getItemValue(item, key, defaultValue).toInt();
}

}

NewMainWindow::NewMainWindow(QWidget *parent) : QZRMainWindowEx(parent), ui(new Ui_NewMainWindow)
{
    ui->setupUi(this);

    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint);
    setMouseTracking(true);
    ui->centralWidget->setMouseTracking(true);
    setTransDlg(false);
    setBackgroundImage(QIAnyUtil::getResourcePath() + "/images/background.png", true);
    setAttribute(Qt::WA_TranslucentBackground, false);

    setDlgTitle("ZRPlayer");
    setWindowTitle("ZRPlayer");
    setTitleRect(QRect());
    setAlignment(Qt::AlignCenter);
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, QColor(255, 255, 255, 255));
    setPalette(palette);
    setMoveTopHeight(30);
    QFont font = this->font();
    font.setFamily("Tahoma");
    font.setPixelSize(15);
    setFont(font);

    // The order matters where a step reads what an earlier one made: initData makes the components
    // that initDlg hands to the player window, and initUpdateState sets play modes on the windows
    // initDlg made.
    initData();
    initControls();
    InitMenu();
    initDlg();
    InitLogInfo();
    initUpdateState();
    InitAppInfo();
    setGlobalFunction();

    installEventFilter(this);
    // A dialog shown and closed before the window manager mapped it (the loading dialog of a quick load) is
    // given the focus all the same once mapped: keys would go to a window no one sees.
    qApp->installEventFilter(this);
    // Paired with the application-wide filter: focusWindowChanged takes activation back from a
    // hidden window that gained focus.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &NewMainWindow::focusWindowChanged);
    const rectSize corner{50, 50};
    setGridViewInfo(corner, corner, corner, corner);
    resize(1085, 644);
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // Centred on the primary screen's available area by its size alone, not its offset: 1920 *
    // 1040 with the 1085 * 644 window gives (417, 198).
    move((available.width() - width()) / 2, (available.height() - height()) / 2);

    ZrCommonInterface::neverSleepComputerMac();
}

// The floating windows and the playback object go before the player window that uses them;
// the playlist panel saves the whole list as it goes. A quit without a close leaves the settings
// dialogs to delete here.
NewMainWindow::~NewMainWindow()
{
    // Guarded pointers: if closeEvent already deleted the dialogs, they are null and these deletes
    // do nothing.
    delete m_pSubtitleSettingDlg;
    delete m_pSettingDlg;
    // Each pointer is nulled after deletion, so a later read during teardown sees null instead of
    // freed memory.
    auto drop = [](auto *&member) {
        delete member;
        member = nullptr;
    };
    drop(m_pMessageForm);
    drop(m_pHiddenDlg);
    drop(m_pPlayBtnWidget);
    drop(m_pPlayObject);
    drop(m_pMediaPlayWindow);
    drop(m_pPlayListDlg);
    drop(m_pSettingManager);
    drop(m_pMediaInfos);
    drop(m_pHistoryManager);
    ZrCommonInterface::sleepComputerMac();
    delete ui;
}

void NewMainWindow::initData()
{
    m_pPlayObject = new ZRQPlayObject(this);
    m_pSettingManager = new QMediaSettingManager(this);
    m_pSettingManager->setMediaPlayer(m_pPlayObject);

    MediaSettting setting;
    setting.reset();
    setting.m_equalize.setFlatTenBands();
    // Defaults to 1 when unset; a negative stored value is clamped to 0 before the unsigned cast,
    // which would otherwise wrap it to a huge value.
    setting.m_deinterlace = unsigned(qMax(0, storedInt("Deinterlace_Item", "Deinterlace_Item_Value", "1")));
    m_pSettingManager->setMediaSettting(setting);

    // Only the exact text "Y" hides the playlist, and an unset value counts as hidden. A shown
    // playlist needs the wider minimum of 756.
    m_bPlayListHidden = QSettingXml::getItemValue("PlayList_Hide_Item", "PlayList_Hide_Item_Value", "Y") == "Y";
    setMinimumSize(m_bPlayListHidden ? QSize(500, 300) : QSize(756, 300));

    m_pHistoryManager = new QPlayHistoryManager(this);
    m_pHistoryManager->initPlayHistoryList();
    m_pMediaInfos = new QMediaInfos(this);
    m_pMessageForm = new QMessageForm(this);
    m_pHiddenDlg = new QHiddenDlg(this);
    m_pPlayBtnWidget = new PlayBtnWidget(this);
    m_pPlayBtnWidget->setProcessEnabledChange(false);

    m_pMenuBar = new QMenuBar(this);
    m_pMenuBar->setNativeMenuBar(false);
    m_pMenuManager = new QMenuManager(this);
    m_pMenuManager->setPlayObject(m_pPlayObject);
    m_pMenuManager->setSettingManager(m_pSettingManager);
    m_pMenuManager->setMenuBar(m_pMenuBar);
    m_pMenuManager->setMediaInfos(m_pMediaInfos);
    m_pMenuManager->setMessageForm(m_pMessageForm);
    m_pMenuManager->setPlayHistoryManager(m_pHistoryManager);
    // Connected before initMenu, so a request raised while the menus are built already reaches
    // buildSettingDlg.
    connect(m_pMenuManager, &QMenuManager::emitSettingDlgWanted, this, &NewMainWindow::buildSettingDlg);
    m_pMenuManager->initMenu();
    m_pMenuManager->updateMenu();
    // The menu manager filters these widgets and this window, so it sees their events before they
    // do.
    m_pPlayBtnWidget->installEventFilter(m_pMenuManager);
    m_pHiddenDlg->installEventFilter(m_pMenuManager);
    m_pMessageForm->installEventFilter(m_pMenuManager);
    installEventFilter(m_pMenuManager);
}

void NewMainWindow::initDlg()
{
    m_pMediaPlayWindow = new QMediaPlayWindow(this);
    m_pMediaPlayWindow->setFocusPolicy(Qt::StrongFocus);
    QMediaPlayWindow *player = m_pMediaPlayWindow;
    connect(player, &QMediaPlayWindow::emitIsHiddenPlayList, this, &NewMainWindow::isHiddenPlayList);
    connect(player, &QMediaPlayWindow::emitScreenSize, this, &NewMainWindow::setScreenSize);
    connect(player, &QMediaPlayWindow::emitIsFullScreen, this, &NewMainWindow::fullScreenWindow);
    connect(player, &QMediaPlayWindow::emitPlayerToChangeTitle, this, &NewMainWindow::playerToChangeTitle);
    connect(this, &NewMainWindow::emitMouseMoveEvent, player, &QMediaPlayWindow::mediaVideoMouseMoveEvent);
    connect(this, &NewMainWindow::emitMainWinwowFullScreen, player, &QMediaPlayWindow::mainIsFullScreen);

    player->setSettingManager(m_pSettingManager);
    player->setPlayBtnWidget(m_pPlayBtnWidget);
    player->setPlayObject(m_pPlayObject);
    player->setMediaInfos(m_pMediaInfos);
    player->setMessageForm(m_pMessageForm);
    player->setPlayHistoryManager(m_pHistoryManager);
    player->setHiddenDlg(m_pHiddenDlg);
    connect(player, &QMediaPlayWindow::emitSettingDlgWanted, this, &NewMainWindow::buildSettingDlg);
    player->setMenuManager(m_pMenuManager);
    ZrChildWindowGeometry::keep(*player);
    player->show();

    m_pPlayListDlg = new QPlayListDlg(this);
    QPlayListDlg *list = m_pPlayListDlg;
    connect(player, &QMediaPlayWindow::emitDragMediaPlayItemInfo, list, &QPlayListDlg::addFileInfoToPlayList);
    connect(player, &QMediaPlayWindow::emitSetCurrentPlayingPlayItemInfo, list, &QPlayListDlg::setSelectedPlayItem);
    connect(list, &QPlayListDlg::emitItemPause, player, &QMediaPlayWindow::onPausePlay);
    connect(list, &QPlayListDlg::emitMessageContent, player, &QMediaPlayWindow::showToolTip);
    connect(list, &QPlayListDlg::emitPlayModel, player, &QMediaPlayWindow::setPlayModel);
    // Focus given to the main window goes on to the playlist panel.
    setFocusProxy(list);
    connect(list, &QPlayListDlg::emitItemPlay, player, &QMediaPlayWindow::PlayVideoFile);
    connect(player, &QMediaPlayWindow::emitPlayNextMedia, list, &QPlayListDlg::playNextMedia);
    connect(player, &QMediaPlayWindow::emitPlayFileFailure, this, &NewMainWindow::onPlayFileFailure);
    connect(player, &QMediaPlayWindow::emitPlayPreviousMedia, list, &QPlayListDlg::playPreviousMedia);
    connect(list, &QPlayListDlg::emitIsDeleteCurrentPlayItem, player, &QMediaPlayWindow::deleteCurrentPlayItem);
    connect(list, &QPlayListDlg::emitPlay, player, &QMediaPlayWindow::onPlay);
    connect(list, &QPlayListDlg::emitStopPlay, player, &QMediaPlayWindow::onStopPlay);
    connect(list, &QPlayListDlg::emitPlayFileFailure, this, &NewMainWindow::onPlayFileFailure);

    ZrChildWindowGeometry::keep(*list);
    // Hidden or shown by the stored setting read in initData.
    list->setHidden(m_bPlayListHidden);

    m_pShowTimer = new QTimer(this);
    connect(m_pShowTimer, &QTimer::timeout, this, &NewMainWindow::showTimer);
}

void NewMainWindow::InitLogInfo()
{
    QConverterOperate::setLogFilePath(QIAnyUtil::getLogFilePath("Quorvane", "ZRPlayer") + "/" + "log.txt");
}

// A stored play mode outside the five modes counts as "Single Play".
void NewMainWindow::initUpdateState()
{
    m_pMediaPlayWindow->setHiddenPlayListBtnState(m_bPlayListHidden);
    // Read again for each window; a stored mode outside the enum's first to last value, or a value
    // that is no number, becomes 0.
    auto playMode = [] {
        const int mode = storedInt("PlayMode_Item", "PlayMode_Item_Value", QString());
        return PlayModel(mode >= PlayModel_SinglePlay && mode <= PlayModel_ShufflePlay ? mode : 0);
    };
    m_pPlayListDlg->setPlayModel(playMode());
    m_pMediaPlayWindow->setPlayModel(playMode());
}

void NewMainWindow::InitAppInfo()
{
    ZrCommonInterface::InitInfoToFile((QIAnyUtil::getApplicationDirPath() + "Info.plist").toUtf8().toStdString());
}

void NewMainWindow::setGlobalFunction()
{
    // Static, so the array outlives this call in case the codec library keeps the pointer.
    static const int intList[2] = {0, 30};
    codecSetGlobalOption(1, 1);
    codecGlobalInit(1);
    codecSetWorkDirectory(QIAnyUtil::getAppDataPath().toUtf8().constData());
    codecSetGlobalIntList(intList, 2);
}

void NewMainWindow::InitShortcut()
{
    QShortCutManager::initShortcuts(m_pAcceptDialog);
}

void NewMainWindow::fileOpen(QString filepath)
{
    // A minimized window is hidden, restored and shown again before the file is handed on, so the
    // file opens in a restored window.
    if (isMinimized()) {
        hide();
        showNormal();
        show();
    }
    // The path goes to the playlist panel, not straight to the player.
    if (m_pPlayListDlg)
        m_pPlayListDlg->setFileOpen(filepath);
}

void NewMainWindow::openPaths(const QStringList &paths)
{
    // An empty list does nothing, so no empty drop reaches the player.
    if (paths.isEmpty())
        return;
    // Until the player window is visible, paths collect in m_startPaths, each call adding to the
    // earlier ones.
    if (!m_pMediaPlayWindow->isVisible()) {
        m_startPaths += paths;
        return;
    }
    dropOnPlayer(paths);
}

void NewMainWindow::dropOnPlayer(const QStringList &paths)
{
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls.append(QUrl::fromLocalFile(path));
    // On the stack: sendEvent delivers both events before returning, so the data outlives their
    // handling.
    QMimeData data;
    data.setUrls(urls);
    // A drop reaches a widget only after a drag entered it.
    const QPoint centre = m_pMediaPlayWindow->rect().center();
    QDragEnterEvent enter(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_pMediaPlayWindow, &enter);
    QDropEvent drop(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_pMediaPlayWindow, &drop);
}

// The settings dialog and its subtitle style dialog are built when first asked for: most plays never
// open them. They read every value from the settings hub as they are built.
void NewMainWindow::buildSettingDlg()
{
    // Built at most once; once the close has set m_bClosed no new dialog is made, even though the
    // guard pointer is null.
    if (m_pSettingDlg || m_bClosed)
        return;
    // No parent, so the dialog is a window of its own. The subtitle dialog is its child, so
    // deleting this one deletes both and clears both guards.
    m_pSettingDlg = new QSettingDlg;
    m_pSubtitleSettingDlg = new QSubtitleSettingDlg(m_pSettingDlg);
    m_pSettingDlg->setSettingManager(m_pSettingManager);
    m_pSettingDlg->setSubtitleSettingDlg(m_pSubtitleSettingDlg);
    m_pSubtitleSettingDlg->setSettingManager(m_pSettingManager);
    // With the main window kept in front, the settings dialog stays on top too and passes the same
    // on through setFontSettingDlgTOTop.
    if (m_pMenuManager->isAlwaysFront()) {
        m_pSettingDlg->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        m_pSettingDlg->setFontSettingDlgTOTop(true);
    }
    m_pMenuManager->setSettingDlg(m_pSettingDlg);
    m_pMediaPlayWindow->setSubtitleSettingDlg(m_pSubtitleSettingDlg);
    m_pMediaPlayWindow->setSettingDlg(m_pSettingDlg);
}

// One box at a time: files handed over in a row that all fail are told of once.
void NewMainWindow::onPlayFileFailure()
{
    if (m_bFailureShown)
        return;
    // The flag is raised only until ShowMessage returns; a failure reported in that time returns
    // at once, and the next failure after it shows a box again.
    m_bFailureShown = true;
    QZRMessageBox::ShowMessage(this, QString(), tr("File playback failed!"), QZRMessageBox::Warning, QZRMessageBox::Ok);
    m_bFailureShown = false;
}

void NewMainWindow::OnBtnClose()
{
    close();
}

// The dialogs go first; the player window holds guarded pointers to them.
void NewMainWindow::closeEvent(QCloseEvent *event)
{
    // Set first, so a settings request arriving during the close builds nothing.
    m_bClosed = true;
    // The subtitle dialog goes before its parent; deleting the parent first would also delete it
    // and null its guard.
    delete m_pSubtitleSettingDlg;
    m_pSubtitleSettingDlg = nullptr;
    delete m_pSettingDlg;
    m_pSettingDlg = nullptr;
    QWidget::closeEvent(event);
}

// A hidden window that took the focus gives it back.
void NewMainWindow::focusWindowChanged(QWindow *window)
{
    // Acts only while this window is visible; a null window, as when the application loses focus,
    // is ignored.
    if (window && !window->isVisible() && isVisible())
        activateWindow();
}

// Keys that reach a hidden window meanwhile are the player's.
bool NewMainWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Installed on the application too, so this sees key presses for every widget: a key whose
    // top-level window is hidden and is not this one is resent to this window and kept from its
    // target.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() && isVisible()) {
        const QWidget *window = static_cast<QWidget *>(watched)->window();
        if (window != this && window->isHidden()) {
            QCoreApplication::sendEvent(this, event);
            return true;
        }
    }
    if (watched == this) {
        switch (event->type()) {
        case QEvent::FocusIn:
            // Focus-in marks the history dialog active but still reaches this window.
            QMediaPlayWindow::setHistoryDlgActivate(true);
            break;
        case QEvent::WindowActivate:
            // Activation changes are consumed after updating the flag, so the base window's
            // handling never sees them.
            QMediaPlayWindow::setHistoryDlgActivate(true);
            return true;
        case QEvent::WindowDeactivate:
            QMediaPlayWindow::setHistoryDlgActivate(false);
            return true;
        default:
            break;
        }
    }
    // Calls QObject's filter directly, which passes every remaining event on.
    return QObject::eventFilter(watched, event);
}
