// The menu manager beside a playing player window in a real X server: jumps, scaling and the
// lists of the open medium, choosing from them, adding a subtitle file, and keys typed through the
// X server.
#include "pictureside.h"
#include "player/playwindowhost.h"
#include "waitforvalue.h"
#include "xkeys.h"

#include "engine/playmetatypes.h"
#include "playlist/qplayhistorymanager.h"
#include "settings_dialog/qsettingdlg.h"
#include "shell/qmenumanager.h"
#include "toolkit/qzrmenu.h"
#include "toolkit/qzrsliderex.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>

using namespace PlayWindowTest;

// Each slot builds its own MenuHost and plays a file afresh, so no player, window or menu carries
// over from one case to the next; only the clips in m_dir are shared.
class tst_MenuCommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void jumps();
    void halfSize();
    void listsOfTheMedium_data();
    void listsOfTheMedium();
    void chapterSeeks();
    void chapterOfALaterTitleSeeksWithinIt();
    void pausedJumpShowsTheNewTime_data();
    void pausedJumpShowsTheNewTime();
    void programsOfAStream();
    void addSubtitleTwice();
    void keysThroughTheXServer();
    void rotationTurnsThePicture_data();
    void rotationTurnsThePicture();

private:
    // Holds the clips made once by initTestCase for every case; QTemporaryDir removes the folder
    // and its files when the test object goes.
    QTemporaryDir m_dir;
};

namespace {

// Timeout in milliseconds for every wait here: 180000 ms is three minutes.
const int Long = 180000;

// The player window's host with the menu manager wired in as the main window wires it.
struct MenuHost : Host
{
    // Every object the manager uses is handed to it before initMenu and updateMenu build the
    // menus, and the window gets the finished manager last.
    MenuHost()
    {
        history.initPlayHistoryList();
        manager = new QMenuManager(&main);
        manager->setPlayObject(&player);
        manager->setSettingManager(&hub);
        manager->setMediaInfos(&infos);
        manager->setMessageForm(popup);
        manager->setPlayHistoryManager(&history);
        manager->setSettingDlg(settingDlg);
        manager->initMenu();
        manager->updateMenu();
        window->setMenuManager(manager);
    }

    // Returns only once the player reports PlayState_Playing, or fails the case after Long.
    void play(const QString &path)
    {
        PlayItemInfo item = probed(path);
        window->PlayVideoFile(&item);
        QTRY_COMPARE_WITH_TIMEOUT(player.getPlayerState(), PlayState_Playing, Long);
    }

    // Matches the whole text exactly. Returns null when no action matches or when the matching
    // action has no submenu.
    QMenu *submenu(QMenu *menu, const QString &text) const
    {
        for (QAction *action : menu->actions())
            if (action->text() == text)
                return action->menu();
        return nullptr;
    }
    // Walks down from the normal menu one text at a time. Once a step finds nothing, every later
    // step stays null, so a wrong path yields nullptr rather than a crash. For example, {"Audio",
    // "Audio Track"} gives the track list.
    QMenu *path(const QStringList &texts) const
    {
        QMenu *menu = manager->getNormalMenu();
        for (const QString &text : texts)
            menu = menu ? submenu(menu, text) : nullptr;
        return menu;
    }
    // Flattens a menu into the form the checks compare against: a separator becomes "|", and a
    // checked entry gets " *" added, as in "Disable *".
    QStringList texts(QMenu *menu) const
    {
        QStringList found;
        for (QAction *action : menu->actions())
            found << (action->isSeparator() ? QString("|") : action->text() + (action->isChecked() ? " *" : ""));
        return found;
    }
    // Reads the popup's label by its object name, so the checks see the text the user last saw.
    QString message() const { return popup->findChild<QLabel *>("m_lblMessage")->text(); }

    QPlayHistoryManager history;
    QMenuManager *manager = nullptr;
};

// The player window as it shows on screen.
QImage onScreen(const QWidget *window)
{
    // Maps the window's origin to screen coordinates so that the grab below covers exactly the
    // window's rectangle.
    const QPoint corner = window->mapToGlobal(QPoint(0, 0));
    // Window id 0 grabs that rectangle from the whole screen. It therefore captures what is really
    // drawn there, not what the widget would render itself.
    return QGuiApplication::primaryScreen()->grabWindow(0, corner.x(), corner.y(), window->width(), window->height()).toImage();
}

// Runs ffmpeg with -y so that reruns overwrite old clips. A run that takes over 120 s or exits
// non-zero fails the case.
void makeClip(const QStringList &arguments)
{
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", QStringList({"-loglevel", "error", "-y"}) + arguments);
    QVERIFY(ffmpeg.waitForFinished(120000));
    QCOMPARE(ffmpeg.exitCode(), 0);
}

}

