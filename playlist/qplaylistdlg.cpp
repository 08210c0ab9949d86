/*
 * A playlist panel that keeps a heap list of PlayItemInfo entries alongside the row widgets in
 * m_listItems, with row i showing entry i. The stored list is read from QSettingXml a short delay
 * after the first show and is written back when the panel is destroyed. Files come from dialogs,
 * drops or setFileOpen; a run (OnExecute) collects and probes them while a modal QLoadingDlg
 * shows, and it reports only through the panel's own signals and queued calls. Rows report presses
 * and menu requests as signals; the panel tracks the current, last-pressed and shift-anchor rows
 * and asks the host to play, pause or stop according to the play mode.
 */
#include "playlist/qplaylistdlg.h"

#include "engine/playmetatypes.h"
#include "engine/qmediafileloader.h"
#include "engine/qprobehandover.h"
#include "engine/zrhelper.h"
#include "player/qloadingdlg.h"
#include "player/qmediaplaywindowflags.h"
#include "playlist/qplaylistbtnwidget.h"
#include "playlist/qplaylistitem.h"
#include "services/qsettingxml.h"
#include "services/zrlogging.h"
#include "toolkit/qinitctrlstyle.h"
#include "toolkit/qzrmenu.h"
#include "toolkit/qzrscrollbar.h"
#include "ui_qplaylistdlg.h"

#include <QActionGroup>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrl>
#include <QWindow>

namespace {

const QColor PanelColor(35, 35, 35);
const QColor RowHoverColor(60, 60, 60);
// Height of the button bar; the layout keeps this much free at the bottom and resizeEvent places
// the bar there.
const int BarHeight = 40;
// Milliseconds between the first show and the reading of the stored list.
const int ListDelay = 150;
// Milliseconds between ticks of the progress bar while folders are searched.
const int TraversalInterval = 1000;


}

QPlayListDlg::QPlayListDlg(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui_QPlayListDlg)
{
    ui->setupUi(this);
    setAttribute(Qt::WA_MouseTracking);
    initControls();
    initPlayModeMenu();
    initListMenu();
    setAcceptDrops(true);
    // The types are registered before any signal carrying PlayItemInfo can be queued across
    // threads.
    registerPlayMetaTypes();
    // These three connections to the panel's own signals let OnExecute hand over probe results,
    // completion and progress; when the emitter is another thread, the slots run in the panel's
    // thread.
    connect(this, &QPlayListDlg::emitDragMediaPlayItemInfo, this, &QPlayListDlg::addFileInfoToPlayList);
    connect(this, &QPlayListDlg::emitLoadThreadCoomplete, this, &QPlayListDlg::loadThreadCoomplete);
    connect(this, &QPlayListDlg::emitUpdateLoadDlg, this, &QPlayListDlg::updateLoadDlg);
}

// A load may still run (a quit ends the dialog's loop, not the thread): it is stopped and joined
// before anything it reads goes. A run that never read the stored list reads it now, so saving
// keeps every stored entry.
QPlayListDlg::~QPlayListDlg()
{
    // The stop flag is raised before the join so that a running load ends early instead of
    // finishing every file.
    m_bStopAddFile = true;
    JoinThread();
    delete m_pLoadingDlg;
    // The flag is still false when listTimer never fired, for example when the panel was destroyed
    // within ListDelay of its first show; without this read, saveListData would clear the store
    // and write back only the entries added since.
    if (!m_bListLoaded)
        QSettingXml::analysisPlayListInfo(m_pPlayItemInfoList);
    saveListData();
    // Rows go before the entries because each row points at one.
    qDeleteAll(m_listItems);
    m_listItems.clear();
    qDeleteAll(*m_pPlayItemInfoList);
    delete m_pPlayItemInfoList;
    delete m_btnWidget;
    // The timer has no parent, so it is deleted here; deleting a null pointer when the panel was
    // never shown does nothing.
    delete m_listTimer;
    delete ui;
}

void QPlayListDlg::initControls()
{
    // Every other method takes this list as non-null; clearPlayListInfo swaps it for a fresh one.
    m_pPlayItemInfoList = new QList<PlayItemInfo *>;

    ui->verticalLayoutWidget->setAttribute(Qt::WA_MouseTracking);
    setLayout(ui->m_verticalLayout);
    ui->m_verticalLayout->setContentsMargins(0, 0, 0, BarHeight);

    QZRScrollBar *scrollBar = new QZRScrollBar(Qt::Vertical, ui->m_scrollArea);
    QInitCtrlStyle::InitQZRScrollBar(scrollBar);
    ui->m_scrollArea->setVerticalScrollBar(scrollBar);
    ui->m_scrollArea->setFrameStyle(0);

    QPalette palette = ui->m_scrollAreaWidget->palette();
    palette.setColor(QPalette::Window, PanelColor);
    ui->m_scrollAreaWidget->setPalette(palette);
    ui->m_scrollAreaWidget->setLayout(ui->m_ConvertLayout);
    ui->m_listLayout->setSpacing(1);
    // The scroll area stays hidden while there are no rows; adding rows shows it, and removing the
    // last one hides it again.
    ui->m_scrollArea->hide();
    // Move and LayoutRequest events of the row container reach eventFilter, which refreshes hover
    // states.
    ui->m_scrollAreaWidget->installEventFilter(this);

    // The bar is a child of the panel that floats over the bottom margin; resizeEvent keeps its
    // width and position.
    m_btnWidget = new QPlayListBtnWidget(this);
    m_btnWidget->resize(width(), BarHeight);
    connect(m_btnWidget, &QPlayListBtnWidget::emitAddFile, this, &QPlayListDlg::addFileTriggered);
    connect(m_btnWidget, &QPlayListBtnWidget::emitDeleteFile, this, &QPlayListDlg::deleteTriggered);
    connect(m_btnWidget, &QPlayListBtnWidget::emitPlay, this, &QPlayListDlg::playTriggered);
    connect(m_btnWidget, &QPlayListBtnWidget::emitPlayModel, this, &QPlayListDlg::onPlayMode);

    m_traversalTimer = new QTimer(this);
    connect(m_traversalTimer, &QTimer::timeout, this, &QPlayListDlg::traversalTimer);
}

