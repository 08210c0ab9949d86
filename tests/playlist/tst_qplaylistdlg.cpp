// The playlist panel on its real files: adding, the four ways of removing, the deferred restore,
// saving at the end, handing over real media, the play modes with the next and previous item,
// and the two roads of choosing a mode.
#include "player/qmediaplaywindowflags.h"
#include "playlist/qplaylistbtnwidget.h"
#include "playlist/qplaylistdlg.h"
#include "playlist/qplaylistitem.h"
#include "playlistlog.h"
#include "services/qsettingxml.h"
#include "shell/newmainwindowflags.h"
#include "storedlist.h"
#include "toolkit/qzrbasebutton.h"
#include "toolkit/qzrmenu.h"

#include <QActionGroup>
#include <QElapsedTimer>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

// A loaded machine may take minutes for what usually takes a moment.
const int Long = 180000;
// The stored playlist's file name; init removes it and its ".bad" copy before each test.
const char *const ListFile = "PlayListFile.xml";
// Durations count in microseconds: 9 * Second shows as "00:00:09" in a row.
const unsigned long long Second = 1000000;
// path() leaves it as it stands; the rows use it where no list file is expected at all, unlike an
// empty QStringList for a file that holds no paths.
const QStringList NoFile = {"(no file)"};

// The ways persistence drives the panel: AddAndExit and NeverShown never show it, while the others
// show it, restore the stored list and remove the current row.
enum Road { AddAndExit, RowButton, BarDelete, DeleteAll, ClearInvalid, NeverShown };

QStringList storedList()
{
    return storedPaths(ListFile, "PlayList_path_");
}

// Paths in the order of the panel's model, which the rows compare against the stored order.
QStringList listed(const QPlayListDlg &panel)
{
    QStringList paths;
    for (const PlayItemInfo *item : *panel.getPlayItemInfoList())
        paths << item->path;
    return paths;
}

// The row widget for a path, or null when no row shows it.
QPlayListItem *row(const QPlayListDlg &panel, const QString &path)
{
    for (QPlayListItem *item : panel.findChildren<QPlayListItem *>())
        if (item->getPlayItemInfo()->path == path)
            return item;
    return nullptr;
}

// Looks inside the panel's button bar, so a bar button and a row's delete button of the same name
// are not confused.
QZRBaseButton *barButton(const QPlayListDlg &panel, const char *name)
{
    return panel.findChild<QPlayListBtnWidget *>()->findChild<QZRBaseButton *>(name);
}

// The menu's title is matched with its trailing space.
QZRMenu *playModeMenu(const QPlayListDlg &panel)
{
    for (QZRMenu *menu : panel.findChildren<QZRMenu *>())
        if (menu->title() == "Play Mode ")
            return menu;
    return nullptr;
}

// Searches the panel's one action group, which also holds "Single Play", an action the play mode
// menu does not offer.
QAction *modeAction(const QPlayListDlg &panel, const QString &text)
{
    for (QAction *action : panel.findChild<QActionGroup *>()->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

// Empty when no action in the group is checked.
QString checkedMode(const QPlayListDlg &panel)
{
    QAction *checked = panel.findChild<QActionGroup *>()->checkedAction();
    return checked ? checked->text() : QString();
}

// "(none)" comes back only when no mode is saved, so it cannot be mistaken for any mode number.
QString storedMode()
{
    return QSettingXml::getItemValue("PlayMode_Item", "PlayMode_Item_Value", "(none)");
}

}

class tst_QPlayListDlg : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void persistence_data();
    void persistence();
    void restoreWaitsForTheFirstShow();
    void rowsFollowAStillPointer();
    void handOver_data();
    void handOver();
    void damagedListFile();
    void selectedPlayItemMarksOneRow();
    void nextAndPrevious_data();
    void nextAndPrevious();
    void shuffleNeverDrawsTheCurrentRow();
    void setPlayModelFromTheHost_data();
    void setPlayModelFromTheHost();
    void modeRoads_data();
    void modeRoads();

private:
    // Names of files in the test folder, or of media fixtures; markers such as "(no file)" stay.
    QString path(const QString &name) const;
    QStringList paths(const QStringList &names) const;
    void store(const QStringList &names);
    void add(QPlayListDlg &panel, const QString &name, unsigned long long duration = 0);
    // Shows the panel and waits for the stored list to be in.
    void showRestored(QPlayListDlg &panel, int count);
    QString selectedRowName(const QPlayListDlg &panel) const;

    QTemporaryDir m_dir;
};

