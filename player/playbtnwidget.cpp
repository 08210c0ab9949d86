/*
 * Builds the frameless control bar of the player: play and pause, stop, frame and file steps,
 * snapshot, track, settings, full screen, scale, a progress slider and a volume slider. Most
 * clicks are re-sent at once as signals of the bar. The play and pause, volume and mute, and full
 * and normal screen buttons each share one place, and which one of a pair is hidden holds the
 * state that the setters and getters read and change. ResizeVideoWindow places every control by
 * hand from the bar's width. The bar filters its own events to record its activation and to keep
 * Escape from closing it.
 */
#include "player/playbtnwidget.h"

#include "player/qmediaplaywindowflags.h"
#include "services/qianyutil.h"
#include "toolkit/qinitctrlstyle.h"
#include "ui_playbtnwidget.h"

#include <QAction>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>

namespace {

// Owned by the main window, the bar is stacked with it: above its picture, under any other window.
const Qt::WindowFlags BarFlags = Qt::Dialog | Qt::FramelessWindowHint;

// Buttons sit centred in the top 50 pixels; the progress row lies below them.
int bandTop(const QWidget *control)
{
    // A 30-pixel button gets a top of 10; a 31-pixel one gets 19 / 2 = 9, the division cutting the
    // odd pixel.
    return (50 - control->height()) / 2;
}

int rightOf(const QWidget *control)
{
    // QRect::right() is x + width - 1, so a control moved to rightOf(a) + 20 leaves 19 free pixels
    // after a.
    return control->geometry().right();
}

}

PlayBtnWidget::PlayBtnWidget(QWidget *parent) : QZRDialog(parent), ui(new Ui_PlayBtnWidget)
{
    // The ui controls must exist before InitCtrl and InitBtn style them and before the loop below
    // reaches them.
    ui->setupUi(this);
    setMoveTopHeight(0);
    setWindowFlags(BarFlags);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_MouseTracking);
    setAttribute(Qt::WA_TranslucentBackground);
    setStretchPolicy(StretchNone);
    setFocusPolicy(Qt::NoFocus);
    InitCtrl();
    InitBtn();
    // Nothing on the bar takes the focus, the sliders' thumbs (push buttons) included: a thumb with
    // the focus would take Space for itself, and the keys of the menus must act after any click here.
    for (QWidget *control : findChildren<QWidget *>())
        control->setFocusPolicy(Qt::NoFocus);
    // The menu is made after the focus loop, so the QMenu created with this bar as parent is not
    // among the children set to NoFocus.
    InitMenu();
    InitConnect();
    setBackgroundImage(QIAnyUtil::getResourcePath("/images/PlayerImage/btn_background.png"), false);
    const rectSize corner{20, 20};
    setGridViewInfo(corner, corner, corner, corner);
    // The bar is its own filter, so eventFilter below sees its activation and key events first.
    installEventFilter(this);
}

PlayBtnWidget::~PlayBtnWidget()
{
    delete ui;
}

void PlayBtnWidget::InitCtrl()
{
    for (QLabel *label : {ui->m_timeLabel, ui->m_lblStartTime, ui->m_lblEndTime}) {
        QInitCtrlStyle::InitFont(label, 11);
        QInitCtrlStyle::InitPalette(label, QPalette::WindowText, QColor(255, 255, 255));
        // Sizing each label to its text now gives ResizeVideoWindow label widths to lay out the
        // progress row before any time is shown.
        label->adjustSize();
    }
}

