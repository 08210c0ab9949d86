// The program as a user starts it: the built binary in a real X server with a window manager,
// watched through screen grabs and driven by keys typed through the server. Solid-colour clips show
// which file plays and how much of the screen it fills; a clip whose top half is red shows which
// way it turns; a red box sweeping across a green clip shows whether it plays; a second start
// hands its file to the first; "[Close server]" and SIGTERM end a run as a normal quit.
#include "pictureside.h"
#include "waitforvalue.h"
#include "windowmanager.h"
#include "xtool.h"

#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QRasterWindow>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>

namespace {

// A loaded machine may take minutes for a start or a picture.
const int Long = 180000;
// A clip in the window covers far more than this many pixels...
const int Shown = 50000;
// ...and a full screen of 1600 by 1200 far more than a window of 1085 by 644 can hold.
const int FullScreen = 1400000;
const int Windowed = 900000;

}

class tst_ZRPlayer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void playsTheFilesOfTheCommandLine();
    void secondStartHandsOver();
    void copyElsewhereHandsOverAndShowsNoWindow();
    void closeServerWithNothingRunningEnds();
    void unplayableFileSaysSo_data();
    void unplayableFileSaysSo();
    void escapeLeavesFullScreen();
    void rotateClockwiseTurnsThePicture();
    void doubleClickFillsTheScreenFirstTime();
    void settingsDialogStaysAboveTheBar();
    void altOOpensTheSubtitleFileDialog();
    void barComesUpAsTheFileStarts();
    void keysActAfterAClickOnTheBar_data();
    void keysActAfterAClickOnTheBar();
    void alwaysOnTopKeepsThePicture();
    void taskbarStaysUnderTheFullScreenPlayer();
    void terminationSavesThePlaylist();

private:
    enum Colour { Red, Blue, Green, Warning, Cover };

    QString clip(const QString &name) const { return m_dir.path() + "/" + name; }
    void start(QProcess &process, const QStringList &arguments, const QString &folder = QString(),
               const QString &program = QString(ZR_ROOT_DIR "/bin/ZRPlayer"));
    // Pixels of the screen close to the colour.
    int count(Colour colour) const;
    bool waitFor(Colour colour, bool shown) const;
    // Until the screen holds more (or fewer) pixels of the colour than the bound.
    bool waitForCount(Colour colour, int bound, bool above, int timeout = Long) const;
    QString playList() const;
    // What a tool writes, empty when it fails.
    QString read(const QString &program, const QStringList &arguments) const;
    // The visible windows of the program: its main window is named after it.
    QStringList mainWindows() const;
    // The one main window once there is one, empty when none comes.
    QString mainWindow() const;
    bool movePointer(const QPoint &to) const;
    bool xdotool(const QStringList &arguments) const;
    bool handOffConnected() const;
    // The visible windows of a process.
    QStringList windowsOf(const QProcess &process) const;
    // The top-level windows of a process, shown or not, and the windows inside them, as decimal ids.
    QStringList allWindowsOf(const QProcess &process) const;
    // The program's visible top-level window of that height: 60 the control bar, 50 the message popup.
    QString floatingWindow(int height) const;
    // Until the message popup has gone.
    bool messageGone() const;
    // Moves the pointer over the window until the bar comes up, then onto the bar, which keeps it
    // up; the bar once the pointer rests there, empty when it never does.
    QString holdBar(const QRect &window) const;
    // The middle of the bar's round Pause button, drawn in the colour of the cover's play button.
    QPoint pauseButton(const QRect &bar) const;
    // The mean x of the red box of the sweeping clip on the screen, -1 while none shows.
    int redX() const;
    // Until the red box moves, or holds still for a second and a half.
    bool waitMoving() const;
    bool waitStill() const;
    // Keys go to the main window once the window manager has made it the active one.
    bool type(const QString &keys) const;
    // A double click at the pointer, until the screen holds more (or fewer) pixels of the colour than the bound.
    bool doubleClickUntil(Colour colour, int bound, bool above) const;
    // Until the window manager stacks the window above the other one, or below it.
    bool waitStacked(const QString &window, const QString &other, bool above) const;

    QTemporaryDir m_dir;
    QProcess m_player;
    TestWindowManager m_windowManager;
};

namespace {

bool matches(int colour, uchar r, uchar g, uchar b)
{
    switch (colour) {
    case 0:
        return r > 180 && g < 70 && b < 70;
    case 1:
        return b > 180 && r < 70 && g < 70;
    case 2:
        return g > 180 && r < 70 && b < 70;
    case 3:
        // The message box's warning icon.
        return qAbs(r - 240) < 30 && qAbs(g - 168) < 30 && qAbs(b - 48) < 30;
    default:
        // The idle cover's play button.
        return qAbs(r - 253) < 20 && qAbs(g - 94) < 20 && qAbs(b - 105) < 20;
    }
}

// A clip of one colour, with any further filter drawn over it.
void makeClip(const QString &colour, int seconds, const QString &path, const QString &drawn = QString())
{
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-loglevel", "error", "-y", "-f", "lavfi", "-i",
                            QString("color=c=%1:s=320x240:d=%2:r=25%3").arg(colour).arg(seconds).arg(drawn),
                            "-f", "lavfi", "-i",
                            QString("sine=d=%1").arg(seconds), "-shortest", "-c:v", "libx264", "-preset", "ultrafast",
                            "-pix_fmt", "yuv420p", path});
    QVERIFY(ffmpeg.waitForFinished(Long));
    QCOMPARE(ffmpeg.exitCode(), 0);
}

