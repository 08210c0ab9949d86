/*
 * Paints the player window's images and registers them in addPlayerSkins, each entry pairing a
 * resource path with a function that returns the image. Most control bar buttons go through
 * glyphStrip or discStrip. For each frame, these pick colours by index from four-entry tables
 * (normal, hover, pressed, disabled), then scale the painter so that a glyph function drawn in a
 * 24 by 24 box fills the frame. The glyph functions share fillPolygon, fillRect and triangle.
 * Sliders, the bar backdrop, the idle cover, the audio pane and dialog backgrounds are painted
 * directly as single pictures or strips.
 */
#include "skinpainter.h"
#include "skinset.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

using namespace SkinPainter;

namespace {

// Glyph colours for the normal and disabled frames; hover and pressed use Text and Accent from
// SkinPainter.
const QColor GlyphNormal(210, 210, 210);
const QColor GlyphDisabled(90, 90, 90);
// White at alpha 56 of 255, so the track under the progress and volume fills lets whatever is
// behind it show through.
const QColor BarTrack(255, 255, 255, 56);

// The four glyph colours of a bar button: normal, hover, pressed, disabled.
QColor glyphColour(int frame)
{
    // Indexed by the strip frame: 0 normal, 1 hover, 2 pressed, 3 disabled, so frame must stay
    // within 0 to 3.
    const QColor colours[4] = {GlyphNormal, Text, Accent, GlyphDisabled};
    return colours[frame];
}

// Glyphs are drawn in a 24 by 24 box, filled with one colour.
using Drawing = std::function<void(QPainter &, const QColor &)>;

// A transparent button of glyphs; hover and press light a soft rounded backdrop.
QImage glyphStrip(QSize frame, const Drawing &glyph)
{
    // Frame 1 (hover) gets a white backdrop at alpha 22, frame 2 (pressed) a dimmer one at 12;
    // frames 0 and 3 stay transparent behind the glyph.
    return strip(frame, [&](QPainter &p, int i) {
        if (i == 1 || i == 2) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, i == 1 ? 22 : 12));
            p.drawRoundedRect(QRectF(0.5, 0.5, frame.width() - 1, frame.height() - 1), 4, 4);
        }
        // The backdrop is drawn before scaling so it uses frame pixels, while the glyph keeps its
        // 24-unit coordinates; a 24 by 24 frame scales by 1.
        p.scale(frame.width() / 24.0, frame.height() / 24.0);
        glyph(p, glyphColour(i));
    });
}

// Fills with no outline, so the shape's edge lies exactly on the polygon's points.
void fillPolygon(QPainter &p, const QColor &c, const QPolygonF &polygon)
{
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPolygon(polygon);
}

// The default corner radius of 0.8 glyph units softens the bars of pause and the skip marks; stop
// passes its own.
void fillRect(QPainter &p, const QColor &c, const QRectF &rect, qreal radius = 0.8)
{
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(rect, radius, radius);
}

// Triangle pointing right (or left) inside the given box.
QPolygonF triangle(const QRectF &box, bool right)
{
    // Right-pointing: base along the left edge, tip at the right edge's mid-height. With box (9.5,
    // 7, 7.5, 10), the play triangle runs from x 9.5 to 17 with its tip at y 12, the middle of the
    // 24-unit box.
    if (right)
        return QPolygonF({box.topLeft(), QPointF(box.right(), box.center().y()), box.bottomLeft()});
    // Left-pointing mirror: base on the right edge, tip at the left.
    return QPolygonF({box.topRight(), QPointF(box.left(), box.center().y()), box.bottomRight()});
}