void PlayBtnWidget::InitBtn()
{
    struct Button
    {
        QZRButtonExt *button;
        const char *skin;
        const char *tip;
    };
    const Button buttons[] = {
        {ui->m_btnPause, "/images/PlayerImage/btn_Pause.png", QT_TRANSLATE_NOOP("QObject", "Pause")},
        {ui->m_btnPlay, "/images/PlayerImage/btn_play.png", QT_TRANSLATE_NOOP("QObject", "Play")},
        {ui->m_btnBack, "/images/PlayerImage/btn_back.png", QT_TRANSLATE_NOOP("QObject", "Previous frame")},
        {ui->m_btnFast, "/images/PlayerImage/btn_fast.png", QT_TRANSLATE_NOOP("QObject", "Next frame")},
        {ui->m_btnPreVideo, "/images/PlayerImage/btn_previous.png", QT_TRANSLATE_NOOP("QObject", "Previous file")},
        {ui->m_btnNextVideo, "/images/PlayerImage/btn_next.png", QT_TRANSLATE_NOOP("QObject", "Next file")},
        {ui->m_btnSnapshoot, "/images/PlayerImage/btn_snapshoot.png", QT_TRANSLATE_NOOP("QObject", "Snapshot")},
        {ui->m_btnMute, "/images/PlayerImage/btn_volume_off.png", QT_TRANSLATE_NOOP("QObject", "Volume off")},
        {ui->m_btnVolume, "/images/PlayerImage/btn_volume_on.png", QT_TRANSLATE_NOOP("QObject", "Volume on")},
        {ui->m_btnNormalScreen, "/images/PlayerImage/btn_back_Screen.png", QT_TRANSLATE_NOOP("QObject", "Restore")},
        {ui->m_btnFullScreen, "/images/PlayerImage/btn_Full_Screen.png", QT_TRANSLATE_NOOP("QObject", "Full screen")},
        {ui->m_btnScale, "/images/PlayerImage/btn_size_scale.png", nullptr},
        {ui->m_btnWHSize, "/images/PlayerImage/btn_size_wh.png", nullptr},
        {ui->m_btnTrack, "/images/PlayerImage/btn_track.png", QT_TRANSLATE_NOOP("QObject", "Track")},
        {ui->m_btnStop, "/images/PlayerImage/btn_stop.png", QT_TRANSLATE_NOOP("QObject", "Stop")},
        {ui->m_btnSetttings, "/images/PlayerImage/btn_setting.png", QT_TRANSLATE_NOOP("QObject", "Settings")},
        {ui->m_btnSnapshotMenu, "/images/PlayerImage/btn_snapshot_menu.png", QT_TRANSLATE_NOOP("QObject", "Snapshot menu")},
    };
    // The tips are marked with QT_TRANSLATE_NOOP under the "QObject" context, so QObject::tr finds
    // their translations here; a null tip leaves a button without a tooltip.
    for (const Button &entry : buttons) {
        entry.button->setButtonImage(QIAnyUtil::getResourcePath(entry.skin), true);
        if (entry.tip)
            entry.button->setToolTip(QObject::tr(entry.tip));
    }
    ui->m_btnPause->setAttribute(Qt::WA_MouseTracking);
    ui->m_btnPlay->setAttribute(Qt::WA_MouseTracking);
    // At start the bar shows Play, Volume and Full screen of their pairs, and the scale buttons
    // stay hidden until setScaleShow; the second progress slider only copies the first one's
    // geometry and value.
    const std::initializer_list<QWidget *> hidden{ui->m_timeLabel, ui->m_btnPause, ui->m_btnMute,
                                                  ui->m_btnNormalScreen, ui->m_btnScale, ui->m_btnWHSize,
                                                  ui->m_videoProSlider_2};
    for (QWidget *control : hidden)
        control->hide();

    // The progress slider works in 0 to 100, as setProcessValue scales a fraction by 100.
    ui->m_videoProSlider->setBtnImage(QIAnyUtil::getResourcePath("/images/PlayerImage/slider_play_image.png"));
    ui->m_videoProSlider->setBottomImage(QIAnyUtil::getResourcePath("/images/PlayerImage/slider_play_bottom.png"));
    ui->m_videoProSlider->setTopImage(QIAnyUtil::getResourcePath("/images/PlayerImage/slider_play_top.png"));
    ui->m_videoProSlider->setOffset(7, 7);
    ui->m_videoProSlider->setCircle(true);
    ui->m_videoProSlider->setCircleLenght(1);
    ui->m_videoProSlider->setFormat(QString());
    ui->m_videoProSlider->setValue(0.0);

    ui->m_volumeSlider->setBottomImage(QIAnyUtil::getResourcePath("/images/PlayerImage/volume_bottom.png"));
    ui->m_volumeSlider->setTopImage(QIAnyUtil::getResourcePath("/images/PlayerImage/volume_top.png"));
    ui->m_volumeSlider->setFormat(QString());
    ui->m_volumeSlider->setValue(0.0);
    // The volume slider is sized before layout because ResizeVideoWindow adds its width into the
    // centre group.
    ui->m_volumeSlider->resize(50, 10);
}