// The five mode actions share one exclusive group; the submenu offers four of them.
void QPlayListDlg::initPlayModeMenu()
{
    m_playModeMenu = new QZRMenu(tr("Play Mode "), this);
    QInitCtrlStyle::InitZrMenu(m_playModeMenu);
    m_playModeGroup = new QActionGroup(this);
    m_playModeGroup->setExclusive(true);
    auto makeAction = [this](const QString &text) {
        QAction *action = new QAction(text, this);
        action->setCheckable(true);
        m_playModeGroup->addAction(action);
        return action;
    };
    // The single-play action joins the exclusive group but is never added to the submenu, so
    // playModeTriggered never receives it.
    m_actSinglePlay = makeAction(tr("Single Play"));
    m_actListCycle = makeAction(tr("List Cycle"));
    m_actListPlay = makeAction(tr("List Play"));
    m_actSingleLoop = makeAction(tr("Single Loop"));
    m_actShufflePlay = makeAction(tr("Shuffle Play"));
    m_playModeMenu->addAction(m_actSingleLoop);
    m_playModeMenu->addAction(m_actListPlay);
    m_playModeMenu->addAction(m_actListCycle);
    m_playModeMenu->addAction(m_actShufflePlay);
    // triggered passes the chosen action, which playModeTriggered maps back to a mode.
    connect(m_playModeMenu, &QMenu::triggered, this, &QPlayListDlg::playModeTriggered);
}

void QPlayListDlg::initListMenu()
{
    m_listMenu = new QZRMenu(this);
    QInitCtrlStyle::InitZrMenu(m_listMenu);
    m_actPlay = new QAction(tr("Play"), this);
    m_actPause = new QAction(tr("Pause"), this);
    m_actAddFile = new QAction(tr("Add File"), this);
    m_actAddDir = new QAction(tr("Add Folder"), this);
    m_actAddDirSameFile = new QAction(tr("Add Dir Same File "), this);
    m_actDelete = new QAction(tr("Delete"), this);
    m_actDeleteAll = new QAction(tr("Delete All"), this);
    m_actClearInvalidFile = new QAction(tr("Clear Invalid File "), this);
    m_actSaveTo = new QAction(tr("Save To"), this);
    m_actOpenItemFolder = new QAction(tr("Open Item Folder"), this);
    connect(m_actPlay, &QAction::triggered, this, &QPlayListDlg::playTriggered);
    connect(m_actPause, &QAction::triggered, this, &QPlayListDlg::pauseTriggered);
    connect(m_actAddFile, &QAction::triggered, this, &QPlayListDlg::addFileTriggered);
    connect(m_actAddDir, &QAction::triggered, this, &QPlayListDlg::addDirTriggered);
    connect(m_actAddDirSameFile, &QAction::triggered, this, &QPlayListDlg::addDirSameFileTriggered);
    connect(m_actDelete, &QAction::triggered, this, &QPlayListDlg::deleteTriggered);
    connect(m_actDeleteAll, &QAction::triggered, this, &QPlayListDlg::deleteALLTriggered);
    connect(m_actClearInvalidFile, &QAction::triggered, this, &QPlayListDlg::clearInvalidFileTriggered);
    connect(m_actOpenItemFolder, &QAction::triggered, this, &QPlayListDlg::openFileSiteTriggered);
    // The shared flag is raised while the menu is open and lowered as it closes.
    connect(m_listMenu, &QMenu::aboutToShow, this, &QPlayListDlg::normalToShow);
    connect(m_listMenu, &QMenu::aboutToHide, this, &QPlayListDlg::normalToHide);
    updateListMenu(false);
}

// "Add Dir Same File " and "Save To" are kept out of the menu.
void QPlayListDlg::updateListMenu(bool pause)
{
    // clear() drops separators the menu created, but the actions belong to the panel and survive
    // to be added again.
    m_listMenu->clear();
    // One slot offers Pause or Play depending on the argument, never both.
    m_listMenu->addAction(pause ? m_actPause : m_actPlay);
    m_listMenu->addSeparator();
    m_listMenu->addAction(m_actAddFile);
    m_listMenu->addAction(m_actAddDir);
    m_listMenu->addSeparator();
    m_listMenu->addAction(m_actDelete);
    m_listMenu->addAction(m_actDeleteAll);
    m_listMenu->addAction(m_actClearInvalidFile);
    m_listMenu->addSeparator();
    m_listMenu->addMenu(m_playModeMenu);
    m_listMenu->addSeparator();
    m_listMenu->addAction(m_actOpenItemFolder);
}

void QPlayListDlg::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    startListTimer();
}