// The play and pause buttons: a larger accent disc with the glyph in white.
QImage discStrip(int side, const Drawing &glyph)
{
    // The disc's colour carries the state: lighter on hover, darker when pressed, grey when
    // disabled. The glyph stays white except in the disabled frame.
    return strip(QSize(side, side), [&](QPainter &p, int i) {
        const QColor fills[4] = {Accent, Accent.lighter(112), Accent.darker(120), QColor(80, 80, 80)};
        p.setPen(Qt::NoPen);
        p.setBrush(fills[i]);
        // Inset one pixel on each side so the disc's antialiased edge stays inside the frame.
        p.drawEllipse(QRectF(1, 1, side - 2, side - 2));
        // With side 32, the glyph is scaled by 32/24, keeping the same proportions on the larger
        // disc.
        p.scale(side / 24.0, side / 24.0);
        glyph(p, i == 3 ? QColor(150, 150, 150) : Text);
    });
}

void playGlyph(QPainter &p, const QColor &c)
{
    fillPolygon(p, c, triangle(QRectF(9.5, 7, 7.5, 10), true));
}

void pauseGlyph(QPainter &p, const QColor &c)
{
    // Two bars 2.8 wide with a 2.4 gap (10.8 to 13.2), spanning 8 to 16 so that the pair centres
    // on x 12.
    fillRect(p, c, QRectF(8, 7, 2.8, 10));
    fillRect(p, c, QRectF(13.2, 7, 2.8, 10));
}

void stopGlyph(QPainter &p, const QColor &c)
{
    // A 9-unit square from 7.5 to 16.5, centred on 12 like the other glyphs.
    fillRect(p, c, QRectF(7.5, 7.5, 9, 9), 1.2);
}

void frameBackGlyph(QPainter &p, const QColor &c)
{
    // Two left-pointing triangles: the first spans 5 to 11.5 and the second 11.5 to 18, so the
    // second's tip meets the first's base at 11.5.
    fillPolygon(p, c, triangle(QRectF(5, 8, 6.5, 8), false));
    fillPolygon(p, c, triangle(QRectF(11.5, 8, 6.5, 8), false));
}

void frameForwardGlyph(QPainter &p, const QColor &c)
{
    // Same layout pointing right, one unit further right: the first's tip meets the second's base
    // at 12.5, and the pair spans 6 to 19.
    fillPolygon(p, c, triangle(QRectF(6, 8, 6.5, 8), true));
    fillPolygon(p, c, triangle(QRectF(12.5, 8, 6.5, 8), true));
}

void previousGlyph(QPainter &p, const QColor &c)
{
    // A 2-unit bar from 6.5 to 8.5, a half-unit gap, then a left-pointing triangle from 9 to 17.5.
    fillRect(p, c, QRectF(6.5, 7.5, 2, 9), 0.5);
    fillPolygon(p, c, triangle(QRectF(9, 7.5, 8.5, 9), false));
}

void nextGlyph(QPainter &p, const QColor &c)
{
    // Mirror of previousGlyph: triangle from 6.5 to 15, then a half-unit gap to the bar at 15.5 to
    // 17.5.
    fillPolygon(p, c, triangle(QRectF(6.5, 7.5, 8.5, 9), true));
    fillRect(p, c, QRectF(15.5, 7.5, 2, 9), 0.5);
}

void cameraGlyph(QPainter &p, const QColor &c)
{
    p.setPen(roundPen(c, 1.5));
    p.setBrush(Qt::NoBrush);
    QPainterPath body;
    // The body and the viewfinder bump above it go into one path and pass through simplified(),
    // which merges intersecting subpaths, before the single stroke.
    body.addRoundedRect(QRectF(4.5, 8, 15, 10.5), 2, 2);
    body.addRect(QRectF(9, 6, 6, 2));
    p.drawPath(body.simplified());
    // Lens of radius 3, centred close to the body's vertical middle (body spans 8 to 18.5, middle
    // 13.25).
    p.drawEllipse(QPointF(12, 13.2), 3, 3);
}

void speakerGlyph(QPainter &p, const QColor &c)
{
    // Six points: a box from x 4.5 to 8 and a cone that widens to y 5.5 to 18.5 at x 12.5, filled
    // as one polygon.
    fillPolygon(p, c, QPolygonF({QPointF(4.5, 9.5), QPointF(8, 9.5), QPointF(12.5, 5.5), QPointF(12.5, 18.5),
                                 QPointF(8, 14.5), QPointF(4.5, 14.5)}));
}

