/*
 * Passes sound, picture, deinterlace and subtitle settings to the codec player in m_player, and
 * probes a file's subtitle and audio choices. Every setter returns at once while m_player is 0, so
 * settings sent before a medium is open reach no player. setSubtitle keeps the one piece of state
 * here, m_failedSubtitleFile, so repeated pushes of the same settings do not keep reopening an
 * external subtitle file that gave no line.
 */
#include "engine/zrqplayobject.h"

#include "codec/rqcodec.h"
#include "engine/qmediainfos.h"

// Integer division drops the remainder: rate 100 at speed 200 gives 10000 / 200 = 50, and rate 100
// at speed 300 gives 33.
unsigned int ZRQPlayObject::audioRatePercent(const AudioSettings &settings)
{
    if (settings.m_speed == 0)
        return 0;
    return settings.m_rate * 100u / settings.m_speed;
}

void ZRQPlayObject::setDeinterlace(int mode)
{
    if (!m_player)
        return;
    codecSetGlobalOption(3, mode);
    codecSetDeinterlace(m_player, mode);
}

void ZRQPlayObject::setSubtitle(SubtitleValue_Info selection, bool again)
{
    if (!m_player)
        return;
    // The audio track is set on every call, whichever subtitle entry is chosen.
    codecSelectAudioTrack(m_player, selection.m_audioTrack);
    // Entry 0 is "Disable" (stream -1), then the embedded streams, the captions, the external file.
    if (selection.m_subtitleIndex <= selection.m_embeddedCount) {
        // With two embedded streams, index 0 selects stream -1 (off), 1 and 2 select streams 0 and
        // 1, 3 turns captions on, and 4 or more opens the file named in m_itemData.
        codecSelectSubtitleStream(m_player, selection.m_subtitleIndex - 1);
    } else if (selection.m_subtitleIndex == selection.m_embeddedCount + 1) {
        codecSelectVideoCaptions(m_player, 1);
    } else if (!again || selection.m_itemData != m_failedSubtitleFile) {
        // A file that gave no line is told of when it is chosen, not read again each time the settings are pushed.
        if (codecOpenSubtitleFile(m_player, selection.m_itemData.c_str())) {
            // A file that loads clears the memory, so a later failure of that same file is
            // reported again.
            m_failedSubtitleFile.clear();
        } else {
            m_failedSubtitleFile = selection.m_itemData;
            // The failed name is remembered in any state, but the signal goes out only while a
            // medium is playing or paused.
            if (m_state == PlayState_Playing || m_state == PlayState_Paused)
                emit emitSubtitleFileFailure();
        }
    }
}

void ZRQPlayObject::setAudioDelay(double seconds)
{
    if (!m_player)
        return;
    // Seconds become microseconds, cut toward zero: 0.25 s gives 250000.
    codecSetAudioDelay(m_player, int64_t(seconds * 1000000));
}

void ZRQPlayObject::setAudioSetting(AudioSettings settings)
{
    if (!m_player)
        return;
    codecSetPlaybackSpeed(m_player, settings.m_speed);
    codecSetAudioRatePercent(m_player, audioRatePercent(settings));
}

void ZRQPlayObject::setEQSettings(EqualizeSettings settings)
{
    if (!m_player)
        return;
    codecSetEqualizer(m_player, settings.m_frequencies, settings.m_gains, settings.m_count);
}

void ZRQPlayObject::setEffectSettings(EffectSettings settings)
{
    if (!m_player)
        return;
    codecSetContrast(m_player, settings.m_contrast);
    codecSetHue(m_player, settings.m_hue);
    codecSetSaturation(m_player, settings.m_saturation);
    codecSetBrightness(m_player, settings.m_brightness);
}

void ZRQPlayObject::setSubtitleSettings(SubtitleSettings style)
{
    if (!m_player)
        return;
    // The style calls are bracketed by begin and apply; an empty font name leaves the font out.
    codecBeginSubtitleStyle(m_player);
    codecSetSubtitleAlpha(m_player, style.m_alpha);
    codecSetSubtitleScale(m_player, style.m_scaleX, style.m_scaleY);
    codecSetSubtitleDelay(m_player, int64_t(style.m_delay * 1000000));
    if (!style.m_fontName.empty())
        codecSetSubtitleFontName(m_player, style.m_fontName.c_str());
    codecSetSubtitleBold(m_player, style.m_bold);
    codecSetSubtitleItalic(m_player, style.m_italic);
    codecSetSubtitleUnderline(m_player, style.m_underline);
    codecSetSubtitleStrikeOut(m_player, style.m_strikeOut);
    codecSetSubtitleFontSize(m_player, style.m_pointSize);
    codecSetSubtitleFontColour(m_player, style.m_fontColour);
    codecSetSubtitleShadowColour(m_player, style.m_shadowColour);
    codecSetSubtitleOutlineColour(m_player, style.m_outlineColour);
    codecSetSubtitleShadowOffset(m_player, style.m_shadowOffset);
    codecSetSubtitleOutlineSize(m_player, style.m_outlineSize);
    codecSetSubtitlePosition(m_player, style.m_position);
    codecSetSubtitleSpacingH(m_player, style.m_spacingH);
    codecSetSubtitleSpacingV(m_player, style.m_spacingV);
    codecSetSubtitleMarginX(m_player, style.m_marginX);
    codecSetSubtitleMarginY(m_player, style.m_marginY);
    codecSetSubtitleExtra1(m_player, style.m_extra1);
    codecSetSubtitleExtra2(m_player, style.m_extra2);
    codecApplySubtitleStyle(m_player);
}

void ZRQPlayObject::getSubltListOrAudioList(QList<SubltItemInfo> &subtitles, QList<QString> &audioTracks,
                                            SubtitleValue_Info &selection, QString path)
{
    // Results are appended to the caller's lists, which are not cleared first; selection is filled
    // by the prober and still counts the captions entry.
    QMediaInfos prober;
    prober.setMediaInfo(path);
    QList<SubltItemInfo> choices;
    prober.getSubltListOrAudioList(choices, audioTracks, selection);
    // The prober lists "Video Internal CC" right after the embedded streams.
    for (int i = 0; i < choices.size(); ++i)
        if (i != selection.m_embeddedCount + 1)
            subtitles << choices[i];
}
