/*
 * Turns blocks of 16-bit audio values into a row of level bars with falling peak marks, painted
 * over a background colour and an optional centred picture. setAudioData reduces a block with
 * TransData, moves the peaks, and brings an offscreen frame up to date by copying only the changed
 * rows of each column from pictures that drawPictures builds. paintEvent draws that frame, adds a
 * polyline in style 1, and records what the screen now shows. A repaint with no new block shows
 * the bare picture and marks the columns it covered as unknown. resizeBars sizes the per-column
 * vectors and drops the pictures, which the next paint rebuilds.
 */
#include "player/qaudiodatawidget.h"

#include "toolkit/qbaseimagedraw.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>
#include <algorithm>
#include <cstring>

// Bar i averages values from i*n/bars up to (i+1)*n/bars. With more bars than values a range can
// be empty, and that bar takes the single value at its start: n = 3 and bars = 5 give ranges
// [0,0), [0,1), [1,1), [1,2), [2,3).
bool TransData(unsigned short *values, int n, unsigned int *out, int bars, int cells, bool check)
{
    // With no bars nothing is written, and the block counts as silent.
    if (bars < 1)
        return true;
    // A block without one whole value has nothing to show; a bar must not read past it.
    if (n < 1) {
        std::fill(out, out + bars, 0u);
        return true;
    }
    bool silent = true;
    const unsigned short first = values[0];
    // With check, silence means each value read stays within 10 of the first one: a flat block at
    // any level, not only at zero.
    const auto read = [&](qint64 k) {
        const unsigned short v = values[k];
        if (check && qAbs(int(v) - int(first)) > 10)
            silent = false;
        return v;
    };
    // 64-bit ranges, sums and products: a long block or a tall widget cannot overflow them.
    for (int i = 0; i < bars; ++i) {
        const qint64 start = qint64(i) * n / bars;
        const qint64 end = qMin(qint64(i + 1) * n / bars, qint64(n));
        quint64 average = 0;
        if (end > start) {
            for (qint64 k = start; k < end; ++k)
                average += read(k);
            average /= quint64(end - start);
        } else {
            average = read(start);
        }
        // Without check, one bar with a nonzero average is enough to make the block loud.
        if (!check && average != 0)
            silent = false;
        // Scales the 0 to 65535 average to 0 to cells - 1: with 10 cells, 32768 gives 327680 >> 16
        // = 5 and 65535 gives 9. With no cells the raw average is stored.
        out[i] = cells > 0 ? unsigned((average * unsigned(cells)) >> 16) : unsigned(average);
    }
    return silent;
}

QAudioDataWidget::QAudioDataWidget(QWidget *parent, AudioDataAttribute *attribute) : QWidget(parent)
{
    // Without an attribute the member's defaults stand; style 1 is drawn as one line, so the gaps
    // between bars and between cells are zeroed.
    if (attribute)
        m_attribute = *attribute;
    if (m_attribute.drawStyle == 1) {
        m_attribute.barSpacing = 0;
        m_attribute.cellSpacing = 0;
    }
}

// The picture is read when the bars are first drawn: a video play never shows it.
void QAudioDataWidget::setAudioLogo(QString path)
{
    m_logoPath = path;
    // Dropping the loaded logo and the background makes the next paint reload the file and rebuild
    // the pictures.
    m_logo = QPixmap();
    m_background = QImage();
}

void QAudioDataWidget::setBackgroundColor(QColor color)
{
    // An invalid colour keeps the previous one, but the opaque flag and the pictures are still
    // refreshed.
    if (color.isValid())
        m_backgroundColor = color;
    // An opaque colour covers what lies under the widget: its parents need not paint there.
    setAttribute(Qt::WA_OpaquePaintEvent, m_backgroundColor.alpha() == 255);
    m_background = QImage();
}