void volumeOnGlyph(QPainter &p, const QColor &c)
{
    speakerGlyph(p, c);
    p.setPen(roundPen(c, 1.5));
    p.setBrush(Qt::NoBrush);
    // Qt arc angles are in sixteenths of a degree: start -60 with span 120 draws a right-facing
    // arc from 60 degrees below to 60 above the horizontal, centred at (13.5, 12) and at (14.5,
    // 12) for the wider wave.
    p.drawArc(QRectF(10.5, 9, 6, 6), -60 * 16, 120 * 16);
    p.drawArc(QRectF(9, 6, 11, 12), -60 * 16, 120 * 16);
}

void volumeOffGlyph(QPainter &p, const QColor &c)
{
    speakerGlyph(p, c);
    p.setPen(roundPen(c, 1.6));
    // A cross from x 15 to 20 and y 9.5 to 14.5, where volumeOnGlyph draws its waves.
    p.drawLine(QPointF(15, 9.5), QPointF(20, 14.5));
    p.drawLine(QPointF(15, 14.5), QPointF(20, 9.5));
}

// Four corner marks, pointing out of the box or into it.
void cornersGlyph(QPainter &p, const QColor &c, bool outward)
{
    p.setPen(roundPen(c, 1.7));
    p.setBrush(Qt::NoBrush);
    // Corners sit at 6 and 18 on each axis; each mark has two arms of length l.
    const qreal a = 6, b = 18, l = 4;
    const QPointF corners[4] = {{a, a}, {b, a}, {b, b}, {a, b}};
    for (const QPointF &corner : corners) {
        // dx and dy point from a corner toward the centre at 12; for corner (6, 18) they are +1
        // and -1.
        const qreal dx = corner.x() < 12 ? 1 : -1;
        const qreal dy = corner.y() < 12 ? 1 : -1;
        // For corner (6, 6), outward keeps the vertex at (6, 6) with arms to (10, 6) and (6, 10).
        // Inward moves the vertex to (10, 10) with arms back to (6, 10) and (10, 6).
        const QPointF tip = outward ? corner : corner + QPointF(dx * l, dy * l);
        const qreal sx = outward ? dx : -dx, sy = outward ? dy : -dy;
        p.drawPolyline(QPolygonF({tip + QPointF(sx * l, 0), tip, tip + QPointF(0, sy * l)}));
    }
}

