// The control bar: its controls and skins, the layout of the strip at any width, the clicks that
// leave it as signals, the slots that set what it shows, and Escape.
#include "player/playbtnwidget.h"
#include "services/qianyutil.h"
#include "toolkit/qzrbuttonext.h"
#include "toolkit/qzrsliderex.h"

#include <QLabel>
#include <QMenu>
#include <QSlider>
#include <QtTest>
#include <functional>
#include <memory>

// Makes QMouseEvent pointers known to the meta-type system; with the registration in initTestCase
// it lets a QSignalSpy record signals that carry such a pointer.
Q_DECLARE_METATYPE(QMouseEvent *)

class tst_PlayBtnWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void window();
    void buttons_data();
    void buttons();
    void sliders();
    void layout_data();
    void layout();
    void resizeKeepsTheProgressValue();
    void playThenPause();
    void muteThenUnmute();
    void relayedClicks_data();
    void relayedClicks();
    void setProcessValue_data();
    void setProcessValue();
    void pressAndRelease_data();
    void pressAndRelease();
    void volumeDrag();
    void displaySlots_data();
    void displaySlots();
    void scaleButtons();
    void timeTexts();
    void mouseRelays();
    void escapeLeavesTheBarOpen();
    void menu();

private:
    // Looks a child up by objectName among every descendant of the bar, not just direct children.
    // It returns null when the name is absent or the object is not a T, so a QVERIFY on the result
    // is what turns a renamed member into a clear failure.
    template <class T = QWidget>
    T *child(const char *name) const
    {
        return m_bar->findChild<T *>(QLatin1String(name));
    }
    // Every control checked by name in these tests is a QZRButtonExt, so this saves the template
    // argument at each use.
    QZRButtonExt *button(const char *name) const { return child<QZRButtonExt>(name); }

    // Each test gets a new bar from init and loses it in cleanup, so no state carries over between
    // tests.
    std::unique_ptr<PlayBtnWidget> m_bar;
};

namespace {

// Every signal of the bar, so that a test can tell that only the expected one fired.
const char *const Signals[] = {
    "emitBtnPlay()", "emitBtnPause()", "emitBtnStop()", "emitBtnBack()", "emitBtnFast()", "emitBtnPreVideo()",
    "emitBtnNextVideo()", "emitBtnSnapshoot()", "emitBtnSnapshotMenu()", "emitBtnVolume(bool)",
    "emitBtnFullScreen()", "emitExitFullScreen()", "emitBtnSetting()", "emitBtnTrack()", "emitKeepVideoScale(bool)",
    "sendProgressValue(double)", "sendVolumeValue(double)", "emitSliderPress()", "emitSliderRelease()",
};

// Watches every signal listed in Signals at once. A test builds it after its own set-up calls, so
// only what happens afterwards is counted.
class SignalLog
{
public:
    // The "2" prefix is what Qt's SIGNAL() macro puts in front of a signature, so each spy
    // connects by the string form of the signal.
    explicit SignalLog(QObject *bar)
    {
        // QSignalSpy is a QObject and cannot be copied or moved, so each spy lives behind a
        // unique_ptr.
        for (const char *signature : Signals)
            m_spies.emplace_back(new QSignalSpy(bar, QByteArray("2") + signature));
    }
    // "name xN" for every signal that fired.
    QStringList fired() const
    {
        // The list follows the order of Signals, not the order of firing. When pulling is on in
        // pressAndRelease, sendProgressValue is listed before emitSliderPress even though the
        // press came first.
        QStringList list;
        for (const auto &spy : m_spies)
            if (spy->count())
                list << QString("%1 x%2").arg(QString::fromLatin1(spy->signal()), QString::number(spy->count()));
        return list;
    }
    // The match is by exact text, so the caller must spell the signature as it appears in Signals.
    // qFatal ends the whole run when nothing matches, which is why no return follows it.
    QSignalSpy &spy(const char *signature) const
    {
        for (const auto &spy : m_spies)
            if (spy->signal() == QByteArray(signature))
                return *spy;
        qFatal("no spy for %s", signature);
    }

private:
    std::vector<std::unique_ptr<QSignalSpy>> m_spies;
};

// The path is appended to the resource root and so starts with a slash. A missing file gives a
// null QImage, which the buttons test reports with the path.
QImage skin(const QString &path)
{
    return QImage(QIAnyUtil::getResourcePath() + path);
}

// QRect::right() is x + width - 1. A control placed at rightOf(previous) + 20 therefore leaves 19
// empty columns. For example, a button at x 10 with width 30 ends at 39, and the next one starts
// at 59.
int rightOf(const QWidget *w)
{
    return w->geometry().right();
}

// The click lands at the widget's centre, inside any button however large its skin makes it.
void click(QWidget *widget)
{
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
}

}