// A window of another program, as the window manager sees it.
class OtherWindow : public QRasterWindow
{
protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(QRect(QPoint(), size()), Qt::gray); }
};

QImage screenGrab()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

}

// Four seconds a clip leave a loaded machine time to show each; the window manager is openbox,
// installed with the program's dependencies.
void tst_ZRPlayer::initTestCase()
{
    QVERIFY(m_dir.isValid());
    makeClip("red", 4, clip("red.mp4"));
    makeClip("blue", 4, clip("blue.mp4"));
    makeClip("lime", 60, clip("green.mp4"));
    makeClip("blue", 60, clip("halves.mp4"), ",drawbox=x=0:y=0:w=320:h=120:color=red:t=fill");
    makeClip("lime", 60, clip("sweep.mp4"),
             ",pad=640:240:0:0:lime,drawbox=x=300:y=100:w=40:h=40:color=red:t=fill,crop=320:240:'mod(t*40\\,300)':0");
    QFile bad(clip("notvideo.mp4"));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write("this is no video\n");
    bad.close();
    QVERIFY(QDir().mkpath(clip("elsewhere")));

    QVERIFY2(m_windowManager.start(Long), "the window manager did not come up (scripts/setup.sh installs openbox)");
}

void tst_ZRPlayer::cleanupTestCase()
{
    m_windowManager.stop();
}

void tst_ZRPlayer::init()
{
    QFile::remove(QDir::homePath() + "/.local/share/ZRPlayer/PlayListFile.xml");
}

void tst_ZRPlayer::cleanup()
{
    if (m_player.state() != QProcess::NotRunning) {
        m_player.kill();
        m_player.waitForFinished(Long);
    }
}

void tst_ZRPlayer::start(QProcess &process, const QStringList &arguments, const QString &folder, const QString &program)
{
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setWorkingDirectory(folder.isEmpty() ? m_dir.path() : folder);
    process.start(program, arguments);
    QVERIFY(process.waitForStarted(Long));
}

int tst_ZRPlayer::count(Colour colour) const
{
    const QImage screen = screenGrab();
    int found = 0;
    for (int y = 0; y < screen.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(screen.constScanLine(y));
        for (int x = 0; x < screen.width(); ++x)
            found += matches(colour, uchar(qRed(line[x])), uchar(qGreen(line[x])), uchar(qBlue(line[x])));
    }
    return found;
}

bool tst_ZRPlayer::waitForCount(Colour colour, int bound, bool above, int timeout) const
{
    const auto beyond = [=](int found) { return above ? found > bound : found < bound; };
    return beyond(waitForValue([=] { return count(colour); }, beyond, timeout));
}

bool tst_ZRPlayer::waitFor(Colour colour, bool shown) const
{
    if (shown)
        return waitForCount(colour, colour >= Warning ? 300 : Shown, true);
    return waitForCount(colour, 100, false);
}

QString tst_ZRPlayer::playList() const
{
    QFile file(QDir::homePath() + "/.local/share/ZRPlayer/PlayListFile.xml");
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString tst_ZRPlayer::read(const QString &program, const QStringList &arguments) const
{
    return runXTool(program, arguments).value_or(QString());
}

QStringList tst_ZRPlayer::mainWindows() const
{
    return read("xdotool", {"search", "--onlyvisible", "--name", "^ZRPlayer$"}).split('\n', Qt::SkipEmptyParts);
}

QString tst_ZRPlayer::mainWindow() const
{
    const QStringList windows = waitForValue([this] { return mainWindows(); },
                                             [](const QStringList &found) { return found.size() == 1; }, Long);
    return windows.size() == 1 ? windows.first() : QString();
}

// Two steps, so the program sees the pointer move there.
bool tst_ZRPlayer::movePointer(const QPoint &to) const
{
    return xdotool({"mousemove", "--sync", QString::number(to.x() - 5), QString::number(to.y() - 5)}) &&
           xdotool({"mousemove", "--sync", QString::number(to.x()), QString::number(to.y())});
}

QStringList tst_ZRPlayer::windowsOf(const QProcess &process) const
{
    return read("xdotool", {"search", "--onlyvisible", "--pid", QString::number(process.processId())})
        .split('\n', Qt::SkipEmptyParts);
}

QStringList tst_ZRPlayer::allWindowsOf(const QProcess &process) const
{
    QStringList windows;
    const QRegularExpression id("^\\s*0x([0-9a-f]+)", QRegularExpression::MultilineOption);
    for (const QString &top : read("xdotool", {"search", "--pid", QString::number(process.processId())})
                                  .split('\n', Qt::SkipEmptyParts)) {
        windows << top;
        auto found = id.globalMatch(read("xwininfo", {"-tree", "-id", top}));
        while (found.hasNext())
            windows << QString::number(found.next().captured(1).toULong(nullptr, 16));
    }
    return windows;
}

// An accepted connection on the hand-off socket, as the kernel lists it: named after the socket,
// in the connected state.
bool tst_ZRPlayer::handOffConnected() const
{
    QFile sockets("/proc/net/unix");
    if (!sockets.open(QIODevice::ReadOnly))
        return true;
    const QByteArray name = QFile::encodeName(qEnvironmentVariable("XDG_RUNTIME_DIR") + "/ZRPlayer/QuorvaneZRPlayerServer");
    for (const QByteArray &line : sockets.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() == 8 && fields.at(7) == name && fields.at(5) == "03")
            return true;
    }
    return false;
}

