// The menus that follow the open medium: audio tracks, subtitles, chapters, programs, history.
#include "shell/qmenumanager.h"

#include "engine/mediasettting.h"
#include "engine/qmediainfos.h"
#include "engine/qmediasettingmanager.h"
#include "engine/zrhelper.h"
#include "engine/zrqplayobject.h"
#include "playlist/qplayhistorymanager.h"
#include "settings_dialog/qsettingdlg.h"
#include "toolkit/qzrmenu.h"

#include <QAction>
#include <QActionGroup>
#include <QFileDialog>
#include <QFileInfo>

namespace {

// Only this many of the history list's first items get a menu entry; later items are left out.
const int HistoryEntries = 10;

}

// Each action leaves its group at once, but is deleted only later through the event loop, so an
// action whose signal is still being handled is not destroyed under it; the emptied list is ready
// for the caller to refill.
void QMenuManager::dropEntries(QList<QAction *> &entries)
{
    for (QAction *action : qAsConst(entries)) {
        if (QActionGroup *group = action->actionGroup())
            group->removeAction(action);
        action->deleteLater();
    }
    entries.clear();
}

// Rebuilds one menu from its texts: the old entries go, then one action per text joins the shared
// group. The group, passed by reference so the member is set, is created and connected to slot
// only once, so refilling never connects twice. An empty list gives a single disabled "Empty"
// entry outside any group. checked indexes texts; a value out of range, such as -1, leaves every
// entry unchecked.
void QMenuManager::fillList(QList<QAction *> &entries, QActionGroup *&group, QZRMenu *menu, const QStringList &texts,
                            bool checkable, int checked, void (QMenuManager::*slot)(QAction *))
{
    dropEntries(entries);
    if (texts.isEmpty()) {
        QAction *empty = newAction(tr("Empty"));
        empty->setEnabled(false);
        entries.append(empty);
    } else {
        if (!group) {
            group = new QActionGroup(m_pParentWindow);
            connect(group, &QActionGroup::triggered, this, slot);
        }
        for (const QString &text : texts) {
            QAction *action = newAction(text);
            action->setCheckable(checkable);
            entries.append(action);
            group->addAction(action);
        }
        if (checked >= 0 && checked < entries.size())
            entries.at(checked)->setChecked(true);
    }
    // The menu is emptied before the new entries go in, so the dropped ones, deleted only later,
    // stop showing at once.
    menu->clear();
    menu->addActions(entries);
}

void QMenuManager::initAudioAct()
{
    // The settings are read into a local copy, filled only when a setting manager exists.
    MediaSettting working;
    if (m_pSettingManager)
        m_pSettingManager->getMediaSettting(working);
    // Index 0 is passed, so the first track is shown checked whatever track the settings hold.
    fillList(m_audioActs, m_pAudioGroup, m_pAudioTrackMenu, working.m_audioTrackList, true, 0,
             &QMenuManager::audioTriggered);
}

// Only a program with video has subtitles to choose.
void QMenuManager::initSubtitleAct()
{
    MediaSettting working;
    if (m_pSettingManager)
        m_pSettingManager->getMediaSettting(working);
    QStringList texts;
    const ProgramInfo *program = m_pMediaInfos ? m_pMediaInfos->m_currentProgram : nullptr;
    // Any other program type, or no current program, leaves texts empty, so the menu shows only
    // "Empty".
    if (program && program->m_type == MediaType_Video)
        for (const SubltItemInfo &item : qAsConst(working.m_subltItemList))
            texts << QString::fromStdString(item.m_text);
    // The stored subtitle index checks its entry; an index outside the list checks none.
    fillList(m_subtitleActs, m_pSubtitleGroup, m_pSubtitleTrackMenu, texts, true,
             working.m_subtitleValue.m_subtitleIndex, &QMenuManager::subtitleTriggered);
}

