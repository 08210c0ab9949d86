// The playlist row: duration texts, the elided name with its path tip, state colours, and hovering
// with the real cursor under the main window's and player window's flags, by enter and leave
// events only.
#include "player/qmediaplaywindowflags.h"
#include "playlist/qplaylistitem.h"
#include "services/urlcatcher.h"
#include "shell/newmainwindowflags.h"
#include "storedlist.h"
#include "toolkit/qzrbasebutton.h"

#include <QAbstractEventDispatcher>
#include <QLabel>
#include <QTemporaryDir>
#include <QToolTip>
#include <QtTest>

namespace {

// A loaded machine may take minutes for what usually takes a moment.
const int Long = 180000;
// One second in the units the row's durations use: 3723 * Second shows as 01:02:03.
const unsigned long long Second = 1000000;
// A screen point left of and above the window placed at 100,100, so no row starts under the
// cursor.
const QPoint Away(5, 5);

// findChild returns the first descendant with this object name, or null; callers use the result
// directly, so each name must exist in the row.
QLabel *label(QPlayListItem *row, const char *name)
{
    return row->findChild<QLabel *>(name);
}

QZRBaseButton *button(QPlayListItem *row, const char *name)
{
    return row->findChild<QZRBaseButton *>(name);
}

bool buttonsShown(QPlayListItem *row)
{
    // The hover look: both buttons visible and the duration hidden. isVisible needs every ancestor
    // shown, so this and buttonsHidden only hold for rows in a shown window.
    return button(row, "m_btnDelete")->isVisible() && button(row, "m_btnFile")->isVisible()
        && !label(row, "m_lblTime")->isVisible();
}

bool buttonsHidden(QPlayListItem *row)
{
    return !button(row, "m_btnDelete")->isVisible() && !button(row, "m_btnFile")->isVisible()
        && label(row, "m_lblTime")->isVisible();
}

// Timers that run for the row or anything in it.
int runningTimers(QPlayListItem *row)
{
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    // Counts the row's own timers first; findChildren then adds every descendant, not just direct
    // children.
    int count = dispatcher->registeredTimers(row).size();
    for (QObject *child : row->findChildren<QObject *>())
        count += dispatcher->registeredTimers(child).size();
    return count;
}

// Keeps Qt's own tool tips away, so every tip on screen is one a row showed itself.
class NativeTipFilter : public QObject
{
public:
    NativeTipFilter() { qApp->installEventFilter(this); }
    // Installed on the application, this filter sees every object's events; returning true for
    // ToolTip swallows it, so no widget gets Qt's built-in tip. Destroying the filter removes it
    // again.
    bool eventFilter(QObject *, QEvent *event) override { return event->type() == QEvent::ToolTip; }
};

QColor textColour(QLabel *label, QPalette::ColorGroup group)
{
    return label->palette().color(group, QPalette::WindowText);
}

}

// Qt Test runs each private slot as a test, calls init before each one, and feeds each test the
// rows of its _data slot.
class tst_QPlayListItem : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void countStringTime_data();
    void countStringTime();
    void labelsShowTheRecord();
    void stateColours_data();
    void stateColours();
    void hoverFollowsTheFlags_data();
    void hoverFollowsTheFlags();
    void selectedRowStaysSelected();
    void pathTipBelongsToItsRow();
    void idleRowsRunNoTimer();
    void openFolderRevealsTheFile();

private:
    // A window with two rows, 40 pixels apart, shown; the cursor waits far away.
    void showRows();

    // The paths built here only name files in this directory; getFileDir and the open-folder test
    // compare against its path.
    QTemporaryDir m_dir;
    // Owns the window and, through parenting, both rows; reset deletes them together.
    std::unique_ptr<QWidget> m_window;
    // Not owning; valid only after showRows in the current test.
    QPlayListItem *m_rows[2] = {};
    // Rows keep pointers to these records, so they must outlive the rows, which as members they
    // do.
    PlayItemInfo m_items[2];
};

void tst_QPlayListItem::init()
{
    // Static flags the rows read when the pointer enters. hoverFollowsTheFlags changes them, so
    // each test starts again from the state that allows hovering.
    NewMainWindowFlags::m_bMouseInMainWindow = true;
    NewMainWindowFlags::m_bFullscreen = false;
    QMediaPlayWindowFlags::m_bWindowShowTop = false;
    QCursor::setPos(Away);
    // Drops the previous test's window so its rows cannot take events in the next test.
    m_window.reset();
}