QString tst_ZRPlayer::floatingWindow(int height) const
{
    for (const QString &window : TestWindowManager::stacking())
        if (TestWindowManager::process(window) == m_player.processId() && TestWindowManager::viewable(window)
            && TestWindowManager::geometry(window).height() == height)
            return window;
    return QString();
}

bool tst_ZRPlayer::messageGone() const
{
    return waitForValue([this] { return floatingWindow(50); }, [](const QString &popup) { return popup.isEmpty(); }, Long)
        .isEmpty();
}

int tst_ZRPlayer::redX() const
{
    const QImage screen = screenGrab();
    qint64 sum = 0;
    int found = 0;
    for (int y = 0; y < screen.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(screen.constScanLine(y));
        for (int x = 0; x < screen.width(); ++x) {
            if (matches(Red, uchar(qRed(line[x])), uchar(qGreen(line[x])), uchar(qBlue(line[x])))) {
                sum += x;
                ++found;
            }
        }
    }
    return found < 100 ? -1 : int(sum / found);
}

QPoint tst_ZRPlayer::pauseButton(const QRect &bar) const
{
    const QImage screen = screenGrab();
    QPoint sum;
    int found = 0;
    // The buttons' band, above the seek bar, whose played part has a like colour.
    for (int y = bar.top(); y < bar.top() + 45 && y < screen.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(screen.constScanLine(y));
        for (int x = bar.left(); x <= bar.right() && x < screen.width(); ++x) {
            if (matches(Cover, uchar(qRed(line[x])), uchar(qGreen(line[x])), uchar(qBlue(line[x])))) {
                sum += QPoint(x, y);
                ++found;
            }
        }
    }
    return found < 50 ? QPoint() : sum / found;
}

QString tst_ZRPlayer::holdBar(const QRect &window) const
{
    const QDeadlineTimer deadline(Long);
    for (int step = 0; !deadline.hasExpired(); ++step) {
        if (!movePointer(window.center() + QPoint(step % 2 * 20, 0)))
            return QString();
        const QString bar = floatingWindow(60);
        if (bar.isEmpty())
            continue;
        if (movePointer(TestWindowManager::geometry(bar).topLeft() + QPoint(5, 25)) && floatingWindow(60) == bar)
            return bar;
    }
    return QString();
}

bool tst_ZRPlayer::waitMoving() const
{
    const int from = redX();
    const int to = waitForValue([this] { return redX(); }, [from](int x) { return x >= 0 && x != from; }, Long);
    return to >= 0 && to != from;
}

bool tst_ZRPlayer::waitStill() const
{
    int last = -1;
    QElapsedTimer held;
    held.start();
    const auto look = [&] {
        const int x = redX();
        if (x != last || x < 0)
            held.restart();
        last = x;
        return held.elapsed();
    };
    return waitForValue(look, [](qint64 since) { return since >= 1500; }, Long) >= 1500;
}

bool tst_ZRPlayer::xdotool(const QStringList &arguments) const
{
    return runXTool("xdotool", arguments).has_value();
}

bool tst_ZRPlayer::type(const QString &keys) const
{
    const QString window = mainWindow();
    return !window.isEmpty() && xdotool({"windowactivate", "--sync", window}) && xdotool({"key", keys});
}

// The tool may be descheduled between its two clicks for longer than the double-click interval, and the program
// then sees two single clicks, which change nothing: the double click is sent again. A program that is only slow
// to show the change would take a second double click back, so each wait is twice as long as the one before.
bool tst_ZRPlayer::doubleClickUntil(Colour colour, int bound, bool above) const
{
    const QDeadlineTimer deadline(Long);
    for (int wait = 10000; !deadline.hasExpired(); wait *= 2) {
        if (!xdotool({"click", "--repeat", "2", "--delay", "60", "1"}))
            return false;
        if (waitForCount(colour, bound, above, int(qMin<qint64>(wait, deadline.remainingTime()))))
            return true;
    }
    return false;
}

bool tst_ZRPlayer::waitStacked(const QString &window, const QString &other, bool above) const
{
    const auto placed = [&] {
        return TestWindowManager::above(above ? window : other, above ? other : window);
    };
    return waitForValue(placed, [](bool done) { return done; }, Long);
}

