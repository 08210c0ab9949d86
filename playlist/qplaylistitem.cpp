/*
 * Draws one playlist row and keeps its hover look in step with the pointer. setItemInfo copies the
 * path, folder and name out of the panel's record and fills the labels, and updateItemInfo refills
 * them later from the same record. Enter, leave, hide and the name label's own enter all go
 * through followPointer. followPointer swaps the duration for the delete and open-folder buttons,
 * moves the mouse state between Normal and Hover, and shows or withdraws the path tip.
 * setItemState only recolours the two labels, and the delete button is passed on as emitDelete for
 * the panel to act on.
 */
#include "playlist/qplaylistitem.h"

#include "engine/zrhelper.h"
#include "player/qmediaplaywindowflags.h"
#include "services/qianyutil.h"
#include "shell/newmainwindowflags.h"
#include "toolkit/qinitctrlstyle.h"
#include "ui_qplaylistitem.h"

#include <QCursor>
#include <QEnterEvent>
#include <QPainter>
#include <QToolTip>

namespace {

// Text colour of a row marked Playing, Paused or Finished; every other state uses White.
const QColor StateColor(255, 31, 125);
const QColor White(255, 255, 255);
// A pointer position no row contains.
const QPoint Outside(-1, -1);

// Where an enter event found the pointer, in the receiver's coordinates.
QPoint enteredAt(const QWidget *receiver, QEvent *event)
{
    // An event that is not a QEnterEvent carries no position, so the global cursor is mapped into
    // the receiver instead.
    if (const auto *enter = dynamic_cast<QEnterEvent *>(event))
        return enter->pos();
    return receiver->mapFromGlobal(QCursor::pos());
}

}

QPlayListItem::QPlayListItem(QWidget *parent)
    : QBaseItem(parent)
    , ui(new Ui_QPlayListItem)
{
    ui->setupUi(this);
    // Mouse tracking lets moves arrive without a pressed button.
    setAttribute(Qt::WA_MouseTracking);
    setFixedHeight(30);
    initControls();
    // Without this filter the name label's enter never reaches eventFilter.
    ui->m_lblFileName->installEventFilter(this);
}

QPlayListItem::~QPlayListItem()
{
    delete ui;
}

void QPlayListItem::initControls()
{
    // The buttons start hidden; followPointer shows them only while the row is hovered.
    ui->m_btnDelete->hide();
    ui->m_btnFile->hide();
    ui->m_btnDelete->setButtonImage(QIAnyUtil::getResourcePath() + "/images/PlayListDlg/btn_delete.png", true);
    ui->m_btnFile->setButtonImage(QIAnyUtil::getResourcePath() + "/images/PlayListDlg/btn_search.png", true);
    connect(ui->m_btnDelete, &QZRBaseButton::clicked, this, &QPlayListItem::emitDelete);
    connect(ui->m_btnFile, &QZRBaseButton::clicked, this, &QPlayListItem::onFile);
    ui->m_btnDelete->setToolTip(tr("Delete file(s)"));
    ui->m_btnFile->setToolTip(tr("Open"));
}

void QPlayListItem::setItemInfo(PlayItemInfo *playItemInfo)
{
    m_playItemInfo = playItemInfo;
    // A null record leaves the previous path, name and labels as they were.
    if (!playItemInfo)
        return;
    m_filePath = playItemInfo->path;
    // Folder part of the path without the last '/': "/a/b/c.mp4" gives "/a/b". A path with no '/'
    // gives lastIndexOf -1, and left(-1) keeps the whole path.
    m_fileDir = m_filePath.left(m_filePath.lastIndexOf('/'));
    m_fileName = playItemInfo->Filename;
    fillLabels();
}

void QPlayListItem::updateItemInfo()
{
    if (m_playItemInfo)
        fillLabels();
}

void QPlayListItem::fillLabels()
{
    QInitCtrlStyle::InitFont(ui->m_lblFileName, 12);
    const QFontMetrics metrics(ui->m_lblFileName->font());
    // The name is elided to the label's current width, so the label must already have its size;
    // the full path goes in the tooltip.
    ui->m_lblFileName->setText(metrics.elidedText(m_fileName, Qt::ElideRight, ui->m_lblFileName->width()));
    ui->m_lblFileName->setToolTip(m_filePath);
    QInitCtrlStyle::InitPalette(ui->m_lblFileName, QPalette::WindowText, White);

    QInitCtrlStyle::InitFont(ui->m_lblTime, 12);
    // This reads the record directly, which is why both callers check m_playItemInfo first.
    ui->m_lblTime->setText(countStringTime(m_playItemInfo->Duration_));
    QInitCtrlStyle::InitPalette(ui->m_lblTime, QPalette::WindowText, White);
}

PlayItemInfo *QPlayListItem::getPlayItemInfo() const
{
    return m_playItemInfo;
}

