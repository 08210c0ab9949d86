#ifndef QAUDIODATAWIDGET_H
#define QAUDIODATAWIDGET_H

#include "player/audiodataattribute.h"

#include <QImage>
#include <QPixmap>
#include <QVector>
#include <QWidget>

// Reduces n unsigned 16-bit values to bar levels of 0 to cells - 1, one average per bar, into out.
// Returns true for silence: every average 0, or with check, no value read more than 10 away from
// the first. Fewer than one value gives every bar level 0 and reads nothing.
bool TransData(unsigned short *values, int n, unsigned int *out, int bars, int cells, bool check);

// A row of level bars over a picture, fed with the blocks of audio values the playback object
// hands out. The bars show only at the paint that follows a block.
class QAudioDataWidget : public QWidget
{
    Q_OBJECT

public:
    QAudioDataWidget(QWidget *parent, AudioDataAttribute *attribute);

    void setAudioLogo(QString path);
    void setBackgroundColor(QColor color);

public slots:
    bool setAudioData(unsigned char *data, int sps);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void resizeBars();
    // The picture alone, the picture under every cell lit and the picture under a peak mark at every row,
    // drawn once per size; the frame is the picture with the bars and peaks of the latest block, kept
    // up to date by copying rows from them.
    void drawPictures();
    // Brings the frame's rows of one column from the bar and peak it shows to the current ones.
    void drawColumn(int bar, int shownLevel, int shownPeak);
    // The rows of a column that differ between the bar and peak shown and the current ones; the whole
    // column when what is shown is unknown (-1).
    QRect changedRows(int bar, int shownLevel, int shownPeak) const;
    // One rectangle around the rows whose bar or peak differ from what the screen shows: a single rectangle
    // is painted and sent to the window system in one piece, where a region of one per column costs a
    // request and a clip each.
    QRect changedArea() const;
    QRect columnRect(int bar) const;
    int peakOf(int bar) const;

    AudioDataAttribute m_attribute;
    QRect m_drawRect = QRect(0, 0, 400, 100);
    int m_nBars = 0;
    int m_nCells = 0;
    QVector<unsigned int> m_levels;
    // Heights in pixels and fall counters; empty unless peaks were on at the last resize.
    QVector<int> m_peaks;
    QVector<int> m_falls;
    bool m_bNewData = false;
    // The levels and peaks on the screen; -1 where a repaint without a block wiped them.
    QVector<int> m_shownLevels;
    QVector<int> m_shownPeaks;
    // The levels and peaks in the frame; -1 where it has yet to be drawn.
    QVector<int> m_frameLevels;
    QVector<int> m_framePeaks;
    QImage m_background;
    QImage m_lit;
    QImage m_peakRows;
    QImage m_frame;
    QString m_logoPath;
    QPixmap m_logo;
    QColor m_backgroundColor = Qt::transparent;
};

#endif
