// The windows floating over the picture (the control bar, the playlist handle, the messages) are parts of the main
// window under each window manager the test runs under: the manager and its taskbar and pager take none of them
// for a window of its own, none of them becomes the active window as the pointer brings it up, and in full screen
// nothing of a desktop (icewm's taskbar) lies over the bar's seek slider and time labels. What the manager made
// of the windows is read where it says so: the properties a taskbar obeys, the active window on the root, and the
// window the X server has on top where the pointer is.
#include "engine/zrqplayobject.h"
#include "player/playbtnwidget.h"
#include "player/qmediaplaywindow.h"
#include "player/qmessageopacityform.h"
#include "playlist/qhiddendlg.h"
#include "shell/newmainwindow.h"
#include "testclip.h"
#include "waitforvalue.h"
#include "windowmanager.h"
#include "xkeys.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScreen>
#include <QTemporaryDir>
#include <QWindow>
#include <QX11Info>
#include <QtTest>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

// A loaded machine may take minutes for a start or a picture.
const int Long = 180000;

QString id(const QWidget *window)
{
    return QString::number(window->winId());
}

QString xProperty(const QString &window, const QString &name)
{
    return runXTool("xprop", {"-id", window, name}).value_or(QString());
}

// The root's child the window lies in: the frame the window manager put it in.
xcb_window_t frameOf(xcb_window_t window)
{
    xcb_connection_t *connection = QX11Info::connection();
    while (window) {
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
        if (!tree)
            return 0;
        const bool top = tree->parent == tree->root;
        const xcb_window_t parent = tree->parent;
        std::free(tree);
        if (top)
            return window;
        window = parent;
    }
    return 0;
}

// The windows drawn over the main window, above its frame, that are none of the program's (a desktop's panel):
// each as its id and place.
QStringList overMain(const QWidget &main)
{
    xcb_connection_t *connection = QX11Info::connection();
    QVector<xcb_window_t> program;
    for (const QWindow *window : QGuiApplication::allWindows())
        if (window->handle() && window->isVisible())
            program << frameOf(xcb_window_t(window->winId()));
    const xcb_window_t mainFrame = frameOf(xcb_window_t(main.winId()));
    xcb_query_tree_reply_t *tree =
        xcb_query_tree_reply(connection, xcb_query_tree(connection, QX11Info::appRootWindow()), nullptr);
    if (!tree)
        return {"no stacking order"};
    const xcb_window_t *first = xcb_query_tree_children(tree);
    const QVector<xcb_window_t> stack(first, first + xcb_query_tree_children_length(tree));
    std::free(tree);
    QStringList over;
    for (int index = stack.indexOf(mainFrame) + 1; index > 0 && index < stack.size(); ++index) {
        const xcb_window_t window = stack[index];
        xcb_get_window_attributes_reply_t *attributes = xcb_get_window_attributes_reply(
            connection, xcb_get_window_attributes(connection, window), nullptr);
        const bool drawn = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE &&
                           attributes->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT;
        std::free(attributes);
        xcb_get_geometry_reply_t *place =
            xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
        const QRect rect = place ? QRect(place->x, place->y, place->width, place->height) : QRect();
        if (drawn && rect.intersects(main.geometry()) && !program.contains(window))
            over << QString("0x%1 at %2x%3+%4+%5")
                        .arg(window, 0, 16).arg(rect.width()).arg(rect.height()).arg(rect.x()).arg(rect.y());
        std::free(place);
    }
    return over;
}

// The middle of a control of a top-level window where the X server has it: the window manager may have moved the
// window meanwhile, and Qt learns of it later.
QPoint onScreen(const QWidget *control)
{
    xcb_connection_t *connection = QX11Info::connection();
    const QPoint inWindow = control->mapTo(control->window(), control->rect().center());
    xcb_translate_coordinates_reply_t *reply = xcb_translate_coordinates_reply(
        connection,
        xcb_translate_coordinates(connection, xcb_window_t(control->window()->winId()), QX11Info::appRootWindow(),
                                  int16_t(inWindow.x()), int16_t(inWindow.y())),
        nullptr);
    const QPoint point = reply ? QPoint(reply->dst_x, reply->dst_y) : QPoint();
    std::free(reply);
    return point;
}

