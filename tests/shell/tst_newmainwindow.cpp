// The main window in a real X server: what it reads from the settings at start, its size and
// place, closing, the hand-over of a path, and the frame: screen size requests, the playlist panel
// toggle, titles, maximise and restore, full screen.
#include "engine/playmetatypes.h"
#include "engine/qmediainfos.h"
#include "engine/qmediasettingmanager.h"
#include "engine/zrhelper.h"
#include "engine/zrqplayobject.h"
#include "player/playbtnwidget.h"
#include "player/qloadingdlg.h"
#include "player/qmediaplaywindow.h"
#include "player/qmessageform.h"
#include "playlist/qhiddendlg.h"
#include "playlist/qplaylistdlg.h"
#include "playlist/qplaylistitem.h"
#include "services/qianyutil.h"
#include "services/qsettingxml.h"
#include "settings_dialog/qsettingdlg.h"
#include "settings_dialog/qsubtitlesettingdlg.h"
#include "shell/newmainwindow.h"
#include "shell/qglobalshortcut.h"
#include "shell/qshortcutmanager.h"
#include "toolkit/qzrbuttonext.h"
#include "toolkit/qzrmessagebox.h"
#include "bytesread.h"
#include "oggchainmaker.h"
#include "codec/monitorrecorder.h"
#include "codec/rqcodec.h"
#include "codec/soundclock.h"
#include "waitforvalue.h"
#include "windowmanager.h"
#include "xkeys.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTemporaryDir>
#include <QX11Info>
#include <QtTest>

#include <xcb/xcb.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

class tst_NewMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void startSettings_data();
    void startSettings();
    void sizeAndPlace();
    void settingsDialogOnFirstUse_data();
    void settingsDialogOnFirstUse();
    void closeDeletesTheDialogsOnce();
    void fileOpenRestoresTheWindow();
    void handedOverFileThatDoesNotPlay_data();
    void handedOverFileThatDoesNotPlay();
    void captureThatDoesNotPlay_data();
    void captureThatDoesNotPlay();
    void screenSize_data();
    void screenSize();
    void panelToggle_data();
    void panelToggle();
    void quickToggles_data();
    void quickToggles();
    void titles();
    void maximiseAndRestore();
    void fullScreen();
    void escapeLeavesFullScreen_data();
    void escapeLeavesFullScreen();
    void systemTray();
    void spaceAfterActivation();
    void keysOnEveryWatchedWindow();
    void keysAfterADialogMappedLate();
    void hotKeysFromTheSettings();
    void longChainWalkedOffTheWindow_data();
    void longChainWalkedOffTheWindow();
    void resumeMovesPictureAndSoundTogether_data();
    void resumeMovesPictureAndSoundTogether();
};

namespace {

const int Long = 180000;

QString fixture(const QString &name)
{
    return QStringLiteral(ZR_FIXTURES_DIR "/") + name;
}

template <class T>
T *child(const QObject *parent, const char *name = nullptr)
{
    return name ? parent->findChild<T *>(QLatin1String(name)) : parent->findChild<T *>();
}

QZRButtonExt *titleButton(const NewMainWindow &window, const QString &tip)
{
    for (QZRButtonExt *button : window.findChildren<QZRButtonExt *>(QString(), Qt::FindDirectChildrenOnly))
        if (button->toolTip() == tip)
            return button;
    return nullptr;
}

QSettingDlg *settingDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<QSettingDlg *>(widget))
            return dialog;
    return nullptr;
}

// The store writes only items that exist: a read makes it first.
void store(const QString &item, const QString &key, const QString &value)
{
    QSettingXml::getItemValue(item, key, value);
    QSettingXml::setItemValue(item, key, value);
}

QString panelSetting()
{
    return QSettingXml::getItemValue("PlayList_Hide_Item", "PlayList_Hide_Item_Value", "?");
}

// Shown and laid out; the panel's stored list is read by then.
void showWindow(NewMainWindow &window)
{
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, Long));
}

// Until the toggle's animations have run out and gone.
void waitForAnimations(const NewMainWindow &window)
{
    QTRY_VERIFY_WITH_TIMEOUT(window.findChildren<QPropertyAnimation *>().isEmpty(), Long);
}

void toggle(NewMainWindow &window)
{
    QVERIFY(QMetaObject::invokeMethod(&window, "isHiddenPlayList"));
}