void QMenuManager::initChapterAct()
{
    QStringList texts;
    if (const ProgramInfo *program = m_pMediaInfos ? m_pMediaInfos->m_currentProgram : nullptr)
        for (const ChapterInfo &chapter : program->m_chapterList)
            texts << tr(chapter.m_text.toUtf8().constData());
    // Chapters are not checkable and -1 marks none of them.
    fillList(m_chapterActs, m_pChapterGroup, m_pChapterMenu, texts, false, -1, &QMenuManager::chapterTriggered);
}

void QMenuManager::initProgramAct()
{
    const QStringList texts = m_pMediaInfos ? m_pMediaInfos->m_programNames : QStringList();
    // Without media infos the list is empty and none is checked.
    fillList(m_programActs, m_pProgramGroup, m_pProgramMenu, texts, true,
             m_pMediaInfos ? m_pMediaInfos->m_currentIndex : -1, &QMenuManager::programTriggered);
}

// History entries have no group and no "Empty" entry: each is connected on its own, and the clear
// action always follows a separator, even with no entries before it.
void QMenuManager::loadingHistory()
{
    dropEntries(m_historyActs);
    const QList<PlayItemInfo *> *items = m_pHistoryManager ? m_pHistoryManager->m_pPlayHistoryList : nullptr;
    // Entries are numbered from 1: with 3 items the texts are "1.", "2." and "3." followed by each
    // path, and entry i shows item i-1.
    for (int i = 1; items && i <= items->size() && i <= HistoryEntries; ++i) {
        QAction *action = newAction(QString("%1.%2").arg(i).arg(items->at(i - 1)->path));
        connect(action, &QAction::triggered, this, &QMenuManager::historyTriggered);
        m_historyActs.append(action);
    }
    m_pHistoryMenu->clear();
    m_pHistoryMenu->addActions(m_historyActs);
    m_pHistoryMenu->addSeparator();
    m_pHistoryMenu->addAction(m_actClearHistory);
}

void QMenuManager::audioTriggered(QAction *action)
{
    // The action's place in the current list is the track index; an action not in that list is
    // ignored.
    const int index = m_audioActs.indexOf(action);
    if (index < 0 || !m_pSettingManager)
        return;
    SubtitleValue_Info selection;
    m_pSettingManager->getSubtitleTemp(selection);
    selection.m_audioTrack = index;
    // The temporary values are read, changed in one field and saved together, so their other
    // fields stay as they were.
    m_pSettingManager->setSubtitleAll(selection);
    showToolTip(QString("%1: %2").arg(tr("Audio Track"), action->text()));
}

void QMenuManager::subtitleTriggered(QAction *action)
{
    const int index = m_subtitleActs.indexOf(action);
    if (index < 0 || !m_pSettingManager)
        return;
    const QList<SubltItemInfo> items = m_pSettingManager->getSubltItemInfoListTemp();
    SubtitleValue_Info selection;
    m_pSettingManager->getSubtitleTemp(selection);
    selection.m_subtitleIndex = index;
    // The same index picks the item data from the temporary list; an index past its end stores an
    // empty string.
    selection.m_itemData = index < items.size() ? items.at(index).m_itemData : std::string();
    m_pSettingManager->setSubtitleAll(selection);
    if (m_pSettingDlg)
        m_pSettingDlg->updateSubtitleForm();
    showToolTip(QString("%1: %2").arg(tr("Subtitle Track"), action->text()));
}

void QMenuManager::chapterTriggered(QAction *action)
{
    const int index = m_chapterActs.indexOf(action);
    const ProgramInfo *program = m_pMediaInfos ? m_pMediaInfos->m_currentProgram : nullptr;
    // The index is also checked against the current program's chapter list, so it never reads past
    // it.
    if (index < 0 || !program || index >= program->m_chapterList.size())
        return;
    // The chapter's start counts on the medium's whole time line, the player's position within the program.
    const unsigned long long start = program->m_chapterList.at(index).m_start;
    if (m_pPlayObject)
        m_pPlayObject->setSeek(start > program->m_start ? start - program->m_start : 0);
    showToolTip(QString("%1: %2").arg(tr("Chapter"), action->text()));
}