void tst_QPlayListItem::showRows()
{
    m_window.reset(new QWidget);
    m_window->setGeometry(100, 100, 321, 100);
    m_items[0] = makeItem(m_dir.filePath("first clip.mp4"), 90 * Second);
    m_items[1] = makeItem(m_dir.filePath("second clip.mp4"), 3723 * Second);
    for (int i = 0; i < 2; ++i) {
        m_rows[i] = new QPlayListItem(m_window.get());
        // Rows span y 0 to 30 and 40 to 70, leaving a 10-pixel gap inside the 100-pixel window.
        m_rows[i]->setGeometry(0, 40 * i, 321, 30);
        m_rows[i]->setItemInfo(&m_items[i]);
    }
    m_window->show();
    // On failure QVERIFY marks the test failed but returns only from this helper.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get(), Long));
}

void tst_QPlayListItem::countStringTime_data()
{
    QTest::addColumn<unsigned long long>("time");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0ull << "00:00:00";
    QTest::newRow("59 s") << 59 * Second << "00:00:59";
    // 59,999,999 still shows 00:00:59: partial seconds are cut off, not rounded.
    QTest::newRow("just below a minute") << 60 * Second - 1 << "00:00:59";
    QTest::newRow("1 h 2 min 3 s") << 3723000000ull << "01:02:03";
    QTest::newRow("10 h") << 36000 * Second << "10:00:00";
    // Hours are not limited to two digits.
    QTest::newRow("100 h") << 360000 * Second << "100:00:00";
}

void tst_QPlayListItem::countStringTime()
{
    QFETCH(unsigned long long, time);
    QFETCH(QString, text);
    QCOMPARE(QPlayListItem::countStringTime(time), text);
}

// A long name is cut at the label's width with the label's own font; the tip is the whole path.
void tst_QPlayListItem::labelsShowTheRecord()
{
    QPlayListItem row;
    // The height is fixed at 30, even for a row that was never shown.
    QCOMPARE(row.height(), 30);
    QCOMPARE(row.minimumHeight(), 30);
    QCOMPARE(row.maximumHeight(), 30);

    const QString name = "A rather long name of a holiday film that no row could ever show whole.mkv";
    PlayItemInfo item = makeItem(m_dir.filePath(name), 3723 * Second);
    row.setItemInfo(&item);
    QLabel *fileName = label(&row, "m_lblFileName");
    // The expected text uses the label's own font and current width, so the check holds for
    // whatever width the label has; the trailing U+2026 proves it was cut.
    const QString elided = QFontMetrics(fileName->font()).elidedText(name, Qt::ElideRight, fileName->width());
    QCOMPARE(fileName->text(), elided);
    QVERIFY(elided.endsWith(QChar(0x2026)));
    QCOMPARE(fileName->font().family(), QString("Tahoma"));
    QCOMPARE(fileName->font().pixelSize(), 12);
    // The file name label's tip is the whole path, not the cut name.
    QCOMPARE(fileName->toolTip(), item.path);
    QCOMPARE(label(&row, "m_lblTime")->text(), QString("01:02:03"));
    // The row hands back the same pointer it was given, so changes to the record reach it.
    QCOMPARE(row.getPlayItemInfo(), &item);
    QCOMPARE(row.getFileDir(), m_dir.path());
    QCOMPARE(row.getFileName(), name);

    // The host's duration reaches the row on refresh.
    item.Duration_ = 59 * Second;
    row.updateItemInfo();
    QCOMPARE(label(&row, "m_lblTime")->text(), QString("00:00:59"));

    // Made without a duration, the record shows 00:00:00.
    PlayItemInfo shortItem = makeItem(m_dir.filePath("a.mp4"));
    row.setItemInfo(&shortItem);
    QCOMPARE(fileName->text(), QString("a.mp4"));
    QCOMPARE(label(&row, "m_lblTime")->text(), QString("00:00:00"));
}

void tst_QPlayListItem::stateColours_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QColor>("colour");
    const QColor marked(255, 31, 125);
    QTest::newRow("normal") << 0 << QColor(Qt::white);
    QTest::newRow("playing") << 1 << marked;
    QTest::newRow("paused") << 2 << marked;
    QTest::newRow("finished") << 3 << marked;
    // A value outside the known states falls back to white.
    QTest::newRow("unknown") << 7 << QColor(Qt::white);
}