// Watches a square of the screen from a thread and an X connection of its own, so that it sees the screen change
// while the program's thread is busy: when the square first differs from what it held at the start.
class ScreenWatch
{
public:
    explicit ScreenWatch(const QRect &square)
    {
        m_connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_connection))
            return;
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const auto grab = [this, root, square] {
            xcb_get_image_reply_t *reply = xcb_get_image_reply(
                m_connection, xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, root, int16_t(square.x()),
                                            int16_t(square.y()), uint16_t(square.width()), uint16_t(square.height()), ~0u),
                nullptr);
            QByteArray pixels;
            if (reply)
                pixels = QByteArray(reinterpret_cast<const char *>(xcb_get_image_data(reply)), xcb_get_image_data_length(reply));
            free(reply);
            return pixels;
        };
        const QByteArray first = grab();
        if (first.isEmpty())
            return;
        m_thread = std::thread([this, grab, first] {
            while (!m_stop && grab() == first)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            m_changedAt = MonitorRecorder::seconds(MonitorRecorder::Clock::now());
        });
    }
    ~ScreenWatch()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        xcb_disconnect(m_connection);
    }
    ScreenWatch(const ScreenWatch &) = delete;
    ScreenWatch &operator=(const ScreenWatch &) = delete;

    bool watching() const { return m_thread.joinable(); }
    // Steady-clock seconds; negative while it has not changed.
    double changedAt() const { return m_changedAt; }

private:
    xcb_connection_t *m_connection = nullptr;
    std::atomic<bool> m_stop{false};
    std::atomic<double> m_changedAt{-1};
    std::thread m_thread;
};

// Sees the window system tell a widget of the place or size it had before.
class NoticeWatch : public QObject
{
public:
    NoticeWatch(QWidget &widget, const QRect &before) : m_before(before) { widget.installEventFilter(this); }
    bool seen() const { return m_seen; }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->spontaneous() && event->type() == QEvent::Move)
            m_seen = m_seen || static_cast<QMoveEvent *>(event)->pos() == m_before.topLeft();
        if (event->spontaneous() && event->type() == QEvent::Resize)
            m_seen = m_seen || static_cast<QResizeEvent *>(event)->size() == m_before.size();
        return false;
    }

private:
    const QRect m_before;
    bool m_seen = false;
};

// The X server's notices of where the child windows were and how large before the program moved them on, as they come
// on a busy machine after the move: sent again now, and waited for until Qt has handed each to its widget.
void lateNotices(const QVector<QPair<QWidget *, QRect>> &before)
{
    xcb_connection_t *connection = QX11Info::connection();
    std::vector<std::unique_ptr<NoticeWatch>> watches;
    for (const auto &[child, rect] : before) {
        // An alien widget has no window of its own to be told of.
        if (!child->internalWinId())
            continue;
        watches.push_back(std::make_unique<NoticeWatch>(*child, rect));
        xcb_configure_notify_event_t notice = {};
        notice.response_type = XCB_CONFIGURE_NOTIFY;
        notice.event = notice.window = xcb_window_t(child->internalWinId());
        notice.x = int16_t(rect.x());
        notice.y = int16_t(rect.y());
        notice.width = uint16_t(rect.width());
        notice.height = uint16_t(rect.height());
        xcb_send_event(connection, false, notice.window, XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&notice));
    }
    xcb_flush(connection);
    for (const auto &watch : watches)
        QTRY_VERIFY_WITH_TIMEOUT(watch->seen(), Long);
}

}

void tst_NewMainWindow::initTestCase()
{
    registerPlayMetaTypes();
}

// Every case starts as a first start.
void tst_NewMainWindow::init()
{
    QFile::remove(QIAnyUtil::getAppDataPath() + "/DefaultSetting.xml");
    QFile::remove(QIAnyUtil::getAppDataPath() + "/PlayListFile.xml");
}

void tst_NewMainWindow::startSettings_data()
{
    QTest::addColumn<QString>("panel");
    QTest::addColumn<QString>("playMode");
    QTest::addColumn<QString>("deinterlace");
    QTest::addColumn<bool>("panelHidden");
    QTest::addColumn<int>("expectedMode");
    QTest::addColumn<unsigned>("expectedDeinterlace");
    // An empty text stands for no stored value.
    QTest::newRow("first start") << "" << "" << "" << true << 0 << 1u;
    QTest::newRow("panel N") << "N" << "" << "" << false << 0 << 1u;
    QTest::newRow("panel y") << "y" << "" << "" << false << 0 << 1u;
    QTest::newRow("panel Y, shuffle") << "Y" << "4" << "0" << true << 4 << 0u;
    QTest::newRow("mode 7") << "" << "7" << "" << true << 0 << 1u;
    QTest::newRow("mode abc") << "" << "abc" << "" << true << 0 << 1u;
    QTest::newRow("mode -1, deinterlace abc") << "" << "-1" << "abc" << true << 0 << 0u;
}