void tst_MenuCommands::initTestCase()
{
    registerPlayMetaTypes();
    QVERIFY(m_dir.isValid());
    // 32 s at 10 frames a second: long enough for the 26.5 s start of a Ctrl+B row, with room for
    // the step that follows.
    makeClip({"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=10:duration=32", "-c:v", "libx264", "-preset",
              "ultrafast", "-pix_fmt", "yuv420p", m_dir.path() + "/thirty.mp4"});
    // An odd height of 721 and yuv444p, so that halving the size must round: 1280x721 becomes
    // 640x360.
    makeClip({"-f", "lavfi", "-i", "testsrc2=size=1280x721:rate=10:duration=2", "-c:v", "libx264", "-preset",
              "ultrafast", "-pix_fmt", "yuv444p", m_dir.path() + "/odd.mkv"});
    // The dot inside the stem is kept: the menu entry reads "(a.b)[ASS]".
    QFile::copy(fixture("subs.ass"), m_dir.path() + "/a.b.ass");
    // Blue 160x120 with the upper 60 rows filled red, so the red half shows which way the picture
    // points.
    makeClip({"-f", "lavfi", "-i", "color=c=blue:size=160x120:rate=10:duration=60,drawbox=x=0:y=0:w=160:h=60:color=red:t=fill",
              "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", m_dir.path() + "/halves.mp4"});
}

// Ctrl+F moves about ten seconds on; back from 4 s and from exactly 10 s both land at 0.
void tst_MenuCommands::jumps()
{
    MenuHost host;
    host.show();
    host.play(m_dir.path() + "/thirty.mp4");
    // Pausing first keeps the play time at the seek target while the checks read it. Times here
    // are in microseconds.
    host.window->onPausePlay();
    QVERIFY(host.player.setSeek(5000000));
    // Accepts 5 s ± 0.5 s.
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(qint64(host.player.getCurrentPlayTime()) - 5000000) < 500000, Long);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_F, Qt::ControlModifier);
    QCoreApplication::sendEvent(host.window, &press);
    // Accepts 15 s ± 1 s, ten seconds on from the 5 s start.
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(qint64(host.player.getCurrentPlayTime()) - 15000000) < 1000000, Long);
    QCOMPARE(host.message(), QString("Jump Forward 10 sec"));

    // From 4 s a ten second jump would go below zero; from 10 s it lands exactly on zero. Both
    // must end under 0.5 s.
    for (unsigned long long from : {4000000ULL, 10000000ULL}) {
        QVERIFY(host.player.setSeek(from));
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(qint64(host.player.getCurrentPlayTime()) - qint64(from)) < 100000, Long);
        host.manager->actJumpBack();
        QTRY_VERIFY_WITH_TIMEOUT(host.player.getCurrentPlayTime() < 500000, Long);
    }
    // The trailing space is part of the message as it is shown, and the comparison is exact.
    QCOMPARE(host.message(), QString("Jump Back 10 sec "));
}

void tst_MenuCommands::halfSize()
{
    MenuHost host;
    host.show();
    host.play(m_dir.path() + "/odd.mkv");
    // Pixel-size aspect, so that the requested size follows the picture's own pixels.
    host.hub.setAspectRatioAll(RatioType_PixelSize);
    QSignalSpy sizes(host.window, &QMediaPlayWindow::emitScreenSize);
    host.manager->scalingScreen(0);
    // Exactly one size request is expected, carrying half the picture's size.
    QCOMPARE(sizes.count(), 1);
    QCOMPARE(sizes.at(0).at(0).toSize(), QSize(640, 360));
}

void tst_MenuCommands::listsOfTheMedium_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("audioTracks");
    QTest::addColumn<int>("subtitles");
    // The subtitle column is a minimum entry count: texts counts separators as "|", and the check
    // below uses >=.
    QTest::newRow("two audio tracks, one embedded subtitle") << "movie.mkv" << 2 << 3;
    QTest::newRow("subtitle files beside a silent video") << "subs.mkv" << 0 << 6;
}

