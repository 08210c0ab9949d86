// The commands of the menu entries: playback, picture, sound, synchronisation and window.
#include "shell/qmenumanager.h"

#include "engine/mediasettting.h"
#include "engine/qmediasettingmanager.h"
#include "engine/zrqplayobject.h"
#include "player/qmessageform.h"
#include "settings_dialog/qsettingdlg.h"
#include "shell/mediainfodlg.h"
#include "toolkit/qzrmenu.h"
#include "toolkit/zrwindowowner.h"

#include <QAction>
#include <QActionGroup>
#include <QMetaMethod>
#include <QWidget>

namespace {

// Ten seconds, the step of both jump entries.
const unsigned long long JumpStep = 10000000;  // microseconds
// Steps of 0.5 from zero stop at 9.5 either way.
const double DelayBound = 10.0;                // seconds, never reached

}

void QMenuManager::showToolTip(QString text)
{
    // Without a message form, feedback is dropped and the command still runs.
    if (!m_pMessageForm)
        return;
    m_pMessageForm->hide();
    m_pMessageForm->setMeassge(text);
    m_pMessageForm->show();
}

// A stop (the playlist's too, at the end of the list) took the title and reset the playback settings: the
// player window, where one listens, names the medium again and gives the settings back as it starts it.
void QMenuManager::actPlay()
{
    if (!m_pPlayObject)
        return;
    // The signal is emitted only when something is connected to it. With no listener, a stopped
    // medium is started directly by the play object.
    const bool windowListens = isSignalConnected(QMetaMethod::fromSignal(&QMenuManager::emitPlay));
    if (m_pPlayObject->getPlayerState() == PlayState_Stopped && windowListens)
        emit emitPlay();
    else
        m_pPlayObject->StartPlay();
    // The menu and the message change only when the play object reports it is playing.
    if (!m_pPlayObject->isPlayer())
        return;
    updateNormalMenu(true);
    showToolTip(tr("Play"));
}

void QMenuManager::actPause()
{
    if (!m_pPlayObject)
        return;
    m_pPlayObject->pausePlay();
    // If the pause did not take effect, the menu is left as it was.
    if (!m_pPlayObject->isPause())
        return;
    updateNormalMenu(false);
    showToolTip(tr("Pause"));
}

void QMenuManager::actStop()
{
    if (!m_pPlayObject)
        return;
    m_pPlayObject->OnBtnStop();
    showToolTip(tr("Stop"));
}

void QMenuManager::actStep()
{
    if (m_pPlayObject)
        m_pPlayObject->videoFrameStepUp();
}

void QMenuManager::actStepBack()
{
    if (m_pPlayObject)
        m_pPlayObject->videoFrameStepDown();
}

void QMenuManager::actForwardJump()
{
    if (!m_pPlayObject)
        return;
    m_pPlayObject->setSeek(m_pPlayObject->getCurrentPlayTime() + JumpStep);
    showToolTip(QString("%1").arg(m_actForwardJump->text()));
}

void QMenuManager::actJumpBack()
{
    if (!m_pPlayObject)
        return;
    const unsigned long long time = m_pPlayObject->getCurrentPlayTime();
    // The play time is unsigned, so it is clamped rather than subtracted below zero. 25 s goes to
    // 15 s, and 4 s goes to 0.
    m_pPlayObject->setSeek(time > JumpStep - 1 ? time - JumpStep : 0);
    showToolTip(QString("%1 ").arg(m_actJumpBack->text()));
}

void QMenuManager::playFinish()
{
    updateNormalMenu(false);
}

void QMenuManager::mediaBeginPlay(bool isPlay)
{
    updateNormalMenu(isPlay);
}