void tst_NewMainWindow::startSettings()
{
    QFETCH(QString, panel);
    QFETCH(QString, playMode);
    QFETCH(QString, deinterlace);
    QFETCH(bool, panelHidden);
    QFETCH(int, expectedMode);
    QFETCH(unsigned, expectedDeinterlace);
    if (!panel.isEmpty())
        store("PlayList_Hide_Item", "PlayList_Hide_Item_Value", panel);
    if (!playMode.isEmpty())
        store("PlayMode_Item", "PlayMode_Item_Value", playMode);
    if (!deinterlace.isEmpty())
        store("Deinterlace_Item", "Deinterlace_Item_Value", deinterlace);

    NewMainWindow window;
    auto *list = child<QPlayListDlg>(&window);
    QVERIFY(list);
    QCOMPARE(list->isHidden(), panelHidden);
    QCOMPARE(window.minimumSize(), panelHidden ? QSize(500, 300) : QSize(756, 300));
    QCOMPARE(int(list->getPlayMode()), expectedMode);
    MediaSettting setting;
    child<QMediaSettingManager>(&window)->getMediaSettting(setting);
    QCOMPARE(setting.m_deinterlace, expectedDeinterlace);
    QCOMPARE(setting.m_equalize.m_count, 10);
}

void tst_NewMainWindow::sizeAndPlace()
{
    NewMainWindow window;
    showWindow(window);
    QCOMPARE(window.size(), QSize(1085, 644));
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QCOMPARE(window.pos(), QPoint((available.width() - 1085) / 2, (available.height() - 644) / 2));
    QCOMPARE(window.windowTitle(), QString("ZRPlayer"));
    auto *player = child<QMediaPlayWindow>(&window);
    QCOMPARE(player->geometry(), QRect(4, 26, 1085 - 8, 644 - 30));
}

void tst_NewMainWindow::settingsDialogOnFirstUse_data()
{
    QTest::addColumn<QString>("deinterlace");
    QTest::addColumn<QString>("checked");
    QTest::newRow("disable") << "0" << "m_btnDisable";
    QTest::newRow("auto") << "1" << "m_btnAuto";
    QTest::newRow("enable") << "2" << "m_btnInternet";
}

// The settings dialog is built when first asked for, and shows the values the hub holds by then;
// a second request brings up the same dialog.
void tst_NewMainWindow::settingsDialogOnFirstUse()
{
    QFETCH(QString, deinterlace);
    QFETCH(QString, checked);
    store("Deinterlace_Item", "Deinterlace_Item_Value", deinterlace);
    NewMainWindow window;
    showWindow(window);
    QVERIFY(!settingDialog());

    QWidget *button = child<QWidget>(child<PlayBtnWidget>(&window), "m_btnSetttings");
    QTest::mouseClick(button, Qt::LeftButton);
    QPointer<QSettingDlg> settings = settingDialog();
    QVERIFY(settings);
    QTRY_VERIFY_WITH_TIMEOUT(settings->isVisible(), Long);
    QVERIFY(child<QSubtitleSettingDlg>(settings.data()));
    for (const char *name : {"m_btnDisable", "m_btnAuto", "m_btnInternet"})
        QCOMPARE(child<QAbstractButton>(settings.data(), name)->isChecked(), checked == QLatin1String(name));

    settings->hide();
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(settings->isVisible(), Long);
    QCOMPARE(settingDialog(), settings.data());
}

// Closing deletes the subtitle style dialog before the settings dialog, once; keys and the player
// window's road after the close find neither, and build none again.
void tst_NewMainWindow::closeDeletesTheDialogsOnce()
{
    NewMainWindow window;
    showWindow(window);
    QWidget *settingsButton = child<QWidget>(child<PlayBtnWidget>(&window), "m_btnSetttings");
    QTest::mouseClick(settingsButton, Qt::LeftButton);
    QPointer<QSettingDlg> settings = settingDialog();
    QVERIFY(settings);
    QPointer<QSubtitleSettingDlg> subtitles = child<QSubtitleSettingDlg>(settings.data());
    QVERIFY(subtitles);
    QStringList order;
    connect(subtitles.data(), &QObject::destroyed, this, [&] { order << "subtitle"; });
    connect(settings.data(), &QObject::destroyed, this, [&] { order << "settings"; });

    QVERIFY(window.close());
    QCOMPARE(order, QStringList({"subtitle", "settings"}));
    QVERIFY(settings.isNull());
    QVERIFY(window.close());
    QCOMPARE(order.size(), 2);

    auto *player = child<QMediaPlayWindow>(&window);
    QTest::keyClick(&window, Qt::Key_Space);
    QTest::keyClick(&window, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(player, Qt::Key_Right);
    player->onStopPlay();
    QTest::mouseClick(settingsButton, Qt::LeftButton);
    QVERIFY(!settingDialog());
}

// A path handed over to a minimised window restores it and then plays.
void tst_NewMainWindow::fileOpenRestoresTheWindow()
{
    NewMainWindow window;
    showWindow(window);
    window.showMinimized();
    QTRY_VERIFY_WITH_TIMEOUT(window.isMinimized(), Long);
    auto *list = child<QPlayListDlg>(&window);
    bool minimisedAtPlay = true;
    QString played;
    connect(list, &QPlayListDlg::emitItemPlay, this, [&](PlayItemInfo *item) {
        minimisedAtPlay = window.isMinimized();
        played = item->path;
    });
    window.fileOpen(fixture("clip.mp4"));
    QVERIFY(!window.isMinimized());
    QTRY_COMPARE_WITH_TIMEOUT(played, fixture("clip.mp4"), Long);
    QVERIFY(!minimisedAtPlay);
}

void tst_NewMainWindow::handedOverFileThatDoesNotPlay_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing") << "missing";
    QTest::newRow("not media") << "not media";
    // Only the text when the test runs as root, whom no mode keeps out.
    QTest::newRow("unreadable") << "unreadable";
}