void QPlayListDlg::startListTimer()
{
    // Once created, the timer stays until destruction, so only the first show schedules a load;
    // later shows return here.
    if (m_listTimer)
        return;
    // The timer is created without a parent and is deleted in the destructor.
    m_listTimer = new QTimer;
    m_listTimer->setSingleShot(true);
    connect(m_listTimer, &QTimer::timeout, this, &QPlayListDlg::listTimer);
    m_listTimer->start(ListDelay);
}

void QPlayListDlg::listTimer()
{
    loadingData();
    // A path that setFileOpen left before the load plays now, once the stored rows exist, so a
    // stored row with that path is updated rather than doubled.
    if (!m_openFilePath.isEmpty())
        playOpenedFile(m_openFilePath);
}

void QPlayListDlg::loadingData()
{
    // Setting the flag first lets setFileOpen play directly from here on, and it tells the
    // destructor that the stored list has been read.
    m_bListLoaded = true;
    QSettingXml::analysisPlayListInfo(m_pPlayItemInfoList);
    for (PlayItemInfo *playItemInfo : qAsConst(*m_pPlayItemInfoList)) {
        bool hasRow = false;
        for (QPlayListItem *item : qAsConst(m_listItems))
            hasRow = hasRow || item->getPlayItemInfo()->path == playItemInfo->path;
        if (!hasRow)
            addItemRow(playItemInfo);
    }
    if (!m_listItems.isEmpty())
        ui->m_scrollArea->show();
}

void QPlayListDlg::setFileOpen(QString filePath)
{
    // The parameter is a copy, so it is edited in place before being stored; for example,
    // "C:\v\a.mp4" becomes "C:/v/a.mp4".
    m_openFilePath = filePath.replace('\\', '/');
    if (m_openFilePath.isEmpty())
        return;
    // Before the stored list is read, the path waits for listTimer; if the timer already exists,
    // startListTimer returns and the pending timer picks the path up.
    if (m_bListLoaded)
        playOpenedFile(m_openFilePath);
    else
        startListTimer();
}

// A path that does not probe is not listed; the user hears of it as of a file dropped.
void QPlayListDlg::playOpenedFile(const QString &path)
{
    PlayItemInfo playItemInfo;
    if (!ZRHelper::getMediaInfo(path, &playItemInfo)) {
        emit emitPlayFileFailure();
        return;
    }
    // This emission runs addFileInfoToPlayList directly, so the entry is listed before
    // emitItemPlay gets the address of the local copy, which is valid only while that signal is
    // delivered directly.
    emit emitDragMediaPlayItemInfo(playItemInfo);
    emit emitItemPlay(&playItemInfo);
}

void QPlayListDlg::saveListData()
{
    // The store is always cleared first, so an empty list leaves it empty.
    QSettingXml::clearPlayListInfo();
    if (!m_pPlayItemInfoList->isEmpty())
        QSettingXml::savePlayListInfoList(*m_pPlayItemInfoList);
}

PlayModel QPlayListDlg::getPlayMode() const
{
    return m_playModel;
}

QList<PlayItemInfo *> *QPlayListDlg::getPlayItemInfoList() const
{
    return m_pPlayItemInfoList;
}

PlayItemInfo *QPlayListDlg::getPlayItemInfoFromList(QString path) const
{
    // An empty path matches nothing; otherwise the first entry with that exact path is returned.
    if (path.isEmpty())
        return nullptr;
    for (PlayItemInfo *playItemInfo : qAsConst(*m_pPlayItemInfoList))
        if (playItemInfo->path == path)
            return playItemInfo;
    return nullptr;
}

void QPlayListDlg::loadingFile(QStringList pathList)
{
    for (const QString &path : pathList) {
        PlayItemInfo playItemInfo;
        ZRHelper::getMediaInfo(QString(path).replace('\\', '/'), &playItemInfo);
    }
}

void QPlayListDlg::seletedAllItem()
{
    for (QPlayListItem *item : qAsConst(m_listItems))
        item->setMouseState(QPlayListItem::Selected);
}

void QPlayListDlg::addFileInfoToPlayList(PlayItemInfo playItemInfo)
{
    for (int i = 0; i < m_pPlayItemInfoList->size(); ++i) {
        // A path already listed has its entry overwritten in place, so the row and any holder of
        // that pointer see the new values; this relies on row i belonging to entry i.
        if (m_pPlayItemInfoList->at(i)->path == playItemInfo.path) {
            *m_pPlayItemInfoList->at(i) = playItemInfo;
            m_listItems.at(i)->setItemInfo(m_pPlayItemInfoList->at(i));
            return;
        }
    }
    // The list owns the new copy and frees it on delete, clear or destruction.
    PlayItemInfo *copy = new PlayItemInfo(playItemInfo);
    m_pPlayItemInfoList->append(copy);
    addItemRow(copy);
    ui->m_scrollArea->show();
}