QString QPlayListItem::getFileDir() const
{
    return m_fileDir;
}

QString QPlayListItem::getFileName() const
{
    return m_fileName;
}

void QPlayListItem::setItemState(PlayListItemState state)
{
    m_itemState = state;
    // Normal and any other state leave both labels white.
    const bool marked = state == PlayListItemState_Playing || state == PlayListItemState_Paused
        || state == PlayListItemState_Finished;
    QInitCtrlStyle::InitPalette(ui->m_lblFileName, QPalette::WindowText, marked ? StateColor : White);
    QInitCtrlStyle::InitPalette(ui->m_lblTime, QPalette::WindowText, marked ? StateColor : White);
}

PlayListItemState QPlayListItem::getItemState() const
{
    return m_itemState;
}

QString QPlayListItem::countStringTime(unsigned long long time)
{
    return ZRHelper::getTime(time);
}

void QPlayListItem::onFile()
{
    ZRHelper::showFileInFolder(m_filePath.toUtf8().toStdString());
}

bool QPlayListItem::hoverAllowed()
{
    return NewMainWindowFlags::m_bMouseInMainWindow && !NewMainWindowFlags::m_bFullscreen
        && !QMediaPlayWindowFlags::m_bWindowShowTop;
}

void QPlayListItem::showButtons(bool show)
{
    ui->m_btnDelete->setVisible(show);
    ui->m_btnFile->setVisible(show);
    // The buttons and the duration share the same right-hand spot (see resizeEvent), so only one
    // of them shows at a time.
    ui->m_lblTime->setVisible(!show);
}

void QPlayListItem::followPointer(const QPoint &pos)
{
    // Outside (-1,-1) never lies in rect(), so leave and hide always take the second branch.
    if (rect().contains(pos) && hoverAllowed()) {
        showButtons(true);
        // Any mouse state other than Normal is left as it is.
        if (getMouseState() == Normal)
            setMouseState(Hover);
        // m_bShowToolTip stops the tip from being shown again on every call while the pointer
        // stays on the name.
        if (ui->m_lblFileName->geometry().contains(pos) && !m_bShowToolTip) {
            m_bShowToolTip = true;
            QToolTip::showText(mapToGlobal(pos), ui->m_lblFileName->toolTip(), ui->m_lblFileName);
        }
        return;
    }
    showButtons(false);
    if (getMouseState() == Hover)
        setMouseState(Normal);
    // Only the tip this row showed: hiding any tip would take the hovered row's away at once.
    if (m_bShowToolTip) {
        m_bShowToolTip = false;
        if (QToolTip::isVisible() && QToolTip::text() == ui->m_lblFileName->toolTip())
            QToolTip::hideText();
    }
}

// The pointer reaching the name from the buttons stays inside the row: the name's own enter shows the tip.
bool QPlayListItem::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->m_lblFileName && event->type() == QEvent::Enter)
        followPointer(ui->m_lblFileName->mapToParent(enteredAt(ui->m_lblFileName, event)));
    return QBaseItem::eventFilter(watched, event);
}

// A selected row keeps its selection.
void QPlayListItem::enterEvent(QEvent *event)
{
    followPointer(enteredAt(this, event));
    // Reapplying the current state restores its label colours for these three states; Finished and
    // any other state keep their labels as they are.
    if (m_itemState == PlayListItemState_Normal || m_itemState == PlayListItemState_Playing
        || m_itemState == PlayListItemState_Paused)
        setItemState(m_itemState);
}

void QPlayListItem::leaveEvent(QEvent *)
{
    followPointer(Outside);
}

// A hidden row has nothing under the pointer; shown under it, Qt sends it an enter.
void QPlayListItem::hideEvent(QHideEvent *event)
{
    QBaseItem::hideEvent(event);
    followPointer(Outside);
}

void QPlayListItem::resizeEvent(QResizeEvent *event)
{
    QBaseItem::resizeEvent(event);
    const int h = height();
    QWidget *name = ui->m_lblFileName;
    QWidget *time = ui->m_lblTime;
    QWidget *remove = ui->m_btnDelete;
    QWidget *file = ui->m_btnFile;
    // The name sits 10 px from the left. The duration and the delete button share the right edge,
    // 10 px in, and the folder button sits 10 px left of delete; all are centred vertically. In a
    // 300 px row with 20 px buttons, delete lands at x 270 and the folder button at 240.
    name->move(10, (h - name->height()) / 2);
    time->move(width() - 10 - time->width(), (h - time->height()) / 2);
    remove->move(width() - 10 - remove->width(), (h - remove->height()) / 2);
    file->move(remove->x() - 10 - file->width(), (h - file->height()) / 2);
}

// A selected row is filled with the selection colour, so the selection shows on the list.
void QPlayListItem::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    look().paint(painter, rect(), true);
}