// The value is sent and shown also when a bound kept it.
void QMenuManager::showSpeed(int step)
{
    // Speed is a percentage that moves in steps of 20. Going up from 100 stops at 800, going down
    // stops at 20, and a step of 0 resets to 100. Faster from 100 shows "PlayBack Speed: 120%".
    if (!m_pSettingManager)
        return;
    AudioSettings audio;
    m_pSettingManager->getAudioSettings(audio);
    if (step > 0 && audio.m_speed < 800)
        audio.m_speed += 20;
    else if (step < 0 && audio.m_speed >= 40)
        audio.m_speed -= 20;
    else if (step == 0)
        audio.m_speed = 100;
    m_pSettingManager->setAudioSettingsALL(audio);
    showToolTip(QString("%1: %2%").arg(tr("PlayBack Speed")).arg(audio.m_speed));
}

void QMenuManager::actFaster()
{
    showSpeed(1);
}

void QMenuManager::actNormal()
{
    showSpeed(0);
}

void QMenuManager::actSlower()
{
    showSpeed(-1);
}

void QMenuManager::fillModeTriggered(QAction *action)
{
    // An entry's index in m_fillActs is the mode number. Entries not in the list are ignored.
    const int mode = m_fillActs.indexOf(action);
    if (mode < 0 || !m_pSettingManager)
        return;
    m_pCurFillAct = action;
    m_pSettingManager->setFillModeAll(mode);
    if (m_pSettingDlg)
        m_pSettingDlg->updateFillMode();
    action->setChecked(true);
    showToolTip(action->text());
}

void QMenuManager::aspectRatioTriggered(QAction *action)
{
    // The index is cast to RatioType, so m_aspectActs must be in the enum's order.
    const int ratio = m_aspectActs.indexOf(action);
    if (ratio < 0 || !m_pSettingManager)
        return;
    m_pCurAspectAct = action;
    m_pSettingManager->setAspectRatioAll(RatioType(ratio));
    if (m_pSettingDlg)
        m_pSettingDlg->updateAspectRatio();
    action->setChecked(true);
    showToolTip(QString("%1: %2").arg(tr("Aspect Ratio"), action->text()));
}

void QMenuManager::deinterlaceTriggered(QAction *action)
{
    if (!m_pSettingManager || !m_deinterlaceActs.contains(action))
        return;
    // Disable maps to 0 and Enable to 2; any other listed entry, namely Auto, maps to 1.
    // updateDeinterlace uses the same mapping in reverse.
    const unsigned int mode = action == m_actDisable ? 0 : action == m_actEnable ? 2 : 1;
    m_pCurDeinterlaceAct = action;
    m_pSettingManager->setDeinterlaceAll(mode);
    if (m_pSettingDlg)
        m_pSettingDlg->updateDeinterlace();
    action->setChecked(true);
    showToolTip(QString("%1: %2").arg(tr("Deinterlace"), action->text()));
}

void QMenuManager::rotate(int degree, int mirror, bool flip)
{
    // No null check here; every caller checks the setting manager first.
    if (flip)
        m_pSettingManager->setFlipAll(degree, mirror);
    else
        m_pSettingManager->setRotateAll(degree, mirror);
}

// Degrees count anticlockwise, as on the video page; a mirrored picture turns the other way.
void QMenuManager::rotate_L_90()
{
    if (!m_pSettingManager)
        return;
    const int mirror = m_pSettingManager->getMirror();
    // Unmirrored at 0 degrees, a left turn gives 90. Mirrored, it gives 270. The % 360 keeps the
    // result in 0 to 359.
    rotate((m_pSettingManager->getDegree() + (mirror ? 270 : 90)) % 360, mirror, false);
    showToolTip(QString("%1 %2").arg(m_actRotateL->text(), tr("Degrees")));
}

void QMenuManager::rotate_R_90()
{
    if (!m_pSettingManager)
        return;
    const int mirror = m_pSettingManager->getMirror();
    rotate((m_pSettingManager->getDegree() + (mirror ? 90 : 270)) % 360, mirror, false);
    showToolTip(QString("%1 %2").arg(m_actRotateR->text(), tr("Degrees")));
}

