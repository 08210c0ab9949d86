// The windows the player opens while its main window fills the screen, in a real X server under a window
// manager (the test runs once under each): each comes up above the main window, with and without "Always on
// top", and takes the keys. What the window manager made of them is read where it says so, on the root
// window: the order it stacks its windows in and the window it made the active one. The keys are real key
// presses through the X server: a key that closes the dialog would, on the main window, quit the player.
#include "engine/zrqplayobject.h"
#include "shell/newmainwindow.h"
#include "shell/qmenumanager.h"
#include "toolkit/qzrmenu.h"
#include "testclip.h"
#include "waitforvalue.h"
#include "windowmanager.h"
#include "xkeys.h"

#include <QApplication>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest>

#include <memory>

namespace {

// A loaded machine may take minutes for a start or a picture.
const int Long = 180000;

// What the window manager made of a window, looked at until it is above the main window and active.
struct Look
{
    bool above = false;
    bool active = false;
    QString stack;
    QString activeWindow;

    bool good() const { return above && active; }
    QString describe(const QString &window, const QString &main) const
    {
        return QString("window %1 over %2: stacking %3, active %4").arg(window, main, stack, activeWindow);
    }
};

Look lookAt(const QString &window, const QString &main, int timeout)
{
    const auto look = [&] {
        Look seen;
        seen.stack = TestWindowManager::stacking().join(' ');
        seen.activeWindow = TestWindowManager::activeWindow();
        seen.above = TestWindowManager::above(window, main);
        seen.active = seen.activeWindow == window;
        return seen;
    };
    return waitForValue(look, [](const Look &seen) { return seen.good(); }, timeout);
}

QString id(const QWidget *window)
{
    return QString::number(window->winId());
}

// Until the window manager has made the window the active one.
bool activeIs(const QString &window)
{
    return waitForValue(&TestWindowManager::activeWindow, [&](const QString &active) { return active == window; },
                        Long) == window;
}

// The window a dialog shows in: its own, or the window of the process that is none of Qt's for a desktop's own
// file dialog, which another toolkit draws. Empty until that one is on screen.
QString dialogWindow(const QWidget *dialog)
{
    if (!dialog->testAttribute(Qt::WA_DontShowOnScreen))
        return id(dialog);
    QStringList ours;
    for (const QWindow *window : QGuiApplication::allWindows())
        if (window->handle())
            ours << QString::number(window->winId());
    const QString pid = QString::number(QCoreApplication::applicationPid());
    const QString windows = runXTool("xdotool", {"search", "--onlyvisible", "--pid", pid}).value_or(QString());
    for (const QString &window : windows.split('\n', Qt::SkipEmptyParts))
        if (!ours.contains(window))
            return window;
    return QString();
}

// The visible top-level window of the class.
QWidget *shownWindow(const QString &className)
{
    for (QWidget *window : QApplication::topLevelWidgets())
        if (window->isVisible() && className == window->metaObject()->className())
            return window;
    return nullptr;
}

}

class tst_FullScreenDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void dialogsComeUpAboveAndTakeTheKeys_data();
    void dialogsComeUpAboveAndTakeTheKeys();

private:
    // The main window playing the clip in full screen, on top of the others or not. The cases of one kind share it,
    // as a user opens one dialog after another: a new one is made as a first start when the kind changes.
    NewMainWindow *fullScreenWindow(bool onTop);

    QTemporaryDir m_dir;
    TestWindowManager m_windowManager;
    std::unique_ptr<NewMainWindow> m_window;
    bool m_onTop = false;
};

void tst_FullScreenDialogs::initTestCase()
{
    QVERIFY(m_dir.isValid());
    makeTestClip(m_dir.filePath("clip.mp4"));
    QFile bad(m_dir.filePath("notvideo.mp4"));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write("this is no video\n");
    bad.close();
    QVERIFY2(m_windowManager.start(Long),
             qPrintable(TestWindowManager::name() + " did not come up (scripts/setup.sh installs it)"));
}