// The user hears of it as of a file given at the first start: "File playback failed!", once
// however many more fail while it shows; nothing is listed.
void tst_NewMainWindow::handedOverFileThatDoesNotPlay()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("handed.mp4");
    if (kind != "missing") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("this is no video\n");
        file.close();
        if (kind == "unreadable")
            QVERIFY(file.setPermissions(QFileDevice::Permissions()));
    }
    NewMainWindow window;
    showWindow(window);
    QStringList messages;
    QTimer answer;
    connect(&answer, &QTimer::timeout, this, [&] {
        if (auto *box = qobject_cast<QZRMessageBox *>(QApplication::activeModalWidget())) {
            messages << box->getMessage();
            // A second failure while the box shows opens no other.
            if (messages.size() == 1)
                window.fileOpen(dir.filePath("another.mp4"));
            box->OnBtnClose();
        }
    });
    answer.start(10);
    window.fileOpen(path);
    QTRY_VERIFY_WITH_TIMEOUT(!messages.isEmpty(), Long);
    QCOMPARE(messages, QStringList({"File playback failed!"}));
    QVERIFY(child<QPlayListDlg>(&window)->getPlayItemInfoList()->isEmpty());
}

void tst_NewMainWindow::captureThatDoesNotPlay_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("fileAfter");
    QTest::newRow("List Play: the next file plays") << int(PlayModel_ListPlay) << true;
    QTest::newRow("Single Loop: tried again, then no more") << int(PlayModel_SingleLoop) << true;
    QTest::newRow("List Cycle, alone: tried again, then no more") << int(PlayModel_ListCycle) << false;
}

// A capture whose two programs never say their picture size opens nothing: "File playback failed!",
// once, and the playlist goes on by its mode instead of asking for the programs for ever.
void tst_NewMainWindow::captureThatDoesNotPlay()
{
    QFETCH(int, mode);
    QFETCH(bool, fileAfter);
    store("PlayMode_Item", "PlayMode_Item_Value", QString::number(mode));
    NewMainWindow window;
    showWindow(window);
    auto *list = child<QPlayListDlg>(&window);
    auto *player = child<ZRQPlayObject>(&window);
    int completions = 0;
    connect(player, &ZRQPlayObject::emitPlayCompleted, &window, [&completions] { ++completions; });
    PlayItemInfo capture;
    QVERIFY(ZRHelper::getMediaInfo(fixture("noheaders.ts"), &capture));
    list->addFileInfoToPlayList(capture);
    if (fileAfter) {
        PlayItemInfo tone;
        QVERIFY(ZRHelper::getMediaInfo(fixture("tone1k.mp3"), &tone));
        list->addFileInfoToPlayList(tone);
    }
    QStringList messages;
    QTimer answer;
    connect(&answer, &QTimer::timeout, this, [&messages] {
        if (auto *box = qobject_cast<QZRMessageBox *>(QApplication::activeModalWidget())) {
            messages << box->getMessage();
            box->OnBtnClose();
        }
    });
    answer.start(10);

    window.fileOpen(capture.path);
    QTRY_VERIFY_WITH_TIMEOUT(!messages.isEmpty(), Long);
    if (mode == PlayModel_ListPlay) {
        QTRY_COMPARE_WITH_TIMEOUT(player->getPlayerState(), PlayState_Playing, Long);
        QCOMPARE(player->getMediaType(), MediaType_Audio);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(completions, 2, Long);
    }
    // Nothing is left going round: the posted events run dry without another completion.
    const int settled = completions;
    for (int round = 0; round < 3; ++round)
        QCoreApplication::sendPostedEvents();
    QCOMPARE(completions, settled);
    QCOMPARE(messages, QStringList({"File playback failed!"}));
}

void tst_NewMainWindow::screenSize_data()
{
    QTest::addColumn<QString>("panel");
    QTest::addColumn<QSize>("expected");
    QTest::newRow("panel hidden") << "Y" << QSize(648, 390);
    QTest::newRow("panel shown") << "N" << QSize(908, 390);
}

void tst_NewMainWindow::screenSize()
{
    QFETCH(QString, panel);
    QFETCH(QSize, expected);
    store("PlayList_Hide_Item", "PlayList_Hide_Item_Value", panel);
    NewMainWindow window;
    showWindow(window);
    QVERIFY(QMetaObject::invokeMethod(&window, "setScreenSize", Q_ARG(QSize, QSize(640, 360))));
    QTRY_COMPARE_WITH_TIMEOUT(window.size(), expected, Long);
}