// Creates four empty files on disk; "gone.mp4" is never made, so it stands for a missing file.
void tst_QPlayListDlg::initTestCase()
{
    for (const char *name : {"a.mp4", "b.mp4", "c.mp4", "d.mp4"}) {
        QFile file(m_dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
}

// Each test starts with no stored list and default settings, the pointer counted as inside the
// main window, not full screen, and parked at (5, 5), away from a panel placed at (100, 100).
void tst_QPlayListDlg::init()
{
    for (const QString &name : {QString(ListFile), QString(ListFile) + ".bad", QString("DefaultSetting.xml")})
        QFile::remove(appDataFile(name));
    NewMainWindowFlags::m_bMouseInMainWindow = true;
    NewMainWindowFlags::m_bFullscreen = false;
    QMediaPlayWindowFlags::m_bWindowShowTop = false;
    QCursor::setPos(5, 5);
}

// "(no file)" stays as it is, "clip.mp4" becomes a file in the fixtures folder, and "a.mp4"
// becomes a file in the test folder.
QString tst_QPlayListDlg::path(const QString &name) const
{
    if (name.startsWith('('))
        return name;
    if (name == "clip.mp4" || name == "notvideo.mp4")
        return QString(ZR_FIXTURES_DIR "/") + name;
    return m_dir.filePath(name);
}

QStringList tst_QPlayListDlg::paths(const QStringList &names) const
{
    QStringList result;
    for (const QString &name : names)
        result << path(name);
    return result;
}

// Writes the list straight to the settings file, with one second for each item, as a earlier run
// would have left it.
void tst_QPlayListDlg::store(const QStringList &names)
{
    QList<PlayItemInfo> items;
    for (const QString &name : names)
        items << makeItem(path(name), Second);
    QList<PlayItemInfo *> pointers;
    for (PlayItemInfo &item : items)
        pointers << &item;
    QSettingXml::savePlayListInfoList(pointers);
}

// The duration defaults to 0 for tests that only care about paths.
void tst_QPlayListDlg::add(QPlayListDlg &panel, const QString &name, unsigned long long duration)
{
    panel.addFileInfoToPlayList(makeItem(path(name), duration));
}

// Restoring waits for the first show, so the count is polled rather than read at once.
void tst_QPlayListDlg::showRestored(QPlayListDlg &panel, int count)
{
    panel.setGeometry(100, 100, 321, 625);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel, Long));
    QTRY_COMPARE_WITH_TIMEOUT(panel.getPlayItemInfoList()->size(), count, Long);
}

// Names of every row in the Selected state, joined by commas in child order, e.g.
// "a.mp4,b.mp4,c.mp4"; empty when none is selected.
QString tst_QPlayListDlg::selectedRowName(const QPlayListDlg &panel) const
{
    QStringList names;
    for (QPlayListItem *item : panel.findChildren<QPlayListItem *>())
        if (item->getMouseState() == QBaseItem::Selected)
            names << item->getFileName();
    return names.join(",");
}

// Each row gives the road, the list stored beforehand, the row made current, the list file right
// after the action and after destruction, and whether the host hears that the current row went.
void tst_QPlayListDlg::persistence_data()
{
    QTest::addColumn<int>("road");
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QStringList>("storedAtOnce");
    QTest::addColumn<QStringList>("storedAtExit");
    QTest::addColumn<bool>("currentNotice");

    // Nothing is stored beforehand, so the file is still absent right after the additions and
    // holds the three paths only once the panel is destroyed.
    QTest::newRow("adds in order, a repeat in place, written at exit")
        << int(AddAndExit) << QStringList() << "" << NoFile << QStringList({"a.mp4", "b.mp4", "c.mp4"}) << false;
    QTest::newRow("row delete button") << int(RowButton) << QStringList({"a.mp4", "b.mp4", "c.mp4"}) << "b.mp4"
                                       << QStringList({"a.mp4", "c.mp4"}) << QStringList({"a.mp4", "c.mp4"})
                                       << true;
    QTest::newRow("Delete on the pressed row") << int(BarDelete) << QStringList({"a.mp4", "b.mp4", "c.mp4"})
                                               << "b.mp4" << QStringList({"a.mp4", "c.mp4"})
                                               << QStringList({"a.mp4", "c.mp4"}) << true;
    // Deleting the only row leaves a file with no paths at once, and no file at all after the end.
    QTest::newRow("Delete of the last row, empty at exit")
        << int(BarDelete) << QStringList({"a.mp4"}) << "a.mp4" << QStringList() << NoFile << true;
    QTest::newRow("Delete All") << int(DeleteAll) << QStringList({"a.mp4", "b.mp4", "c.mp4"}) << "b.mp4"
                                << NoFile << NoFile << true;
    QTest::newRow("Clear Invalid File") << int(ClearInvalid) << QStringList({"a.mp4", "gone.mp4", "c.mp4"})
                                        << "gone.mp4" << QStringList({"a.mp4", "c.mp4"})
                                        << QStringList({"a.mp4", "c.mp4"}) << false;
    // A panel never shown never reads the stored list, yet its end still writes the host's item in
    // front of the stored two.
    QTest::newRow("never shown: stored list kept, host's item added")
        << int(NeverShown) << QStringList({"a.mp4", "b.mp4"}) << "" << QStringList({"a.mp4", "b.mp4"})
        << QStringList({"d.mp4", "a.mp4", "b.mp4"}) << false;
}

