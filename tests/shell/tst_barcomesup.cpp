// The control bar comes up as the pointer moves over the playing player, judged by what the X server shows of the
// bar's window: with no window manager at all (a kiosk's bare X session), after the manager ended under the running
// player (killed, or told to end), windowed and full screen; on every entry under the manager the test runs under, also
// one that comes back to the very point where the pointer rested until the bar went; and, with no manager, not while
// a window of another program holds the keys.
#include "engine/zrqplayobject.h"
#include "player/playbtnwidget.h"
#include "player/qmediaplaywindow.h"
#include "shell/newmainwindow.h"
#include "testclip.h"
#include "waitforvalue.h"
#include "windowmanager.h"
#include "xkeys.h"

#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <QtTest>

namespace {

// A loaded machine may take minutes for a start or a picture.
const int Long = 180000;

QString id(const QWidget *window)
{
    return QString::number(window->winId());
}

// The bar as the X server shows it: the native window it has now (each show makes a new one) mapped and viewable.
bool barOnScreen(const QWidget *bar)
{
    const QWindow *native = bar->windowHandle();
    return native && native->handle() && TestWindowManager::viewable(QString::number(native->winId()));
}

// The player window's hide timer: it runs every 200 ms while the controls are up or the pointer moves, and stops,
// with the position timer, at rest.
QTimer *hideTimer(const NewMainWindow &window)
{
    const auto *player = window.findChild<QMediaPlayWindow *>();
    if (!player)
        return nullptr;
    for (QTimer *timer : player->findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly))
        if (timer->interval() == 200)
            return timer;
    return nullptr;
}

bool waitBar(const QWidget *bar, bool shown)
{
    return waitForValue([bar] { return barOnScreen(bar); }, [shown](bool now) { return now == shown; }, Long) == shown;
}

// Through the X server, as a hand moves it. The program's event loop runs only once the tool has ended.
bool pointTo(const QPoint &point)
{
    return runXTool("xdotool", {"mousemove", "--sync", QString::number(point.x()), QString::number(point.y())})
        .has_value();
}

// Until the manager has made the window the active one, and the program has taken it for active.
bool showActive(QWidget &window)
{
    window.show();
    if (!QTest::qWaitForWindowExposed(&window, Long))
        return false;
    window.activateWindow();
    const QString own = id(&window);
    return waitForValue(&TestWindowManager::activeWindow, [&](const QString &now) { return now == own; }, Long) == own
           && QTest::qWaitForWindowActive(&window, Long);
}

}

class tst_BarComesUp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void withoutAManager_data();
    void withoutAManager();
    void notWhileAnotherProgramHasTheKeys();
    void onEveryEntry();

private:
    // The manager runs, the main window shows active with the clip playing in it.
    bool playWithManager(NewMainWindow &window);
    bool play(NewMainWindow &window);
    // The points inside the window the rounds enter at, each another.
    static QPoint inside(const QRect &window, int round);

    QTemporaryDir m_dir;
    TestWindowManager m_windowManager;
    bool m_managerRuns = false;
};

void tst_BarComesUp::initTestCase()
{
    QVERIFY(m_dir.isValid());
    makeTestClip(m_dir.filePath("clip.mp4"));
}

void tst_BarComesUp::cleanupTestCase()
{
    m_windowManager.stop();
}

bool tst_BarComesUp::play(NewMainWindow &window)
{
    window.openPaths({m_dir.filePath("clip.mp4")});
    auto *player = window.findChild<ZRQPlayObject *>();
    return player && waitForValue([player] { return player->getPlayerState(); },
                                  [](PlayState state) { return state == PlayState_Playing; }, Long)
                         == PlayState_Playing;
}

bool tst_BarComesUp::playWithManager(NewMainWindow &window)
{
    // A manager new to the screen drops what it gets in its first moments (openbox): the window shows once it has
    // answered.
    if (!m_managerRuns && !(m_windowManager.start(Long) && TestWindowManager::caughtUp(QString(), Long)))
        return false;
    m_managerRuns = true;
    return showActive(window) && play(window);
}

QPoint tst_BarComesUp::inside(const QRect &window, int round)
{
    return window.center() + QPoint(round * 13 - 20, round * 7 - 10);
}

void tst_BarComesUp::withoutAManager_data()
{
    QTest::addColumn<QString>("manager");
    QTest::addColumn<bool>("fullScreen");
    QTest::newRow("bare session, window") << "none" << false;
    QTest::newRow("manager killed, window") << "killed" << false;
    QTest::newRow("manager killed, full screen") << "killed" << true;
    QTest::newRow("manager ended, full screen") << "ended" << true;
}