void tst_QPlayListItem::stateColours()
{
    QFETCH(int, state);
    QFETCH(QColor, colour);
    QPlayListItem row;
    PlayItemInfo item = makeItem(m_dir.filePath("a.mp4"));
    row.setItemInfo(&item);
    // Setting state 1 first proves that states 0 and 7 turn the text back to white rather than
    // just keeping the starting colour.
    row.setItemState(PlayListItemState(1));
    row.setItemState(PlayListItemState(state));
    QCOMPARE(int(row.getItemState()), state);
    // Every colour group is checked, so the colour does not change with window focus or when
    // disabled.
    for (const char *name : {"m_lblFileName", "m_lblTime"})
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            QCOMPARE(textColour(label(&row, name), group), colour);
}

void tst_QPlayListItem::hoverFollowsTheFlags_data()
{
    QTest::addColumn<bool>("mouseInMainWindow");
    QTest::addColumn<bool>("fullscreen");
    QTest::addColumn<bool>("menuShown");
    QTest::addColumn<bool>("hovers");
    QTest::newRow("main window has the mouse") << true << false << false << true;
    QTest::newRow("mouse outside the main window") << false << false << false << false;
    QTest::newRow("full screen") << true << true << false << false;
    QTest::newRow("a menu is up") << true << false << true << false;
}

void tst_QPlayListItem::hoverFollowsTheFlags()
{
    QFETCH(bool, mouseInMainWindow);
    QFETCH(bool, fullscreen);
    QFETCH(bool, menuShown);
    QFETCH(bool, hovers);
    showRows();
    // The lower row is the one hovered; the upper row stays as a control that must never hover.
    QPlayListItem *row = m_rows[1];
    QVERIFY(buttonsHidden(row));
    NewMainWindowFlags::m_bMouseInMainWindow = mouseInMainWindow;
    NewMainWindowFlags::m_bFullscreen = fullscreen;
    QMediaPlayWindowFlags::m_bWindowShowTop = menuShown;

    // A point near the row's right end at mid-height.
    QCursor::setPos(row->mapToGlobal(QPoint(280, 15)));
    // Waits for the real Enter event. The state is checked right after it, since the row decides
    // on hover only when the pointer enters.
    QTRY_VERIFY_WITH_TIMEOUT(row->underMouse(), Long);
    if (hovers) {
        QVERIFY(buttonsShown(row));
        QCOMPARE(row->getMouseState(), int(QBaseItem::Hover));
    } else {
        QVERIFY(buttonsHidden(row));
        QCOMPARE(row->getMouseState(), int(QBaseItem::Normal));
    }
    QVERIFY(buttonsHidden(m_rows[0]));

    // Leaving always restores Normal, whether or not the row took the hover look.
    QCursor::setPos(Away);
    QTRY_VERIFY_WITH_TIMEOUT(!row->underMouse(), Long);
    QVERIFY(buttonsHidden(row));
    QCOMPARE(row->getMouseState(), int(QBaseItem::Normal));
}

void tst_QPlayListItem::selectedRowStaysSelected()
{
    showRows();
    QPlayListItem *row = m_rows[0];
    // A synthetic click selects the row without moving the real cursor.
    QTest::mouseClick(row, Qt::LeftButton, Qt::NoModifier, QPoint(150, 15));
    QCOMPARE(row->getMouseState(), int(QBaseItem::Selected));
    QCursor::setPos(Away);
    QTRY_VERIFY_WITH_TIMEOUT(!row->underMouse(), Long);

    QCursor::setPos(row->mapToGlobal(QPoint(280, 15)));
    // A selected row still shows its buttons under the pointer, but its mouse state stays Selected
    // instead of Hover.
    QTRY_VERIFY_WITH_TIMEOUT(buttonsShown(row), Long);
    QCOMPARE(row->getMouseState(), int(QBaseItem::Selected));
    QCursor::setPos(Away);
    QTRY_VERIFY_WITH_TIMEOUT(buttonsHidden(row), Long);
    QCOMPARE(row->getMouseState(), int(QBaseItem::Selected));

    // The selection shows: the row is filled with the selection colour, a normal row is not.
    const QImage picture = m_window->grab().toImage();
    // Scales logical points to device pixels on high-DPI screens. (5, 5) lies in the selected
    // upper row and (5, 45) in the lower one.
    const qreal ratio = picture.devicePixelRatio();
    QCOMPARE(picture.pixelColor(QPoint(5, 5) * ratio), QColor(60, 60, 60));
    QCOMPARE(picture.pixelColor(QPoint(5, 45) * ratio), QColor(35, 35, 35));
}