// Red plays, then blue, then the idle cover; "[Close server]" from a second start ends the run
// normally, which saves every file with its absolute path.
void tst_ZRPlayer::playsTheFilesOfTheCommandLine()
{
    start(m_player, {"red.mp4", clip("blue.mp4")});
    QVERIFY(waitFor(Red, true));
    QVERIFY(waitFor(Blue, true));
    QVERIFY(waitFor(Blue, false));
    QVERIFY(count(Red) < 100);
    QVERIFY(waitFor(Cover, true));
    QCOMPARE(m_player.state(), QProcess::Running);

    QProcess closer;
    start(closer, {"[Close server]"});
    QVERIFY(closer.waitForFinished(Long));
    QVERIFY(m_player.waitForFinished(Long));
    QCOMPARE(m_player.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_player.exitCode(), 0);
    const QString list = playList();
    QVERIFY2(list.contains(clip("red.mp4")), qPrintable(list));
    QVERIFY2(list.contains(clip("blue.mp4")), qPrintable(list));
}

// A second start with a path relative to its own folder ends at once; the first plays the file.
void tst_ZRPlayer::secondStartHandsOver()
{
    start(m_player, {});
    QVERIFY(waitFor(Cover, true));
    QProcess second;
    start(second, {"../green.mp4"}, clip("elsewhere"));
    QVERIFY(second.waitForFinished(Long));
    QCOMPARE(second.exitCode(), 0);
    QVERIFY(waitFor(Green, true));
    QCOMPARE(m_player.state(), QProcess::Running);

    QProcess closer;
    start(closer, {"[Close server]"});
    QVERIFY(closer.waitForFinished(Long));
    QVERIFY(m_player.waitForFinished(Long));
    QCOMPARE(m_player.exitCode(), 0);
    QVERIFY(playList().contains(clip("green.mp4")));
}