// The root's child the X server has on top at the pointer.
xcb_window_t onTopAtPointer()
{
    xcb_connection_t *connection = QX11Info::connection();
    xcb_query_pointer_reply_t *reply =
        xcb_query_pointer_reply(connection, xcb_query_pointer(connection, QX11Info::appRootWindow()), nullptr);
    const xcb_window_t child = reply ? reply->child : 0;
    std::free(reply);
    return child;
}

// A root's child as a fault names it: the frame of one of the program's windows by the window's class,
// another window by its id.
QString windowName(xcb_window_t window)
{
    for (const QWidget *own : QApplication::topLevelWidgets())
        if (own->windowHandle() && own->windowHandle()->handle() && frameOf(xcb_window_t(own->winId())) == window)
            return QString("the frame 0x%1 of the program's %2").arg(window, 0, 16).arg(own->metaObject()->className());
    return QString("window 0x%1").arg(window, 0, 16);
}

// Two steps, so the program sees the pointer move there.
bool movePointer(const QPoint &to)
{
    const auto move = [](const QPoint &point) {
        return runXTool("xdotool", {"mousemove", "--sync", QString::number(point.x()), QString::number(point.y())})
            .has_value();
    };
    return move(to - QPoint(5, 5)) && move(to);
}

// The program's native top-level windows.
QStringList ours()
{
    QStringList windows;
    for (const QWindow *window : QGuiApplication::allWindows())
        if (window->handle())
            windows << QString::number(window->winId());
    return windows;
}

// Until the pieces are up and the manager has taken them in; the pointer moves on meanwhile, so that they do not hide
// at rest.
bool bringUp(const QPoint &over, const QList<QWidget *> &pieces)
{
    int step = 0;
    const auto up = [&] {
        if (!movePointer(over + QPoint(++step % 2 * 20, 0)))
            return false;
        const QStringList stack = TestWindowManager::stacking();
        for (QWidget *piece : pieces)
            if (!piece->isVisible() || !piece->windowHandle()->isExposed() || !stack.contains(id(piece)))
                return false;
        return true;
    };
    return waitForValue(up, [](bool shown) { return shown; }, Long);
}

// The windows of the program the manager manages, but the main window, that a taskbar or pager would take for a
// window of their own, or that are not stacked with the main window: each with what is wrong with it.
QStringList notParts(const QString &main)
{
    const QStringList program = ours();
    QStringList wrong;
    const QString owner = QString("window id # 0x%1").arg(main.toULong(), 0, 16);
    for (const QString &window : TestWindowManager::stacking()) {
        if (window == main || !program.contains(window))
            continue;
        const QStringList states = TestWindowManager::states(window);
        QStringList faults;
        if (!xProperty(window, "WM_TRANSIENT_FOR").trimmed().endsWith(owner))
            faults << "not transient for the main window";
        for (const char *state : {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"})
            if (TestWindowManager::supports(state) && !states.contains(state))
                faults << QString("not %1").arg(state);
        // A taskbar lists a window that demands attention whatever it asks.
        if (states.contains("_NET_WM_STATE_DEMANDS_ATTENTION"))
            faults << "demands attention";
        if (!faults.isEmpty())
            wrong << window + " " + xProperty(window, "WM_NAME").section('=', 1).trimmed() + ": " + faults.join(", ");
    }
    return wrong;
}

// What is wrong with the floating windows as parts of the main window, and with the main window as the active one.
QStringList partFaults(const QString &main, const QString &when)
{
    QStringList faults;
    for (const QString &fault : notParts(main))
        faults << when + ": " + fault;
    const QString active = TestWindowManager::activeWindow();
    if (active != main)
        faults << when + ": the active window is " + active + ", not the main window " + main;
    return faults;
}

// How the window and its frame are mapped, and the manager's hold on it.
QString mapping(const QString &window)
{
    xcb_connection_t *connection = QX11Info::connection();
    const auto mapState = [&](xcb_window_t of) {
        xcb_get_window_attributes_reply_t *attributes =
            xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, of), nullptr);
        const int state = attributes ? attributes->map_state : -1;
        std::free(attributes);
        return QStringList{"gone", "unmapped", "unviewable", "viewable"}.value(state + 1);
    };
    const xcb_window_t own = xcb_window_t(window.toULong());
    const xcb_window_t frame = frameOf(own);
    return QString("window %1, frame 0x%2 %3, %4").arg(mapState(own)).arg(frame, 0, 16)
        .arg(frame == own ? QString("(none)") : mapState(frame))
        .arg(xProperty(window, "WM_STATE").simplified());
}