// QSignalSpy refuses signals whose argument types are not registered at run time, and mouseRelays
// spies on a signal of the bar with a mouse-event argument.
void tst_PlayBtnWidget::initTestCase()
{
    qRegisterMetaType<QMouseEvent *>();
}

// The bar is shown and exposed before it is sized, so the resize goes through the same layout path
// as a live window. The 800-pixel width is the base that resizeKeepsTheProgressValue adds its 200
// to.
void tst_PlayBtnWidget::init()
{
    m_bar.reset(new PlayBtnWidget);
    m_bar->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_bar.get()));
    m_bar->resize(800, 60);
}

// Destroying the bar here closes it before the next test's init builds another.
void tst_PlayBtnWidget::cleanup()
{
    m_bar.reset();
}

void tst_PlayBtnWidget::window()
{
    // A frameless dialog, stacked with the window that owns it rather than above every window, that
    // does not take the keyboard from it when it shows.
    QCOMPARE(int(m_bar->windowFlags()), 0x803);
    QVERIFY(m_bar->testAttribute(Qt::WA_ShowWithoutActivating));
    QVERIFY(m_bar->testAttribute(Qt::WA_TranslucentBackground));
    QVERIFY(m_bar->testAttribute(Qt::WA_MouseTracking));
    QCOMPARE(m_bar->focusPolicy(), Qt::NoFocus);
    // The bar cannot be dragged or resized by the mouse.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), m_bar->mapToGlobal(QPoint(5, 5)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // A left press at (5, 5) followed by a move to (45, 25) with the button still held would shift
    // a draggable window by (40, 20) or stretch a resizable one.
    QApplication::sendEvent(m_bar.get(), &press);
    const QPoint before = m_bar->pos();
    QMouseEvent move(QEvent::MouseMove, QPointF(45, 25), m_bar->mapToGlobal(QPoint(45, 25)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_bar.get(), &move);
    // The position and size must both be exactly as before the drag.
    QCOMPARE(m_bar->pos(), before);
    QCOMPARE(m_bar->size(), QSize(800, 60));
}

// There is one row per control, named by objectName. The rows with shown false are the controls
// hidden at start: pause, mute, restore and the two scale buttons. The scale pair is also the only
// one with no tooltip.
void tst_PlayBtnWidget::buttons_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("tip");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("shown");
    const struct
    {
        const char *name, *tip, *path;
        bool shown;
    } rows[] = {
        {"m_btnPause", "Pause", "/images/PlayerImage/btn_Pause.png", false},
        {"m_btnPlay", "Play", "/images/PlayerImage/btn_play.png", true},
        {"m_btnBack", "Previous frame", "/images/PlayerImage/btn_back.png", true},
        {"m_btnFast", "Next frame", "/images/PlayerImage/btn_fast.png", true},
        {"m_btnPreVideo", "Previous file", "/images/PlayerImage/btn_previous.png", true},
        {"m_btnNextVideo", "Next file", "/images/PlayerImage/btn_next.png", true},
        {"m_btnSnapshoot", "Snapshot", "/images/PlayerImage/btn_snapshoot.png", true},
        {"m_btnMute", "Volume off", "/images/PlayerImage/btn_volume_off.png", false},
        {"m_btnVolume", "Volume on", "/images/PlayerImage/btn_volume_on.png", true},
        {"m_btnNormalScreen", "Restore", "/images/PlayerImage/btn_back_Screen.png", false},
        {"m_btnFullScreen", "Full screen", "/images/PlayerImage/btn_Full_Screen.png", true},
        {"m_btnScale", "", "/images/PlayerImage/btn_size_scale.png", false},
        {"m_btnWHSize", "", "/images/PlayerImage/btn_size_wh.png", false},
        {"m_btnTrack", "Track", "/images/PlayerImage/btn_track.png", true},
        {"m_btnStop", "Stop", "/images/PlayerImage/btn_stop.png", true},
        {"m_btnSetttings", "Settings", "/images/PlayerImage/btn_setting.png", true},
        {"m_btnSnapshotMenu", "Snapshot menu", "/images/PlayerImage/btn_snapshot_menu.png", true},
    };
    for (const auto &row : rows)
        QTest::newRow(row.name) << row.name << row.tip << row.path << row.shown;
}