void settingGlyph(QPainter &p, const QColor &c)
{
    p.setPen(roundPen(c, 2.2));
    // Eight teeth, one every 45 degrees (k * pi / 4), each a short stroke from radius 6 to 7.5
    // around (12, 12).
    for (int k = 0; k < 8; ++k) {
        const qreal angle = k * M_PI / 4;
        p.drawLine(QPointF(12 + 6 * qCos(angle), 12 + 6 * qSin(angle)),
                   QPointF(12 + 7.5 * qCos(angle), 12 + 7.5 * qSin(angle)));
    }
    // A ring of radius 5, one unit inside where the teeth start, and a small hub of radius 1.8.
    p.setPen(roundPen(c, 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(12, 12), 5, 5);
    p.drawEllipse(QPointF(12, 12), 1.8, 1.8);
}

void trackGlyph(QPainter &p, const QColor &c)
{
    // Three rows at y 7.5, 12 and 16.5, each a line from 9.5 to 18.5. The lines are drawn before
    // the pen is cleared for the dots at x 6.
    p.setPen(roundPen(c, 1.6));
    for (qreal y : {7.5, 12.0, 16.5})
        p.drawLine(QPointF(9.5, y), QPointF(18.5, y));
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    for (qreal y : {7.5, 12.0, 16.5})
        p.drawEllipse(QPointF(6, y), 1.3, 1.3);
}

void scaleGlyph(QPainter &p, const QColor &c)
{
    p.setPen(roundPen(c, 1.5));
    p.setBrush(Qt::NoBrush);
    // The same 14 by 10 screen outline as widthHeightGlyph; here a diagonal rising to the right
    // marks scaling.
    p.drawRoundedRect(QRectF(5, 7, 14, 10), 1.5, 1.5);
    p.drawLine(QPointF(8, 14), QPointF(16, 10));
}

void widthHeightGlyph(QPainter &p, const QColor &c)
{
    p.setPen(roundPen(c, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(5, 7, 14, 10), 1.5, 1.5);
    // A horizontal double arrow: a shaft from 8 to 16 at y 12, with an arrowhead polyline at each
    // end.
    p.drawLine(QPointF(8, 12), QPointF(16, 12));
    p.drawPolyline(QPolygonF({QPointF(10, 10), QPointF(8, 12), QPointF(10, 14)}));
    p.drawPolyline(QPolygonF({QPointF(14, 10), QPointF(16, 12), QPointF(14, 14)}));
}

// The narrow drop-down beside the snapshot button: a small chevron.
QImage snapshotMenuStrip()
{
    // Half the width of the other bar buttons; the chevron spans 3.5 to 8.5, centred on x 6 and
    // just below y 12.
    const QSize frame(12, 24);
    return strip(frame, [&](QPainter &p, int i) {
        // Only the chevron's colour follows the state; unlike glyphStrip, there is no hover or
        // press backdrop.
        p.setPen(roundPen(glyphColour(i), 1.4));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF({QPointF(3.5, 11), QPointF(6, 13.5), QPointF(8.5, 11)}));
    });
}

// A round thumb for the progress slider: white, ringed in the accent colour under the mouse.
QImage progressThumbStrip()
{
    const int side = 12;
    return strip(QSize(side, side), [&](QPainter &p, int i) {
        // Hover and press draw an accent disc at alpha 110 and 170. The white disc, inset 2.5 on
        // each side, leaves a 2.5-pixel ring of it.
        if (i == 1 || i == 2) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(Accent.red(), Accent.green(), Accent.blue(), i == 1 ? 110 : 170));
            p.drawEllipse(QRectF(0, 0, side, side));
        }
        p.setPen(Qt::NoPen);
        p.setBrush(i == 3 ? QColor(120, 120, 120) : Text);
        p.drawEllipse(QRectF(2.5, 2.5, side - 5, side - 5));
    });
}

// The control bar's translucent panel, nine-grid with 20-pixel corners.
QImage barBackground()
{
    // At 60 by 60 with 20-pixel nine-grid corners, the middle cell is 20 by 20, and the 10-pixel
    // corner radius fits inside each corner cell.
    const QSize size(60, 60);
    return draw(size, [&](QPainter &p) {
        p.setPen(QPen(QColor(255, 255, 255, 30), 1));
        // Alpha 215 of 255 keeps the panel slightly translucent.
        p.setBrush(QColor(22, 22, 24, 215));
        p.drawRoundedRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1), 10, 10);
    });
}

// The open-media button of the idle cover, drawn nine-grid under its text.
QImage openFileStrip()
{
    const QSize frame(60, 30);
    return strip(frame, [&](QPainter &p, int i) {
        // Hover lifts the fill and edges it in the accent; press darkens both the fill and the
        // accent edge.
        const QColor fills[4] = {QColor(40, 40, 42), QColor(56, 56, 58), QColor(30, 30, 32), QColor(34, 34, 34)};
        const QColor borders[4] = {QColor(90, 90, 90), Accent, Accent.darker(130), QColor(60, 60, 60)};
        p.setPen(QPen(borders[i], 1));
        p.setBrush(fills[i]);
        p.drawRoundedRect(QRectF(0.5, 0.5, frame.width() - 1, frame.height() - 1), 6, 6);
    });
}