// The active window, told by its class and title when it is one of the program's, by its X class otherwise.
QString activeWindowName()
{
    const QString active = TestWindowManager::activeWindow();
    for (const QWindow *window : QGuiApplication::allWindows())
        if (window->handle() && QString::number(window->winId()) == active)
            return QString("%1 (%2 \"%3\")").arg(active, window->metaObject()->className(), window->title());
    if (active.isEmpty())
        return QStringLiteral("none");
    return QString("%1 (not ours: %2)").arg(active, xProperty(active, "WM_CLASS").section('=', 1).trimmed());
}

// Until the manager has made one of the windows (the main window, or any of the program's) the active one.
bool activeOf(const QStringList &windows)
{
    const QString active =
        waitForValue(&TestWindowManager::activeWindow, [&](const QString &now) { return windows.contains(now); }, Long);
    if (!windows.contains(active))
        qWarning("the active window is %s", qPrintable(activeWindowName()));
    return windows.contains(active);
}

// Until the pieces are on screen as parts of the main window, their states as the program keeps them with its events
// handled; what is still wrong with them after a while.
QStringList shownAsParts(const QString &main, const QList<QWidget *> &pieces, const QString &when)
{
    const auto found = [&] {
        QStringList now;
        for (const QWidget *piece : pieces)
            if (!TestWindowManager::viewable(id(piece)))
                now << when + ": " + piece->metaObject()->className() + " is not on screen (" + mapping(id(piece))
                           + ")";
        return now + partFaults(main, when);
    };
    return waitForValue(found, [](const QStringList &now) { return now.isEmpty(); }, 5000);
}

// Shown, made the active window by the manager, and taken for the active one by the program, whose timers show
// the floating parts only while one of its windows is active.
bool showActive(QWidget &window)
{
    window.show();
    if (!QTest::qWaitForWindowExposed(&window, Long))
        return false;
    window.activateWindow();
    return activeOf({id(&window)}) && QTest::qWaitForWindowActive(&window, Long);
}

// The main window shown active with the bar and the handle up, held there as while a menu is up: the timers leave them
// as they are. None when they never came up.
QList<QWidget *> holdPieces(NewMainWindow &window)
{
    auto *player = window.findChild<QMediaPlayWindow *>();
    const QList<QWidget *> pieces{window.findChild<PlayBtnWidget *>(), window.findChild<QHiddenDlg *>()};
    if (!showActive(window) || !player || pieces.contains(nullptr) || !bringUp(window.geometry().center(), pieces))
        return {};
    player->normalToShow();
    return pieces;
}

}

class tst_FloatingWindows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void partsOfTheMainWindow();
    void partsAfterQuickShows();
    void showsAtOnce_data();
    void showsAtOnce();

private:
    QTemporaryDir m_dir;
    TestWindowManager m_windowManager;
};

void tst_FloatingWindows::initTestCase()
{
    QVERIFY(m_dir.isValid());
    makeTestClip(m_dir.filePath("clip.mp4"));
    QVERIFY2(m_windowManager.start(Long),
             qPrintable(TestWindowManager::name() + " did not come up (scripts/setup.sh installs it)"));
}

void tst_FloatingWindows::cleanupTestCase()
{
    m_windowManager.stop();
}