void tst_PlayBtnWidget::buttons()
{
    QFETCH(QString, name);
    QFETCH(QString, tip);
    QFETCH(QString, path);
    QFETCH(bool, shown);
    // child takes a C string, so the QString from the data row is converted back to Latin-1.
    QZRButtonExt *b = button(name.toLatin1().constData());
    QVERIFY(b);
    QCOMPARE(b->toolTip(), tip);
    QCOMPARE(b->isVisible(), shown);
    QVERIFY(b->text().isEmpty());
    QCOMPARE(b->focusPolicy(), Qt::NoFocus);
    // The four-frame skin gives the button one frame at half the pixel size.
    const QImage image = skin(path);
    QVERIFY2(!image.isNull(), qPrintable(path));
    // Worked example: a 160 by 40 skin gives a 20 by 20 button.
    QCOMPARE(b->size(), QSize(image.width() / 8, image.height() / 2));
}

// The progress range runs from 0 to 100, so setProcessValue's fraction shows as a percentage. The
// 7-pixel offsets at both ends are what pressAndRelease subtracts to find the track.
void tst_PlayBtnWidget::sliders()
{
    auto *progress = child<QZRSliderEx>("m_videoProSlider");
    auto *volume = child<QZRBaseSlider>("m_volumeSlider");
    QCOMPARE(progress->value(), 0.0);
    QCOMPARE(progress->maximum(), 100.0);
    QCOMPARE(progress->getTLOffset(), 7);
    QCOMPARE(progress->getRBOffset(), 7);
    QVERIFY(progress->format().isEmpty());
    QVERIFY(progress->getButton());
    const QImage thumb = skin("/images/PlayerImage/slider_play_image.png");
    QCOMPARE(progress->getButton()->size(), QSize(thumb.width() / 8, thumb.height() / 2));
    // The volume slider has a fixed size, whatever the width of the bar.
    QCOMPARE(volume->size(), QSize(50, 10));
    QCOMPARE(volume->value(), 0.0);
    QVERIFY(volume->format().isEmpty());
    // The plain slider and the time label exist but stay hidden; setProcessValue and setTimeLabel
    // still feed them.
    QVERIFY(child<QSlider>("m_videoProSlider_2")->isHidden());
    QVERIFY(child<QLabel>("m_timeLabel")->isHidden());
}

// 544 and 545 sit on either side of the width where the centre group switches from hanging off the
// settings button to being centred. 400 and 1240 check each rule well away from that edge.
void tst_PlayBtnWidget::layout_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("narrow");
    QTest::newRow("544: toward the settings button") << 544 << true;
    QTest::newRow("545: about the middle") << 545 << false;
    QTest::newRow("400") << 400 << true;
    QTest::newRow("1240") << 1240 << false;
}