void tst_FullScreenDialogs::cleanupTestCase()
{
    m_window.reset();
    m_windowManager.stop();
}

NewMainWindow *tst_FullScreenDialogs::fullScreenWindow(bool onTop)
{
    if (!m_window || m_onTop != onTop) {
        m_window.reset();
        QFile::remove(QDir::homePath() + "/.local/share/ZRPlayer/DefaultSetting.xml");
        QFile::remove(QDir::homePath() + "/.local/share/ZRPlayer/PlayListFile.xml");
        NewMainWindow::m_bFullscreen = false;
        m_window.reset(new NewMainWindow);
        m_onTop = onTop;
        m_window->show();
        if (!QTest::qWaitForWindowExposed(m_window.get(), Long))
            return nullptr;
        m_window->activateWindow();
    }
    NewMainWindow &window = *m_window;
    const QString main = id(&window);
    // The clip plays: it may have ended on a loaded machine, or a case may have stopped it.
    auto *player = window.findChild<ZRQPlayObject *>();
    if (player->getPlayerState() != PlayState_Playing) {
        window.openPaths({m_dir.filePath("clip.mp4")});
        if (waitForValue([&] { return player->getPlayerState(); }, [](PlayState now) { return now == PlayState_Playing; },
                         Long) != PlayState_Playing)
            return nullptr;
    }
    // Keys go to the main window once the window manager has made it the active one.
    const auto typeOnMain = [&](const QString &keys) { return activeIs(main) && pressKeys(keys); };
    const auto hasState = [&](const QString &state) {
        return waitForValue([&] { return TestWindowManager::states(main); },
                            [&](const QStringList &now) { return now.contains(state); }, Long)
            .contains(state);
    };
    if (onTop && !TestWindowManager::states(main).contains("_NET_WM_STATE_ABOVE")
        && !(typeOnMain("ctrl+t") && hasState("_NET_WM_STATE_ABOVE")))
        return nullptr;
    const QRect screen = window.screen()->geometry();
    if (!TestWindowManager::states(main).contains("_NET_WM_STATE_FULLSCREEN") && !typeOnMain("alt+a"))
        return nullptr;
    if (waitForValue([&] { return window.geometry(); }, [&](const QRect &now) { return now == screen; }, Long) != screen
        || !hasState("_NET_WM_STATE_FULLSCREEN"))
        return nullptr;
    return &window;
}

void tst_FullScreenDialogs::dialogsComeUpAboveAndTakeTheKeys_data()
{
    // How the dialog is opened: keys typed on the main window, or "style" (the style button of the settings'
    // subtitle page), "snapshot" (the snapshot menu's "Settings") or "failure" (a file that does not play).
    QTest::addColumn<QString>("open");
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("closeKeys");
    // The main window takes the keys back and the opening keys are pressed again.
    QTest::addColumn<bool>("again");
    QTest::addColumn<bool>("onTop");
    struct Row
    {
        const char *name;
        const char *open;
        const char *dialog;
        const char *closeKeys;
        bool again;
    };
    const Row rows[] = {
        {"video settings", "ctrl+v", "QSettingDlg", "ctrl+w", true},
        {"audio settings", "ctrl+a", "QSettingDlg", "ctrl+w", true},
        {"subtitle settings", "ctrl+s", "QSettingDlg", "ctrl+w", true},
        {"subtitle style", "style", "QSubtitleSettingDlg", "ctrl+w", false},
        {"media information", "ctrl+i", "MediaInfoDlg", "ctrl+w", false},
        {"snapshot settings", "snapshot", "QCaptureSettingDlg", "ctrl+w", false},
        {"open file", "ctrl+o", "QFileDialog", "Escape", false},
        {"open folder", "ctrl+d", "QFileDialog", "Escape", false},
        {"add subtitle file", "alt+o", "QFileDialog", "Escape", false},
        {"playback failed", "failure", "QZRMessageBox", "Return", false},
    };
    for (const bool onTop : {false, true})
        for (const Row &row : rows)
            QTest::addRow("%s%s", row.name, onTop ? ", always on top" : "")
                << QString(row.open) << QString(row.dialog) << QString(row.closeKeys) << row.again << onTop;
}