void QMenuManager::flipH()
{
    if (m_pSettingManager)
        rotate(m_pSettingManager->getDegree(), 1 - m_pSettingManager->getMirror(), true);
}

void QMenuManager::flipV()
{
    if (m_pSettingManager)
        rotate((m_pSettingManager->getDegree() + 180) % 360, 1 - m_pSettingManager->getMirror(), true);
}

// A step is taken only when it stays strictly inside ten seconds either way.
void QMenuManager::resyncAudio(double step)
{
    if (!m_pSettingManager)
        return;
    double delay = m_pSettingManager->getAudioDelay();
    // From 9.5, adding 0.5 gives 10, which is not below the bound, so the delay stays 9.5 and is
    // still written back.
    if (step > 0 ? delay + step < DelayBound : delay + step > -DelayBound)
        delay += step;
    m_pSettingManager->setAudioDelayAll(delay);
    if (m_pSettingDlg)
        m_pSettingDlg->updateSync();
    showToolTip(QString("%1: %2 %3").arg(tr("Resync Audio")).arg(delay, 0, 'f', 1).arg(tr("sec")));
}

void QMenuManager::resyncSubtitle(double step)
{
    if (!m_pSettingManager)
        return;
    SubtitleSettings style;
    // The whole subtitle settings are read and written back, with only m_delay changed, under the
    // same bound as audio.
    m_pSettingManager->getSubtitleSettings(style);
    if (step > 0 ? style.m_delay + step < DelayBound : style.m_delay + step > -DelayBound)
        style.m_delay += step;
    m_pSettingManager->setSubtitleSettingsAll(style);
    if (m_pSettingDlg)
        m_pSettingDlg->updateSync();
    showToolTip(QString("%1: %2 %3").arg(tr("Resync Subtitle")).arg(style.m_delay, 0, 'f', 1).arg(tr("sec")));
}

void QMenuManager::actResyncAudioInc()
{
    // Each resync entry moves its delay by half a second.
    resyncAudio(0.5);
}

void QMenuManager::actResyncAudioDec()
{
    resyncAudio(-0.5);
}

void QMenuManager::actResyncSubtitleInc()
{
    resyncSubtitle(0.5);
}

void QMenuManager::actResyncSubtitledec()
{
    resyncSubtitle(-0.5);
}

void QMenuManager::menuScalingTriggered(QAction *action)
{
    // The entry's place in the list is the size index that scalingScreen takes.
    const int index = m_scalingActs.indexOf(action);
    if (index < 0)
        return;
    scalingScreen(index);
    showToolTip(QString("%1: %2").arg(tr("Screen Size"), action->text()));
}

// Nothing open gives a picture of 0 by 0: full screen ends, and no size is asked for.
void QMenuManager::scalingScreen(int index)
{
    // Index 3 stands for full screen. Indexes 0, 1 and 2 are half, original and double size.
    if (index == 3) {
        emit emitIsFullScreen();
        return;
    }
    if (index < 0 || index > 2 || !m_pSettingManager)
        return;
    emit emitFullScreenToNormal();
    const QSize picture = m_pSettingManager->getScreenSize(m_pSettingManager->getAspectRatio());
    if (picture.width() == 0 && picture.height() == 0)
        return;
    const int w = picture.width();
    const int h = picture.height();
    // A 1280x720 picture gives 640x360 at index 0 and 2560x1440 at index 2.
    emit emitScreenSize(index == 0 ? QSize(w / 2, h / 2) : index == 1 ? QSize(w, h) : QSize(2 * w, 2 * h));
}

void QMenuManager::setAlwaysFront(bool check)
{
    // Only stores the state and the check mark; nothing is emitted. The entry may not be built
    // yet.
    m_bAlwaysFront = check;
    if (m_actAlwaysFront)
        m_actAlwaysFront->setChecked(check);
}

bool QMenuManager::isAlwaysFront() const
{
    return m_bAlwaysFront;
}