// The clip plays in the window, then full screen; each time the pointer moving over the picture brings the floating
// windows up, the main window stays the active one and none of them is a window of its own. In full screen the
// bar's seek slider and time labels are on top where the pointer goes to seek. Every fault found is told.
void tst_FloatingWindows::partsOfTheMainWindow()
{
    NewMainWindow window;
    QVERIFY(showActive(window));
    const QString main = id(&window);
    window.openPaths({m_dir.filePath("clip.mp4")});
    auto *player = window.findChild<ZRQPlayObject *>();
    QTRY_COMPARE_WITH_TIMEOUT(player->getPlayerState(), PlayState_Playing, Long);
    auto *bar = window.findChild<PlayBtnWidget *>();
    auto *handle = window.findChild<QHiddenDlg *>();
    QVERIFY(bar && handle);

    QStringList faults;
    const auto look = [&](const QString &when) { faults << partFaults(main, when); };
    const auto wholeScreen = [&](const QString &when) {
        for (const QString &other : overMain(window))
            faults << when + ": window " + other + " lies over the full-screen main window";
    };
    QVERIFY(activeOf({main}));
    QVERIFY2(bringUp(window.geometry().center(), {bar, handle}), "the bar and the handle never came up");
    look("in the window");

    // The keys reach the program from whichever of its windows has them.
    QVERIFY(activeOf(ours()) && pressKeys("alt+a"));
    const QRect screen = window.screen()->geometry();
    QCOMPARE(waitForValue([&] { return window.geometry(); }, [&](const QRect &now) { return now == screen; }, Long),
             screen);
    const auto fullScreen = [&] { return TestWindowManager::states(main).contains("_NET_WM_STATE_FULLSCREEN"); };
    QVERIFY(waitForValue(fullScreen, [](bool full) { return full; }, Long));
    if (TestWindowManager::hasTaskbar())
        QVERIFY2(TestWindowManager::workArea().bottom() < screen.bottom(), "no taskbar at the bottom of the screen");

    QVERIFY2(bringUp(screen.center(), {bar}), "the bar never came up");
    look("in full screen");
    // The pointer goes to the bar's time labels and seek slider, where nothing may lie over the bar; then a click on
    // the slider seeks, which the bar tells as the button comes up.
    const QList<const QWidget *> controls{bar->findChild<QWidget *>("m_lblStartTime"),
                                          bar->findChild<QWidget *>("m_lblEndTime"),
                                          bar->findChild<QWidget *>("m_videoProSlider")};
    for (const QWidget *control : controls)
        QVERIFY(control && control->isVisible());
    // The bar's frame is looked up as the pointer gets there, and waited for a while: a manager far behind on a loaded
    // machine may still be stacking what it was asked for (under xfwm4 the main window's own frame once lay there).
    const auto onTop = [&](const QString &when) {
        for (const QWidget *control : controls) {
            if (!movePointer(onScreen(control)))
                return false;
            const auto top = [&] { return onTopAtPointer(); };
            const auto barOnTop = [&](xcb_window_t now) { return now == frameOf(xcb_window_t(bar->winId())); };
            const xcb_window_t found = waitForValue(top, barOnTop, 10000);
            if (!barOnTop(found))
                faults << QString("%1: %2 lies over the bar's %3").arg(when, windowName(found), control->objectName());
        }
        return bar->isVisible();
    };
    QVERIFY(onTop("in full screen"));
    look("in full screen, the pointer on the bar");
    wholeScreen("in full screen, the pointer on the bar");
    QSignalSpy released(bar, &PlayBtnWidget::emitSliderRelease);
    QVERIFY(runXTool("xdotool", {"click", "1"}));
    QVERIFY(released.wait(Long));
    QVERIFY(onTop("after a click on the seek slider"));
    look("after a click on the seek slider");
    wholeScreen("after a click on the seek slider");

    // The snapshot button's notice at the top of the screen, looked at while the manager has it; it fades within
    // seconds, and may go before a loaded machine has looked: the button is clicked again.
    const QWidget *snapshot = bar->findChild<QWidget *>("m_btnSnapshoot");
    QVERIFY(snapshot);
    const auto noticeUp = [&] {
        if (!movePointer(onScreen(snapshot)) || !runXTool("xdotool", {"click", "1"}))
            return false;
        const auto managed = [&] {
            const QWidget *notice = window.findChild<QMessageOpacityForm *>();
            return notice && notice->isVisible() && TestWindowManager::stacking().contains(id(notice));
        };
        if (!waitForValue(managed, [](bool up) { return up; }, 5000))
            return false;
        look("with the snapshot notice");
        wholeScreen("with the snapshot notice");
        return true;
    };
    QVERIFY2(waitForValue(noticeUp, [](bool looked) { return looked; }, Long), "the snapshot notice never came up");
    QVERIFY2(faults.isEmpty(), qPrintable("\n" + faults.join("\n")));

    // A click on the notice gives it the keys, and its Ctrl+W closes it at once (a fade would end with it
    // transparent); the pointer on it holds the fade. A notice that faded before the click is brought up again.
    auto *notice = window.findChild<QMessageOpacityForm *>();
    const auto closedByKeys = [&] {
        if (!notice->isVisible() && !noticeUp())
            return false;
        if (!movePointer(onScreen(notice)) || !runXTool("xdotool", {"click", "1"}))
            return false;
        const QString own = id(notice);
        if (waitForValue(&TestWindowManager::activeWindow, [&](const QString &now) { return now == own; }, 5000)
                != own
            || !pressKeys("ctrl+w"))
            return false;
        return waitForValue([&] { return notice->isHidden(); }, [](bool hidden) { return hidden; }, 5000)
               && notice->windowOpacity() == 1.0;
    };
    QVERIFY2(waitForValue(closedByKeys, [](bool closed) { return closed; }, Long),
             "Ctrl+W never closed the clicked notice");
}