void QPlayListDlg::addItemRow(PlayItemInfo *playItemInfo)
{
    // The row is a child of the scroll container, and the layout places it in order.
    QPlayListItem *item = new QPlayListItem(ui->m_scrollAreaWidget);
    item->setBackgroundColor(PanelColor, RowHoverColor, RowHoverColor, PanelColor);
    item->setItemInfo(playItemInfo);
    connect(item, &QPlayListItem::emitMousePress, this, &QPlayListDlg::itemMousePress);
    connect(item, &QPlayListItem::emitMouseRelease, this, &QPlayListDlg::itemMouseRelease);
    connect(item, &QPlayListItem::emitMouseCtrlPress, this, &QPlayListDlg::itemMouseCtrlPress);
    connect(item, &QPlayListItem::emitMouseShiftPress, this, &QPlayListDlg::itemMouseShiftPress);
    connect(item, &QPlayListItem::emitShowTreeMenu, this, &QPlayListDlg::itemShowTreeMenu);
    connect(item, &QPlayListItem::emitMouseDoubleClick, this, &QPlayListDlg::itemMouseDoubleClick);
    connect(item, &QPlayListItem::emitPlay, this, &QPlayListDlg::itemOnPlay);
    connect(item, &QPlayListItem::emitPause, this, &QPlayListDlg::itemOnPause);
    connect(item, &QPlayListItem::emitDelete, this, &QPlayListDlg::itemOnDelete);
    // Appending row and entry together keeps their positions matched.
    m_listItems.append(item);
    ui->m_listLayout->addWidget(item);
}

void QPlayListDlg::setSelectedPlayItem(PlayItemInfo *playItemInfo, PlayListItemState state)
{
    if (!playItemInfo)
        return;
    for (QPlayListItem *item : qAsConst(m_listItems)) {
        // Rows are matched by path, so a copy of the entry from the host still finds its row; only
        // the duration is taken over from that copy.
        if (item->getPlayItemInfo()->path == playItemInfo->path) {
            m_currentItem = item;
            item->getPlayItemInfo()->Duration_ = playItemInfo->Duration_;
            item->updateItemInfo();
            item->setItemState(state);
            item->setMouseState(QPlayListItem::Selected);
        } else {
            // Every other row is reset, so at most one row shows as playing.
            item->setItemState(PlayListItemState_Normal);
            item->setMouseState(QPlayListItem::Normal);
        }
    }
}

void QPlayListDlg::forgetRow(QPlayListItem *item)
{
    // Each cached row pointer that names the row is cleared before the row is deleted, so none is
    // left pointing at it.
    if (m_currentItem == item)
        m_currentItem = nullptr;
    if (m_pressItem == item)
        m_pressItem = nullptr;
    if (m_shiftItem == item)
        m_shiftItem = nullptr;
}

void QPlayListDlg::deleteFileInfoFromPlayList(QPlayListItem *item)
{
    // The row is looked up through its entry's pointer; a row whose entry is not in the list is
    // left in place.
    const int index = m_pPlayItemInfoList->indexOf(item->getPlayItemInfo());
    if (index >= 0) {
        ui->m_listLayout->removeWidget(item);
        m_listItems.removeOne(item);
        forgetRow(item);
        // The store loses the path at once, not only at the next save.
        QSettingXml::deletePlayListInfo(item->getPlayItemInfo()->path);
        delete item;
        // The entry is freed after the row, which points at it, has gone.
        delete m_pPlayItemInfoList->takeAt(index);
    }
    if (m_listItems.isEmpty())
        ui->m_scrollArea->hide();
}

void QPlayListDlg::removeRow(QPlayListItem *item)
{
    // The host hears of the current row before the row and its entry are freed, so the pointer it
    // receives is still valid.
    if (item == m_currentItem)
        emit emitIsDeleteCurrentPlayItem(item->getPlayItemInfo());
    deleteFileInfoFromPlayList(item);
}

void QPlayListDlg::itemOnDelete()
{
    if (QPlayListItem *item = senderItem())
        removeRow(item);
}

// Only the last-pressed row goes, however many rows show selected.
void QPlayListDlg::deleteTriggered()
{
    if (m_pressItem)
        removeRow(m_pressItem);
}

void QPlayListDlg::deleteALLTriggered()
{
    // The host is told before the list is freed, while the pointer is still valid.
    if (m_currentItem)
        emit emitIsDeleteCurrentPlayItem(m_currentItem->getPlayItemInfo());
    clearPlayListInfo();
}

void QPlayListDlg::clearPlayListInfo()
{
    for (QPlayListItem *item : qAsConst(m_listItems))
        ui->m_listLayout->removeWidget(item);
    qDeleteAll(m_listItems);
    m_listItems.clear();
    qDeleteAll(*m_pPlayItemInfoList);
    delete m_pPlayItemInfoList;
    // A fresh empty list replaces the old one, so getPlayItemInfoList returns the new list from
    // here on.
    m_pPlayItemInfoList = new QList<PlayItemInfo *>;
    ui->m_scrollArea->hide();
    m_currentItem = nullptr;
    m_pressItem = nullptr;
    m_shiftItem = nullptr;
    QSettingXml::clearPlayListInfo();
}

// Rows of missing files go without telling the host, the playing one included.
void QPlayListDlg::clearInvalidFileTriggered()
{
    // The walk runs backwards so that a removal does not shift the rows still to be visited.
    for (int i = m_listItems.size() - 1; i >= 0; --i) {
        QPlayListItem *item = m_listItems.at(i);
        if (!QFile::exists(item->getPlayItemInfo()->path))
            deleteFileInfoFromPlayList(item);
    }
}

// Rows follow the pointer by enter and leave events. A list that scrolls, or closes up, under a still
// pointer brings none: a move where the pointer rests has Qt send them.
bool QPlayListDlg::eventFilter(QObject *watched, QEvent *event)
{
    QWindow *shown = window()->windowHandle();
    // The pass happens only with the pointer over the rows and no button held, so a drag or a
    // press in progress receives no extra move.
    if (watched == ui->m_scrollAreaWidget && (event->type() == QEvent::Move || event->type() == QEvent::LayoutRequest)
        && ui->m_scrollAreaWidget->underMouse() && shown && QGuiApplication::mouseButtons() == Qt::NoButton) {
        const QPoint pointer = QCursor::pos();
        // The synthetic move carries the real pointer position mapped into the window, and it is
        // sent to the QWindow so that Qt's own dispatch works out the enter and leave events.
        QMouseEvent move(QEvent::MouseMove, shown->mapFromGlobal(pointer), pointer, Qt::NoButton, Qt::NoButton,
                         QGuiApplication::keyboardModifiers());
        QCoreApplication::sendEvent(shown, &move);
    }
    return QWidget::eventFilter(watched, event);
}