// A copy of the program installed elsewhere is the same program: it hands its file over and ends
// without a window of its own.
void tst_ZRPlayer::copyElsewhereHandsOverAndShowsNoWindow()
{
    const QString root = clip("copy");
    QVERIFY(QDir().mkpath(root + "/bin"));
    QVERIFY(QFile::copy(ZR_ROOT_DIR "/bin/ZRPlayer", root + "/bin/ZRPlayer"));
    QVERIFY(QFile::setPermissions(root + "/bin/ZRPlayer", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(QFile::link(ZR_ROOT_DIR "/Resources", root + "/Resources"));

    start(m_player, {});
    QVERIFY(waitFor(Cover, true));
    QVERIFY(!mainWindow().isEmpty());
    QProcess copy;
    start(copy, {clip("green.mp4")}, QString(), root + "/bin/ZRPlayer");
    QVERIFY(copy.waitForFinished(Long));
    QCOMPARE(copy.exitStatus(), QProcess::NormalExit);
    QCOMPARE(copy.exitCode(), 0);
    QVERIFY(waitFor(Green, true));
    QCOMPARE(mainWindows().size(), 1);
    QCOMPARE(m_player.state(), QProcess::Running);
}

// "[Close server]" with no player running has nothing to close: the start ends without a window of
// its own, and leaves nothing behind that would keep the next start from playing.
void tst_ZRPlayer::closeServerWithNothingRunningEnds()
{
    QProcess closer;
    start(closer, {"[Close server]"});
    QElapsedTimer clock;
    clock.start();
    while (!closer.waitForFinished(100)) {
        QVERIFY2(windowsOf(closer).isEmpty(), "the start shows a window");
        QVERIFY2(clock.elapsed() < Long, "the start runs on");
    }
    QCOMPARE(closer.exitStatus(), QProcess::NormalExit);
    QCOMPARE(closer.exitCode(), 0);
    QVERIFY(mainWindows().isEmpty());

    start(m_player, {clip("red.mp4")});
    QVERIFY(waitFor(Red, true));
    QCOMPARE(mainWindows().size(), 1);
}

void tst_ZRPlayer::unplayableFileSaysSo_data()
{
    QTest::addColumn<bool>("handedOver");
    QTest::addColumn<QStringList>("files");
    QTest::newRow("first start, no video") << false << QStringList{"notvideo.mp4"};
    QTest::newRow("handed over, no video, missing, empty")
        << true << QStringList{"notvideo.mp4", "missing.mkv", "empty.mp4"};
}

// A file that does not play: "File playback failed!" with its warning icon, whichever way it came,
// and the run goes on. A handed-over one: the box stays open while the hand-off connection ends and
// is let go, the playlist panel showing; closing it with Enter leaves the player running and serving,
// the next such file as the first, and then a good one.
void tst_ZRPlayer::unplayableFileSaysSo()
{
    QFETCH(bool, handedOver);
    QFETCH(QStringList, files);
    if (!handedOver) {
        start(m_player, {clip(files.first())});
        QVERIFY(waitFor(Warning, true));
        QCOMPARE(m_player.state(), QProcess::Running);
        return;
    }
    QFile empty(clip("empty.mp4"));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    QFile settings(QDir::homePath() + "/.local/share/ZRPlayer/DefaultSetting.xml");
    QVERIFY(QDir().mkpath(QFileInfo(settings).path()));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write("<OTHER><PlayList_Hide_Item PlayList_Hide_Item_Value=\"N\"/></OTHER>");
    settings.close();
    const auto defaults = qScopeGuard([&settings] { settings.remove(); });

    start(m_player, {});
    QVERIFY(waitFor(Cover, true));
    QVERIFY(waitFor(Warning, false));
    QVERIFY(!mainWindow().isEmpty());
    for (const QString &file : files) {
        const QStringList before = windowsOf(m_player);
        QProcess second;
        start(second, {clip(file)});
        QVERIFY2(second.waitForFinished(Long), qPrintable(file));
        QCOMPARE(second.exitCode(), 0);
        QVERIFY2(waitFor(Warning, true), qPrintable(file));
        // The running side has closed its end of the connection while the box shows.
        QVERIFY2(!waitForValue([this] { return handOffConnected(); }, [](bool connected) { return !connected; }, Long),
                 qPrintable(file));
        // The box is the player's one new window; Enter closes it.
        auto newWindow = [&] {
            QStringList added = windowsOf(m_player);
            for (const QString &window : before)
                added.removeAll(window);
            return added.size() == 1 ? added.first() : QString();
        };
        const QString box = waitForValue(newWindow, [](const QString &window) { return !window.isEmpty(); }, Long);
        QVERIFY2(!box.isEmpty(), qPrintable(file));
        QVERIFY(xdotool({"windowactivate", "--sync", box}));
        QVERIFY(xdotool({"key", "Return"}));
        QVERIFY2(waitFor(Warning, false), qPrintable(file));
    }

    QProcess third;
    start(third, {clip("red.mp4")});
    QVERIFY(waitFor(Red, true));
    QCOMPARE(m_player.state(), QProcess::Running);
    QVERIFY(third.state() == QProcess::NotRunning || third.waitForFinished(Long));
    QCOMPARE(third.exitCode(), 0);
}

// Alt+A fills the screen with the picture; Esc, Shift+Esc and Ctrl+Esc each take it back into the window.
void tst_ZRPlayer::escapeLeavesFullScreen()
{
    start(m_player, {clip("green.mp4")});
    QVERIFY(waitFor(Green, true));
    for (const QString &keys : QStringList{"Escape", "shift+Escape", "ctrl+Escape"}) {
        QVERIFY2(count(Green) < Windowed, qPrintable(keys));
        QVERIFY2(type("alt+a"), qPrintable(keys));
        QVERIFY2(waitForCount(Green, FullScreen, true), qPrintable(keys));
        QVERIFY2(type(keys), qPrintable(keys));
        QVERIFY2(waitForCount(Green, Windowed, false), qPrintable(keys));
        QVERIFY2(waitFor(Green, true), qPrintable(keys));
    }
}

// Shift+R, the key "Rotate Clockwise 90" shows: the red top half goes to the right.
void tst_ZRPlayer::rotateClockwiseTurnsThePicture()
{
    start(m_player, {clip("halves.mp4")});
    const auto side = [] { return redSide(screenGrab()); };
    QCOMPARE(waitForValue(side, [](const QString &now) { return now == "top"; }, Long), QString("top"));
    QVERIFY(type("shift+r"));
    QCOMPARE(waitForValue(side, [](const QString &now) { return now != "top" && !now.isEmpty(); }, Long),
             QString("right"));
}

// A double click on the picture fills the whole screen with it the first time as every time: no
// title band, border or empty panel column is left around a 4:3 clip on the 4:3 screen.
void tst_ZRPlayer::doubleClickFillsTheScreenFirstTime()
{
    const int screen = 1600 * 1200;
    start(m_player, {clip("green.mp4")});
    QVERIFY(waitFor(Green, true));
    QVERIFY(count(Green) < Windowed);
    for (int entry = 1; entry <= 2; ++entry) {
        const QString window = mainWindow();
        QVERIFY(!window.isEmpty());
        // Two steps: the pointer may rest there already, and the tool waits long for a move that does not come.
        QVERIFY(xdotool({"mousemove", "--window", window, "--sync", "295", "295"}));
        QVERIFY(xdotool({"mousemove", "--window", window, "--sync", "300", "300"}));
        QVERIFY(doubleClickUntil(Green, Windowed, true));
        QVERIFY2(waitForCount(Green, screen - screen / 100, true), qPrintable(QString("entry %1").arg(entry)));
        QVERIFY(doubleClickUntil(Green, Windowed, false));
    }
}

// The bar and the playlist handle float over the player window only: the settings dialog over the
// player stays above them, and a pointer moving over the dialog does not bring the bar up over it.
void tst_ZRPlayer::settingsDialogStaysAboveTheBar()
{
    start(m_player, {clip("green.mp4")});
    QVERIFY(waitFor(Green, true));
    QVERIFY(type("ctrl+v"));
    const QString dialog = waitForValue(
        [this] { return read("xdotool", {"search", "--onlyvisible", "--name", "^Settings$"}).section('\n', 0, 0); },
        [](const QString &window) { return !window.isEmpty(); }, Long);
    QVERIFY(!dialog.isEmpty());
    const QString main = mainWindow();
    const QRect player = TestWindowManager::geometry(main);
    const QRect over = TestWindowManager::geometry(dialog);
    QVERIFY2(player.contains(over), "the dialog opens over the player");

    // The floating pieces are the other windows transient for the main window: the dialog names it as its
    // owner too.
    const QString owner = QString("# 0x%1").arg(main.toULong(), 0, 16);
    const auto floating = [&] {
        QStringList pieces;
        for (const QString &window : TestWindowManager::stacking())
            if (window != dialog && read("xprop", {"-id", window, "WM_TRANSIENT_FOR"}).trimmed().endsWith(owner))
                pieces << window;
        return pieces;
    };

    // The pointer on the player below the dialog brings up the bar (and the handle), under the
    // dialog once the window manager has stacked what the program asked for. It moves on while the
    // stacking is read, which takes a while on a loaded machine, so that the bar does not hide at rest.
    const QPoint below(player.center().x(), (over.bottom() + player.bottom()) / 2);
    int step = 0;
    const auto underTheDialog = [&] {
        if (!movePointer(below + QPoint(++step % 2 * 10, 0)))
            return false;
        const QStringList stack = TestWindowManager::stacking();
        const QStringList pieces = floating();
        for (const QString &piece : pieces)
            if (stack.indexOf(piece) > stack.indexOf(dialog))
                return false;
        return !pieces.isEmpty();
    };
    QVERIFY2(waitForValue(underTheDialog, [](bool under) { return under; }, Long),
             qPrintable(TestWindowManager::stacking().join(' ') + ", dialog " + dialog));

    // Moving over the dialog is leaving the player: the bar and the handle go, though the pointer
    // never rests.
    QElapsedTimer clock;
    clock.start();
    for (int step = 0; !floating().isEmpty(); ++step) {
        QVERIFY2(clock.elapsed() < Long, "the bar stays up over the dialog");
        QVERIFY(movePointer(over.center() + QPoint(step % 2 * 20, 0)));
    }
}

// Alt+O, the key "Add Subtitle File" shows, opens its file dialog over the playing clip.
void tst_ZRPlayer::altOOpensTheSubtitleFileDialog()
{
    start(m_player, {clip("green.mp4")});
    QVERIFY(waitFor(Green, true));
    QVERIFY(type("alt+o"));
    const QString dialog =
        waitForValue([this] { return read("xdotool", {"search", "--onlyvisible", "--name", "^Open Subtitle File$"}); },
                     [](const QString &windows) { return !windows.isEmpty(); }, Long);
    QVERIFY(!dialog.isEmpty());
    QCOMPARE(m_player.state(), QProcess::Running);
}

// The pointer moves over the window from the first seconds on, then rests on the bar, which keeps it up:
// the bar shows over the picture, its Pause button on screen. A bar mapped before the main window was
// stacked under it, up for the program and not for the user, until it was hidden and shown again.
void tst_ZRPlayer::barComesUpAsTheFileStarts()
{
    start(m_player, {clip("sweep.mp4")});
    QVERIFY(waitMoving());
    // The message popup with the clip's title goes, and the main window takes the activation back.
    QVERIFY(messageGone());
    const QString bar = holdBar(TestWindowManager::geometry(mainWindow()));
    QVERIFY2(!bar.isEmpty(), "the bar never came up");
    const auto drawn = [&] { return !pauseButton(TestWindowManager::geometry(bar)).isNull(); };
    QVERIFY(waitForValue(drawn, [](bool shown) { return shown; }, Long));
}

void tst_ZRPlayer::keysActAfterAClickOnTheBar_data()
{
    QTest::addColumn<QString>("click");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("outcome");
    QTest::newRow("Pause, then Space plays again") << "pause" << "space" << "plays";
    QTest::newRow("seek bar, then Space pauses") << "seek" << "space" << "pauses";
    QTest::newRow("seek bar, then Ctrl+Space stops") << "seek" << "ctrl+space" << "stops";
    QTest::newRow("bar, then Alt+A fills the screen") << "bar" << "alt+a" << "fills";
}

// A click on the floating bar leaves the focus with the main window (a desktop's panel comes up over a full-screen
// window that loses it), whose keys of the menus typed then act. The clip's red box sweeps across a green field: it
// moves while playing.
void tst_ZRPlayer::keysActAfterAClickOnTheBar()
{
    QFETCH(QString, click);
    QFETCH(QString, keys);
    QFETCH(QString, outcome);
    start(m_player, {clip("sweep.mp4")});
    QVERIFY(waitMoving());
    const QString main = mainWindow();
    QVERIFY(!main.isEmpty());
    // The title of the clip shows on the message popup first.
    QVERIFY(messageGone());

    // The click, once the bar is held up under the pointer.
    const auto aim = [&] {
        const QString bar = holdBar(TestWindowManager::geometry(main));
        const QRect area = TestWindowManager::geometry(bar);
        if (bar.isEmpty())
            return QPoint();
        if (click == "seek")
            return QPoint(area.left() + area.width() / 3, area.top() + 52);
        if (click == "pause")
            return pauseButton(area);
        return QPoint(area.left() + 5, area.top() + 25);
    };
    const QPoint target = waitForValue(aim, [](const QPoint &found) { return !found.isNull(); }, Long);
    QVERIFY2(!target.isNull(), "no bar to click");
    QVERIFY(movePointer(target));
    QVERIFY(xdotool({"click", "1"}));
    // The seek has ended and the clip plays on; the pause holds it.
    if (click == "seek")
        QVERIFY(waitMoving());
    if (click == "pause")
        QVERIFY(waitStill());
    QCOMPARE(read("xdotool", {"getwindowfocus"}).trimmed(), main);

    QVERIFY(xdotool({"key", keys}));
    // Stop, like Pause, holds the last picture.
    if (outcome == "plays")
        QVERIFY(waitMoving());
    else if (outcome == "pauses" || outcome == "stops")
        QVERIFY(waitStill());
    else
        QVERIFY(waitForCount(Green, FullScreen, true));
}

// Ctrl+T, "Always on top", keeps the player above a window that takes the activation after it, and a
// second press lets that window over it again. All along the clip plays on in the window, the bar comes
// up over it, and the main window keeps its native window: a new one would leave the picture's GL surface
// on the destroyed one (the cover shows, X errors about the program's windows flood the output, the GL
// driver may crash).
void tst_ZRPlayer::alwaysOnTopKeepsThePicture()
{
    const QString messages = clip("alwaysontop.txt");
    m_player.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    m_player.setStandardErrorFile(messages);
    const auto forwarded = qScopeGuard([this] { m_player.setStandardErrorFile(QString()); });
    m_player.setWorkingDirectory(m_dir.path());
    m_player.start(ZR_ROOT_DIR "/bin/ZRPlayer", {clip("sweep.mp4")});
    QVERIFY(m_player.waitForStarted(Long));
    QVERIFY(waitMoving());
    QVERIFY(messageGone());

    // Clear of the player, so that it hides nothing of the picture.
    OtherWindow other;
    other.setGeometry(0, 0, 200, 100);
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other, Long));
    const QString otherId = QString::number(other.winId());

    // The presses' share of the program's messages: what it writes from the first one on.
    QFile output(messages);
    QVERIFY(output.open(QIODevice::ReadOnly));
    QVERIFY(output.seek(output.size()));
    const QString first = mainWindow();
    QVERIFY(!first.isEmpty());
    QStringList own = allWindowsOf(m_player);
    for (const bool onTop : {true, false}) {
        const QString step = onTop ? "first press" : "second press";
        QVERIFY(type("ctrl+t"));
        const QString main = mainWindow();
        QVERIFY2(main == first, qPrintable(step + ": a new main window " + main + " in place of " + first));
        const auto above = [&] { return read("xprop", {"-id", main, "_NET_WM_STATE"}).contains("_NET_WM_STATE_ABOVE"); };
        QVERIFY2(waitForValue(above, [onTop](bool state) { return state == onTop; }, Long) == onTop, qPrintable(step));
        QVERIFY2(waitMoving(), qPrintable(step));
        QCOMPARE(m_player.state(), QProcess::Running);

        const QString bar = holdBar(TestWindowManager::geometry(main));
        QVERIFY2(!bar.isEmpty(), qPrintable(step + ": the bar never came up"));
        const auto drawn = [&] { return !pauseButton(TestWindowManager::geometry(bar)).isNull(); };
        QVERIFY2(waitForValue(drawn, [](bool shown) { return shown; }, Long), qPrintable(step));

        QVERIFY(xdotool({"windowactivate", "--sync", otherId}));
        QVERIFY2(waitStacked(main, otherId, onTop), qPrintable(step + ": " + TestWindowManager::stacking().join(' ')));
        QVERIFY2(waitMoving(), qPrintable(step));
        own << allWindowsOf(m_player);
    }
    QCOMPARE(m_player.state(), QProcess::Running);
    // A window of another program (a frame of the window manager) that goes as the program looks at it may earn
    // a stray error; one about a window of the program's own, or more than a few, tell of the fault.
    const QString written = QString::fromUtf8(output.readAll());
    auto errors = QRegularExpression("XCB error: .*resource id: (\\d+)").globalMatch(written);
    int count = 0;
    for (; errors.hasNext(); ++count)
        QVERIFY2(!own.contains(errors.next().captured(1)), qPrintable(written.left(2000)));
    QVERIFY2(count <= 2, qPrintable(written.left(2000)));
}