// "Disable", the embedded tracks and "Video Internal CC" first, files beside the video after them.
void tst_MenuCommands::listsOfTheMedium()
{
    QFETCH(QString, file);
    QFETCH(int, audioTracks);
    QFETCH(int, subtitles);
    MenuHost host;
    host.show();
    host.play(fixture(file));
    const QStringList audio = host.texts(host.path({"Audio", "Audio Track"}));
    // A medium with no audio lists one unchecked "Empty" entry.
    if (audioTracks == 0) {
        QCOMPARE(audio, QStringList({"Empty"}));
    } else {
        QCOMPARE(audio.size(), audioTracks);
        QVERIFY(audio.first().endsWith(" *"));
    }
    const QStringList subtitleTexts = host.texts(host.path({"Subtitle", "Subtitle Track"}));
    QVERIFY2(subtitleTexts.size() >= subtitles, qPrintable(subtitleTexts.join('\n')));
    // With nothing chosen yet, "Disable" is the checked entry.
    QCOMPARE(subtitleTexts.first(), QString("Disable *"));
    QCOMPARE(subtitleTexts.at(2), QString("Video Internal CC"));

    // Choosing the second audio track selects it for the playback object.
    if (audioTracks > 1) {
        // The second entry is index 1. The choice shows up in the hub's SubtitleValue_Info as a
        // zero-based track number.
        host.path({"Audio", "Audio Track"})->actions().at(1)->trigger();
        SubtitleValue_Info selection;
        host.hub.getSubtitle(selection);
        QCOMPARE(selection.m_audioTrack, 1);
        QVERIFY(host.message().startsWith("Audio Track: "));
    }
}

void tst_MenuCommands::chapterSeeks()
{
    MenuHost host;
    host.show();
    host.play(fixture("movie.mkv"));
    // Paused, so that the time read below stays where the chapter put it.
    host.window->onPausePlay();
    QMenu *chapters = host.path({"Player", "Chapter"});
    QVERIFY(chapters);
    QCOMPARE(chapters->actions().size(), 2);
    QVERIFY(chapters->actions().at(1)->text().contains("Ending"));
    chapters->actions().at(1)->trigger();
    // The "Ending" chapter must land at 2 s ± 0.2 s.
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(qint64(host.player.getCurrentPlayTime()) - 2000000) < 200000, Long);
    QVERIFY(host.message().startsWith("Chapter: "));
}

// The second title of a disc starts 20 s into the disc's time line: its chapter is its start.
void tst_MenuCommands::chapterOfALaterTitleSeeksWithinIt()
{
    MenuHost host;
    host.show();
    host.play(fixture("dvdcells"));
    host.path({"Player", "Title"})->actions().at(1)->trigger();
    // The title index changes before playback is back, so both are waited for in turn.
    QTRY_COMPARE_WITH_TIMEOUT(host.infos.m_currentIndex, 1, Long);
    QTRY_COMPARE_WITH_TIMEOUT(host.player.getPlayerState(), PlayState_Playing, Long);
    host.window->onPausePlay();
    QMenu *chapters = host.path({"Player", "Chapter"});
    // The second title has one chapter. The check below needs the play time to count from that
    // title's start and not from the disc's.
    QCOMPARE(chapters->actions().size(), 1);
    chapters->actions().at(0)->trigger();
    // waitForValue hands back the last value it read, so a failure can print where the time
    // stopped.
    const unsigned long long at = waitForValue([&] { return host.player.getCurrentPlayTime(); },
                                               [](unsigned long long t) { return t < 500000; }, Long);
    QVERIFY2(at < 500000, qPrintable(QString::number(at)));
}