void tst_QPlayListDlg::persistence()
{
    QFETCH(int, road);
    QFETCH(QStringList, stored);
    QFETCH(QString, current);
    QFETCH(QStringList, storedAtOnce);
    QFETCH(QStringList, storedAtExit);
    QFETCH(bool, currentNotice);
    // Only rows with stored paths write a file, so AddAndExit starts with none.
    if (!stored.isEmpty())
        store(stored);

    auto panel = std::make_unique<QPlayListDlg>();
    // The log records the panel's notifications as strings, e.g. "deleteCurrent:b.mp4" or
    // "play:clip.mp4".
    PlayListLog log(panel.get());
    if (road == AddAndExit) {
        add(*panel, "a.mp4", Second);
        add(*panel, "b.mp4", 2 * Second);
        add(*panel, "c.mp4", 3 * Second);
        // Adding b again keeps the same object in the same place, but takes the new size and
        // duration: 9 * Second shows as "00:00:09", and there are still three rows.
        PlayItemInfo *b = panel->getPlayItemInfoFromList(path("b.mp4"));
        PlayItemInfo again = makeItem(path("b.mp4"), 9 * Second);
        again.Size_ = 4242;
        panel->addFileInfoToPlayList(again);
        QCOMPARE(listed(*panel), paths({"a.mp4", "b.mp4", "c.mp4"}));
        QCOMPARE(panel->getPlayItemInfoFromList(path("b.mp4")), b);
        QCOMPARE(b->Size_, 4242ull);
        QCOMPARE(row(*panel, b->path)->findChild<QLabel *>("m_lblTime")->text(), QString("00:00:09"));
        QCOMPARE(panel->findChildren<QPlayListItem *>().size(), 3);
    } else if (road == NeverShown) {
        add(*panel, "d.mp4");
        QCOMPARE(listed(*panel), paths({"d.mp4"}));
    } else {
        showRestored(*panel, stored.size());
        QCOMPARE(listed(*panel), paths(stored));
        // Marking the row as playing makes it current, so removing it must tell the host with its
        // plain file name.
        panel->setSelectedPlayItem(panel->getPlayItemInfoFromList(path(current)), PlayListItemState_Playing);
        QPlayListItem *item = row(*panel, path(current));
        if (road == RowButton) {
            // The pointer goes 15 pixels in from the row's right edge, where the row's delete
            // button shows on hover.
            QCursor::setPos(item->mapToGlobal(QPoint(item->width() - 15, 15)));
            QZRBaseButton *remove = item->findChild<QZRBaseButton *>("m_btnDelete");
            QTRY_VERIFY_WITH_TIMEOUT(remove->isVisible(), Long);
            QTest::mouseClick(remove, Qt::LeftButton);
        } else if (road == BarDelete) {
            // Clicking at (50, 15) presses the row first, which is the row the bar's delete button
            // then removes.
            QTest::mouseClick(item, Qt::LeftButton, Qt::NoModifier, QPoint(50, 15));
            QTest::mouseClick(barButton(*panel, "m_btnDelete"), Qt::LeftButton);
        } else if (road == DeleteAll) {
            QVERIFY(QMetaObject::invokeMethod(panel.get(), "deleteALLTriggered"));
        } else {
            QVERIFY(QMetaObject::invokeMethod(panel.get(), "clearInvalidFileTriggered"));
        }
    }

    // Removals are in the file at once; additions wait for the end.
    QCOMPARE(storedList(), paths(storedAtOnce));
    QCOMPARE(log.entries, currentNotice ? QStringList({"deleteCurrent:" + current}) : QStringList());
    // There is one row widget for each item, and the scroll area shows only while the panel is
    // visible and holds items.
    QCOMPARE(panel->findChildren<QPlayListItem *>().size(), panel->getPlayItemInfoList()->size());
    QCOMPARE(panel->findChild<QScrollArea *>()->isVisible(),
             panel->isVisible() && !panel->getPlayItemInfoList()->isEmpty());
    // After the current row is removed, List Cycle steps in either direction must tell the host
    // nothing.
    if (!current.isEmpty()) {
        // The playing row is gone: nothing is current any more.
        log.entries.clear();
        panel->setPlayModel(PlayModel_ListCycle);
        panel->playNextMedia();
        panel->playPreviousMedia();
        QCOMPARE(log.entries, QStringList());
    }

    // Destroying the panel is what writes the additions to the file.
    panel.reset();
    QCOMPARE(storedList(), paths(storedAtExit));
}