void tst_NewMainWindow::panelToggle_data()
{
    QTest::addColumn<QSize>("start");
    QTest::addColumn<QSize>("shownSize");
    QTest::newRow("wider than 756: the player shrinks") << QSize(1000, 600) << QSize(1000, 600);
    QTest::newRow("756 or narrower: the window grows") << QSize(700, 500) << QSize(956, 500);
}

// Shown: the panel at the right beside the player, the setting "N" and the larger minimum.
// Hidden: the player takes the width again, the panel slides out and hides, the setting "Y".
// Either way, the X server's notices of the old places and sizes, coming late, leave the layout as it is.
void tst_NewMainWindow::panelToggle()
{
    QFETCH(QSize, start);
    QFETCH(QSize, shownSize);
    NewMainWindow window;
    showWindow(window);
    window.resize(start);
    QTRY_COMPARE_WITH_TIMEOUT(window.size(), start, Long);
    auto *player = child<QMediaPlayWindow>(&window);
    auto *list = child<QPlayListDlg>(&window);
    QVERIFY(list->isHidden());

    QVector<QPair<QWidget *, QRect>> before{{player, player->geometry()}, {list, list->geometry()}};
    toggle(window);
    waitForAnimations(window);
    QTRY_COMPARE_WITH_TIMEOUT(window.size(), shownSize, Long);
    lateNotices(before);
    const int w = shownSize.width();
    const int h = shownSize.height();
    QVERIFY(list->isVisible());
    QCOMPARE(player->geometry(), QRect(4, 26, w - 268, h - 30));
    QCOMPARE(list->geometry(), QRect(w - 260, 26, 256, h - 30));
    QCOMPARE(window.minimumSize(), QSize(756, 300));
    QCOMPARE(panelSetting(), QString("N"));

    before = {{player, player->geometry()}, {list, list->geometry()}};
    toggle(window);
    waitForAnimations(window);
    QCOMPARE(window.size(), shownSize);
    lateNotices(before);
    QVERIFY(list->isHidden());
    QCOMPARE(player->geometry(), QRect(4, 26, w - 8, h - 30));
    QCOMPARE(window.minimumSize(), QSize(500, 300));
    QCOMPARE(panelSetting(), QString("Y"));
}

void tst_NewMainWindow::quickToggles_data()
{
    QTest::addColumn<bool>("startShown");
    QTest::newRow("hidden: show, hide") << false;
    QTest::newRow("shown: hide, show") << true;
}

// A second toggle before the first pair ends: the state of the second holds after both pairs
// would have run out.
void tst_NewMainWindow::quickToggles()
{
    QFETCH(bool, startShown);
    store("PlayList_Hide_Item", "PlayList_Hide_Item_Value", startShown ? "N" : "Y");
    NewMainWindow window;
    showWindow(window);
    auto *list = child<QPlayListDlg>(&window);
    QCOMPARE(list->isVisible(), startShown);
    toggle(window);
    toggle(window);
    waitForAnimations(window);
    QCOMPARE(list->isVisible(), startShown);
    if (startShown)
        QCOMPARE(list->geometry(), QRect(1085 - 260, 26, 256, 644 - 30));
    QCOMPARE(panelSetting(), QString(startShown ? "N" : "Y"));
}

void tst_NewMainWindow::titles()
{
    NewMainWindow window;
    auto *player = child<QMediaPlayWindow>(&window);
    emit player->emitPlayerToChangeTitle("movie.mkv");
    QCOMPARE(window.getDlgTitle(), QString("ZRPlayer - movie.mkv"));
    emit player->emitPlayerToChangeTitle(QString());
    QCOMPARE(window.getDlgTitle(), QString("ZRPlayer"));
    QCOMPARE(window.windowTitle(), QString("ZRPlayer"));
}

