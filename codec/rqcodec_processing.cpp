// The C entry points of picture, sound and subtitle processing.
#include "codec/rqcodec.h"

#include "codec/playerhandles.h"

#include <algorithm>
#include <cmath>

using rq::Player;
using rq::PictureProcessor;
using rq::SubtitleStyle;
using rq::withPlayer;

namespace {

// Changes the player's picture settings and shows the paused picture with them; settings as they are in force
// show nothing again.
template <typename F>
void changePicture(uint64_t handle, F f)
{
    // The 0 is passed to withPlayer along with the handle; the lambda's own 0 is discarded, since
    // changePicture returns nothing.
    withPlayer(handle, 0, [&](Player &p) {
        // Each setter below passes its own bool result straight through, so the paused picture is
        // repainted only when a setter reports true.
        if (f(p.picture()))
            p.redraw();
        return 0;
    });
}

// Changes the style being prepared between codecBeginSubtitleStyle and codecApplySubtitleStyle.
template <typename F>
void changeStyle(uint64_t handle, F f)
{
    withPlayer(handle, 0, [&](Player &p) {
        // No redraw here: an edit stays out of sight until codecApplySubtitleStyle applies the
        // prepared style and redraws if it changed.
        p.subtitles().editStyle(f);
        return 0;
    });
}

}

void codecSetOutputAspect(uint64_t player, unsigned int num, unsigned int den)
{
    changePicture(player, [&](PictureProcessor &picture) { return picture.setOutputAspect(num, den); });
}

void codecSetCropRect(uint64_t player, double x, double y, double width, double height)
{
    changePicture(player, [&](PictureProcessor &picture) { return picture.setCrop(x, y, width, height); });
}

void codecSetRotation(uint64_t player, int degree)
{
    changePicture(player, [&](PictureProcessor &picture) { return picture.setRotation(degree); });
}

void codecSetFlip(uint64_t player, int mirror)
{
    // Any nonzero value means mirrored, so callers may pass 1, -1 or any other true value.
    changePicture(player, [&](PictureProcessor &picture) { return picture.setMirror(mirror != 0); });
}

void codecSetBrightness(uint64_t player, int brightness)
{
    changePicture(player, [&](PictureProcessor &picture) { return picture.setBrightness(brightness); });
}

void codecSetContrast(uint64_t player, int contrast)
{
    changePicture(player, [&](PictureProcessor &picture) { return picture.setContrast(contrast); });
}

void codecSetSaturation(uint64_t player, int saturation)
{
    changePicture(player, [&](PictureProcessor &picture) { return picture.setSaturation(saturation); });
}

void codecSetHue(uint64_t player, int hue)
{
    changePicture(player, [&](PictureProcessor &picture) { return picture.setHue(hue); });
}

void codecSetDeinterlace(uint64_t player, int mode)
{
    // Deinterlacing goes to the player itself, not through changePicture, so no redraw is asked
    // for here.
    withPlayer(player, 0, [&](Player &p) {
        p.setDeinterlace(mode);
        return 0;
    });
}

void codecSetAudioDelay(uint64_t player, int64_t delay)
{
    withPlayer(player, 0, [&](Player &p) {
        p.setAudioDelay(delay);
        return 0;
    });
}

void codecSetPlaybackSpeed(uint64_t player, unsigned int percent)
{
    withPlayer(player, 0, [&](Player &p) {
        // The bound is taken on the unsigned value before the int cast, so a huge request cannot
        // turn negative; for example, 1000 becomes 800, while 0 passes through unchanged.
        p.setPlaybackSpeed(int(std::min(percent, 800u)));
        return 0;
    });
}

void codecSetAudioRatePercent(uint64_t player, unsigned int percent)
{
    withPlayer(player, 0, [&](Player &p) {
        // Without the bound, 4294967295 cast to int would come out as -1; the bound keeps every
        // value within 0..100000.
        p.sound().setRatePercent(int(std::min(percent, 100000u)));
        return 0;
    });
}

void codecSetEqualizer(uint64_t player, const double *frequencies, const double *gains, int count)
{
    withPlayer(player, 0, [&](Player &p) {
        // The arrays and count are handed on unchecked; the sound side reads count entries from
        // each array.
        p.sound().setEqualizer(frequencies, gains, count);
        return 0;
    });
}

int codecSelectSubtitleStream(uint64_t player, int index)
{
    // The bool result becomes 1 or 0 for C callers.
    return withPlayer(player, 0, [&](Player &p) { return p.selectSubtitleStream(index) ? 1 : 0; });
}

int codecSelectVideoCaptions(uint64_t player, int enable)
{
    return withPlayer(player, 0, [&](Player &p) { return p.selectVideoCaptions(enable != 0) ? 1 : 0; });
}

int codecOpenSubtitleFile(uint64_t player, const char *path)
{
    // A null or empty path returns 0 without reaching the player.
    if (!path || !*path)
        return 0;
    return withPlayer(player, 0, [&](Player &p) { return p.openSubtitleFile(path) ? 1 : 0; });
}

void codecBeginSubtitleStyle(uint64_t player)
{
    withPlayer(player, 0, [](Player &p) {
        // This must come before the codecSetSubtitle* setters: they all edit the style that this
        // call starts preparing.
        p.subtitles().beginStyle();
        return 0;
    });
}

void codecSetSubtitleAlpha(uint64_t player, int alpha)
{
    // Out-of-range values are pinned rather than refused; for example, 300 becomes 255 and -5
    // becomes 0.
    changeStyle(player, [&](SubtitleStyle &s) { s.alpha = std::clamp(alpha, 0, 255); });
}