// The rows follow the pointer by enter and leave events; a list that scrolls or closes up under a
// still pointer hovers the row now under it, and only that one.
void tst_QPlayListDlg::rowsFollowAStillPointer()
{
    // The panel is 400 pixels high with 40 rows, so the list scrolls under the pointer.
    QPlayListDlg panel;
    panel.setGeometry(100, 100, 264, 400);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel, Long));
    for (int i = 0; i < 40; ++i)
        add(panel, QString("row %1.mp4").arg(i, 2, 10, QChar('0')));
    auto rowAt = [&panel](int i) { return row(panel, panel.getPlayItemInfoList()->at(i)->path); };
    // Lists every row whose delete button shows, sorted, marking any row that is not in the Hover
    // state, so a second hovered row or a stale button shows up as an extra name.
    auto hovered = [&panel] {
        QStringList names;
        for (QPlayListItem *item : panel.findChildren<QPlayListItem *>())
            if (item->findChild<QZRBaseButton *>("m_btnDelete")->isVisible())
                names << item->getFileName() + (item->getMouseState() == QBaseItem::Hover ? "" : " (not hover)");
        names.sort();
        return names.join(',');
    };
    // Waits until the last row is laid out at y 1170 or lower, i.e. the rows are at least 30
    // pixels apart.
    QTRY_VERIFY_WITH_TIMEOUT(rowAt(39)->isVisible() && rowAt(39)->y() >= 39 * 30, Long);

    QCursor::setPos(rowAt(3)->mapToGlobal(QPoint(100, 15)));
    QTRY_COMPARE_WITH_TIMEOUT(hovered(), QString("row 03.mp4"), Long);
    QScrollBar *scrollBar = panel.findChild<QScrollArea *>()->verticalScrollBar();
    QVERIFY(scrollBar->maximum() > 3 * 31);
    // Scrolling by 62 pixels moves two 31-pixel rows under the still pointer, from "row 03" to
    // "row 05".
    scrollBar->setValue(scrollBar->value() + 2 * 31);
    QTRY_COMPARE_WITH_TIMEOUT(hovered(), QString("row 05.mp4"), Long);

    // Deleting "row 05" closes the list up, so "row 06" comes under the pointer.
    QTest::mouseClick(rowAt(5)->findChild<QZRBaseButton *>("m_btnDelete"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(hovered(), QString("row 06.mp4"), Long);
    // After the deletion, index 6 holds "row 07", so moving onto its row hovers that name.
    QCursor::setPos(rowAt(6)->mapToGlobal(QPoint(100, 15)));
    QTRY_COMPARE_WITH_TIMEOUT(hovered(), QString("row 07.mp4"), Long);
    QCursor::setPos(5, 5);
    QTRY_COMPARE_WITH_TIMEOUT(hovered(), QString(), Long);
}

void tst_QPlayListDlg::restoreWaitsForTheFirstShow()
{
    // Three items are stored before the panel is built, so only a restore can bring them in.
    store({"a.mp4", "b.mp4", "c.mp4"});
    QPlayListDlg panel;
    QCoreApplication::processEvents();
    QVERIFY(panel.getPlayItemInfoList()->isEmpty());

    QElapsedTimer clock;
    clock.start();
    panel.show();
    // Neither construction nor show reads the list at once; it arrives at least 150 ms after the
    // show.
    QVERIFY(panel.getPlayItemInfoList()->isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(listed(panel), paths({"a.mp4", "b.mp4", "c.mp4"}), Long);
    QVERIFY(clock.elapsed() >= 150);
    QVERIFY(panel.findChild<QScrollArea *>()->isVisible());
    QCOMPARE(row(panel, path("b.mp4"))->getFileName(), QString("b.mp4"));

    // A second show reads nothing again.
    panel.hide();
    // A second show must not read the file again, so adding d leaves exactly four items.
    panel.show();
    add(panel, "d.mp4");
    QTRY_COMPARE_WITH_TIMEOUT(listed(panel), paths({"a.mp4", "b.mp4", "c.mp4", "d.mp4"}), Long);
}

void tst_QPlayListDlg::handOver_data()
{
    QTest::addColumn<QString>("when");
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("listedAfter");
    QTest::addColumn<QStringList>("told");

    // A file already stored keeps its place; a text file named .mp4 or a missing file gives
    // "failure" and leaves the list as it was.
    const QStringList ab = {"a.mp4", "b.mp4"};
    const QStringList played = {"play:clip.mp4"};
    QTest::newRow("before the first show") << "before show" << ab << "clip.mp4"
                                           << QStringList({"a.mp4", "b.mp4", "clip.mp4"}) << played;
    QTest::newRow("before the first show, already stored")
        << "before show" << QStringList({"clip.mp4", "a.mp4"}) << "clip.mp4"
        << QStringList({"clip.mp4", "a.mp4"}) << played;
    QTest::newRow("text named .mp4 before the first show")
        << "before show" << ab << "notvideo.mp4" << ab << QStringList({"failure"});
    QTest::newRow("after the first show") << "after show" << ab << "clip.mp4"
                                          << QStringList({"a.mp4", "b.mp4", "clip.mp4"}) << played;
    QTest::newRow("after the first show, backslashes") << "after show, backslashes" << ab << "clip.mp4"
                                                       << QStringList({"a.mp4", "b.mp4", "clip.mp4"}) << played;
    QTest::newRow("text named .mp4 after the first show")
        << "after show" << ab << "notvideo.mp4" << ab << QStringList({"failure"});
    QTest::newRow("missing file after the first show")
        << "after show" << ab << "gone.mp4" << ab << QStringList({"failure"});
    QTest::newRow("panel never shown") << "never shown" << ab << "clip.mp4"
                                       << QStringList({"a.mp4", "b.mp4", "clip.mp4"}) << played;
}

// After the first show the file is played before setFileOpen returns; before it, nothing happens
// until the restore, which then adds and plays the file, whether or not the panel is ever shown.
void tst_QPlayListDlg::handOver()
{
    QFETCH(QString, when);
    QFETCH(QStringList, stored);
    QFETCH(QString, file);
    QFETCH(QStringList, listedAfter);
    QFETCH(QStringList, told);
    store(stored);
    auto panel = std::make_unique<QPlayListDlg>();
    PlayListLog log(panel.get());
    QString handed = path(file);

    if (when.startsWith("after show")) {
        showRestored(*panel, stored.size());
        // A path with backslash separators must still be listed under its forward-slash form.
        if (when.endsWith("backslashes"))
            handed.replace('/', '\\');
        panel->setFileOpen(handed);
        // Played before the call returns.
        QCOMPARE(log.entries, told);
        QCOMPARE(listed(*panel), paths(listedAfter));
    } else {
        panel->setFileOpen(handed);
        QCOMPARE(log.entries, QStringList());
        QVERIFY(panel->getPlayItemInfoList()->isEmpty());
        if (when == "before show")
            panel->show();
        QTRY_COMPARE_WITH_TIMEOUT(listed(*panel), paths(listedAfter), Long);
        QCOMPARE(log.entries, told);
        QCOMPARE(panel->isVisible(), when == "before show");
    }
    // A file that played was probed: at least one second long, of non-zero size and not a DVD.
    if (told == QStringList({"play:clip.mp4"})) {
        const PlayItemInfo *clip = panel->getPlayItemInfoFromList(path("clip.mp4"));
        QVERIFY(clip->Duration_ >= Second);
        QVERIFY(clip->Size_ > 0);
        QVERIFY(!clip->File_isDVD);
    }

    // At the end the file holds exactly what was listed.
    panel.reset();
    QCOMPARE(storedList(), paths(listedAfter));
}

// A file that does not parse is kept aside, the list starts empty and the end writes a good file.
void tst_QPlayListDlg::damagedListFile()
{
    // The panel's block ends before the checks, so its destruction writes the new list.
    QVERIFY(damage(ListFile));
    {
        QPlayListDlg panel;
        panel.show();
        QTRY_VERIFY(QFile::exists(appDataFile(QString(ListFile) + ".bad")));
        QVERIFY(panel.getPlayItemInfoList()->isEmpty());
        add(panel, "a.mp4");
    }
    QCOMPARE(storedList(), paths({"a.mp4"}));
    QFile bad(appDataFile(QString(ListFile) + ".bad"));
    QVERIFY(bad.open(QIODevice::ReadOnly));
    // The copy set aside keeps the damaged bytes unchanged.
    QCOMPARE(bad.readAll(), QByteArray("<ROOTITEM><Path_item"));
}

void tst_QPlayListDlg::selectedPlayItemMarksOneRow()
{
    QPlayListDlg panel;
    for (const char *name : {"a.mp4", "b.mp4", "c.mp4"})
        add(panel, name, Second);
    // Lookups by an empty or an unknown path return null.
    QVERIFY(!panel.getPlayItemInfoFromList(""));
    QVERIFY(!panel.getPlayItemInfoFromList(path("d.mp4")));
    PlayItemInfo *b = panel.getPlayItemInfoFromList(path("b.mp4"));
    QVERIFY(b);

    panel.seletedAllItem();
    QCOMPARE(selectedRowName(panel), QString("a.mp4,b.mp4,c.mp4"));

    PlayItemInfo playing = makeItem(path("b.mp4"), 5 * Second);
    // The item passed in is a separate copy, matched by path: its five-second duration reaches the
    // listed item and its row, and only b stays selected, in state 2 where the other rows show 0.
    panel.setSelectedPlayItem(&playing, PlayListItemState_Paused);
    QCOMPARE(selectedRowName(panel), QString("b.mp4"));
    QCOMPARE(b->Duration_, 5 * Second);
    QCOMPARE(row(panel, b->path)->findChild<QLabel *>("m_lblTime")->text(), QString("00:00:05"));
    QList<int> states;
    for (const char *name : {"a.mp4", "b.mp4", "c.mp4"})
        states << int(row(panel, path(name))->getItemState());
    QCOMPARE(states, QList<int>({0, 2, 0}));

    // A null item changes nothing: b stays selected and paused.
    panel.setSelectedPlayItem(nullptr, PlayListItemState_Playing);
    QCOMPARE(selectedRowName(panel), QString("b.mp4"));
    QCOMPARE(int(row(panel, b->path)->getItemState()), 2);
}

// Each Case expands to one test row for each mode and each wanted direction, "both" giving two;
// the rows are named "r0", "r1" and so on, and -2 marks a current row that is read from the drawn
// row at run time.
void tst_QPlayListDlg::nextAndPrevious_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("current");
    QTest::addColumn<bool>("next");
    QTest::addColumn<QStringList>("told");
    QTest::addColumn<int>("currentAfter");

    // One line per case: modes, rows, current row (-1: none), direction ("next", "previous" or
    // "both"), what the host is told ("shuffle": one other row, drawn), the current row after.
    struct Case
    {
        QList<int> modes;
        int rows;
        int current;
        QString direction;
        QStringList told;
        int after;
    };
    const QStringList none;
    const QStringList repeat = {"stop", "resume"};
    const QStringList last = {"stop", "message:Last File"};
    const QStringList first = {"stop", "message:First File"};
    const QList<Case> cases = {
        {{0, 1, 2, 3, 4, 5}, 0, -1, "both", none, -1},
        {{0, 1, 2, 3, 4, 5}, 1, -1, "both", none, -1},
        {{0, 1, 2, 3, 4, 5}, 3, -1, "both", none, -1},
        {{5}, 3, 1, "both", none, 1},
        // List Play, and Single Play that steps like it: stops at both ends.
        {{0, 2}, 1, 0, "next", last, 0},
        {{0, 2}, 1, 0, "previous", first, 0},
        {{0, 2}, 3, 0, "next", {"play:r1"}, 1},
        {{0, 2}, 3, 0, "previous", first, 0},
        {{0, 2}, 3, 1, "next", {"play:r2"}, 2},
        {{0, 2}, 3, 1, "previous", {"play:r0"}, 0},
        {{0, 2}, 3, 2, "next", last, 2},
        {{0, 2}, 3, 2, "previous", {"play:r1"}, 1},
        // List Cycle wraps; one row is played again.
        {{1}, 1, 0, "both", repeat, 0},
        {{1}, 3, 0, "next", {"play:r1"}, 1},
        {{1}, 3, 0, "previous", {"play:r2"}, 2},
        {{1}, 3, 1, "next", {"play:r2"}, 2},
        {{1}, 3, 1, "previous", {"play:r0"}, 0},
        {{1}, 3, 2, "next", {"play:r0"}, 0},
        {{1}, 3, 2, "previous", {"play:r1"}, 1},
        // Single Loop repeats wherever it is.
        {{3}, 1, 0, "both", repeat, 0},
        {{3}, 3, 0, "both", repeat, 0},
        {{3}, 3, 1, "both", repeat, 1},
        {{3}, 3, 2, "both", repeat, 2},
        // Shuffle Play: one row is repeated, otherwise another row is drawn.
        {{4}, 1, 0, "both", repeat, 0},
        {{4}, 3, 0, "both", {"shuffle"}, -2},
        {{4}, 3, 1, "both", {"shuffle"}, -2},
        {{4}, 3, 2, "both", {"shuffle"}, -2},
    };
    // Names the position for the row's title, e.g. mode 1, 3 rows, current 2, next gives "mode 1,
    // 3 rows, current last, next"; a one-row list is "only", and -1 is "none".
    const char *const where[] = {"first", "middle", "last"};
    for (const Case &c : cases) {
        for (int mode : c.modes) {
            for (bool next : {true, false}) {
                if ((c.direction == "next" && !next) || (c.direction == "previous" && next))
                    continue;
                const QString position = c.current < 0 ? "none"
                    : c.rows == 1                        ? "only"
                                                         : where[c.current];
                QTest::addRow("mode %d, %d rows, current %s, %s", mode, c.rows, qPrintable(position),
                              next ? "next" : "previous")
                    << mode << c.rows << c.current << next << c.told << c.after;
            }
        }
    }
}

// The current row afterwards is read back through "List Cycle", which plays the row after it.
void tst_QPlayListDlg::nextAndPrevious()
{
    QFETCH(int, mode);
    QFETCH(int, rows);
    QFETCH(int, current);
    QFETCH(bool, next);
    QFETCH(QStringList, told);
    QFETCH(int, currentAfter);
    QPlayListDlg panel;
    for (int i = 0; i < rows; ++i)
        add(panel, QString("r%1").arg(i));
    // A current row of -1 leaves nothing selected.
    if (current >= 0)
        panel.setSelectedPlayItem(panel.getPlayItemInfoList()->at(current), PlayListItemState_Playing);
    panel.setPlayModel(PlayModel(mode));
    // The log is attached after the setup, so only the step's notices are counted.
    PlayListLog log(&panel);

    if (next)
        panel.playNextMedia();
    else
        panel.playPreviousMedia();
    if (told == QStringList({"shuffle"})) {
        QCOMPARE(log.entries.size(), 1);
        QVERIFY(log.entries.at(0).startsWith("play:r"));
        // "play:r" is six characters, so "play:r2" gives row 2.
        currentAfter = log.entries.at(0).mid(6).toInt();
        QVERIFY(currentAfter != current);
    } else {
        QCOMPARE(log.entries, told);
    }

    log.entries.clear();
    panel.setPlayModel(PlayModel_ListCycle);
    panel.playNextMedia();
    // No current row gives nothing; one row is replayed by stop and resume; otherwise List Cycle
    // plays the next row, e.g. after row 2 of 3 it plays "r0".
    if (currentAfter < 0)
        QCOMPARE(log.entries, QStringList());
    else if (rows == 1)
        QCOMPARE(log.entries, QStringList({"stop", "resume"}));
    else
        QCOMPARE(log.entries, QStringList({QString("play:r%1").arg((currentAfter + 1) % rows)}));
}

void tst_QPlayListDlg::shuffleNeverDrawsTheCurrentRow()
{
    QPlayListDlg panel;
    for (int i = 0; i < 4; ++i)
        add(panel, QString("r%1").arg(i));
    panel.setSelectedPlayItem(panel.getPlayItemInfoList()->at(0), PlayListItemState_Playing);
    panel.setPlayModel(PlayModel_ShufflePlay);
    PlayListLog log(&panel);
    int current = 0;
    QVector<int> drawn(4, 0);
    // 200 draws over four rows, alternating previous on even turns and next on odd ones; each must
    // differ from the row drawn just before.
    for (int i = 0; i < 200; ++i) {
        log.entries.clear();
        i % 2 ? panel.playNextMedia() : panel.playPreviousMedia();
        QCOMPARE(log.entries.size(), 1);
        const int row = log.entries.at(0).mid(6).toInt();
        QVERIFY2(row != current, qPrintable(QString("draw %1 repeated row %2").arg(i).arg(row)));
        ++drawn[row];
        current = row;
    }
    // drawn holds a count for each row, so a 0 in it means some row was never drawn.
    QVERIFY2(!drawn.contains(0), qPrintable(QString("rows drawn: %1 %2 %3 %4")
                                                 .arg(drawn[0]).arg(drawn[1]).arg(drawn[2]).arg(drawn[3])));
}

void tst_QPlayListDlg::setPlayModelFromTheHost_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("checked");
    QTest::addColumn<QString>("barTip");
    // Modes 0 and 2 both check "List Play"; an unknown 9 checks "Single Loop" while the bar's tip
    // reads "List Play".
    QTest::newRow("0, the fresh-install value") << 0 << "List Play" << "List Play";
    QTest::newRow("1") << 1 << "List Cycle" << "List Cycle";
    QTest::newRow("2") << 2 << "List Play" << "List Play";
    QTest::newRow("3") << 3 << "Single Loop" << "Single Loop";
    QTest::newRow("4") << 4 << "Shuffle Play" << "Shuffle Play";
    QTest::newRow("unknown") << 9 << "Single Loop" << "List Play";
}