// Three times the pointer moves onto the picture and the bar comes up, and goes as the pointer leaves: beside the
// window, or in full screen onto the screen's edge, which counts as outside.
void tst_BarComesUp::withoutAManager()
{
    QFETCH(QString, manager);
    QFETCH(bool, fullScreen);
    NewMainWindow window;
    auto *bar = window.findChild<PlayBtnWidget *>();
    QVERIFY(bar);
    if (manager == "none") {
        m_windowManager.stop();
        m_managerRuns = false;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, Long));
        QVERIFY(play(window));
    } else {
        QVERIFY2(playWithManager(window), "the manager did not make the playing window active");
        if (fullScreen) {
            QVERIFY(QMetaObject::invokeMethod(&window, "fullScreenWindow"));
            const QRect screen = window.screen()->geometry();
            QCOMPARE(waitForValue([&] { return window.geometry(); }, [&](const QRect &now) { return now == screen; },
                                  Long),
                     screen);
        }
        if (manager == "killed")
            m_windowManager.kill();
        else
            m_windowManager.stop();
        m_managerRuns = false;
    }
    const QRect area = TestWindowManager::geometry(id(&window));
    const QRect screen = window.screen()->geometry();
    const QPoint out = fullScreen ? QPoint(1, screen.center().y()) : QPoint(area.right() + 40, area.center().y());
    QVERIFY(!area.contains(out) || fullScreen);
    for (int round = 0; round < 3; ++round) {
        QVERIFY(pointTo(inside(area, round)));
        QVERIFY2(waitBar(bar, true), qPrintable(QString("move %1: the bar never came up").arg(round + 1)));
        QVERIFY(pointTo(out));
        QVERIFY2(waitBar(bar, false), qPrintable(QString("move %1: the bar stayed up outside").arg(round + 1)));
    }
}

// With no manager, a window of another program that holds the keys keeps the bar away, though the pointer moves over
// the player; once the keys follow the pointer again, the bar comes up.
void tst_BarComesUp::notWhileAnotherProgramHasTheKeys()
{
    m_windowManager.stop();
    m_managerRuns = false;
    NewMainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, Long));
    QVERIFY(play(window));
    auto *bar = window.findChild<PlayBtnWidget *>();
    QVERIFY(bar);
    const QRect area = TestWindowManager::geometry(id(&window));
    const QRect screen = window.screen()->geometry();
    const QRect beside(screen.right() - 60, screen.bottom() - 60, 50, 50);
    QVERIFY(!beside.intersects(area));
    // The player has the keys first, then the other program takes them: the program has seen itself lose them.
    OtherXClient other;
    other.focus(window.winId());
    QVERIFY(QTest::qWaitForWindowActive(&window, Long));
    other.mapAndFocus(other.createWindow(beside));
    QVERIFY(!waitForValue([&] { return window.isActiveWindow(); }, [](bool active) { return !active; }, Long));
    QVERIFY2(waitBar(bar, false), "the bar stayed up with the keys held by another program");

    // Each move is looked at by the program's timers: two ticks of the hide timer after it (the first sees the pointer
    // moved, and the position timer, which would show the bar, ticks before the second).
    QTimer *timer = hideTimer(window);
    QVERIFY(timer);
    for (int round = 0; round < 3; ++round) {
        QSignalSpy ticks(timer, &QTimer::timeout);
        QVERIFY(pointTo(inside(area, round)));
        QVERIFY(waitForValue([&] { return ticks.count(); }, [](int count) { return count >= 2; }, Long) >= 2);
        QVERIFY2(bar->isHidden() && !barOnScreen(bar), qPrintable(QString("move %1: the bar came up").arg(round + 1)));
    }
    other.focusPointerRoot();
    QVERIFY(pointTo(inside(area, 3)));
    QVERIFY2(waitBar(bar, true), "the bar never came up once the keys followed the pointer again");
}

// Under the manager, rounds of: an entry from beside the window, which brings the bar up; a rest there until the bar
// has gone and the program's timers have stopped; then the pointer out and back to that very point before the program
// looks again (the tool runs while the program's event loop waits), which is an entry all the same: the bar comes up.
void tst_BarComesUp::onEveryEntry()
{
    NewMainWindow window;
    QVERIFY2(playWithManager(window), "the manager did not make the playing window active");
    auto *bar = window.findChild<PlayBtnWidget *>();
    QTimer *timer = hideTimer(window);
    QVERIFY(bar && timer);
    const QRect area = TestWindowManager::geometry(id(&window));
    const QPoint out(area.right() + 40, area.center().y());
    QVERIFY(!area.contains(out));
    for (int round = 0; round < 5; ++round) {
        const QString when = QString("round %1").arg(round + 1);
        const QPoint point = inside(area, round);
        QVERIFY(pointTo(out));
        QVERIFY2(waitBar(bar, false), qPrintable(when + ": the bar stayed up outside"));
        QVERIFY(pointTo(point));
        QVERIFY2(waitBar(bar, true), qPrintable(when + ": no bar on the entry"));
        QVERIFY2(waitBar(bar, false), qPrintable(when + ": the bar stayed up at rest"));
        QVERIFY(!waitForValue([&] { return timer->isActive(); }, [](bool active) { return !active; }, Long));
        QVERIFY(pointTo(out) && pointTo(point));
        QVERIFY2(waitBar(bar, true), qPrintable(when + ": no bar on the entry back to where the pointer rested"));
    }
}

QTEST_MAIN(tst_BarComesUp)
#include "tst_barcomesup.moc"