// The bar and the handle hidden and shown again at once, as they are when the main window comes back on screen, over
// and over; every third time the manager is late, stopped from before the hide until the show is under way, as on a
// busy machine. After each show, once the manager has handled it, both are on screen as parts of the main window.
void tst_FloatingWindows::partsAfterQuickShows()
{
    NewMainWindow window;
    const QList<QWidget *> pieces = holdPieces(window);
    QVERIFY2(!pieces.isEmpty(), "the bar and the handle never came up");
    const QString main = id(&window);

    QStringList faults;
    for (int round = 0; round < 12; ++round) {
        // The last time later than the show waits for the manager: the states are asked for again once it maps the
        // part without them.
        const bool later = round == 11;
        const int lateBy = later ? 4000 : 300;
        const bool late = round % 3 == 0 || later;
        if (late)
            m_windowManager.pause();
        for (QWidget *piece : pieces)
            piece->hide();
        std::thread resume;
        if (late)
            resume = std::thread([this, lateBy] {
                std::this_thread::sleep_for(std::chrono::milliseconds(lateBy));
                m_windowManager.resume();
            });
        for (QWidget *piece : pieces)
            piece->show();
        if (late)
            resume.join();
        QVERIFY2(TestWindowManager::caughtUp(main, Long), "the manager never answered");
        const QString when = QString("show %1%2").arg(round + 1).arg(late ? ", the manager late" : "");
        faults << shownAsParts(main, pieces, when);
    }
    window.findChild<QMediaPlayWindow *>()->normalToHide();
    QVERIFY2(faults.isEmpty(), qPrintable("\n" + faults.join("\n")));
}

void tst_FloatingWindows::showsAtOnce_data()
{
    QTest::addColumn<QString>("manager");
    QTest::newRow("killed") << "killed";
    QTest::newRow("replaced") << "replaced";
    QTest::newRow("stopped") << "stopped";
}