// Every resize and show starts the bars and peaks from nothing.
void QAudioDataWidget::resizeBars()
{
    const int w = width();
    const int h = height();
    m_drawRect = QRect(0, 0, w, h);
    const int barPitch = m_attribute.barWidth + m_attribute.barSpacing;
    const int cellPitch = m_attribute.cellHeight + m_attribute.cellSpacing;
    // Counts columns that fit with a gap between neighbours and none after the last: width 100,
    // bar 8 and gap 2 give (100 + 2) / 10 = 10 bars over 98 pixels. A pitch of 0 gives no bars.
    m_nBars = barPitch > 0 ? qMax(0, (w + m_attribute.barSpacing) / barPitch) : 0;
    m_nCells = cellPitch > 0 ? qMax(0, (h + m_attribute.cellSpacing) / cellPitch) : 0;
    // m_levels must hold m_nBars entries, because setAudioData hands its buffer to TransData with
    // that count.
    m_levels = QVector<unsigned int>(m_nBars, 0);
    m_peaks.clear();
    m_falls.clear();
    if (m_attribute.showPeak) {
        m_peaks = QVector<int>(m_nBars, 0);
        m_falls = QVector<int>(m_nBars, 0);
    }
    m_background = QImage();
    // -1 marks both the screen and the frame as unknown, so the first block redraws whole columns.
    m_shownLevels = QVector<int>(m_nBars, -1);
    m_shownPeaks = QVector<int>(m_nBars, -1);
    m_frameLevels = QVector<int>(m_nBars, -1);
    m_framePeaks = QVector<int>(m_nBars, -1);
}