void PlayBtnWidget::InitMenu()
{
    m_pMenu = new QMenu(this);
    m_pActOpenFolder = new QAction(QObject::tr("Open Floder"), this);
    m_pActSetting = new QAction(QObject::tr("Settings"), this);
    m_pMenu->addAction(m_pActOpenFolder);
    m_pMenu->addAction(m_pActSetting);
    connect(m_pActOpenFolder, &QAction::triggered, this, &PlayBtnWidget::OnActOpenFolder);
    connect(m_pActSetting, &QAction::triggered, this, &PlayBtnWidget::OnActSetting);
}

void PlayBtnWidget::InitConnect()
{
    // Both buttons of each pair go to one slot that toggles the pair; the other buttons below are
    // connected signal to signal and emit the bar's own signals directly.
    connect(ui->m_btnPlay, &QPushButton::clicked, this, &PlayBtnWidget::OnBtnPalyOrPause);
    connect(ui->m_btnPause, &QPushButton::clicked, this, &PlayBtnWidget::OnBtnPalyOrPause);
    connect(ui->m_btnStop, &QPushButton::clicked, this, &PlayBtnWidget::OnBtnStop);
    connect(ui->m_btnVolume, &QPushButton::clicked, this, &PlayBtnWidget::OnBtnMute);
    connect(ui->m_btnMute, &QPushButton::clicked, this, &PlayBtnWidget::OnBtnMute);
    connect(ui->m_btnScale, &QPushButton::clicked, this, &PlayBtnWidget::OnBtnChangeScale);
    connect(ui->m_btnWHSize, &QPushButton::clicked, this, &PlayBtnWidget::OnBtnChangeScale);

    connect(ui->m_btnBack, &QPushButton::clicked, this, &PlayBtnWidget::emitBtnBack);
    connect(ui->m_btnFast, &QPushButton::clicked, this, &PlayBtnWidget::emitBtnFast);
    connect(ui->m_btnPreVideo, &QPushButton::clicked, this, &PlayBtnWidget::emitBtnPreVideo);
    connect(ui->m_btnNextVideo, &QPushButton::clicked, this, &PlayBtnWidget::emitBtnNextVideo);
    connect(ui->m_btnSnapshoot, &QPushButton::clicked, this, &PlayBtnWidget::emitBtnSnapshoot);
    connect(ui->m_btnSnapshotMenu, &QPushButton::clicked, this, &PlayBtnWidget::emitBtnSnapshotMenu);
    connect(ui->m_btnFullScreen, &QPushButton::clicked, this, &PlayBtnWidget::emitBtnFullScreen);
    connect(ui->m_btnNormalScreen, &QPushButton::clicked, this, &PlayBtnWidget::emitExitFullScreen);
    connect(ui->m_btnSetttings, &QPushButton::clicked, this, &PlayBtnWidget::emitBtnSetting);
    connect(ui->m_btnTrack, &QPushButton::clicked, this, &PlayBtnWidget::emitBtnTrack);

    connect(ui->m_videoProSlider, &QZRBaseSlider::sendProgressValue, this, &PlayBtnWidget::sendProgressValue);
    connect(ui->m_videoProSlider, &QZRBaseSlider::sendPressEvent, this, &PlayBtnWidget::sliderPressEvent);
    connect(ui->m_videoProSlider, &QZRBaseSlider::sendReleseEvent, this, &PlayBtnWidget::sliderReleseEvent);
    connect(ui->m_volumeSlider, &QZRBaseSlider::sendProgressValue, this, &PlayBtnWidget::sendVolumeValue);
}

bool PlayBtnWidget::IsMute() const
{
    // Muted is read from the pair: a hidden volume button means the mute button shows.
    return ui->m_btnVolume->isHidden();
}

bool PlayBtnWidget::getBtnPalyHide() const
{
    return ui->m_btnPlay->isHidden();
}