void codecSetSubtitleScale(uint64_t player, int scaleX, int scaleY)
{
    changeStyle(player, [&](SubtitleStyle &s) {
        // Each axis is bounded on its own, and never to zero, so a scale of 0 becomes 1.
        s.scaleX = std::clamp(scaleX, 1, 1000);
        s.scaleY = std::clamp(scaleY, 1, 1000);
    });
}

void codecSetSubtitleDelay(uint64_t player, int64_t delay)
{
    // 3600 * 1000000 = 3.6e9 overflows a 32-bit int, so the product is formed in int64_t; the
    // delay then lies within ±1 hour in microseconds.
    constexpr int64_t kHour = 3600 * int64_t(1000000);
    changeStyle(player, [&](SubtitleStyle &s) { s.delayMicros = std::clamp(delay, -kHour, kHour); });
}

void codecSetSubtitleFontName(uint64_t player, const char *name)
{
    // A null name is stored as an empty string.
    changeStyle(player, [&](SubtitleStyle &s) { s.fontName = name ? name : ""; });
}

void codecSetSubtitleBold(uint64_t player, int bold)
{
    changeStyle(player, [&](SubtitleStyle &s) { s.bold = bold != 0; });
}

void codecSetSubtitleItalic(uint64_t player, int italic)
{
    changeStyle(player, [&](SubtitleStyle &s) { s.italic = italic != 0; });
}

void codecSetSubtitleUnderline(uint64_t player, int underline)
{
    changeStyle(player, [&](SubtitleStyle &s) { s.underline = underline != 0; });
}

void codecSetSubtitleStrikeOut(uint64_t player, int strikeOut)
{
    changeStyle(player, [&](SubtitleStyle &s) { s.strikeOut = strikeOut != 0; });
}

void codecSetSubtitleFontSize(uint64_t player, double size)
{
    // A NaN or infinite size becomes 18; finite sizes are pinned, so 0.5 becomes 1 and 900 becomes
    // 500.
    changeStyle(player, [&](SubtitleStyle &s) { s.fontSize = std::isfinite(size) ? std::clamp(size, 1.0, 500.0) : 18; });
}

void codecSetSubtitleFontColour(uint64_t player, uint32_t colour)
{
    // Colours are stored exactly as given, with no range check.
    changeStyle(player, [&](SubtitleStyle &s) { s.fontColour = colour; });
}

void codecSetSubtitleShadowColour(uint64_t player, uint32_t colour)
{
    changeStyle(player, [&](SubtitleStyle &s) { s.shadowColour = colour; });
}

void codecSetSubtitleOutlineColour(uint64_t player, uint32_t colour)
{
    changeStyle(player, [&](SubtitleStyle &s) { s.outlineColour = colour; });
}

namespace {

// This is used before std::clamp because clamping a NaN would leave the stored value NaN; a
// non-finite value takes the fallback instead.
double finiteOr(double value, double fallback)
{
    return std::isfinite(value) ? value : fallback;
}

}

void codecSetSubtitleShadowOffset(uint64_t player, double offset)
{
    // For example, NaN becomes 0 and 150 becomes 100.
    changeStyle(player, [&](SubtitleStyle &s) { s.shadowOffset = std::clamp(finiteOr(offset, 0), -100.0, 100.0); });
}

void codecSetSubtitleOutlineSize(uint64_t player, double size)
{
    changeStyle(player, [&](SubtitleStyle &s) { s.outlineSize = std::clamp(finiteOr(size, 0), 0.0, 100.0); });
}

void codecSetSubtitlePosition(uint64_t player, int position)
{
    // The position is stored unchecked.
    changeStyle(player, [&](SubtitleStyle &s) { s.position = position; });
}

void codecSetSubtitleSpacingH(uint64_t player, double spacing)
{
    changeStyle(player, [&](SubtitleStyle &s) { s.spacingH = std::clamp(finiteOr(spacing, 0), -100.0, 100.0); });
}

void codecSetSubtitleSpacingV(uint64_t player, double spacing)
{
    changeStyle(player, [&](SubtitleStyle &s) { s.spacingV = std::clamp(finiteOr(spacing, 0), -100.0, 100.0); });
}

void codecSetSubtitleMarginX(uint64_t player, double margin)
{
    // A non-finite margin falls back to 0.05; the horizontal margin is bounded to 0..0.5, the
    // vertical one to 0..1.
    changeStyle(player, [&](SubtitleStyle &s) { s.marginX = std::clamp(finiteOr(margin, 0.05), 0.0, 0.5); });
}

void codecSetSubtitleMarginY(uint64_t player, double margin)
{
    changeStyle(player, [&](SubtitleStyle &s) { s.marginY = std::clamp(finiteOr(margin, 0.05), 0.0, 1.0); });
}

void codecSetSubtitleExtra1(uint64_t player, double value)
{
    changeStyle(player, [&](SubtitleStyle &s) { s.extra1 = std::clamp(finiteOr(value, 0), 0.0, 100.0); });
}

void codecSetSubtitleExtra2(uint64_t player, double value)
{
    // fmod keeps the sign of its input, so the value lies strictly between -360 and 360: for
    // example, 720 becomes 0 and -370 becomes -10.
    changeStyle(player, [&](SubtitleStyle &s) { s.extra2 = std::fmod(finiteOr(value, 0), 360.0); });
}

void codecApplySubtitleStyle(uint64_t player)
{
    withPlayer(player, 0, [](Player &p) {
        // The picture is redrawn only when applyStyle reports true.
        if (p.subtitles().applyStyle())
            p.redraw();
        return 0;
    });
}