void QAudioDataWidget::drawPictures()
{
    const AudioDataAttribute &a = m_attribute;
    const qreal ratio = devicePixelRatioF();
    // Over an opaque colour the pictures need no alpha, and a paint copies rather than blends them.
    const bool opaque = m_backgroundColor.alpha() == 255;
    // Sized in device pixels so drawColumn can copy raw scanlines; both formats use 4 bytes per
    // pixel, which its byte offsets rely on.
    m_background = QImage(size() * ratio, opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    m_background.setDevicePixelRatio(ratio);
    m_background.fill(opaque ? m_backgroundColor : QColor(Qt::transparent));
    if (m_logo.isNull() && !m_logoPath.isEmpty()) {
        m_logo = QPixmap(m_logoPath);
        // A ratio of 2 paints the logo at half its pixel size, and the centring below halves its
        // width and height to match.
        m_logo.setDevicePixelRatio(2.0);
    }
    {
        QPainter painter(&m_background);
        // For a translucent colour the image starts transparent and takes the colour here; for an
        // opaque one this repaints what the fill already set.
        painter.fillRect(rect(), m_backgroundColor);
        if (!m_logo.isNull())
            painter.drawPixmap((width() - m_logo.width() / 2) / 2, (height() - m_logo.height() / 2) / 2, m_logo);
    }

    m_lit = m_background.copy();
    // Only style 0 gets cells; in style 1 the lit picture equals the background, so only peak rows
    // can show in the frame.
    if (a.drawStyle == 0 && a.barWidth > 0) {
        QImage column(QSize(a.barWidth, height()) * ratio, QImage::Format_ARGB32_Premultiplied);
        column.setDevicePixelRatio(ratio);
        column.fill(Qt::transparent);
        QPainter cells(&column);
        cells.setRenderHint(QPainter::Antialiasing);
        const int bottom = height() - 1;
        for (int c = 0; c < m_nCells; ++c) {
            // Cell c counts up from the bottom, and its top, bottom - cellHeight - pitch*c,
            // matches barTop in drawColumn and changedRows. The last row, height - 1, is never
            // lit.
            const QRectF cell(0, bottom - a.cellHeight - (a.cellHeight + a.cellSpacing) * c, a.barWidth, a.cellHeight);
            cells.fillPath(QBaseImageDraw::GetRoundedRectanglePath(cell, a.cornerRadius), a.barColor);
        }
        cells.end();
        QPainter painter(&m_lit);
        for (int i = 0; i < m_nBars; ++i)
            painter.drawImage(columnRect(i).topLeft(), column);
    }

    m_peakRows = m_background.copy();
    {
        QPainter painter(&m_peakRows);
        // The whole picture in the peak colour: drawColumn copies a single row of it to draw a
        // mark.
        painter.fillRect(rect(), a.peakColor);
    }

    m_frame = m_background.copy();
    m_frameLevels.fill(0);
    m_framePeaks.fill(0);
    // A fresh frame holds only the picture, that is, level 0 and no peak, so each column is
    // brought up from there.
    for (int i = 0; i < m_nBars; ++i)
        drawColumn(i, 0, 0);
}

void QAudioDataWidget::drawColumn(int bar, int shownLevel, int shownPeak)
{
    const QRect rows = changedRows(bar, shownLevel, shownPeak);
    // The frame's record is updated even when no row changes, so the next call compares against
    // these values.
    m_frameLevels[bar] = int(m_levels[bar]);
    m_framePeaks[bar] = peakOf(bar);
    if (rows.isEmpty())
        return;
    const AudioDataAttribute &a = m_attribute;
    const int bottom = height() - 1;
    const int level = int(m_levels[bar]);
    // Rows from barTop down come from the lit picture. Level 0, or style 1, puts barTop below the
    // widget, so no row does.
    const int barTop = a.drawStyle == 0 && level > 0 ? bottom - a.cellHeight - (a.cellHeight + a.cellSpacing) * (level - 1)
                                                     : height();
    const int peak = peakOf(bar);
    // The mark sits one row above the bar's top: cell height 3, gap 1 and level 2 give a 7-pixel
    // peak, a bar top at bottom - 7 and the mark at bottom - 8.
    const int peakRow = peak > 0 ? bottom - peak - 1 : -1;
    const qreal ratio = m_frame.devicePixelRatio();
    // Logical columns map to device pixels: at ratio 1.5 a column at x 10 and 8 wide covers device
    // pixels 15 to 26.
    const int x0 = qFloor(rows.left() * ratio);
    const int x1 = qMin(m_frame.width(), qFloor((rows.right() + 1) * ratio));
    if (x1 <= x0)
        return;
    const int offset = x0 * 4;
    const size_t bytes = size_t(x1 - x0) * 4;
    for (int y = rows.top(); y <= rows.bottom(); ++y) {
        const QImage &source = y == peakRow ? m_peakRows : y >= barTop ? m_lit : m_background;
        const int end = qMin(m_frame.height(), qFloor((y + 1) * ratio));
        // One logical row covers the device rows from floor(y*ratio) to just before
        // floor((y+1)*ratio), clamped to the image.
        for (int row = qFloor(y * ratio); row < end; ++row)
            std::memcpy(m_frame.scanLine(row) + offset, source.constScanLine(row) + offset, bytes);
    }
}

QRect QAudioDataWidget::columnRect(int bar) const
{
    return QRect((m_attribute.barWidth + m_attribute.barSpacing) * bar, 0, m_attribute.barWidth, height());
}

int QAudioDataWidget::peakOf(int bar) const
{
    return bar < m_peaks.size() ? qMax(m_peaks[bar], 0) : 0;
}

// The rows between the old and the new tops of a column's bar and its peak mark.
QRect QAudioDataWidget::changedRows(int bar, int shownLevel, int shownPeak) const
{
    const AudioDataAttribute &a = m_attribute;
    const int level = int(m_levels[bar]);
    const int peak = peakOf(bar);
    if (level == shownLevel && peak == shownPeak)
        return QRect();
    const QRect column = columnRect(bar);
    // When what the screen shows is unknown, the whole column is redrawn.
    if (shownLevel < 0 || shownPeak < 0)
        return column;
    const int bottom = height() - 1;
    const auto barTop = [&](int t) { return t > 0 ? bottom - a.cellHeight - (a.cellHeight + a.cellSpacing) * (t - 1) : height(); };
    // A level or peak of 0 maps to height(), one row past the bottom, so a span to or from nothing
    // reaches the widget's foot.
    const auto peakRow = [&](int p) { return p > 0 ? bottom - p - 1 : height(); };
    const int oldTop = barTop(shownLevel), newTop = barTop(level);
    const int oldPeak = peakRow(shownPeak), newPeak = peakRow(peak);
    const int top = qMin(qMin(oldTop, newTop), qMin(oldPeak, newPeak));
    // With cell height 3, gap 1, bottom 99, no peak and a level going from 2 to 4, the old top is
    // 92 and the new top is 84, so rows 84 to 91 change. Peak rows are inclusive, hence the + 1,
    // and at least one row is returned.
    const int end = qMax(qMax(level != shownLevel ? qMax(oldTop, newTop) : top,
                              peak != shownPeak ? qMax(oldPeak, newPeak) + 1 : top),
                         top + 1);
    return QRect(column.x(), top, column.width(), end - top) & column;
}

QRect QAudioDataWidget::changedArea() const
{
    QRect changed;
    for (int i = 0; i < m_nBars; ++i)
        changed |= changedRows(i, m_shownLevels[i], m_shownPeaks[i]);
    return changed;
}

bool QAudioDataWidget::setAudioData(unsigned char *data, int sps)
{
    // A null block clears the peaks, lets the next paint show the bare picture, and counts as
    // silent.
    if (!data) {
        m_bNewData = false;
        m_peaks.fill(0);
        m_falls.fill(0);
        update();
        return true;
    }
    quint32 length = 0;
    // The byte count is a 32-bit value at byte 40 and the values start at byte 44; memcpy reads it
    // at any alignment.
    std::memcpy(&length, data + 40, sizeof length);
    qint64 n = length / 2;
    // The values run from 0 Hz up to sps; only those up to 16 kHz are shown.
    if (sps >= 16000)
        n = n * 16000 / sps;
    // Style 1 judges silence by how flat the block is rather than by zero averages.
    const bool silent = TransData(reinterpret_cast<unsigned short *>(data + 44), int(n), m_levels.data(), m_nBars,
                                  m_nCells, m_attribute.drawStyle == 1);

    const int cellPitch = m_attribute.cellHeight + m_attribute.cellSpacing;
    for (int i = 0; i < m_peaks.size(); ++i) {
        if (m_peaks[i] > 0) {
            // With gravity the fall counter grows each block and the drop is its square over 8, so
            // a peak holds for two blocks and then drops 1, 2, 3, 4, 6 pixels. Without gravity it
            // drops one pixel per block.
            if (m_attribute.peakGravity) {
                ++m_falls[i];
                m_peaks[i] -= m_falls[i] * m_falls[i] / 8;
            } else {
                --m_peaks[i];
            }
        }
        // The bar's height in pixels, on the same scale as the peaks: level 5 with pitch 4 and gap
        // 1 is 4*5 - 1 = 19.
        int t = int(m_levels[i]);
        if (t > 0)
            t = cellPitch * t - m_attribute.cellSpacing;
        // A bar above the falling mark lifts it and restarts its fall. The mark may fall below
        // zero, which peakOf reads as 0.
        if (t > m_peaks[i]) {
            m_peaks[i] = t;
            m_falls[i] = 0;
        }
    }
    // Before the first paint there are no pictures; drawPictures then draws the current columns
    // itself.
    if (!m_frame.isNull() && !m_background.isNull()) {
        for (int i = 0; i < m_nBars; ++i)
            drawColumn(i, m_frameLevels[i], m_framePeaks[i]);
    }
    m_bNewData = true;
    // The polyline crosses every column; cells and peaks repaint only where they moved.
    if (m_attribute.drawStyle == 1)
        update();
    else
        update(changedArea());
    return silent;
}

void QAudioDataWidget::paintEvent(QPaintEvent *event)
{
    // Pictures are built lazily, after a resize, a show, or a change of colour or logo.
    if (m_background.isNull())
        drawPictures();
    QPainter painter(this);
    // A repaint that no block caused shows the picture alone.
    if (!m_bNewData) {
        painter.drawImage(0, 0, m_background);
        // Columns this repaint covered now show no bars, so their shown state becomes unknown and
        // the next block redraws them whole.
        for (int i = 0; i < m_nBars; ++i) {
            if (event->region().intersects(columnRect(i))) {
                m_shownLevels[i] = -1;
                m_shownPeaks[i] = -1;
            }
        }
        return;
    }

    painter.drawImage(0, 0, m_frame);
    const AudioDataAttribute &a = m_attribute;
    if (a.drawStyle == 1) {
        const int bottom = m_drawRect.bottom();
        QPainterPath line;
        for (int i = 0; i < m_levels.size(); ++i) {
            // Style 1 has no cell gaps, so level l sits l * cellHeight above the bottom, with one
            // point every barWidth pixels.
            const QPointF top(a.barWidth * i, bottom - a.cellHeight * int(m_levels[i]));
            if (i == 0)
                line.moveTo(top);
            else
                line.lineTo(top);
        }
        painter.setRenderHint(QPainter::Antialiasing);
        painter.strokePath(line, QPen(a.barColor, a.barWidth, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    }
    // Recorded after painting, so changedArea compares the next block with what is on screen.
    for (int i = 0; i < m_nBars; ++i) {
        m_shownLevels[i] = int(m_levels[i]);
        m_shownPeaks[i] = peakOf(i);
    }
    m_bNewData = false;
}

void QAudioDataWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    resizeBars();
}

void QAudioDataWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    resizeBars();
    // repaint paints at once instead of scheduling, so the picture appears as soon as the widget
    // is shown.
    repaint();
}