void tst_NewMainWindow::maximiseAndRestore()
{
    NewMainWindow window;
    showWindow(window);
    QZRButtonExt *maximise = titleButton(window, "Maximize");
    QZRButtonExt *restore = titleButton(window, "Restore");
    QVERIFY(maximise && restore);
    QVERIFY(maximise->isVisible() && restore->isHidden());
    QTest::mouseClick(maximise, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(window.isMaxSize(), Long);
    QVERIFY(maximise->isHidden() && restore->isVisible());
    QTest::mouseClick(restore, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!window.isMaxSize(), Long);
    QVERIFY(maximise->isVisible() && restore->isHidden());
}

// Full screen hides the panel and swaps the bar's pair of buttons; leaving it shows the panel,
// which a hidden playlist keeps beyond the right edge.
void tst_NewMainWindow::fullScreen()
{
    NewMainWindow window;
    showWindow(window);
    auto *player = child<QMediaPlayWindow>(&window);
    auto *list = child<QPlayListDlg>(&window);
    auto *bar = child<PlayBtnWidget>(&window);
    QSignalSpy modes(&window, &NewMainWindow::emitMainWinwowFullScreen);

    emit player->emitIsFullScreen();
    QVERIFY(window.isFullScreen());
    QCOMPARE(modes.count(), 1);
    QCOMPARE(modes.at(0).at(0).toBool(), true);
    QVERIFY(NewMainWindow::m_bFullscreen);
    QVERIFY(list->isHidden());
    QVERIFY(child<QWidget>(bar, "m_btnFullScreen")->isHidden());
    QVERIFY(!child<QWidget>(bar, "m_btnNormalScreen")->isHidden());
    QTRY_COMPARE_WITH_TIMEOUT(player->geometry(), QRect(QPoint(0, 0), window.size()), Long);

    emit player->emitIsFullScreen();
    QVERIFY(!window.isFullScreen());
    QCOMPARE(modes.count(), 2);
    QCOMPARE(modes.at(1).at(0).toBool(), false);
    QVERIFY(!NewMainWindow::m_bFullscreen);
    QVERIFY(!list->isHidden());
    QVERIFY(!child<QWidget>(bar, "m_btnFullScreen")->isHidden());
    QVERIFY(child<QWidget>(bar, "m_btnNormalScreen")->isHidden());
    QTRY_VERIFY_WITH_TIMEOUT(list->x() >= window.width(), Long);
}

void tst_NewMainWindow::escapeLeavesFullScreen_data()
{
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Esc") << int(Qt::NoModifier);
    QTest::newRow("Shift+Esc") << int(Qt::ShiftModifier);
    QTest::newRow("Ctrl+Esc") << int(Qt::ControlModifier);
}

// Esc leaves full screen and, in a window, stays there.
void tst_NewMainWindow::escapeLeavesFullScreen()
{
    QFETCH(int, modifiers);
    NewMainWindow window;
    showWindow(window);
    auto *player = child<QMediaPlayWindow>(&window);
    emit player->emitIsFullScreen();
    QVERIFY(window.isFullScreen());
    for (QWidget *target : {static_cast<QWidget *>(&window), static_cast<QWidget *>(player)}) {
        QTest::keyClick(target, Qt::Key_Escape, Qt::KeyboardModifiers(modifiers));
        QVERIFY(!window.isFullScreen());
        QVERIFY(!NewMainWindow::m_bFullscreen);
        QTest::keyClick(target, Qt::Key_Escape, Qt::KeyboardModifiers(modifiers));
        QVERIFY(!window.isFullScreen());
        emit player->emitIsFullScreen();
        QVERIFY(window.isFullScreen());
    }
}

// No tray on this X server: the program says so and goes on; a click on the icon, where there is
// one, shows a minimised window again.
void tst_NewMainWindow::systemTray()
{
    NewMainWindow window;
    showWindow(window);
    QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("System tray: this desktop has none"));
    QVERIFY(QMetaObject::invokeMethod(&window, "InitSystemTray"));
    QVERIFY(window.isVisible());

    for (const auto reason : {QSystemTrayIcon::Context, QSystemTrayIcon::DoubleClick}) {
        window.showMinimized();
        QTRY_VERIFY_WITH_TIMEOUT(window.isMinimized(), Long);
        QVERIFY(QMetaObject::invokeMethod(&window, "iconActivated", Q_ARG(QSystemTrayIcon::ActivationReason, reason)));
        QCOMPARE(window.isMinimized(), reason == QSystemTrayIcon::Context);
    }
}

// A window activated from outside (a task bar, a window manager's focus) gives its keys to the player: Space
// pauses, never presses a title button that took the focus (Close quit the program).
void tst_NewMainWindow::spaceAfterActivation()
{
    NewMainWindow window;
    showWindow(window);
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window, Long));
    QWidget *focus = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
    QTest::keyClick(focus, Qt::Key_Space);
    QVERIFY(window.isVisible());
    // The player's keys reach it from there: Shift+F speeds up.
    QTest::keyClick(focus, Qt::Key_F, Qt::ShiftModifier);
    AudioSettings audio;
    child<QMediaSettingManager>(&window)->getAudioSettings(audio);
    QCOMPARE(audio.m_speed, 120u);
}

// The key filter watches the main window, the bar, the overlay, the popup and the player window:
// Shift+F speeds up from each of them, and none of them sees the key.
void tst_NewMainWindow::keysOnEveryWatchedWindow()
{
    NewMainWindow window;
    showWindow(window);
    auto *hub = child<QMediaSettingManager>(&window);
    const QList<QWidget *> watched = {&window, child<PlayBtnWidget>(&window), child<QHiddenDlg>(&window),
                                      child<QMessageForm>(&window), child<QMediaPlayWindow>(&window)};
    unsigned int expected = 100;
    for (QWidget *target : watched) {
        QVERIFY(target);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_F, Qt::ShiftModifier);
        QCoreApplication::sendEvent(target, &press);
        QVERIFY2(press.isAccepted(), target->metaObject()->className());
        expected += 20;
        AudioSettings audio;
        hub->getAudioSettings(audio);
        QCOMPARE(audio.m_speed, expected);
    }
}