// Play and pause share one place; the pause button showing means the bar thinks it plays.
void PlayBtnWidget::OnBtnPalyOrPause()
{
    // The buttons switch before the signal goes out, so a receiver calling getBtnPalyHide already
    // sees the new state.
    if (ui->m_btnPause->isHidden()) {
        ui->m_btnPause->show();
        ui->m_btnPlay->hide();
        emit emitBtnPlay();
    } else {
        ui->m_btnPause->hide();
        ui->m_btnPlay->show();
        emit emitBtnPause();
    }
}

void PlayBtnWidget::OnBtnStop()
{
    ui->m_btnPause->hide();
    ui->m_btnPlay->show();
    emit emitBtnStop();
}

void PlayBtnWidget::OnBtnMute()
{
    // Both buttons flip, and the signal carries true when the volume button has just been hidden,
    // that is when sound goes off.
    ui->m_btnMute->setHidden(!ui->m_btnMute->isHidden());
    ui->m_btnVolume->setHidden(!ui->m_btnVolume->isHidden());
    emit emitBtnVolume(ui->m_btnVolume->isHidden());
}

void PlayBtnWidget::setMute(bool bMute)
{
    // Sets the pair to a state without emitting emitBtnVolume, unlike a click.
    ui->m_btnVolume->setHidden(bMute);
    ui->m_btnMute->setHidden(!bMute);
}

void PlayBtnWidget::setVolume(double value)
{
    ui->m_volumeSlider->setValue(value);
}

void PlayBtnWidget::setProcessValue(double value)
{
    // The value is a fraction of the duration: 0.42 puts 42.0 on the main slider and 42 on the
    // hidden one.
    ui->m_videoProSlider->setValue(value * 100.0);
    ui->m_videoProSlider->updateGeometry();
    ui->m_videoProSlider_2->setValue(int(value * 100.0));
}

void PlayBtnWidget::setProcessEnabledChange(bool enable)
{
    ui->m_videoProSlider->setEnabledPull(enable);
}

// The times come ten times a second and change once a second: the same text leaves the label alone.
void PlayBtnWidget::setStartTime(QString time)
{
    if (ui->m_lblStartTime->text() == time)
        return;
    ui->m_lblStartTime->setText(time);
    ui->m_lblStartTime->adjustSize();
}

void PlayBtnWidget::setEndTime(QString time)
{
    if (ui->m_lblEndTime->text() == time)
        return;
    ui->m_lblEndTime->setText(time);
    ui->m_lblEndTime->adjustSize();
}

void PlayBtnWidget::setTimeLabel(QString time)
{
    ui->m_timeLabel->setText(time);
}

void PlayBtnWidget::VideoBeginPlay(bool flag)
{
    // Shows the pair for the given state without emitting, unlike OnBtnPalyOrPause.
    ui->m_btnPause->setVisible(flag);
    ui->m_btnPlay->setVisible(!flag);
}

void PlayBtnWidget::VideoFinished()
{
    ui->m_btnPause->hide();
    ui->m_btnPlay->show();
}

void PlayBtnWidget::setFullScreen(bool full)
{
    ui->m_btnFullScreen->setHidden(full);
    ui->m_btnNormalScreen->setHidden(!full);
}

void PlayBtnWidget::sliderPressEvent(QMouseEvent *)
{
    emit emitSliderPress();
}

void PlayBtnWidget::sliderReleseEvent(QMouseEvent *)
{
    emit emitSliderRelease();
}

void PlayBtnWidget::OnBtnChangeScale()
{
    // The sender tells which button was clicked: the scale button keeps the scale, the
    // width-height button does not.
    const bool scale = sender() == ui->m_btnScale;
    setKeepVideoScale(scale);
    emit emitKeepVideoScale(scale);
}

void PlayBtnWidget::setScaleShow(bool full)
{
    ui->m_btnScale->setVisible(full);
    ui->m_btnWHSize->setVisible(full);
}