// The tip over a row's name stays when the pointer has left another row; it goes with the cursor.
// Entered on the buttons, a row shows the tip once the pointer reaches the name.
void tst_QPlayListItem::pathTipBelongsToItsRow()
{
    // Lives until the test ends, so any tip seen here is one a row showed itself.
    NativeTipFilter noNativeTips;
    showRows();
    // From the lower row to the upper one: the row left behind hears of it after the new one showed its tip.
    for (int shown : {1, 0}) {
        QCursor::setPos(m_rows[shown]->mapToGlobal(QPoint(30, 15)));
        QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible() && QToolTip::text() == m_items[shown].path, Long);
        // The Leave of the row left behind may come after the new tip appears; the checks below
        // prove that Leave did not hide the new row's tip.
        QTRY_VERIFY_WITH_TIMEOUT(!m_rows[1 - shown]->underMouse(), Long);
        QVERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), m_items[shown].path);
    }
    QCursor::setPos(Away);
    QTRY_VERIFY_WITH_TIMEOUT(!QToolTip::isVisible(), Long);

    QCursor::setPos(m_rows[1]->mapToGlobal(QPoint(280, 15)));
    QTRY_VERIFY_WITH_TIMEOUT(buttonsShown(m_rows[1]), Long);
    // Entering on the button end shows no tip.
    QVERIFY(!QToolTip::isVisible());
    // Moving within the same row to the name shows the tip without a new Enter.
    QCursor::setPos(m_rows[1]->mapToGlobal(QPoint(30, 15)));
    QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible() && QToolTip::text() == m_items[1].path, Long);
}

// A row at rest runs no timer; hidden under the pointer it drops its hover look, shown again under
// it, it hovers.
void tst_QPlayListItem::idleRowsRunNoTimer()
{
    showRows();
    QCOMPARE(runningTimers(m_rows[0]), 0);
    QCOMPARE(runningTimers(m_rows[1]), 0);
    QCursor::setPos(m_rows[1]->mapToGlobal(QPoint(280, 15)));
    QTRY_VERIFY_WITH_TIMEOUT(buttonsShown(m_rows[1]), Long);
    // Hovering is driven by enter and leave events, so a hovered row still runs no timer.
    QCOMPARE(runningTimers(m_rows[1]), 0);
    m_rows[1]->hide();
    // isHidden reads each widget's own flag, since isVisible is false for all children of a hidden
    // row.
    QVERIFY(button(m_rows[1], "m_btnDelete")->isHidden() && !label(m_rows[1], "m_lblTime")->isHidden());
    QCOMPARE(m_rows[1]->getMouseState(), int(QBaseItem::Normal));
    QCOMPARE(runningTimers(m_rows[0]), 0);

    m_rows[1]->show();
    // Shown again while still under the cursor, the row regains the hover look; QTRY waits for it.
    QTRY_VERIFY_WITH_TIMEOUT(buttonsShown(m_rows[1]), Long);
    QCOMPARE(m_rows[1]->getMouseState(), int(QBaseItem::Hover));
}

void tst_QPlayListItem::openFolderRevealsTheFile()
{
    UrlCatcher catcher;
    showRows();
    QPlayListItem *row = m_rows[0];
    QCursor::setPos(row->mapToGlobal(QPoint(280, 15)));
    // The buttons are clicked only once the hover has made them visible.
    QTRY_VERIFY_WITH_TIMEOUT(buttonsShown(row), Long);
    QSignalSpy deleted(row, &QPlayListItem::emitDelete);
    QTest::mouseClick(button(row, "m_btnFile"), Qt::LeftButton);
    // The file button opens the file's directory as a local-file URL and does not emit emitDelete.
    QCOMPARE(catcher.urls, QList<QUrl>({QUrl::fromLocalFile(m_dir.path())}));
    QCOMPARE(deleted.count(), 0);
    QTest::mouseClick(button(row, "m_btnDelete"), Qt::LeftButton);
    QCOMPARE(deleted.count(), 1);
}

// QTEST_MAIN creates the application and runs every test slot; the .moc include is needed because
// the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(tst_QPlayListItem)
#include "tst_qplaylistitem.moc"