void tst_MenuCommands::pausedJumpShowsTheNewTime_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("title");
    QTest::addColumn<qulonglong>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("chapter");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<double>("onBar");
    const QString thirty = m_dir.path() + "/thirty.mp4";
    // A key of 0 means the row triggers the chapter entry instead. A chapter of -1 marks a key
    // row.
    QTest::newRow("Ctrl+F") << thirty << 0 << 5000000ULL << int(Qt::Key_F) << -1 << "00:00:05" << "00:00:15" << 15.0;
    // The label drops the fraction: 26.5 s shows "00:00:26", while the bar is checked at 16.5 s.
    QTest::newRow("Ctrl+B") << thirty << 0 << 26500000ULL << int(Qt::Key_B) << -1 << "00:00:26" << "00:00:16" << 16.5;
    QTest::newRow("Ctrl+B to the start") << thirty << 0 << 4000000ULL << int(Qt::Key_B) << -1 << "00:00:04" << "00:00:00"
                                         << 0.0;
    // From 3 s, chapter 1 goes back to its start at 2 s.
    QTest::newRow("chapter") << fixture("movie.mkv") << 0 << 3000000ULL << 0 << 1 << "00:00:03" << "00:00:02" << 2.0;
    // The bar counts across the disc: the second title starts at 20 s.
    QTest::newRow("chapter of the second disc title") << fixture("dvdcells") << 1 << 2000000ULL << 0 << 0 << "00:00:22"
                                                      << "00:00:20" << 20.0;
}

// Paused, a step shows where it stands; a jump from there moves the time label and the slider to the
// new place at once, and the player stays paused.
void tst_MenuCommands::pausedJumpShowsTheNewTime()
{
    QFETCH(QString, file);
    QFETCH(int, title);
    QFETCH(qulonglong, from);
    QFETCH(int, key);
    QFETCH(int, chapter);
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(double, onBar);
    MenuHost host;
    host.show();
    host.play(file);
    // A later title is chosen first, then playing is waited for before the pause.
    if (title > 0) {
        host.path({"Player", "Title"})->actions().at(title)->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(host.infos.m_currentIndex, title, Long);
        QTRY_COMPARE_WITH_TIMEOUT(host.player.getPlayerState(), PlayState_Playing, Long);
    }
    host.window->onPausePlay();
    QVERIFY(host.player.setSeek(from));
    // One frame step after the seek, while paused, is what must bring the label to the "before"
    // time checked next.
    host.player.videoFrameStepUp();
    const auto label = [&host] { return host.startTime(); };
    QCOMPARE(waitForValue(label, [&](const QString &now) { return now == before; }, Long), before);

    // Ctrl plus the row's key goes to the window as the keyboard would send it; a key of 0 uses
    // the chapter menu.
    if (key) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier);
        QCoreApplication::sendEvent(host.window, &press);
    } else {
        host.path({"Player", "Chapter"})->actions().at(chapter)->trigger();
    }
    QCOMPARE(waitForValue(label, [&](const QString &now) { return now == after; }, Long), after);
    // A disc uses its programs' duration and any other medium its own, converted from microseconds
    // to seconds.
    const double total = (host.infos.m_isDisc ? host.infos.m_programsDuration : host.infos.m_mediaDuration) / 1e6;
    QVERIFY(total > 0);
    // The slider is checked as a percentage of the whole. For a 32 s clip, 15 s is 46.875 and the
    // 0.3 s tolerance is 0.9375.
    const double wanted = 100.0 * onBar / total;
    const double tolerance = 100.0 * 0.3 / total;
    const QZRSliderEx *slider = child<QZRSliderEx>(host.bar, "m_videoProSlider");
    const double value = waitForValue([slider] { return slider->value(); },
                                      [&](double now) { return qAbs(now - wanted) < tolerance; }, Long);
    QVERIFY2(qAbs(value - wanted) < tolerance, qPrintable(QString("%1, not %2").arg(value).arg(wanted)));
    // The jump must not resume playback.
    QVERIFY(host.player.isPause());
    QCOMPARE(host.player.getPlayerState(), PlayState_Paused);
}

// Two programs listed, the current checked; choosing the second plays it (through the player
// window, which rebuilds the menus while the entry's trigger still runs).
void tst_MenuCommands::programsOfAStream()
{
    MenuHost host;
    host.show();
    host.play(fixture("twoprog.ts"));
    QMenu *programs = host.path({"Player", "Program"});
    QVERIFY(programs);
    // Exactly two programs are listed, and the first is checked at the start.
    QCOMPARE(programs->actions().size(), 2);
    QVERIFY(programs->actions().at(0)->isChecked());
    programs->actions().at(1)->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(host.infos.m_currentIndex, 1, Long);
    // The menu is looked up again because choosing rebuilds it; the earlier pointer may no longer
    // be valid.
    QTRY_VERIFY_WITH_TIMEOUT(host.path({"Player", "Program"})->actions().at(1)->isChecked(), Long);
}