QPlayListItem *QPlayListDlg::senderItem() const
{
    return qobject_cast<QPlayListItem *>(sender());
}

// The row has already selected itself.
void QPlayListDlg::itemMousePress()
{
    QPlayListItem *pressed = senderItem();
    // Every other row loses its selection; the pressed row becomes both the target of the menu
    // actions and the anchor for a later shift press.
    for (QPlayListItem *item : qAsConst(m_listItems))
        if (item != pressed)
            item->setMouseState(QPlayListItem::Normal);
    m_pressItem = pressed;
    m_shiftItem = pressed;
}

void QPlayListDlg::itemMouseRelease()
{
}

// The row has already toggled its selection; the others keep theirs.
void QPlayListDlg::itemMouseCtrlPress()
{
    m_pressItem = senderItem();
    // A ctrl press also moves the shift anchor to the pressed row.
    m_shiftItem = m_pressItem;
}

// Selects the rows from the anchor (the first row when there is none) to the pressed one.
void QPlayListDlg::itemMouseShiftPress()
{
    m_pressItem = senderItem();
    // For example, with the anchor at row 1 and row 4 pressed, rows 1 to 4 are selected and all
    // others are cleared; the anchor stays, so a second shift press again extends from row 1.
    const int anchor = m_shiftItem ? m_listItems.indexOf(m_shiftItem) : 0;
    const int pressed = m_listItems.indexOf(m_pressItem);
    const int first = qMin(anchor, pressed);
    const int last = qMax(anchor, pressed);
    for (int i = 0; i < m_listItems.size(); ++i)
        m_listItems.at(i)->setMouseState(i >= first && i <= last ? QPlayListItem::Selected : QPlayListItem::Normal);
}

void QPlayListDlg::itemMouseDoubleClick()
{
    // The row becomes current before the host is asked to play it.
    m_currentItem = senderItem();
    emit emitItemPlay(m_currentItem->getPlayItemInfo());
}

// The playing row offers "Pause"; the actions work on the last-pressed row.
void QPlayListDlg::itemShowTreeMenu()
{
    // Actions the panel's own right-click menu disabled are enabled again here.
    m_actPlay->setEnabled(true);
    updateListMenu(senderItem()->getItemState() == PlayListItemState_Playing);
    for (QAction *action : {m_actAddFile, m_actAddDir, m_actAddDirSameFile, m_actDelete, m_actDeleteAll,
                            m_actClearInvalidFile, m_actSaveTo, m_actOpenItemFolder})
        action->setEnabled(true);
    m_listMenu->popup(QCursor::pos());
}

void QPlayListDlg::itemOnPlay()
{
    QPlayListItem *item = senderItem();
    // The current row resumes through emitPlay; any other row asks the host to play its entry, and
    // m_currentItem is not changed here.
    if (item == m_currentItem)
        emit emitPlay();
    else
        emit emitItemPlay(item->getPlayItemInfo());
}

void QPlayListDlg::itemOnPause()
{
    emit emitItemPause();
}

void QPlayListDlg::playTriggered()
{
    if (!m_pressItem) {
        // With no pressed row, the host receives a null entry and decides what to play.
        emit emitItemPlay(nullptr);
    } else if (m_pressItem == m_currentItem) {
        emit emitPlay();
    } else {
        // The pressed row becomes current before the host is asked to play it.
        m_currentItem = m_pressItem;
        emit emitItemPlay(m_currentItem->getPlayItemInfo());
    }
}

void QPlayListDlg::pauseTriggered()
{
    // With no pressed row, pause acts like play with a null entry.
    if (m_pressItem)
        emit emitItemPause();
    else
        emit emitItemPlay(nullptr);
}

void QPlayListDlg::openFileSiteTriggered()
{
    if (m_pressItem)
        m_pressItem->onFile();
}

void QPlayListDlg::saveToTriggered()
{
    if (!m_pressItem)
        return;
    const QString source = m_pressItem->getPlayItemInfo()->path;
    // The file name of the row is offered as the default name, and there is no type filter.
    const QString target = QFileDialog::getSaveFileName(this, tr("Save As"), m_pressItem->getFileName(), QString());
    // QFile::copy does not overwrite an existing target, so saving over a file leaves it
    // unchanged.
    if (!target.isEmpty() && QFile::exists(source))
        QFile::copy(source, target);
}

void QPlayListDlg::normalToShow()
{
    // The shared flag stays raised while the list menu is open.
    QMediaPlayWindowFlags::m_bWindowShowTop = true;
}

void QPlayListDlg::normalToHide()
{
    QMediaPlayWindowFlags::m_bWindowShowTop = false;
}