// A dialog shown and closed again before the window manager mapped it (the loading dialog of a quick load) is
// mapped all the same and given the focus: a key typed then still reaches the player, and the main window takes
// the focus back.
void tst_NewMainWindow::keysAfterADialogMappedLate()
{
    NewMainWindow window;
    showWindow(window);
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window, Long));
    QLoadingDlg loading(child<QMediaPlayWindow>(&window));
    loading.show();
    loading.close();
    OtherXClient windowManager;
    windowManager.mapAndFocus(loading.winId());
    QVERIFY(pressKeys("shift+f"));
    auto *hub = child<QMediaSettingManager>(&window);
    const auto speed = [hub] {
        AudioSettings audio;
        hub->getAudioSettings(audio);
        return audio.m_speed;
    };
    QCOMPARE(waitForValue(speed, [](unsigned int now) { return now != 100; }, Long), 120u);
    QCOMPARE(waitForValue([] { return QApplication::activeWindow(); },
                          [&window](QWidget *active) { return active == &window; }, Long),
             &window);
}

// A stored hot key that does not read back is rewritten to its default; the four are registered.
void tst_NewMainWindow::hotKeysFromTheSettings()
{
    store("SHORTCUT_SET", "Pause_shortcut", "no star");
    NewMainWindow window;
    window.InitShortcut();
    QCOMPARE(QSettingXml::getItemValue("SHORTCUT_SET", "Pause_shortcut", "?"), QString("201326592*16777273"));
    QVERIFY(QShortCutManager::getShortCutManagerObject()->GetItemForType(QGlobalShortCut::ShortCutPause));
}

void tst_NewMainWindow::longChainWalkedOffTheWindow_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<bool>("pause");
    QTest::newRow("the playlist") << "playlist" << false;
    QTest::newRow("the playlist, paused at once") << "playlist" << true;
    QTest::newRow("the history menu") << "history" << false;
}

// A chained Ogg file past 64 MiB that no loading run of this run probed, kept by the playlist and the history of an
// earlier run, plays with little of it read on the window's thread: its links are found by a walk of the library's
// own, shared by the prober and the player. The total time shown, the prober's length (which the media information
// dialog shows) and the playlist's row follow the length as it is found, also while paused, to the whole of it.
void tst_NewMainWindow::longChainWalkedOffTheWindow()
{
    QFETCH(QString, from);
    QFETCH(bool, pause);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath("long.ogg");
    QVERIFY2(OggChainMaker::join({OggChainMaker::link(folder.path(), 440, 0, 4),
                                  OggChainMaker::link(folder.path(), 880, 0, 100)},
                                 path),
             "ffmpeg made no chain");
    // 61.44 s and 1536 s.
    const unsigned long long length = 1597440000;
    PlayItemInfo stored;
    stored.path = path;
    stored.Filename = "long.ogg";
    stored.Size_ = static_cast<unsigned long long>(QFileInfo(path).size());
    stored.Duration_ = length;
    QSettingXml::savePlayListInfoList({&stored});
    QSettingXml::saveHistoryInfoList({&stored});
    const auto forget = qScopeGuard([] { QSettingXml::clearHistoryInfo(); });
    // The panel shown reads the stored list.
    store("PlayList_Hide_Item", "PlayList_Hide_Item_Value", "N");

    NewMainWindow window;
    showWindow(window);
    // The list reads its rows a moment after the window shows.
    auto *list = child<QPlayListDlg>(&window);
    const QList<QPlayListItem *> rows = waitForValue([list] { return list->findChildren<QPlayListItem *>(); },
                                                     [](const QList<QPlayListItem *> &rows) { return !rows.isEmpty(); },
                                                     Long);
    QCOMPARE(rows.size(), 1);
    const qint64 before = bytesRead("thread-self");
    if (from == "playlist") {
        QTest::mouseDClick(rows.first(), Qt::LeftButton, {}, QPoint(40, 15));
    } else {
        QAction *entry = nullptr;
        for (QAction *action : window.findChildren<QAction *>())
            if (action->text() == "1." + path)
                entry = action;
        QVERIFY(entry);
        entry->trigger();
    }
    auto *player = child<ZRQPlayObject>(&window);
    QCOMPARE(player->getPlayerState(), PlayState_Playing);
    if (pause)
        child<QMediaPlayWindow>(&window)->onPausePlay();
    const QString whole = ZRHelper::getTime(length);
    auto *end = child<QLabel>(child<PlayBtnWidget>(&window), "m_lblEndTime");
    QCOMPARE(waitForValue([end] { return end->text(); }, [&](const QString &text) { return text == whole; }, Long),
             whole);
    const qint64 read = bytesRead("thread-self") - before;
    QVERIFY2(read >= 0 && read < (4 << 20),
             qPrintable(QStringLiteral("%1 of %2 bytes read on the window's thread").arg(read).arg(stored.Size_)));
    auto *infos = child<QMediaInfos>(&window);
    QVERIFY2(qAbs(qint64(infos->m_mediaDuration) - qint64(length)) < 1000,
             qPrintable(QString::number(infos->m_mediaDuration)));
    QCOMPARE(infos->m_programsDuration, infos->m_mediaDuration);
    QCOMPARE(rows.first()->getPlayItemInfo()->Duration_, infos->m_mediaDuration);
    QCOMPARE(player->getPlayerState(), pause ? PlayState_Paused : PlayState_Playing);
}