// The idle picture: a thin ring around an accent play triangle.
QImage playIcon()
{
    const QSize size(100, 100);
    return draw(size, [&](QPainter &p) {
        p.setPen(QPen(QColor(70, 70, 72), 2.5));
        p.setBrush(QColor(18, 18, 20));
        // The ring is inset 3 with a 2.5 pen, so its stroke stays inside the 100-pixel image.
        p.drawEllipse(QRectF(3, 3, 94, 94));
        p.setPen(roundPen(Accent, 2));
        p.setBrush(Accent);
        // The triangle runs from x 41 to 70 with its tip at y 50. Its centroid at about x 50.7
        // sits near the image's centre.
        p.drawPolygon(QPolygonF({QPointF(41, 32), QPointF(70, 50), QPointF(41, 68)}));
    });
}

// The picture under the level bars: a dark panel with faint guide lines and a note in the middle.
QImage audioBackground()
{
    const QSize size(390, 230);
    return draw(size, [&](QPainter &p) {
        QLinearGradient shade(0, 0, 0, size.height());
        shade.setColorAt(0, QColor(28, 28, 31));
        shade.setColorAt(1, QColor(16, 16, 18));
        p.setPen(Qt::NoPen);
        p.setBrush(shade);
        p.drawRoundedRect(QRectF(0, 0, size.width(), size.height()), 8, 8);
        p.setPen(QPen(QColor(255, 255, 255, 10), 1));
        // Guide lines every 40 pixels from y 40 (40, 80, 120, 160, 200 for height 230). The
        // half-pixel offset lays each 1-pixel line on a single pixel row.
        for (int y = 40; y < size.height(); y += 40)
            p.drawLine(QPointF(8, y + 0.5), QPointF(size.width() - 8, y + 0.5));
        const QColor note(255, 255, 255, 26);
        p.setPen(Qt::NoPen);
        p.setBrush(note);
        // A beamed pair of notes: two heads, two 4-wide stems near their right sides, and a
        // slanted beam joining the stem tops at y 80 and 68.
        p.drawEllipse(QPointF(180, 140), 14, 10.5);
        p.drawEllipse(QPointF(224, 128), 14, 10.5);
        p.drawRect(QRectF(191, 80, 4, 60));
        p.drawRect(QRectF(235, 68, 4, 60));
        p.drawPolygon(QPolygonF({QPointF(191, 80), QPointF(239, 68), QPointF(239, 80), QPointF(191, 92)}));
    });
}

// The background of small dialogs and notices: a title band of 30 inside the 50-pixel corners.
QImage dialogBackground()
{
    const QSize size(120, 120);
    return draw(size, [&](QPainter &p) {
        QPainterPath outline;
        outline.addRoundedRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1), 7, 7);
        // Clipping to the rounded outline keeps the fill and title band inside the corners.
        // Clipping is switched off before the outline is stroked, so the border isn't cut in half.
        p.setClipPath(outline);
        p.fillRect(QRectF(0, 0, size.width(), size.height()), Background);
        // A 30-pixel title band in a darker shade of Background, with a separator on the pixel row
        // below it at y 30.5.
        p.fillRect(QRectF(0, 0, size.width(), 30), Background.darker(115));
        p.setPen(QPen(Selection, 1));
        p.drawLine(QPointF(0, 30.5), QPointF(size.width(), 30.5));
        p.setClipping(false);
        p.setPen(QPen(QColor(86, 86, 86), 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(outline);
    });
}

}