// A row is taken when its top or bottom edge lies strictly inside the band, or when it holds
// the start point.
void QPlayListDlg::selectPtChange(QPoint startPt, QPoint endPt)
{
    const int y1 = qMin(startPt.y(), endPt.y());
    const int y2 = qMax(startPt.y(), endPt.y());
    for (QPlayListItem *item : qAsConst(m_listItems)) {
        const int top = item->y();
        const int bottom = top + item->height();
        // For example, with start y 70 and end y 30, a row from 70 to 110 is taken because it
        // holds the start point, a row from 20 to 40 is taken because its bottom lies inside, and
        // a row from 0 to 20 is not taken.
        const bool taken = (y1 < top && top < y2) || (y1 < bottom && bottom < y2)
            || (top <= startPt.y() && startPt.y() <= bottom);
        item->setMouseState(taken ? QPlayListItem::Selected : QPlayListItem::Normal);
    }
}

void QPlayListDlg::keyPressEvent(QKeyEvent *event)
{
    QWidget::keyPressEvent(event);
    // The modifier test is exact, so Ctrl+Shift+A does not select everything.
    if (event->key() == Qt::Key_A && event->modifiers() == Qt::ControlModifier) {
        seletedAllItem();
        event->accept();
    }
}

// A right press on the panel outside the rows: the menu with nothing to act on.
void QPlayListDlg::mousePressEvent(QMouseEvent *event)
{
    // Other buttons return here without calling the base handler.
    if (event->button() != Qt::RightButton)
        return;
    updateListMenu(false);
    for (QAction *action : {m_actPlay, m_actAddDirSameFile, m_actDelete, m_actSaveTo, m_actOpenItemFolder})
        action->setEnabled(false);
    for (QAction *action : {m_actAddFile, m_actAddDir, m_actDeleteAll, m_actClearInvalidFile})
        action->setEnabled(true);
    m_listMenu->popup(QCursor::pos());
}

void QPlayListDlg::dragEnterEvent(QDragEnterEvent *event)
{
    // Only URI lists are accepted; any other drag is refused and brings no drop.
    if (event->mimeData()->hasFormat("text/uri-list"))
        event->acceptProposedAction();
}

// The drag source waits for the answer to the drop, so the run and its modal dialog start only
// after this returns. A URL that is no local file gives no path.
void QPlayListDlg::dropEvent(QDropEvent *event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty())
        return;
    QStringList paths;
    for (const QUrl &url : urls) {
        const QString path = url.toLocalFile();
        qCDebug(lcZRPlayer) << path;
        // If every URL gives an empty path, the list stays empty and threadLoadingFile returns
        // without starting a run.
        if (!path.isEmpty())
            paths << path;
    }
    event->acceptProposedAction();
    // The lambda holds its own copy of the paths and runs from the event loop after the drop has
    // been answered.
    QMetaObject::invokeMethod(this, [this, paths] { loadPaths(paths); }, Qt::QueuedConnection);
}

void QPlayListDlg::addFileTriggered()
{
    // The video list ends with a space, so joining it with the audio list in "%1%2" keeps the
    // patterns apart.
    const QString video = "*.m4v *.avi *.mts *.ts *.m2ts *.m2t *.tp *.trp *.mp4 *.mpg *.mpeg *.3gp *.3g2 *.wmv "
                          "*.asf *.rm *.rmvb *.dat *.mov *.flv *.f4v *.mkv *.dv *.dvr-ms *.h.264 *.nsv *.vob "
                          "*.webm *.ogv ";
    const QString audio = "*.mp3 *.m4a *.aac *.ac3 *.ogg *.aiff *.ape *.flac *.wav *.wma *.m4b *.m4p *.m4r *.mka *.au";
    const QString filter = tr("All Supported Formats(%1%2);;Apple Video files(*.m4v);;AVI Video files(*.avi);;"
                              "High-definition files(*.mts *.ts *.m2ts *.m2t *.tp *.trp);; MPEG4 files(*.mp4 *.m4v);;"
                              "MPEG files(*.mpg *.mpeg);;3GP files(*.3gp *.3g2);;Windows Media Video(*.wmv *.asf);; "
                              "Real Media files(*.rm *.rmvb);;Audio files(*.mp3 *.m4a *.aac *.ac3 *.ogg *.aiff *.ape "
                              "*.flac *.wav *.wma *.m4b *m4p *.m4r *.mka *.au);;Video CD files(*.dat);; Quick Time "
                              "files(*.mov);; Flash Video files(*.flv *.f4v);;MKV files(*.mkv);; Digital Video "
                              "files(*.dv);;Microsoft Digital Video Recorder(*.dvr-ms);; Raw h.264 Video "
                              "files(*.h.264);; Nullsoft Stream Video(*.nsv);;Unprotected VOB Files(*.vob);;WEBM "
                              "Files(*.webm);;OGV Files(*.ogv);;All files(*.*)")
                               .arg(video, audio);
    // The shared flag stays raised while the modal file dialog is open.
    QMediaPlayWindowFlags::m_bWindowShowTop = true;
    const QString start = QSettingXml::getItemValue("OpenFile_Item", "OpenFile_Item_Value", ".");
    const QStringList files = QFileDialog::getOpenFileNames(this, QString(), start, QMediaFileLoader::withUpperCasePatterns(filter));
    // The folder of the first chosen file becomes the starting folder next time.
    if (!files.isEmpty())
        QSettingXml::setItemValue("OpenFile_Item", "OpenFile_Item_Value", QFileInfo(files.first()).path());
    // A cancelled dialog gives an empty list, which starts no run.
    loadPaths(files);
    QMediaPlayWindowFlags::m_bWindowShowTop = false;
}

