/*
 * Registers the program's icon: addAboutSkins adds one entry pairing its resource path with
 * programIcon, which paints on a 300-unit canvas a gradient tile, two rows of translucent
 * film-strip holes and a play triangle.
 */
#include "skinpainter.h"
#include "skinset.h"

#include <QLinearGradient>
#include <QPainter>

using namespace SkinPainter;

namespace {

// The program's icon, 600 by 600 pixels: a rounded tile with a film strip and a play triangle.
QImage programIcon()
{
    const qreal side = 300;
    return draw(QSize(300, 300), [&](QPainter &p) {
        QLinearGradient shade(0, 0, 0, side);
        shade.setColorAt(0, Accent.lighter(110));
        shade.setColorAt(1, Accent.darker(135));
        p.setPen(Qt::NoPen);
        p.setBrush(shade);
        p.drawRoundedRect(QRectF(12, 12, side - 24, side - 24), 64, 64);

        p.setBrush(QColor(255, 255, 255, 48));
        // Six holes 24 wide every 39 units run from x 40 to 259, inside the tile's 12 to 288.
        for (int i = 0; i < 6; ++i) {
            p.drawRoundedRect(QRectF(40 + i * 39, 36, 24, 16), 4, 4);
            // The bottom row at side - 52 (248 to 264) sits 24 units above the tile's lower edge
            // at 288, matching the top row's 24-unit inset.
            p.drawRoundedRect(QRectF(40 + i * 39, side - 52, 24, 16), 4, 4);
        }

        p.setBrush(Text);
        p.setPen(roundPen(Text, 12));
        // The triangle spans y 96 to 204, so its tip at y 150 lies on the canvas's middle.
        p.drawPolygon(QPolygonF({QPointF(118, 96), QPointF(206, 150), QPointF(118, 204)}));
    });
}

}

void addAboutSkins(SkinSet &set)
{
    set.push_back({"/images/icon600x600.png", programIcon});
}