// The first time appends "(a.b)[ASS]" and selects it; the second selects the same entry.
void tst_MenuCommands::addSubtitleTwice()
{
    MenuHost host;
    host.show();
    host.play(fixture("movie.mkv"));
    // Counted before adding, so that both runs can expect exactly one entry more.
    const int before = host.texts(host.path({"Subtitle", "Subtitle Track"})).size();
    for (int run = 0; run < 2; ++run) {
        // The handler is set up before actAddSubtitle, because the dialog it answers is opened
        // from inside that call.
        onModal<QFileDialog>(&host, [this](QFileDialog *dialog) {
            // Typed, as selectFile leaves a focused name field alone.
            dialog->findChild<QLineEdit *>("fileNameEdit")->setText(m_dir.path() + "/a.b.ass");
            QMetaObject::invokeMethod(dialog, "accept");
        });
        host.manager->actAddSubtitle();
        const QStringList texts = host.texts(host.path({"Subtitle", "Subtitle Track"}));
        // The second run adds nothing new: the same file is selected again.
        QCOMPARE(texts.size(), before + 1);
        QCOMPARE(texts.last(), QString("(a.b)[ASS] *"));
        QCOMPARE(host.message(), QString("Add Subtitle File: (a.b)[ASS]"));
    }
}

// Shift+1 and Shift+4 typed at the window: "!" and "$" on this layout, still the aspect keys.
void tst_MenuCommands::keysThroughTheXServer()
{
    MenuHost host;
    host.show();
    host.play(fixture("clip.mp4"));
    // The window must be active and focused for the keys typed through the X server to reach it.
    host.main.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&host.main, Long));
    host.window->setFocus();
    // The picture widget inside the video pane. Its size is recorded to see that an aspect change
    // reaches the picture.
    QWidget *view = host.pane("m_mediaVideo")->findChild<QWidget *>();
    QVERIFY(view);
    const QSize original = view->size();
    for (const auto &[key, ratio, text] : {std::make_tuple("shift+1", RatioType_16_9, "16:9"),
                                           std::make_tuple("shift+4", RatioType_3_4, "3:4")}) {
        // pressKeys types through the X server, so the layout turns Shift+1 into "!" before the
        // program sees it.
        QVERIFY(pressKeys(key));
        QTRY_COMPARE_WITH_TIMEOUT(host.hub.getAspectRatio(), ratio, Long);
        QStringList checked;
        // Exactly one aspect entry may be checked, and it must be the one for the key just typed.
        for (const QString &entry : host.texts(host.path({"Video", "Aspect Ratio"})))
            if (entry.endsWith(" *"))
                checked << entry;
        QCOMPARE(checked, QStringList({QString(text) + " *"}));
    }
    QTRY_VERIFY_WITH_TIMEOUT(view->size() != original, Long);
}

void tst_MenuCommands::rotationTurnsThePicture_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("side");
    QTest::newRow("clockwise: the top goes right") << "Rotate Clockwise 90" << "right";
    QTest::newRow("anticlockwise: the top goes left") << "Rotate Anticlockwise 90" << "left";
}

// The entries of the right-click menu turn a picture whose top half is red the way they say.
void tst_MenuCommands::rotationTurnsThePicture()
{
    QFETCH(QString, entry);
    QFETCH(QString, side);
    MenuHost host;
    host.show();
    host.play(m_dir.path() + "/halves.mp4");
    const auto shownSide = [&host] { return redSide(onScreen(host.window)); };
    // Waits until the unrotated picture is on screen with its red half at the top.
    QCOMPARE(waitForValue(shownSide, [](const QString &now) { return now == "top"; }, Long), QString("top"));
    QAction *rotation = nullptr;
    // Searched among the Video menu's own entries. If two entries had the text, the last would be
    // used.
    for (QAction *action : host.path({"Video"})->actions())
        if (action->text() == entry)
            rotation = action;
    QVERIFY(rotation);
    rotation->trigger();
    // Waits past frames where no side is found (an empty result) and past the old "top", then
    // expects the rotation's side.
    QCOMPARE(waitForValue(shownSide, [](const QString &now) { return now != "top" && !now.isEmpty(); }, Long), side);
}

QTEST_MAIN(tst_MenuCommands)
#include "tst_menucommands.moc"