// A desktop's taskbar (icewm's, run as tst_zrplayer_icewm) stays under the full-screen player whatever the bar, its menu
// and the keys do: the bar's round Pause button (twice), next frame, previous frame and Stop clicked, each click
// followed by Space, Space, Ctrl+Space, Space, each key telling what it did over the picture (the message window hidden
// and shown again); then the seek bar and the volume dragged, a snapshot taken, the track button's menu opened. The
// keys come while the manager handles nothing, as one far behind on a busy machine; it runs again once the program has
// handled them (the clip plays again after the last Space). After each step, once the manager has caught up, nothing
// of the desktop lies over the player; something there for seconds stays there (icewm's taskbar stayed for minutes).
void tst_ZRPlayer::taskbarStaysUnderTheFullScreenPlayer()
{
    if (!TestWindowManager::hasTaskbar())
        QSKIP("the window manager shows no taskbar");
    start(m_player, {clip("sweep.mp4")});
    QVERIFY(waitMoving());
    const QString main = mainWindow();
    QVERIFY(!main.isEmpty());
    QVERIFY(messageGone());
    QVERIFY(type("alt+a"));
    QVERIFY(waitForCount(Green, FullScreen, true));
    const auto fullScreen = [&] { return TestWindowManager::states(main).contains("_NET_WM_STATE_FULLSCREEN"); };
    QVERIFY(waitForValue(fullScreen, [](bool full) { return full; }, Long));

    QStringList faults;
    // Each look once the manager has handled what came before it: a window of the program's that just went may have
    // left its frame for a moment.
    const auto desktopOver = [&] {
        return TestWindowManager::caughtUp(main, Long) ? TestWindowManager::drawnOver(main, m_player.processId())
                                                 : QStringList{"none: the window manager never answered"};
    };
    const auto look = [&](const QString &after) {
        const QStringList over = waitForValue(desktopOver, [](const QStringList &now) { return now.isEmpty(); }, 10000);
        for (const QString &window : over)
            faults << QString("after %1: window %2 lies over the full-screen player, whose layer is %3")
                          .arg(after, window, read("xprop", {"-id", main, "_WIN_LAYER"}).section('=', 1).trimmed());
    };
    look("entering full screen");

    // The bar held up under the pointer, and where its buttons lie beside the round Pause button, as the bar lays
    // them out.
    QRect bar;
    QPoint pause;
    const auto holdUp = [&] {
        bar = TestWindowManager::geometry(holdBar(TestWindowManager::geometry(main)));
        pause = bar.isValid() ? pauseButton(bar) : QPoint();
        return !pause.isNull();
    };
    const auto click = [&](const QPoint &beside) {
        return waitForValue(holdUp, [](bool held) { return held; }, Long) && movePointer(pause + beside)
               && xdotool({"click", "1"});
    };
    const auto drag = [&](const QPoint &from, const QPoint &to) {
        return movePointer(from) && xdotool({"mousedown", "1"})
               && xdotool({"mousemove", "--sync", QString::number(to.x()), QString::number(to.y())})
               && xdotool({"mouseup", "1"});
    };
    const QList<QPair<QString, QPoint>> buttons{{"Pause", {0, 0}},
                                                {"Pause again", {0, 0}},
                                                {"next frame", {91, 0}},
                                                {"previous frame", {-46, 0}},
                                                {"Stop", {48, 0}}};
    for (const auto &button : buttons) {
        QVERIFY2(click(button.second), qPrintable(button.first));
        look("a click on " + button.first);
        // The click's own message has gone: the first key shows the message window anew.
        QVERIFY(messageGone());
        m_windowManager.pause();
        bool typed = true;
        for (const char *keys : {"space", "space", "ctrl+space", "space"})
            typed = typed && xdotool({"key", keys});
        const bool handled = typed && waitMoving();
        m_windowManager.resume();
        QVERIFY2(handled, qPrintable("the keys after " + button.first));
        look("the keys after " + button.first);
    }
    QVERIFY(waitForValue(holdUp, [](bool held) { return held; }, Long));
    QVERIFY(drag(QPoint(bar.left() + bar.width() / 3, bar.top() + 52), QPoint(bar.center().x(), bar.top() + 52)));
    look("a drag of the seek bar");
    QVERIFY(waitForValue(holdUp, [](bool held) { return held; }, Long));
    QVERIFY(drag(pause + QPoint(200, 0), pause + QPoint(236, 0)));
    look("a drag of the volume");
    QVERIFY(click({-144, 0}));
    look("a snapshot");
    QVERIFY(waitForValue(holdUp, [](bool held) { return held; }, Long));
    QVERIFY(movePointer(QPoint(bar.right() - 56, pause.y())) && xdotool({"click", "1"}));
    look("the track menu opened");
    QVERIFY(xdotool({"key", "Escape"}));
    look("the track menu closed");
    QVERIFY2(faults.isEmpty(), qPrintable("\n" + faults.join("\n")));
}

// SIGTERM, as at a logout, ends the run as a normal quit: the playlist is saved.
void tst_ZRPlayer::terminationSavesThePlaylist()
{
    start(m_player, {clip("red.mp4")});
    QVERIFY(waitFor(Red, true));
    ::kill(pid_t(m_player.processId()), SIGTERM);
    QVERIFY(m_player.waitForFinished(Long));
    QCOMPARE(m_player.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_player.exitCode(), 0);
    QVERIFY(playList().contains(clip("red.mp4")));
}

QTEST_MAIN(tst_ZRPlayer)
#include "tst_zrplayer.moc"