void tst_PlayBtnWidget::layout()
{
    QFETCH(int, width);
    QFETCH(bool, narrow);
    // The bar must take the exact width asked for; otherwise every expected x below would be off.
    m_bar->resize(width, 60);
    QCOMPARE(m_bar->width(), width);
    const int W = width;
    // Controls are centred in a 50-pixel band at the top of the 60-pixel bar. A 20-pixel button
    // gets a top of (50 - 20) / 2 = 15.
    auto top = [](QWidget *w) { return (50 - w->height()) / 2; };

    QWidget *full = button("m_btnFullScreen");
    // The right side is laid out from the edge inward: a 10-pixel margin, then 10 pixels between
    // each button. At W 800 a 20-pixel full-screen button sits at x 770.
    QCOMPARE(full->pos(), QPoint(W - 10 - full->width(), top(full)));
    QWidget *normal = button("m_btnNormalScreen");
    // The restore button takes the full-screen button's place and also its row, so it uses
    // top(full).
    QCOMPARE(normal->pos(), QPoint(W - 10 - normal->width(), top(full)));
    QWidget *track = button("m_btnTrack");
    QCOMPARE(track->pos(), QPoint(full->x() - 10 - track->width(), top(track)));
    QWidget *settings = button("m_btnSetttings");
    QCOMPARE(settings->pos(), QPoint(track->x() - 10 - settings->width(), top(settings)));

    // The centre group, from the real widths of its ten controls.
    const char *const group[] = {"m_btnSnapshoot", "m_btnSnapshotMenu", "m_btnPreVideo", "m_btnBack",
                                 "m_btnPlay",      "m_btnStop",         "m_btnFast",     "m_btnNextVideo",
                                 "m_btnMute",      "m_volumeSlider"};
    // S is the total width of the centre group as the skins make it, so the expected x follows the
    // real images.
    int S = 0;
    for (const char *name : group)
        S += child(name)->width();
    // The check guards against a group whose skins failed to load and left every width near zero.
    QVERIFY(S > 100);
    // Worked example for a wide bar: with W 800 and S 300, x0 = (800 - 145 - 300) / 2 + 5 = 177 +
    // 5 = 182, using integer division. A narrow bar instead starts 147 + S pixels left of the
    // settings button.
    const int x0 = narrow ? settings->x() - 147 - S : (W - 145 - S) / 2 + 5;
    QWidget *snapshot = button("m_btnSnapshoot");
    QCOMPARE(snapshot->pos(), QPoint(x0, top(snapshot)));

    // The menu button overlaps the snapshot button by one column.
    QWidget *menu = button("m_btnSnapshotMenu");
    QCOMPARE(menu->pos(), QPoint(snapshot->x() + snapshot->width() - 1, top(snapshot)));
    // The overlap is exactly one column, not more.
    QCOMPARE(snapshot->geometry().intersected(menu->geometry()).width(), 1);

    // Then each control 20 pixels after the previous one; the pairs share their places.
    const char *const chain[] = {"m_btnSnapshotMenu", "m_btnPreVideo", "m_btnBack", "m_btnPlay",
                                 "m_btnStop",         "m_btnFast",     "m_btnNextVideo", "m_btnVolume"};
    // The loop starts at 1 so that each control is measured from the one before it in the chain.
    for (size_t i = 1; i < std::size(chain); ++i) {
        QWidget *previous = child(chain[i - 1]);
        QWidget *current = child(chain[i]);
        QCOMPARE(current->pos(), QPoint(rightOf(previous) + 20, top(current)));
    }
    // The pause button sits on the play button's spot, and mute on volume's, as the pairs share
    // their places.
    QCOMPARE(button("m_btnPause")->pos(), QPoint(button("m_btnPlay")->x(), top(button("m_btnPause"))));
    QCOMPARE(button("m_btnMute")->pos(), QPoint(button("m_btnVolume")->x(), top(button("m_btnMute"))));
    QWidget *volume = child("m_volumeSlider");
    // Using right() + 5 leaves four empty columns before the volume slider.
    QCOMPARE(volume->pos(), QPoint(rightOf(button("m_btnVolume")) + 5, top(volume)));

    // The progress row under the buttons, between the two time labels.
    QWidget *progress = child("m_videoProSlider");
    QWidget *start = child("m_lblStartTime");
    QWidget *end = child("m_lblEndTime");
    // The slider starts 15 pixels past the start label's width, which is the 10-pixel margin plus
    // a 5-pixel gap, and loses the same 15 on the right. It sits 5 rows under the play button and
    // is 14 high. With both labels 50 wide at W 800, x is 65 and the width is 670.
    QCOMPARE(progress->geometry(), QRect(start->width() + 15, button("m_btnPlay")->geometry().bottom() + 5,
                                         W - 30 - end->width() - start->width(), 14));
    // The hidden plain slider is kept on exactly the same rectangle.
    QCOMPARE(child("m_videoProSlider_2")->geometry(), progress->geometry());
    QCOMPARE(start->pos(), QPoint(10, progress->y()));
    QCOMPARE(end->pos(), QPoint(W - 10 - end->width(), progress->y()));
    // Subtracting one more from the right edge leaves the number of empty columns, here 5 on each
    // side of the slider.
    QCOMPARE(progress->x() - rightOf(start) - 1, 5);
    QCOMPARE(end->x() - rightOf(progress) - 1, 5);
}

void tst_PlayBtnWidget::resizeKeepsTheProgressValue()
{
    // A fraction of 0.42 shows as 42 on the 0 to 100 scale.
    m_bar->setProcessValue(0.42);
    auto *progress = child<QZRSliderEx>("m_videoProSlider");
    const int widthBefore = progress->width();
    m_bar->resize(1000, 60);
    // The labels keep their width, so the slider takes all 200 extra pixels.
    QCOMPARE(progress->width(), widthBefore + 200);
    QCOMPARE(progress->value(), 42.0);
    m_bar->hide();
    m_bar->show();
    // Hiding and showing the bar does not reset the progress value either.
    QCOMPARE(progress->value(), 42.0);
}