// The bar and the handle hidden and shown again, at once and 200 ms apart, while the manager is gone (killed), after
// another took over (replaced) or while it handles nothing (stopped): each hide and each show is over, on the program's
// own thread, long before a wait for the manager would end. Once a manager runs again, the pieces are on screen as parts
// of the main window.
void tst_FloatingWindows::showsAtOnce()
{
    QFETCH(QString, manager);
    if (manager == "replaced" && !TestWindowManager::canReplace())
        QSKIP("the manager cannot replace another");
    NewMainWindow window;
    const QList<QWidget *> pieces = holdPieces(window);
    QVERIFY2(!pieces.isEmpty(), "the bar and the handle never came up");
    const QString main = id(&window);

    // Far more than a hide or a show takes on a loaded machine, far less than the manager is kept away.
    const qint64 bound = 1000;
    QStringList slow;
    qint64 longestHide = 0, longestShow = 0;
    const auto hideAndShow = [&](const QString &when) {
        for (const int apart : {0, 200}) {
            for (QWidget *piece : pieces) {
                QElapsedTimer clock;
                clock.start();
                piece->hide();
                longestHide = std::max(longestHide, clock.elapsed());
                if (clock.elapsed() > bound)
                    slow << QString("%1: a hide of %2 took %3 ms").arg(when, piece->metaObject()->className())
                                .arg(clock.elapsed());
            }
            QTest::qWait(apart);
            for (QWidget *piece : pieces) {
                QElapsedTimer clock;
                clock.start();
                piece->show();
                longestShow = std::max(longestShow, clock.elapsed());
                if (clock.elapsed() > bound)
                    slow << QString("%1: a show of %2, %3 ms after the hide, took %4 ms")
                                .arg(when, piece->metaObject()->className()).arg(apart).arg(clock.elapsed());
            }
        }
    };
    // A manager that comes may leave none of the program's windows active for a while as it takes over (openbox on a
    // loaded machine), and the program then puts its parts away: once it has taken over, the main window is asked to
    // be the active one again, each second, before the parts are shown under it. A manager new to the screen may
    // refuse what the program asks (metacity, openbox on a loaded machine): the parts the program then keeps away
    // are not looked for, and their hides and shows are still timed.
    bool active = true;
    const auto activeAgain = [&] {
        if (!TestWindowManager::caughtUp(main, Long))
            return false;
        QElapsedTimer asked;
        const auto now = [&] {
            if (TestWindowManager::activeWindow() == main)
                return true;
            if (!asked.isValid() || asked.elapsed() >= 1000) {
                window.activateWindow();
                asked.start();
            }
            return false;
        };
        active = waitForValue(now, [](bool is) { return is; }, 20000) && QTest::qWaitForWindowActive(&window, Long);
        if (!active)
            qInfo("the manager %s did not make the main window active again", qPrintable(manager));
        return true;
    };
    if (manager == "killed") {
        m_windowManager.kill();
        hideAndShow("no manager");
        QVERIFY2(m_windowManager.start(Long), "the manager did not come up again");
        QVERIFY2(activeAgain(), "the manager never answered");
    } else if (manager == "replaced") {
        QVERIFY2(m_windowManager.replace(Long), "the manager was not replaced");
        QVERIFY2(activeAgain(), "the manager never answered");
    } else {
        m_windowManager.pause();
        hideAndShow("the manager stopped");
        m_windowManager.resume();
    }
    hideAndShow("a manager running " + manager);
    QVERIFY2(TestWindowManager::caughtUp(main, Long), "the manager never answered");
    // The pieces on screen as parts of the main window. A manager new to the screen (metacity) may make no window the
    // active one, but none of the pieces may be it.
    const auto found = [&] {
        QStringList now;
        for (const QWidget *piece : pieces) {
            const QString name = piece->metaObject()->className();
            if (piece->isHidden()) {
                if (active)
                    now << QString("the manager %1: the program hid %2").arg(manager, name);
            } else if (!TestWindowManager::viewable(id(piece)))
                now << QString("the manager %1: %2 is not on screen (%3)").arg(manager, name, mapping(id(piece)));
            else if (TestWindowManager::activeWindow() == id(piece))
                now << QString("the manager %1: %2 is the active window").arg(manager, name);
        }
        return now + notParts(main);
    };
    const QStringList faults = waitForValue(found, [](const QStringList &now) { return now.isEmpty(); }, 5000);
    window.findChild<QMediaPlayWindow *>()->normalToHide();
    qInfo("the manager %s: the longest hide %lld ms, the longest show %lld ms", qPrintable(manager), longestHide,
          longestShow);
    QVERIFY2(slow.isEmpty(), qPrintable("\n" + slow.join("\n")));
    QVERIFY2(faults.isEmpty(), qPrintable("\n" + faults.join("\n")));
}

QTEST_MAIN(tst_FloatingWindows)
#include "tst_floatingwindows.moc"