void PlayBtnWidget::setKeepVideoScale(bool bScale)
{
    // The button for the current mode is checked and disabled, so only the other mode can be
    // clicked.
    ui->m_btnScale->setChecked(bScale);
    ui->m_btnScale->setEnabled(!bScale);
    ui->m_btnWHSize->setChecked(!bScale);
    ui->m_btnWHSize->setEnabled(bScale);
}

void PlayBtnWidget::setBtnEnable(bool bPreviousBtn, bool bNextBtn)
{
    ui->m_btnPreVideo->setEnabled(bPreviousBtn);
    ui->m_btnNextVideo->setEnabled(bNextBtn);
}

void PlayBtnWidget::setBtnScreenEnable(bool flag)
{
    ui->m_btnFullScreen->setEnabled(flag);
    ui->m_btnNormalScreen->setEnabled(flag);
}

void PlayBtnWidget::OnBtnFullScreen()
{
    // A disabled full screen button makes this do nothing; the pair is toggled without any signal.
    if (!ui->m_btnFullScreen->isEnabled())
        return;
    ui->m_btnFullScreen->setHidden(!ui->m_btnFullScreen->isHidden());
    ui->m_btnNormalScreen->setHidden(!ui->m_btnNormalScreen->isHidden());
}

void PlayBtnWidget::setDialogWindow(bool)
{
    setWindowFlags(BarFlags);
}

void PlayBtnWidget::setHiddenAbout(bool hidden)
{
    // Hiding clears the progress and time text and leaves only Play of its pair; showing also
    // resets progress and text to zero, shows Pause and hides Play.
    ui->m_videoProSlider->setHidden(hidden);
    ui->m_videoProSlider->setValue(0.0);
    ui->m_timeLabel->setHidden(hidden);
    ui->m_timeLabel->setText(QStringLiteral("00:00:00 / 00:00:00"));
    ui->m_btnFast->setHidden(hidden);
    ui->m_btnBack->setHidden(hidden);
    ui->m_btnPlay->setHidden(!hidden);
    ui->m_btnPause->setHidden(hidden);
}

void PlayBtnWidget::resetControlLocation()
{
    ResizeVideoWindow();
}