void QMenuManager::programTriggered(QAction *action)
{
    const int index = m_programActs.indexOf(action);
    if (index < 0)
        return;
    const bool disc = m_pMediaInfos && m_pMediaInfos->m_isDisc;
    showToolTip(QString("%1: %2").arg(disc ? tr("Title") : tr("Program"), action->text()));
    // The tooltip calls a disc's entries titles, others programs; the switch is left to the
    // receiver of the menu index.
    emit emitSetPlayerProgram(index);
}

// The entry that sent this may be rebuilt while the item plays: its text is not read afterwards.
void QMenuManager::historyTriggered()
{
    // The sender's place in the entry list selects the history item; if the list has shrunk since
    // the menu was built, the check below stops here.
    const int index = m_historyActs.indexOf(qobject_cast<QAction *>(sender()));
    const QList<PlayItemInfo *> *items = m_pHistoryManager ? m_pHistoryManager->m_pPlayHistoryList : nullptr;
    if (index < 0 || !items || index >= items->size())
        return;
    // The item is copied and given fresh media info, leaving the history's own item unchanged; the
    // pointer sent below points to this local copy, which lives only until the method returns.
    PlayItemInfo item(*items->at(index));
    ZRHelper::getMediaInfo(item.path, &item);
    emit emitDragMediaPlayItemInfo(item);
    emit emitPlayVideoFile(&item);
}

void QMenuManager::actAddSubtitle()
{
    const QString path = QFileDialog::getOpenFileName(
        m_pParentWindow, tr("Open Subtitle File"), "/home",
        tr("Subtitles (*.ASS *.SSA *.SRT *.SUB *.SMI *.SAMI *.SUP *.LRC *.WEBVTT *.VTT "
           "*.ass *.ssa *.srt *.sub *.smi *.sami *.sup *.lrc *.webvtt *.vtt)"));
    // A cancelled dialog returns an empty path and changes nothing.
    if (path.isEmpty() || !m_pSettingManager)
        return;
    QList<SubltItemInfo> items = m_pSettingManager->getSubltItemInfoListTemp();
    int index = -1;
    // A file already listed, matched by its full path, is selected again rather than added twice.
    for (int i = 0; i < items.size() && index < 0; ++i)
        if (QString::fromStdString(items.at(i).m_itemData) == path)
            index = i;
    if (index < 0) {
        const QFileInfo file(path);
        const QString name = file.fileName();
        const int dot = name.lastIndexOf('.');
        SubltItemInfo item;
        // For "/a/film.en.srt" the label is "(film.en)[SRT]": the base name up to the last dot,
        // then the upper-case suffix.
        item.m_text = QString("(%2)[%1]").arg(file.suffix().toUpper(), dot < 0 ? name : name.left(dot)).toStdString();
        item.m_itemData = path.toStdString();
        items.append(item);
        m_pSettingManager->setSubltItemInfoListAll(items);
        index = items.size() - 1;
    }
    SubtitleValue_Info selection;
    // The selection starts from getSubtitle here, not from the temporary values the menu slots
    // use.
    m_pSettingManager->getSubtitle(selection);
    selection.m_subtitleIndex = index;
    selection.m_itemData = items.at(index).m_itemData;
    m_pSettingManager->setSubtitleAll(selection);
    // The subtitle menu is rebuilt from the settings so the added file shows, checked at its
    // index.
    initSubtitleAct();
    initTrackMenu();
    if (m_pSettingDlg)
        m_pSettingDlg->updateSubtitleForm();
    showToolTip(QString("%1: %2").arg(tr("Add Subtitle File"), QString::fromStdString(items.at(index).m_text)));
}

void QMenuManager::actClearHistory()
{
    if (m_pHistoryManager)
        m_pHistoryManager->clearPlayHistoryInfo();
    showToolTip(tr("Clear History"));
    // The menu is rebuilt after the manager clears its list, so it shows what that list now holds.
    loadingHistory();
}