void tst_PlayBtnWidget::playThenPause()
{
    SignalLog log(m_bar.get());
    // A play click must fire emitBtnPlay and nothing else, then swap play for pause.
    click(button("m_btnPlay"));
    QCOMPARE(log.fired(), QStringList{"emitBtnPlay() x1"});
    QVERIFY(button("m_btnPause")->isVisible());
    QVERIFY(button("m_btnPlay")->isHidden());
    // getBtnPalyHide reports the same swap that the visibility checks see.
    QVERIFY(m_bar->getBtnPalyHide());

    // The log keeps the earlier play entry, so the list grows to two entries with one of each
    // signal.
    click(button("m_btnPause"));
    QCOMPARE(log.fired(), QStringList({"emitBtnPlay() x1", "emitBtnPause() x1"}));
    QVERIFY(button("m_btnPlay")->isVisible());
    QVERIFY(button("m_btnPause")->isHidden());
}

void tst_PlayBtnWidget::muteThenUnmute()
{
    SignalLog log(m_bar.get());
    QSignalSpy &volume = log.spy("emitBtnVolume(bool)");
    click(button("m_btnVolume"));
    QCOMPARE(volume.count(), 1);
    // Clicking the volume button mutes, so the argument is true; takeFirst empties the spy, so the
    // next click counts from zero again.
    QCOMPARE(volume.takeFirst().at(0).toBool(), true);
    QVERIFY(m_bar->IsMute());
    QVERIFY(button("m_btnMute")->isVisible());

    click(button("m_btnMute"));
    QCOMPARE(volume.count(), 1);
    QCOMPARE(volume.takeFirst().at(0).toBool(), false);
    QVERIFY(!m_bar->IsMute());
    QVERIFY(button("m_btnVolume")->isVisible());
    // Both volume entries were taken off their spy, so an empty list here means no other signal
    // fired during the two clicks.
    QCOMPARE(log.fired(), QStringList());
}

// Each of these buttons only passes its click on as exactly one signal and changes nothing it
// shows.
void tst_PlayBtnWidget::relayedClicks_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("fired");
    QTest::newRow("previous frame") << "m_btnBack" << "emitBtnBack() x1";
    QTest::newRow("next frame") << "m_btnFast" << "emitBtnFast() x1";
    QTest::newRow("previous file") << "m_btnPreVideo" << "emitBtnPreVideo() x1";
    QTest::newRow("next file") << "m_btnNextVideo" << "emitBtnNextVideo() x1";
    QTest::newRow("snapshot") << "m_btnSnapshoot" << "emitBtnSnapshoot() x1";
    QTest::newRow("snapshot menu") << "m_btnSnapshotMenu" << "emitBtnSnapshotMenu() x1";
    QTest::newRow("full screen") << "m_btnFullScreen" << "emitBtnFullScreen() x1";
    QTest::newRow("restore") << "m_btnNormalScreen" << "emitExitFullScreen() x1";
    QTest::newRow("settings") << "m_btnSetttings" << "emitBtnSetting() x1";
    QTest::newRow("track") << "m_btnTrack" << "emitBtnTrack() x1";
    QTest::newRow("stop") << "m_btnStop" << "emitBtnStop() x1";
}

void tst_PlayBtnWidget::relayedClicks()
{
    QFETCH(QString, name);
    QFETCH(QString, fired);
    // Only the restore row turns full screen on, because the restore button is visible only then.
    // Every other row passes false so that the full-screen button shows.
    m_bar->setFullScreen(name == "m_btnNormalScreen");
    QZRButtonExt *b = button(name.toLatin1().constData());
    QVERIFY(b->isVisible());
    // The log is built after setFullScreen, so whatever that call emits is not counted.
    SignalLog log(m_bar.get());
    click(b);
    QCOMPARE(log.fired(), QStringList{fired});
    // The full-screen pair is switched only from outside.
    QCOMPARE(b->isVisible(), true);
}

void tst_PlayBtnWidget::setProcessValue_data()
{
    QTest::addColumn<double>("fraction");
    QTest::addColumn<double>("shown");
    QTest::addColumn<int>("mirrored");
    QTest::newRow("0.5") << 0.5 << 50.0 << 50;
    QTest::newRow("0.999") << 0.999 << 99.9 << 99;
    QTest::newRow("0") << 0.0 << 0.0 << 0;
    QTest::newRow("end: the plain slider stops at its maximum") << 1.0 << 100.0 << 99;
}