void PlayBtnWidget::ResizeVideoWindow()
{
    const int W = width();
    // The time label is centred in a 60-pixel band, unlike the 50-pixel band of the buttons.
    ui->m_timeLabel->move(10, (60 - ui->m_timeLabel->height()) / 2);

    QWidget *full = ui->m_btnFullScreen;
    // Full and normal screen share the place 10 pixels in from the right edge.
    full->move(W - 10 - full->width(), bandTop(full));
    ui->m_btnNormalScreen->move(W - 10 - ui->m_btnNormalScreen->width(), bandTop(full));
    // Scale and track both sit 10 pixels left of full screen.
    ui->m_btnScale->move(full->x() - 10 - ui->m_btnScale->width(), bandTop(ui->m_btnScale));
    ui->m_btnWHSize->move(ui->m_btnScale->x() - ui->m_btnScale->width(), bandTop(ui->m_btnWHSize));
    ui->m_btnTrack->move(full->x() - 10 - ui->m_btnTrack->width(), bandTop(ui->m_btnTrack));
    // Settings goes 10 pixels left of track, and a narrow bar's centre group is placed from its x
    // below.
    ui->m_btnSetttings->move(ui->m_btnTrack->x() - 10 - ui->m_btnSetttings->width(), bandTop(ui->m_btnSetttings));

    // The centre group sits about the middle of a wide bar and moves toward the settings button
    // on a narrow one.
    const std::initializer_list<const QWidget *> group{
        ui->m_btnSnapshoot, ui->m_btnSnapshotMenu, ui->m_btnPreVideo, ui->m_btnBack, ui->m_btnPlay,
        ui->m_btnStop, ui->m_btnFast, ui->m_btnNextVideo, ui->m_btnMute, ui->m_volumeSlider};
    int S = 0;
    // Play stands in for Pause and Mute for Volume, as each pair shares one place; the gaps are
    // not in S.
    for (const QWidget *control : group)
        S += control->width();
    // With W = 800 and S = 400 the group starts at (800 - 145 - 400) / 2 + 5 = 132; below 545
    // pixels it starts 147 + S left of settings.
    const int x0 = W >= 545 ? (W - 145 - S) / 2 + 5 : ui->m_btnSetttings->x() - 147 - S;
    QWidget *snapshot = ui->m_btnSnapshoot;
    snapshot->move(x0, bandTop(snapshot));
    ui->m_btnSnapshotMenu->move(rightOf(snapshot), bandTop(snapshot));
    ui->m_btnPreVideo->move(rightOf(ui->m_btnSnapshotMenu) + 20, bandTop(ui->m_btnPreVideo));
    ui->m_btnBack->move(rightOf(ui->m_btnPreVideo) + 20, bandTop(ui->m_btnBack));
    ui->m_btnPlay->move(rightOf(ui->m_btnBack) + 20, bandTop(ui->m_btnPlay));
    ui->m_btnPause->move(rightOf(ui->m_btnBack) + 20, bandTop(ui->m_btnPause));
    // Stop follows Pause, which was just put at the same place as Play, so the gap is the same
    // whichever of the two shows.
    ui->m_btnStop->move(rightOf(ui->m_btnPause) + 20, bandTop(ui->m_btnStop));
    ui->m_btnFast->move(rightOf(ui->m_btnStop) + 20, bandTop(ui->m_btnFast));
    ui->m_btnNextVideo->move(rightOf(ui->m_btnFast) + 20, bandTop(ui->m_btnNextVideo));
    ui->m_btnVolume->move(rightOf(ui->m_btnNextVideo) + 20, bandTop(ui->m_btnVolume));
    ui->m_btnMute->move(rightOf(ui->m_btnNextVideo) + 20, bandTop(ui->m_btnMute));
    ui->m_volumeSlider->move(rightOf(ui->m_btnVolume) + 5, bandTop(ui->m_volumeSlider));

    // Resizing the progress slider must not lose its value.
    QZRSliderEx *progress = ui->m_videoProSlider;
    const double value = progress->value();
    // With W = 800 and both time labels 60 wide, the slider is 680 wide at x 75, 5 pixels past the
    // start label, and its row starts 5 pixels below Play.
    progress->resize(W - 30 - ui->m_lblEndTime->width() - ui->m_lblStartTime->width(), 14);
    progress->move(ui->m_lblStartTime->width() + 15, ui->m_btnPlay->geometry().bottom() + 5);
    progress->setValue(value);
    ui->m_videoProSlider_2->setGeometry(progress->geometry());
    ui->m_lblStartTime->move(10, progress->y());
    // The end label keeps 10 pixels from the right edge, matching the start label's 10 on the
    // left.
    ui->m_lblEndTime->move(W - 10 - ui->m_lblEndTime->width(), progress->y());
}

void PlayBtnWidget::OnBtnSnapSetting()
{
    // The menu opens at the cursor's global position.
    m_pMenu->popup(QCursor::pos());
}

void PlayBtnWidget::OnListSet()
{
}

void PlayBtnWidget::OnActOpenFolder()
{
}

void PlayBtnWidget::OnActSetting()
{
}

bool PlayBtnWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this) {
        switch (event->type()) {
        case QEvent::WindowActivate:
            // The bar's activation is recorded in QMediaPlayWindowFlags for the player windows to
            // read.
            QMediaPlayWindowFlags::setPlayBtnDlgActivate(true);
            break;
        case QEvent::WindowDeactivate:
            QMediaPlayWindowFlags::setPlayBtnDlgActivate(false);
            break;
        case QEvent::KeyPress:
            // The bar is a dialog: Escape would reject and hide it.
            if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
                return true;
            break;
        default:
            break;
        }
    }
    // Events other than Escape go on to the base filter and are delivered as usual.
    return QObject::eventFilter(watched, event);
}

void PlayBtnWidget::mouseMoveEvent(QMouseEvent *event)
{
    QZRDialog::mouseMoveEvent(event);
    // The base handling runs first, then the event is re-sent to listeners such as the player
    // window.
    emit emitMouseMoveEvent(event);
}

void PlayBtnWidget::enterEvent(QEvent *event)
{
    QWidget::enterEvent(event);
    emit emitEnterEvent(event);
}

void PlayBtnWidget::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    emit emitLeaveEvent(event);
}