// Brought up again in front, on the page asked for.
void QMenuManager::settingsPage(int page)
{
    // A listener is expected to hand a dialog in through setSettingDlg before the emit returns.
    // The dialog is checked again because none may come.
    if (!m_pSettingDlg)
        emit emitSettingDlgWanted();
    if (!m_pSettingDlg)
        return;
    m_pSettingDlg->setSelectedTag(page);
    ZrWindowOwner::showOver(*m_pSettingDlg, m_pParentWindow);
}

void QMenuManager::actVedioEffectSettings()
{
    settingsPage(0);
}

void QMenuManager::actAudioEffectSettings()
{
    settingsPage(1);
}

void QMenuManager::actSubtitleSettings()
{
    settingsPage(2);
}

void QMenuManager::actMediaInfo()
{
    MediaInfoDlg::showMediaInfo(m_pParentWindow, m_pMediaInfos);
}

void QMenuManager::actFullScreenTriggered()
{
    emit emitIsFullScreen();
}

void QMenuManager::playerOrPause()
{
    if (!m_pPlayObject)
        return;
    // Toggles on the play object's own state: playing goes to pause, anything else goes to play.
    if (m_pPlayObject->isPlayer())
        actPause();
    else
        actPlay();
}

void QMenuManager::fillMode(int index)
{
    if (!m_pSettingManager)
        return;
    // The value goes to the hub as given. updateFillMode checks an entry only when the index lies
    // inside the list.
    m_pSettingManager->setFillModeAll(index);
    if (m_pSettingDlg)
        m_pSettingDlg->updateFillMode();
    updateFillMode(index);
}

void QMenuManager::aspectRatio(int index)
{
    if (!m_pSettingManager)
        return;
    m_pSettingManager->setAspectRatioAll(RatioType(index));
    if (m_pSettingDlg)
        m_pSettingDlg->updateAspectRatio();
    updateAspectRatio(RatioType(index));
}

void QMenuManager::deinterlace(int index)
{
    if (!m_pSettingManager)
        return;
    m_pSettingManager->setDeinterlaceAll(unsigned(index));
    if (m_pSettingDlg)
        m_pSettingDlg->updateDeinterlace();
    updateDeinterlace(index);
}

void QMenuManager::alwaysFrontTriggered()
{
    // The main window's windowAlwaysFront flips its own state and calls setAlwaysFront back, which
    // sets the check mark.
    emit emitWindowAlwaysFront();
}

void QMenuManager::actExit()
{
    // Exit closes the parent window.
    if (m_pParentWindow)
        m_pParentWindow->close();
}

void QMenuManager::updateFillMode(int index)
{
    // Only moves the check mark; it does not write to the hub or show a message, since the
    // settings dialog has already changed the value.
    if (index < 0 || index >= m_fillActs.size())
        return;
    m_pCurFillAct = m_fillActs.at(index);
    m_pCurFillAct->setChecked(true);
}

void QMenuManager::updateAspectRatio(RatioType ratioType)
{
    const int index = int(ratioType);
    if (index < 0 || index >= m_aspectActs.size())
        return;
    m_pCurAspectAct = m_aspectActs.at(index);
    m_pCurAspectAct->setChecked(true);
}

void QMenuManager::updateDeinterlace(int index)
{
    // An empty list means the menu is not built yet. An index outside 0 to 2 checks the previous
    // entry again.
    if (m_deinterlaceActs.isEmpty())
        return;
    if (index == 0)
        m_pCurDeinterlaceAct = m_actDisable;
    else if (index == 1)
        m_pCurDeinterlaceAct = m_actAuto;
    else if (index == 2)
        m_pCurDeinterlaceAct = m_actEnable;
    m_pCurDeinterlaceAct->setChecked(true);
}

void QMenuManager::updateSubtitleChange()
{
    // The subtitle list is rebuilt first, so the track menu is built from the new entries. The
    // history is reloaded after that.
    initSubtitleAct();
    initTrackMenu();
    loadingHistory();
}