void tst_PlayBtnWidget::setProcessValue()
{
    QFETCH(double, fraction);
    QFETCH(double, shown);
    QFETCH(int, mirrored);
    SignalLog log(m_bar.get());
    m_bar->setProcessValue(fraction);
    QCOMPARE(child<QZRSliderEx>("m_videoProSlider")->value(), shown);
    QCOMPARE(child<QSlider>("m_videoProSlider_2")->value(), mirrored);
    // Setting the value from outside must not echo back as sendProgressValue or any other signal.
    QCOMPARE(log.fired(), QStringList());
}

void tst_PlayBtnWidget::pressAndRelease_data()
{
    QTest::addColumn<bool>("pulling");
    QTest::newRow("pulling off") << false;
    QTest::newRow("pulling on") << true;
}

void tst_PlayBtnWidget::pressAndRelease()
{
    QFETCH(bool, pulling);
    // The pulling switch decides whether a press on the progress slider seeks or only reports the
    // press and release.
    m_bar->setProcessEnabledChange(pulling);
    m_bar->setProcessValue(0.2);
    auto *progress = child<QZRSliderEx>("m_videoProSlider");
    // The track is the width minus the 7-pixel offsets at both ends, and the press lands 80% along
    // it. A 670-pixel slider gives a length of 656 and x = 7 + 524 = 531.
    const int length = progress->width() - 14;
    const QPoint at(7 + length * 8 / 10, progress->height() / 2);

    SignalLog log(m_bar.get());
    QTest::mousePress(progress, Qt::LeftButton, Qt::NoModifier, at);
    QCOMPARE(log.spy("emitSliderPress()").count(), 1);
    QTest::mouseRelease(progress, Qt::LeftButton, Qt::NoModifier, at);
    QCOMPARE(log.spy("emitSliderRelease()").count(), 1);
    // With pulling off, the displayed value stays at 20 from setProcessValue and no value is sent.
    if (!pulling) {
        QCOMPARE(progress->value(), 20.0);
        QCOMPARE(log.fired(), QStringList({"emitSliderPress() x1", "emitSliderRelease() x1"}));
        return;
    }
    QCOMPARE(log.fired(),
             QStringList({"sendProgressValue(double) x1", "emitSliderPress() x1", "emitSliderRelease() x1"}));
    const double sent = log.spy("sendProgressValue(double)").first().at(0).toDouble();
    // A whole-pixel press only comes near 0.8, so a tolerance of 0.01 is allowed.
    QVERIFY2(qAbs(sent - 0.8) < 0.01, qPrintable(QString::number(sent)));
    // The slider moves to the sent value, shown as a percentage.
    QCOMPARE(progress->value(), sent * 100.0);
}

void tst_PlayBtnWidget::volumeDrag()
{
    // setVolume uses the same 0 to 100 scale that the slider shows.
    m_bar->setVolume(40.0);
    auto *volume = child<QZRBaseSlider>("m_volumeSlider");
    QCOMPARE(volume->value(), 40.0);
    SignalLog log(m_bar.get());
    // A press at the right end of the track, just inside the right-hand offset, maps to full
    // volume, sent as 1.0.
    QTest::mousePress(volume, Qt::LeftButton, Qt::NoModifier, QPoint(volume->width() - volume->getRBOffset(), 5));
    QCOMPARE(log.spy("sendVolumeValue(double)").count(), 1);
    QCOMPARE(log.spy("sendVolumeValue(double)").first().at(0).toDouble(), 1.0);
    // The volume slider is no progress slider: no seek signals.
    QCOMPARE(log.spy("emitSliderPress()").count(), 0);
}

// An operation is a list of slot names separated by spaces, run in order. The shown column lists
// the visible controls in the fixed order play, pause, volume, mute, full, normal.
void tst_PlayBtnWidget::displaySlots_data()
{
    QTest::addColumn<QString>("operation");
    // Which of play, pause, volume, mute, full screen and restore show afterwards.
    QTest::addColumn<QString>("shown");
    QTest::newRow("after construction") << "" << "play volume full";
    QTest::newRow("begin play") << "VideoBeginPlay(true)" << "pause volume full";
    QTest::newRow("begin play, no argument") << "VideoBeginPlay()" << "pause volume full";
    QTest::newRow("paused") << "VideoBeginPlay(false)" << "play volume full";
    QTest::newRow("finished") << "VideoFinished()" << "play volume full";
    QTest::newRow("stopped") << "OnBtnStop()" << "play volume full";
    QTest::newRow("muted") << "setMute(true)" << "pause mute full";
    QTest::newRow("full screen") << "setFullScreen(true)" << "pause volume normal";
    QTest::newRow("full-screen toggle") << "OnBtnFullScreen()" << "pause volume normal";
    QTest::newRow("toggle with the screen buttons off") << "setBtnScreenEnable(false) OnBtnFullScreen()"
                                                      << "pause volume full";
    QTest::newRow("about hidden") << "setHiddenAbout(true)" << "play volume full";
}