void tst_NewMainWindow::resumeMovesPictureAndSoundTogether_data()
{
    QTest::addColumn<bool>("button");
    QTest::newRow("the bar's play button") << true;
    QTest::newRow("Space") << false;
}

// Full screen, played on after a pause long enough to let the sound device go: the picture moves again with the
// sound, from the bar's play button (which pushes the settings in force once more first) as from Space. Settings
// pushed as they are change nothing: the paused picture is not made and drawn again before the next one.
void tst_NewMainWindow::resumeMovesPictureAndSoundTogether()
{
    QFETCH(bool, button);
    TestWindowManager manager;
    QVERIFY(manager.start(Long));
    QTemporaryDir dir;
    const QString clip = dir.filePath("turning.mp4");
    // Its hues turn, so that every picture differs all over from the one before; under a steady tone.
    QCOMPARE(QProcess::execute("ffmpeg", {"-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                                          "testsrc2=size=1280x720:rate=25:duration=20,hue=h=t*200", "-f", "lavfi", "-i",
                                          "sine=frequency=1000:duration=20", "-c:v", "libx264", "-preset", "ultrafast",
                                          "-pix_fmt", "yuv420p", "-c:a", "aac", clip}),
             0);
    NewMainWindow window;
    showWindow(window);
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window, Long));
    auto *player = child<ZRQPlayObject>(&window);
    auto *pane = child<QMediaPlayWindow>(&window);
    auto *bar = child<PlayBtnWidget>(&window);
    window.fileOpen(clip);
    QTRY_COMPARE_WITH_TIMEOUT(player->getPlayerState(), PlayState_Playing, Long);
    emit pane->emitIsFullScreen();
    const uint64_t handle = player->getPlayer();
    QVERIFY(waitForValue([&] { return codecGetCurrentTime(handle); }, [](uint64_t at) { return at >= 1000000; }, Long)
            >= 1000000);
    const bool server = soundServerStreams() >= 0;
    // Recording before the pause keeps the sink's latency short, as a player's stream does.
    std::unique_ptr<MonitorRecorder> monitor;
    if (server) {
        monitor = std::make_unique<MonitorRecorder>();
        QVERIFY(monitor->recording());
    }
    const auto press = [&](const char *barButton) {
        if (button)
            QTest::mouseClick(child<QWidget>(bar, barButton), Qt::LeftButton);
        else
            QTest::keyClick(&window, Qt::Key_Space);
    };
    press("m_btnPause");
    QTRY_VERIFY_WITH_TIMEOUT(player->isPause(), Long);
    if (server)
        QCOMPARE(waitForValue(soundServerStreams, [](int n) { return n == 0; }, Long), 0);
    else
        QTest::qWait(1500);
    int64_t repeated = 0;
    codecGetFrameCounts(handle, nullptr, &repeated, nullptr);
    const QWidget *video = child<QWidget>(pane, "m_mediaVideo");
    ScreenWatch screen(QRect(video->mapToGlobal(video->rect().center()) - QPoint(32, 32), QSize(64, 64)));
    QVERIFY(screen.watching());
    const auto clicked = MonitorRecorder::Clock::now();
    press("m_btnPlay");
    const double moved = waitForValue([&] { return screen.changedAt(); }, [](double at) { return at >= 0; }, Long);
    QVERIFY(moved >= 0);
    int64_t repeatedSince = 0;
    codecGetFrameCounts(handle, nullptr, &repeatedSince, nullptr);
    const double pictureAfter = moved - MonitorRecorder::seconds(clicked);
    double soundAfter = pictureAfter;
    if (server) {
        QVERIFY(waitForValue([&] { return monitor->heardSince(clicked); }, [](double heard) { return heard >= 0.1; },
                             Long) >= 0.1);
        soundAfter = monitor->firstHeardSince(clicked) - MonitorRecorder::seconds(clicked);
    }
    qInfo("the picture moved %.3f s and the sound came %.3f s after the %s", pictureAfter, soundAfter,
          button ? "click" : "key");
    QCOMPARE(repeatedSince - repeated, int64_t(0));
    // Bounds that two busy cores keep with a 720p picture drawn without a graphics card; the figures of a quiet
    // machine are in the bench.
    QVERIFY2(pictureAfter < 3 && soundAfter < 3,
             qPrintable(QStringLiteral("picture %1 s, sound %2 s").arg(pictureAfter).arg(soundAfter)));
}

QTEST_MAIN(tst_NewMainWindow)
#include "tst_newmainwindow.moc"