// The host's start-up call shows the mode; nothing is saved or emitted.
void tst_QPlayListDlg::setPlayModelFromTheHost()
{
    QFETCH(int, mode);
    QFETCH(QString, checked);
    QFETCH(QString, barTip);
    QSettingXml::getItemValue("PlayMode_Item", "PlayMode_Item_Value", "");
    QPlayListDlg panel;
    // A new panel starts in mode 1, List Cycle.
    QCOMPARE(int(panel.getPlayMode()), 1);
    PlayListLog log(&panel);
    panel.setPlayModel(PlayModel(mode));
    QCOMPARE(int(panel.getPlayMode()), mode);
    QCOMPARE(checkedMode(panel), checked);
    QCOMPARE(barButton(panel, "m_btnPlayMode")->toolTip(), barTip);
    QCOMPARE(log.entries, QStringList());
    // "(none)" shows that the host's call saved no mode.
    QCOMPARE(storedMode(), QString("(none)"));

    QZRMenu *menu = playModeMenu(panel);
    QVERIFY(menu);
    QStringList offered;
    for (QAction *action : menu->actions()) {
        offered << action->text();
        QVERIFY(action->isCheckable());
    }
    // The menu offers four modes in this order, while the group holds a fifth, "Single Play".
    QCOMPARE(offered, QStringList({"Single Loop", "List Play", "List Cycle", "Shuffle Play"}));
    QActionGroup *group = panel.findChild<QActionGroup *>();
    QVERIFY(group->isExclusive());
    QCOMPARE(group->actions().size(), 5);
    QVERIFY(modeAction(panel, "Single Play"));
}