void tst_PlayBtnWidget::displaySlots()
{
    QFETCH(QString, operation);
    QFETCH(QString, shown);
    // Each step of a row must be a key of this map. value() of an unknown key gives an empty
    // std::function, and calling it throws.
    const QMap<QString, std::function<void()>> operations{
        {"VideoBeginPlay(true)", [this] { m_bar->VideoBeginPlay(true); }},
        {"VideoBeginPlay()", [this] { m_bar->VideoBeginPlay(); }},
        {"VideoBeginPlay(false)", [this] { m_bar->VideoBeginPlay(false); }},
        {"VideoFinished()", [this] { m_bar->VideoFinished(); }},
        {"OnBtnStop()", [this] { m_bar->OnBtnStop(); }},
        {"setMute(true)", [this] { m_bar->setMute(true); }},
        {"setFullScreen(true)", [this] { m_bar->setFullScreen(true); }},
        {"OnBtnFullScreen()", [this] { m_bar->OnBtnFullScreen(); }},
        {"setBtnScreenEnable(false)", [this] { m_bar->setBtnScreenEnable(false); }},
        {"setHiddenAbout(true)", [this] { m_bar->setHiddenAbout(true); }},
    };
    // Every row but the first starts from a playing bar.
    if (!operation.isEmpty())
        m_bar->VideoBeginPlay(true);
    // The log starts after the VideoBeginPlay that sets up the row, so only the row's own steps
    // are counted.
    SignalLog log(m_bar.get());
    for (const QString &step : operation.split(' ', Qt::SkipEmptyParts))
        operations.value(step)();
    // The order here is the order of the words in the shown column, so the joined names can be
    // compared directly.
    const std::pair<const char *, const char *> members[] = {
        {"play", "m_btnPlay"}, {"pause", "m_btnPause"},     {"volume", "m_btnVolume"},
        {"mute", "m_btnMute"}, {"full", "m_btnFullScreen"}, {"normal", "m_btnNormalScreen"}};
    QStringList visible;
    for (const auto &[name, member] : members)
        if (button(member)->isVisible())
            visible << name;
    QCOMPARE(visible.join(' '), shown);
    // Of all the slots tried, only OnBtnStop emits anything, and it emits exactly one stop signal.
    QCOMPARE(log.fired(), operation == "OnBtnStop()" ? QStringList{"emitBtnStop() x1"} : QStringList());
}

void tst_PlayBtnWidget::scaleButtons()
{
    QZRButtonExt *scale = button("m_btnScale");
    QZRButtonExt *wh = button("m_btnWHSize");
    // The two scale buttons act as an exclusive pair: the checked one is disabled, so it cannot be
    // unchecked by a second click.
    QVERIFY(scale->isCheckable() && wh->isCheckable());
    m_bar->setScaleShow(true);
    QVERIFY(scale->isVisible() && wh->isVisible());

    SignalLog log(m_bar.get());
    QSignalSpy &keep = log.spy("emitKeepVideoScale(bool)");
    click(scale);
    QCOMPARE(keep.count(), 1);
    // The scale button asks to keep the video's scale (true); the width-and-height button later
    // asks for the opposite (false).
    QCOMPARE(keep.takeFirst().at(0).toBool(), true);
    QVERIFY(scale->isChecked() && !scale->isEnabled());
    QVERIFY(!wh->isChecked() && wh->isEnabled());
    click(wh);
    QCOMPARE(keep.count(), 1);
    QCOMPARE(keep.takeFirst().at(0).toBool(), false);
    QVERIFY(!scale->isChecked() && scale->isEnabled());
    QVERIFY(wh->isChecked() && !wh->isEnabled());

    // Setting the mode from outside updates the pair but emits nothing, so the spy stays empty.
    m_bar->setKeepVideoScale(true);
    QVERIFY(scale->isChecked() && !scale->isEnabled() && !wh->isChecked() && wh->isEnabled());
    QCOMPARE(keep.count(), 0);
    m_bar->setScaleShow(false);
    QVERIFY(scale->isHidden() && wh->isHidden());

    // The results show that the first argument enables the previous-file button and the second the
    // next-file button.
    m_bar->setBtnEnable(false, true);
    QVERIFY(!button("m_btnPreVideo")->isEnabled());
    QVERIFY(button("m_btnNextVideo")->isEnabled());
}