void QPlayListDlg::addDirTriggered()
{
    QMediaPlayWindowFlags::m_bWindowShowTop = true;
    const QString start = QSettingXml::getItemValue("OpenDir_Item", "OpenDir_Item_Value", ".");
    const QString dir = QFileDialog::getExistingDirectory(this, QString(), start, QFileDialog::ShowDirsOnly);
    // A cancelled dialog gives an empty path, so nothing loads and the remembered folder stays.
    if (!dir.isEmpty())
        loadDir(dir);
    QMediaPlayWindowFlags::m_bWindowShowTop = false;
}

void QPlayListDlg::addDirSameFileTriggered()
{
    // The pressed row's folder is loaded as if it had been chosen in the folder dialog.
    if (m_pressItem && !m_pressItem->getFileDir().isEmpty())
        loadDir(m_pressItem->getFileDir());
}

void QPlayListDlg::loadDir(const QString &dir)
{
    qCDebug(lcZRPlayer) << "........fileName......" << dir;
    // The folder becomes the starting point of the next folder dialog.
    QSettingXml::setItemValue("OpenDir_Item", "OpenDir_Item_Value", dir);
    loadPaths({dir});
}

// A stopped run may still be finishing its last file and reading the pending paths: it ends
// before they change.
void QPlayListDlg::loadPaths(const QStringList &paths)
{
    // While the loading dialog is up, a run is going and new requests are dropped instead of being
    // queued.
    if (m_pLoadingDlg && m_pLoadingDlg->isVisible())
        return;
    JoinThread();
    m_pendingPaths = paths;
    threadLoadingFile();
}

void QPlayListDlg::threadLoadingFile()
{
    if (m_pendingPaths.isEmpty())
        return;
    // Progress and the stop flag are reset for each run, so a cancelled run does not stop the next
    // one.
    m_nProgressValue = 0;
    m_bStopAddFile = false;
    m_traversalTimer->start(TraversalInterval);
    // The dialog is created once and centred on the host window at that moment; later runs reuse
    // its position. For example, a host at (100, 50) sized 800 by 600 and a dialog of 400 by 200
    // give (300, 250).
    if (!m_pLoadingDlg) {
        m_pLoadingDlg = new QLoadingDlg(this);
        const QWidget *host = window();
        const QPoint corner = host->mapToGlobal(QPoint(0, 0));
        m_pLoadingDlg->move(corner.x() + (host->width() - m_pLoadingDlg->width()) / 2,
                            corner.y() + (host->height() - m_pLoadingDlg->height()) / 2);
        connect(m_pLoadingDlg, &QLoadingDlg::seedStopAddFile, this, &QPlayListDlg::StopAddFileThree);
    }
    // exec blocks in a nested loop until loadThreadCoomplete closes the dialog; if the run does
    // not start, the timer is stopped and no dialog shows.
    if (StartThread())
        m_pLoadingDlg->exec();
    else
        m_traversalTimer->stop();
}

void QPlayListDlg::OnExecute()
{
    // A one-element list sets only the status text, as updateLoadDlg reads it.
    emit emitUpdateLoadDlg({tr("Searching...")});
    const QMediaFileLoader loader(m_bStopAddFile);
    const QStringList files = loader.collectFiles(m_pendingPaths);
    // The queued call stops the timer in the panel's thread once collection has ended and probing
    // begins.
    QMetaObject::invokeMethod(this, [this] { stopTraversal(); }, Qt::QueuedConnection);
    // Each progress list goes to updateLoadDlg, and each probed file goes to
    // addFileInfoToPlayList.
    loader.probeFiles(
        files, [this](const QList<QString> &list) { emit emitUpdateLoadDlg(list); },
        [this](const PlayItemInfo &item) { emit emitDragMediaPlayItemInfo(item); });
    // Completion closes the loading dialog and so ends the nested loop in threadLoadingFile.
    emit emitLoadThreadCoomplete();
}

void QPlayListDlg::stopTraversal()
{
    m_traversalTimer->stop();
    // When the search ends, the bar jumps to the step where probing begins.
    m_nProgressValue = QMediaFileLoader::TraversalStep;
}

// While folders are searched the bar creeps up by one a second, to 21 at most.
void QPlayListDlg::traversalTimer()
{
    // The timer stops itself on the tick after the value reaches its limit.
    if (m_nProgressValue < QMediaFileLoader::TraversalStep + 1) {
        ++m_nProgressValue;
        if (m_pLoadingDlg)
            m_pLoadingDlg->setProgressVale(m_nProgressValue);
    } else {
        stopTraversal();
    }
}

void QPlayListDlg::StopAddFileThree()
{
    // Only the flag is set; the run checks it and ends early, and its completion signal still
    // closes the dialog.
    m_bStopAddFile = true;
}

void QPlayListDlg::loadThreadCoomplete()
{
    // The probe of a file found and not played goes with the run: it keeps the file open.
    QProbeHandOver::instance().discard();
    // The dialog may never have been created when the signal arrives.
    if (m_pLoadingDlg)
        m_pLoadingDlg->close();
}

void QPlayListDlg::updateLoadDlg(QList<QString> list)
{
    if (!m_pLoadingDlg)
        return;
    // value(0) yields an empty text for an empty list; a list of fewer than three items carries
    // only the status text.
    m_pLoadingDlg->setAddFilePath(list.value(0));
    if (list.size() < 3)
        return;
    m_pLoadingDlg->setAddCount(list.at(1));
    // The third item is the progress as text; for example, "37.5" sets the bar to 37.5.
    m_pLoadingDlg->setProgressVale(list.at(2).toFloat());
}