void tst_QPlayListDlg::modeRoads_data()
{
    QTest::addColumn<QString>("road");
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<int>("chosen");
    QTest::addColumn<QStringList>("told");
    // The bar steps from List Play (2) to Single Loop (3), and from Single Play (0) or Shuffle
    // Play (4) to List Play (2); the submenu sets the chosen mode directly.
    QTest::newRow("bar from List Play") << "bar" << 2 << "" << 3 << QStringList({"mode:3", "message:Single Loop"});
    QTest::newRow("bar from Single Play") << "bar" << 0 << "" << 2 << QStringList({"mode:2", "message:List Play"});
    QTest::newRow("bar from Shuffle Play") << "bar" << 4 << "" << 2 << QStringList({"mode:2", "message:List Play"});
    QTest::newRow("submenu Shuffle Play") << "submenu" << 2 << "Shuffle Play" << 4 << QStringList({"mode:4"});
    QTest::newRow("submenu List Cycle") << "submenu" << 4 << "List Cycle" << 1 << QStringList({"mode:1"});
    QTest::newRow("submenu Single Loop") << "submenu" << 0 << "Single Loop" << 3 << QStringList({"mode:3"});
}

// Both roads save the mode, show it on the bar and in the menu, and tell the host; only the bar
// adds a message.
void tst_QPlayListDlg::modeRoads()
{
    QFETCH(QString, road);
    QFETCH(int, start);
    QFETCH(QString, choice);
    QFETCH(int, chosen);
    QFETCH(QStringList, told);
    QSettingXml::getItemValue("PlayMode_Item", "PlayMode_Item_Value", "");
    QPlayListDlg panel;
    panel.setGeometry(100, 100, 321, 625);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel, Long));
    panel.setPlayModel(PlayModel(start));
    PlayListLog log(&panel);

    if (road == "bar") {
        QTest::mouseClick(barButton(panel, "m_btnPlayMode"), Qt::LeftButton);
    } else {
        QZRMenu *menu = playModeMenu(panel);
        // The menu pops up at (20, 20) in the panel, is clicked at the centre of the action's
        // rectangle and must close afterwards.
        menu->popup(panel.mapToGlobal(QPoint(20, 20)));
        QVERIFY(QTest::qWaitForWindowExposed(menu, Long));
        QAction *action = modeAction(panel, choice);
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(action).center());
        QTRY_VERIFY_WITH_TIMEOUT(!menu->isVisible(), Long);
    }

    // On the bar road the text comes from the message: "message:" is eight characters, so
    // "message:List Play" gives "List Play".
    const QString text = modeAction(panel, choice.isEmpty() ? told.last().mid(8) : choice)->text();
    QCOMPARE(log.entries, told);
    QCOMPARE(int(panel.getPlayMode()), chosen);
    // The mode is saved as its number in text, e.g. "3".
    QCOMPARE(storedMode(), QString::number(chosen));
    QCOMPARE(checkedMode(panel), text);
    QCOMPARE(barButton(panel, "m_btnPlayMode")->toolTip(), text);
}

QTEST_MAIN(tst_QPlayListDlg)
#include "tst_qplaylistdlg.moc"