// Each entry pairs a resource path with a function that draws its image; a lambda fixes any extra
// arguments.
void addPlayerSkins(SkinSet &set)
{
    // Control bar buttons.
    set.push_back({"/images/PlayerImage/btn_play.png", [] { return discStrip(32, playGlyph); }});
    set.push_back({"/images/PlayerImage/btn_Pause.png", [] { return discStrip(32, pauseGlyph); }});
    set.push_back({"/images/PlayerImage/btn_stop.png", [] { return glyphStrip(QSize(24, 24), stopGlyph); }});
    set.push_back({"/images/PlayerImage/btn_back.png", [] { return glyphStrip(QSize(24, 24), frameBackGlyph); }});
    set.push_back({"/images/PlayerImage/btn_fast.png", [] { return glyphStrip(QSize(24, 24), frameForwardGlyph); }});
    set.push_back({"/images/PlayerImage/btn_previous.png", [] { return glyphStrip(QSize(24, 24), previousGlyph); }});
    set.push_back({"/images/PlayerImage/btn_next.png", [] { return glyphStrip(QSize(24, 24), nextGlyph); }});
    set.push_back({"/images/PlayerImage/btn_snapshoot.png", [] { return glyphStrip(QSize(24, 24), cameraGlyph); }});
    set.push_back({"/images/PlayerImage/btn_snapshot_menu.png", snapshotMenuStrip});
    set.push_back({"/images/PlayerImage/btn_volume_on.png", [] { return glyphStrip(QSize(24, 24), volumeOnGlyph); }});
    set.push_back({"/images/PlayerImage/btn_volume_off.png", [] { return glyphStrip(QSize(24, 24), volumeOffGlyph); }});
    // cornersGlyph takes a third argument, so a lambda binds it to fit Drawing's two-argument
    // form: outward marks for full screen, inward for leaving it.
    set.push_back({"/images/PlayerImage/btn_Full_Screen.png", [] {
        return glyphStrip(QSize(24, 24), [](QPainter &p, const QColor &c) { cornersGlyph(p, c, true); });
    }});
    set.push_back({"/images/PlayerImage/btn_back_Screen.png", [] {
        return glyphStrip(QSize(24, 24), [](QPainter &p, const QColor &c) { cornersGlyph(p, c, false); });
    }});
    set.push_back({"/images/PlayerImage/btn_setting.png", [] { return glyphStrip(QSize(24, 24), settingGlyph); }});
    set.push_back({"/images/PlayerImage/btn_track.png", [] { return glyphStrip(QSize(24, 24), trackGlyph); }});
    set.push_back({"/images/PlayerImage/btn_size_scale.png", [] { return glyphStrip(QSize(24, 24), scaleGlyph); }});
    set.push_back({"/images/PlayerImage/btn_size_wh.png", [] { return glyphStrip(QSize(24, 24), widthHeightGlyph); }});

    // Progress and volume sliders: bars as thick as their caps are long, a square thumb.
    set.push_back({"/images/PlayerImage/slider_play_image.png", progressThumbStrip});
    set.push_back({"/images/PlayerImage/slider_play_bottom.png", [] { return panel(QSize(24, 4), BarTrack, 2); }});
    set.push_back({"/images/PlayerImage/slider_play_top.png", [] { return panel(QSize(24, 4), Accent, 2); }});
    // Volume uses the same track as progress but fills with Text instead of Accent.
    set.push_back({"/images/PlayerImage/volume_bottom.png", [] { return panel(QSize(24, 4), BarTrack, 2); }});
    set.push_back({"/images/PlayerImage/volume_top.png", [] { return panel(QSize(24, 4), Text, 2); }});
    set.push_back({"/images/PlayerImage/btn_background.png", barBackground});

    // Idle cover and audio pane.
    set.push_back({"/images/PlayerImage/btn_openFIle.png", openFileStrip});
    set.push_back({"/images/playIcon.png", playIcon});
    set.push_back({"/images/PlayerImage/bg_audio.png", audioBackground});

    // Loading dialog and fading notice; the loading dialog names the lower-case "common" folder.
    set.push_back({"/images/bg_1.png", dialogBackground});
    set.push_back({"/images/btn_common.png", [] {
        return buttonStrip(QSize(75, 24), {Selection, Selection.lighter(125), Accent, Background}, 4);
    }});
    // The lower-case common folder gets its own slider images, with a solid dark track instead of
    // the translucent BarTrack.
    set.push_back({"/images/common/slider_bottom.png", [] { return panel(QSize(24, 4), QColor(36, 36, 36), 2); }});
    set.push_back({"/images/common/slider_top.png", [] { return panel(QSize(24, 4), Accent, 2); }});
}