void QPlayListDlg::setPlayModel(PlayModel playMode)
{
    // The mode is shown in both places, but it is neither saved nor sent to the host, unlike the
    // user's own choices.
    m_playModel = playMode;
    checkPlayModeAction(playMode);
    m_btnWidget->setPlayModel(playMode);
}

// Mode 0 steps like "List Play" and is shown as it; unknown values check "Single Loop".
void QPlayListDlg::checkPlayModeAction(PlayModel playMode)
{
    switch (playMode) {
    case PlayModel_ListCycle:
        m_actListCycle->setChecked(true);
        break;
    case PlayModel_SinglePlay:
    case PlayModel_ListPlay:
        m_actListPlay->setChecked(true);
        break;
    case PlayModel_ShufflePlay:
        m_actShufflePlay->setChecked(true);
        break;
    default:
        m_actSingleLoop->setChecked(true);
        break;
    }
}

void QPlayListDlg::savePlayMode(PlayModel playMode)
{
    m_playModel = playMode;
    // The mode is stored as its number.
    QSettingXml::setItemValue("PlayMode_Item", "PlayMode_Item_Value", QString::number(playMode));
}

QString QPlayListDlg::playModeText(PlayModel playMode) const
{
    switch (playMode) {
    case PlayModel_SinglePlay:
        return tr("Single Play");
    case PlayModel_ListCycle:
        return tr("List Cycle");
    case PlayModel_ListPlay:
        return tr("List Play");
    case PlayModel_SingleLoop:
        return tr("Single Loop");
    case PlayModel_ShufflePlay:
        return tr("Shuffle Play");
    }
    // A value with no matching case gives an empty text.
    return QString();
}

// The host keeps a copy of the mode, so this road tells it too; only the bar shows a message.
void QPlayListDlg::playModeTriggered(QAction *action)
{
    PlayModel playMode;
    if (action == m_actSingleLoop)
        playMode = PlayModel_SingleLoop;
    else if (action == m_actListPlay)
        playMode = PlayModel_ListPlay;
    else if (action == m_actListCycle)
        playMode = PlayModel_ListCycle;
    else if (action == m_actShufflePlay)
        playMode = PlayModel_ShufflePlay;
    else
        return;
    savePlayMode(playMode);
    m_btnWidget->setPlayModel(playMode);
    emit emitPlayModel(playMode);
}

void QPlayListDlg::onPlayMode(PlayModel playMode)
{
    // A change from the bar is saved, checked in the menu, passed to the host and announced as a
    // message.
    savePlayMode(playMode);
    checkPlayModeAction(playMode);
    emit emitPlayModel(playMode);
    emit emitMessageContent(playModeText(playMode));
}

void QPlayListDlg::playRow(int index)
{
    // The index must be a valid row; the row becomes current before the host is asked to play it.
    m_currentItem = m_listItems.at(index);
    emit emitItemPlay(m_currentItem->getPlayItemInfo());
}

void QPlayListDlg::repeatCurrent()
{
    // A stop followed by play restarts the current file from the beginning.
    emit emitStopPlay();
    emit emitPlay();
}

void QPlayListDlg::playNextMedia()
{
    stepMedia(1);
}

void QPlayListDlg::playPreviousMedia()
{
    stepMedia(-1);
}

// One row on (1) or back (-1): "List Play" stops at the ends, "List Cycle" wraps, "Single Loop"
// repeats and "Shuffle Play" draws another row. Nothing plays without a current row.
void QPlayListDlg::stepMedia(int step)
{
    // Mode values above ShufflePlay do nothing; an empty list or no current row returns before any
    // index is worked out.
    if (!m_currentItem || m_playModel > PlayModel_ShufflePlay || m_listItems.isEmpty())
        return;
    const int count = m_listItems.size();
    const int current = m_listItems.indexOf(m_currentItem);
    const int target = current + step;
    switch (m_playModel) {
    case PlayModel_SinglePlay:
    case PlayModel_ListPlay:
        if (target >= 0 && target < count) {
            playRow(target);
        } else {
            emit emitStopPlay();
            // Going past either end stops playback and shows a message instead of wrapping.
            emit emitMessageContent(step > 0 ? "Last File" : "First File");
        }
        break;
    case PlayModel_ListCycle:
        if (count == 1)
            repeatCurrent();
        else
            playRow(target >= count ? 0 : target < 0 ? count - 1 : target);
        break;
    case PlayModel_SingleLoop:
        repeatCurrent();
        break;
    case PlayModel_ShufflePlay:
        if (count == 1) {
            repeatCurrent();
        } else {
            int drawn;
            do {
                // bounded gives 0 to count - 1, and the loop draws again until the row differs
                // from the current one; with 2 rows it always picks the other.
                drawn = int(QRandomGenerator::global()->bounded(quint32(count)));
            } while (drawn == current);
            playRow(drawn);
        }
        break;
    }
}

void QPlayListDlg::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The whole panel is filled with the panel colour, because the base widget paints no
    // background here.
    painter.fillRect(rect(), PanelColor);
}

void QPlayListDlg::enterEvent(QEvent *event)
{
    QWidget::enterEvent(event);
    // Entering the panel resets the cursor to the arrow.
    setCursor(Qt::ArrowCursor);
}

void QPlayListDlg::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_btnWidget->resize(width(), BarHeight);
    // The bar stays across the bottom; for example, a panel 400 high places it at y = 360.
    m_btnWidget->move(0, height() - m_btnWidget->height());
}