void tst_PlayBtnWidget::timeTexts()
{
    auto *start = child<QLabel>("m_lblStartTime");
    auto *end = child<QLabel>("m_lblEndTime");
    QCOMPARE(start->text(), QString("00:00:00"));
    QCOMPARE(end->text(), QString("00:00:00"));
    QCOMPARE(start->font().family(), QString("Tahoma"));
    QCOMPARE(start->font().pixelSize(), 11);
    QCOMPARE(start->palette().color(QPalette::WindowText), QColor(255, 255, 255));

    // A longer text resizes its label at once; the slider follows at the next resize.
    const int narrow = end->width();
    // The end label widens to fit a three-digit hour at once.
    m_bar->setEndTime("123:45:06");
    QCOMPARE(end->text(), QString("123:45:06"));
    QVERIFY(end->width() > narrow);
    m_bar->setStartTime("00:01:02");
    QCOMPARE(start->text(), QString("00:01:02"));
    // A one-pixel resize forces the layout again. The slider then shrinks to fit the wider label
    // by the same rule as in the layout test.
    m_bar->resize(801, 60);
    QCOMPARE(child("m_videoProSlider")->width(), 801 - 30 - end->width() - start->width());

    m_bar->setTimeLabel("01:00:00 / 02:00:00");
    QCOMPARE(child<QLabel>("m_timeLabel")->text(), QString("01:00:00 / 02:00:00"));
    // The hidden time label still takes its text.
    QVERIFY(child("m_timeLabel")->isHidden());
}

void tst_PlayBtnWidget::mouseRelays()
{
    QSignalSpy enter(m_bar.get(), &PlayBtnWidget::emitEnterEvent);
    QSignalSpy leave(m_bar.get(), &PlayBtnWidget::emitLeaveEvent);
    QSignalSpy moves(m_bar.get(), &PlayBtnWidget::emitMouseMoveEvent);
    // The enter event is sent straight to the bar, so it is counted synchronously.
    QEnterEvent in(QPointF(5, 5), QPointF(5, 5), m_bar->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(m_bar.get(), &in);
    QCOMPARE(enter.count(), 1);
    // A move with no button held reaches the bar only because of the mouse tracking checked in the
    // window test. It may be delivered later, hence QTRY.
    QTest::mouseMove(m_bar.get(), QPoint(6, 5));
    QTRY_VERIFY(moves.count() >= 1);
    QEvent out(QEvent::Leave);
    QApplication::sendEvent(m_bar.get(), &out);
    QCOMPARE(leave.count(), 1);
}

// A QDialog normally rejects and hides on Escape. Here Escape must neither close the bar nor emit
// rejected, whether the bar or a child button gets the key.
void tst_PlayBtnWidget::escapeLeavesTheBarOpen()
{
    QSignalSpy rejected(m_bar.get(), &QDialog::rejected);
    QTest::keyClick(m_bar.get(), Qt::Key_Escape);
    QTest::keyClick(button("m_btnPlay"), Qt::Key_Escape);
    QVERIFY(m_bar->isVisible());
    QCOMPARE(rejected.count(), 0);
    // Other keys pass.
    QTest::keyClick(m_bar.get(), Qt::Key_A);
    QVERIFY(m_bar->isVisible());
}

void tst_PlayBtnWidget::menu()
{
    // The slot pops up a QMenu parented to the bar, which is then found among its children. It may
    // show only after the event loop runs, hence QTRY.
    m_bar->OnBtnSnapSetting();
    QMenu *popup = m_bar->findChild<QMenu *>();
    QVERIFY(popup);
    QTRY_VERIFY(popup->isVisible());
    QStringList texts;
    for (QAction *action : popup->actions())
        texts << action->text();
    // The texts are compared as they stand.
    QCOMPARE(texts, QStringList({"Open Floder", "Settings"}));
    SignalLog log(m_bar.get());
    popup->actions().first()->trigger();
    popup->actions().last()->trigger();
    // Triggering either action emits none of the bar's own signals.
    QCOMPARE(log.fired(), QStringList());
    // Hiding the popup keeps an open menu from grabbing input during the next test.
    popup->hide();
}

// QTEST_MAIN supplies main and the QApplication that the widgets need.
QTEST_MAIN(tst_PlayBtnWidget)
#include "tst_playbtnwidget.moc"