// The clip plays full screen, on top of the others or not; the dialog opens, comes up above the main window
// and takes the keys, a second press brings a dialog the main window took the keys from back, and the keys
// close it. The main window then has the keys again: Esc leaves full screen.
void tst_FullScreenDialogs::dialogsComeUpAboveAndTakeTheKeys()
{
    QFETCH(QString, open);
    QFETCH(QString, dialog);
    QFETCH(QString, closeKeys);
    QFETCH(bool, again);
    QFETCH(bool, onTop);

    NewMainWindow *full = fullScreenWindow(onTop);
    QVERIFY2(full, "the clip did not play full screen");
    NewMainWindow &window = *full;
    const QString main = id(&window);
    const auto typeOnMain = [&](const QString &keys) { return activeIs(main) && pressKeys(keys); };
    const QRect screen = window.screen()->geometry();

    // Looked at from a timer, which runs inside a modal dialog's own loop as well.
    QPointer<QWidget> shown;
    QString over;
    Look first;
    Look second;
    bool looked = false;
    bool mainTookTheKeys = false;
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
        QWidget *found = shownWindow(dialog);
        if (!found)
            return;
        watch.stop();
        shown = found;
        over = waitForValue([found] { return dialogWindow(found); }, [](const QString &w) { return !w.isEmpty(); }, Long);
        first = lookAt(over, main, Long);
        if (first.good() && again) {
            // The main window takes the keys; the same keys bring the dialog back.
            mainTookTheKeys = runXTool("xdotool", {"windowactivate", "--sync", main}) && typeOnMain(open);
            second = lookAt(over, main, Long);
        }
        looked = true;
        // Keys the dialog would not take reach the main window: such a dialog is closed by hand.
        if (!first.good() || (again && !second.good()) || !pressKeys(closeKeys))
            found->close();
    });
    watch.start(50);

    if (open == "style") {
        QVERIFY(typeOnMain("ctrl+s"));
        QWidget *settings = waitForValue([] { return shownWindow("QSettingDlg"); }, [](QWidget *w) { return w; }, Long);
        QVERIFY(settings);
        auto *button = settings->findChild<QWidget *>("m_btnSetSubtitleFont");
        QVERIFY(button && button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
    } else if (open == "snapshot") {
        QAction *settings = nullptr;
        for (QAction *action : window.findChild<QMenuManager *>()->getScreenshotsMenu()->actions())
            if (action->text() == "Settings")
                settings = action;
        QVERIFY(settings);
        QMetaObject::invokeMethod(settings, &QAction::trigger, Qt::QueuedConnection);
    } else if (open == "failure") {
        window.openPaths({m_dir.filePath("notvideo.mp4")});
    } else {
        QVERIFY(typeOnMain(open));
    }
    QVERIFY2(waitForValue([&] { return looked; }, [](bool done) { return done; }, Long), "the dialog never came up");
    QVERIFY2(first.good(), qPrintable(first.describe(over, main)));
    if (again) {
        QVERIFY(mainTookTheKeys);
        QVERIFY2(second.good(), qPrintable("second press: " + second.describe(over, main)));
    }

    // The keys closed the dialog, not the main window.
    QVERIFY(waitForValue([&] { return !shown || shown->isHidden(); }, [](bool closed) { return closed; }, Long));
    QVERIFY(window.isVisible());
    // The settings dialog under the style dialog goes too (the window manager may give the keys to either).
    if (QWidget *settings = shownWindow("QSettingDlg"))
        settings->close();
    // The main window has the keys again.
    QVERIFY2(typeOnMain("Escape"), qPrintable("active: " + TestWindowManager::activeWindow()));
    QVERIFY(waitForValue([&] { return window.geometry(); }, [&](const QRect &now) { return now != screen; }, Long) !=
            screen);
}

QTEST_MAIN(tst_FullScreenDialogs)
#include "tst_fullscreendialogs.moc"
