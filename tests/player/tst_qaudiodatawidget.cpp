// Level bars: the reduction of audio blocks to bar levels, and the cells and peak marks they draw,
// read back pixel by pixel.
#include "player/qaudiodatawidget.h"
#include "player/qaudioelementwindow.h"
#include "services/qianyutil.h"

#include "levelbars.h"

#include <QScreen>
#include <QtTest>
#include <memory>

using namespace LevelBars;

using Levels = QVector<unsigned int>;
using Values = QVector<quint16>;

// These tests exercise TransData on plain buffers and QAudioDataWidget through the pictures it
// paints, with the helpers from levelbars.h reading the pixels back.
class tst_QAudioDataWidget : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void transData_data();
    void transData();
    void fullBlockDrawsEveryCellAndThePeakAbove();
    void paneDrawsTheseBars();
    void levels_data();
    void levels();
    void nullBlockClears();
    void repaintWithoutBlockShowsPictureOnly();
    void resizeClearsBarsAndPeaks();
    void sampleRateLimitsTheValues_data();
    void sampleRateLimitsTheValues();
    void peakFalls_data();
    void peakFalls();
    void payloadWithoutWholeValue_data();
    void payloadWithoutWholeValue();
    void lineStyleIgnoresSpacing();
    void repaintsOnlyWhatMoved_data();
    void repaintsOnlyWhatMoved();

private:
    // Rebuilt by init for each test with the pane's attributes, the background picture and a 390
    // by 230 size.
    std::unique_ptr<QAudioDataWidget> m_widget;
};

namespace {

// The audio pane's bars.
AudioDataAttribute paneAttribute()
{
    // Bars 11 wide plus 2 of spacing take 13 columns, so 390 columns hold 30 bars. Cells 3 high
    // plus 2 of spacing take 5 rows, so 230 rows hold 46 cells.
    AudioDataAttribute attribute;
    attribute.barWidth = 11;
    attribute.cellHeight = 3;
    attribute.barSpacing = 2;
    attribute.cellSpacing = 2;
    attribute.showPeak = true;
    attribute.peakGravity = 1;
    attribute.cornerRadius = 1.3;
    attribute.barColor = QColor(Colour);
    attribute.peakColor = QColor(Colour);
    return attribute;
}

QString picturePath()
{
    return QIAnyUtil::getResourcePath() + "/images/PlayerImage/bg_audio.png";
}

// The extra processEvents lets the paints and layout queued by showing finish before a test draws.
void showAndSettle(QWidget &widget)
{
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    QCoreApplication::processEvents();
}

// Hands the block to the widget and takes the picture that the paint it causes draws.
QImage draw(QAudioDataWidget &widget, const std::vector<unsigned char> &data, int sps = 0, bool *silent = nullptr)
{
    // setAudioData takes a non-const pointer, hence the cast. Its result is true for a block that
    // shows nothing, which is what the silent flag records.
    const bool result = widget.setAudioData(const_cast<unsigned char *>(data.data()), sps);
    if (silent)
        *silent = result;
    // grab() renders the widget at once, so the image shows the state right after this block.
    return widget.grab().toImage();
}

// Asking for 31 bars also checks the column past the last of the 30, which must stay empty.
QVector<int> cellsOfEveryBar(const QImage &image, int bars)
{
    QVector<int> counts;
    for (int bar = 0; bar < bars; ++bar)
        counts << cells(image, bar);
    return counts;
}

}

void tst_QAudioDataWidget::init()
{
    AudioDataAttribute attribute = paneAttribute();
    m_widget.reset(new QAudioDataWidget(nullptr, &attribute));
    m_widget->setAudioLogo(picturePath());
    // This size gives the 30 bars of 46 cells that the expected levels below assume.
    m_widget->resize(390, 230);
    showAndSettle(*m_widget);
}

void tst_QAudioDataWidget::cleanup()
{
    m_widget.reset();
}

// The level of a bar is its average times cells, shifted right by 16. Averaging 100 and 300 gives
// 200, and 200 * 46 >> 16 is 0. A value of 65535 gives 3014610 >> 16 = 45. With fewer values than
// bars, bar 3 takes value 1 (7000), and 7000 * 46 >> 16 is 4. With no cells the raw averages come
// back. Three values over two bars give bar 0 one value (10) and bar 1 two values ((30 + 7) / 2 =
// 18).
void tst_QAudioDataWidget::transData_data()
{
    QTest::addColumn<Values>("values");
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("bars");
    QTest::addColumn<int>("cells");
    QTest::addColumn<bool>("check");
    QTest::addColumn<Levels>("expected");
    QTest::addColumn<bool>("silent");

    // Each bar averages its share of the values; the average of 0 to 65535 scales to 0 to cells - 1.
    QTest::newRow("averages") << Values{100, 300, 65535, 65535} << 4 << 2 << 46 << false << Levels{0, 45} << false;
    QTest::newRow("only the first n") << Values{65535, 65535, 1, 1} << 2 << 2 << 46 << false << Levels{45, 45}
                                      << false;
    Values ramp;
    for (int k = 0; k < 10; ++k)
        ramp << quint16(k * 7000);
    QTest::newRow("fewer values than bars: bar i takes value i*10/30")
        << ramp << 10 << 30 << 46 << false
        << Levels{0, 0, 0, 4, 4, 4, 9, 9, 9, 14, 14, 14, 19, 19, 19, 24, 24, 24, 29, 29, 29, 34, 34, 34, 39, 39, 39,
                  44, 44, 44}
        << false;
    QTest::newRow("silence") << Values(8, 0) << 8 << 4 << 46 << false << Levels{0, 0, 0, 0} << true;
    // An average of 1 still rounds to level 0, but a nonzero value means the block is not silent.
    QTest::newRow("quiet but not silent") << Values{0, 0, 0, 4} << 4 << 1 << 46 << false << Levels{0} << false;
    QTest::newRow("no cells: the averages themselves") << Values{10, 30, 7} << 3 << 2 << 0 << false << Levels{10, 18}
                                                       << false;
    // With check on, values that all lie within 10 of each other count as silent even when they
    // are loud. One value 11 away is enough to make the block not silent.
    QTest::newRow("flat within 10 with check") << Values{1000, 1010, 990, 1005} << 4 << 2 << 46 << true
                                               << Levels{0, 0} << true;
    QTest::newRow("one value 11 away with check") << Values{1000, 1000, 1011, 1000} << 4 << 2 << 46 << true
                                                  << Levels{0, 0} << false;
    QTest::newRow("loud but flat with check") << Values(4, 65535) << 4 << 2 << 46 << true << Levels{45, 45} << true;
    // With no bars, TransData reports silence and writes nothing.
    QTest::newRow("no bars") << Values{65535} << 1 << 0 << 46 << false << Levels{} << true;
    QTest::newRow("no whole value: nothing shows") << Values{65535} << 0 << 3 << 46 << false << Levels{0, 0, 0}
                                                   << true;
}

void tst_QAudioDataWidget::transData()
{
    QFETCH(Values, values);
    QFETCH(int, n);
    QFETCH(int, bars);
    QFETCH(int, cells);
    QFETCH(bool, check);
    QFETCH(Levels, expected);
    QFETCH(bool, silent);

    // The values live in a buffer of exactly n of them, so a read past them is caught by the sanitizer.
    std::unique_ptr<unsigned short[]> exact(new unsigned short[size_t(qMax(n, 0))]);
    std::copy(values.constBegin(), values.constBegin() + n, exact.get());
    // The output is filled with 7 and always has room for one value, so a row with no bars can
    // prove the output was left untouched.
    Levels out(qMax(bars, 1), 7);
    QCOMPARE(TransData(exact.get(), n, out.data(), bars, cells, check), silent);
    if (bars < 1)
        QCOMPARE(out, Levels{7});
    else
        QCOMPARE(out, expected);
}

void tst_QAudioDataWidget::fullBlockDrawsEveryCellAndThePeakAbove()
{
    bool silent = true;
    // silent starts true so that a false result proves setAudioData wrote it.
    const QImage image = draw(*m_widget, block(Values(512, 65535)), 0, &silent);
    QVERIFY(!silent);
    // 30 bars of 46 cells fit 390 by 230; the loudest level is one below the cell count.
    QCOMPARE(cellsOfEveryBar(image, 31), QVector<int>(30, 45) << 0);
    // The topmost coloured row is the peak, one row above the top of cell 44. Below it come three
    // rows for each lit cell, from cell 44 down to 0.
    QVector<int> rows{cellTop(230, 44) - 1};
    for (int c = 44; c >= 0; --c)
        rows << cellTop(230, c) << cellTop(230, c) + 1 << cellTop(230, c) + 2;
    for (int bar = 0; bar < 30; ++bar)
        QCOMPARE(colouredRows(image, bar), rows);
    // The gap between two bars stays clear.
    for (int y = 0; y < 230; ++y)
        QVERIFY(!barColoured(image, BarPitch * 3 + BarWidth, y));
}

void tst_QAudioDataWidget::paneDrawsTheseBars()
{
    QAudioElementWindow pane;
    // At this size the pane gives its level widget the same 390 by 230 as the standalone widget,
    // and the pane lets mouse events pass through it.
    pane.resize(875, 580);
    showAndSettle(pane);
    auto *levels = pane.findChild<QAudioDataWidget *>();
    QVERIFY(levels);
    QCOMPARE(levels->size(), QSize(390, 230));
    QVERIFY(levels->testAttribute(Qt::WA_TransparentForMouseEvents));

    const std::vector<unsigned char> data = block(Values(512, 40000));
    pane.setAudioData(const_cast<unsigned char *>(data.data()), 0);
    const QImage fromPane = levels->grab().toImage();
    const QImage alone = draw(*m_widget, data);
    // A value of 40000 fills 40000 * 46 >> 16 = 28 cells in each bar.
    QCOMPARE(cellsOfEveryBar(fromPane, 31), QVector<int>(30, (40000 * 46) >> 16) << 0);
    // The pane forwards the block unchanged, so its bars match a widget built with the pane's
    // attributes.
    QCOMPARE(cellsOfEveryBar(fromPane, 31), cellsOfEveryBar(alone, 31));
    QCOMPARE(colouredRows(fromPane, 0), colouredRows(alone, 0));
}

// One cell needs value * 46 to reach 65536. 1425 * 46 = 65550 does; 1424 * 46 = 65504 does not.
// Half scale gives 32768 * 46 >> 16 = 23.
void tst_QAudioDataWidget::levels_data()
{
    QTest::addColumn<quint16>("value");
    QTest::addColumn<int>("cells");
    QTest::newRow("full") << quint16(65535) << 45;
    QTest::newRow("half") << quint16(32768) << 23;
    QTest::newRow("one cell") << quint16(1425) << 1;
    QTest::newRow("just below one cell") << quint16(1424) << 0;
    QTest::newRow("zeros") << quint16(0) << 0;
}

void tst_QAudioDataWidget::levels()
{
    QFETCH(quint16, value);
    QFETCH(int, cells);
    bool silent = false;
    const QImage image = draw(*m_widget, block(Values(300, value)), 0, &silent);
    // Only an all-zero block is silent.
    QCOMPARE(silent, value == 0);
    QCOMPARE(cellsOfEveryBar(image, 30), QVector<int>(30, cells));
    // An all-zero block draws neither cells nor a peak mark.
    if (cells == 0 && value == 0)
        QCOMPARE(colouredPixels(image), 0);
    else if (cells > 0)
        QCOMPARE(colouredRows(image, 7).first(), cellTop(230, cells - 1) - 1);
}

void tst_QAudioDataWidget::nullBlockClears()
{
    QVERIFY(colouredPixels(draw(*m_widget, block(Values(64, 65535)))) > 0);
    // A null block counts as silent and clears the bars at once.
    QVERIFY(m_widget->setAudioData(nullptr, 0));
    QCOMPARE(colouredPixels(m_widget->grab().toImage()), 0);
    // The peaks are gone too: a quiet block after it shows nothing.
    QCOMPARE(colouredPixels(draw(*m_widget, block(Values(64, 0)))), 0);
}

void tst_QAudioDataWidget::repaintWithoutBlockShowsPictureOnly()
{
    const QImage picture = m_widget->grab().toImage();
    QCOMPARE(colouredPixels(picture), 0);
    QVERIFY(colouredPixels(draw(*m_widget, block(Values(64, 65535)))) > 0);
    // A repaint with no new block shows the picture alone, identical to the grab taken before any
    // block.
    QCOMPARE(m_widget->grab().toImage(), picture);
}

void tst_QAudioDataWidget::resizeClearsBarsAndPeaks()
{
    QVERIFY(colouredPixels(draw(*m_widget, block(Values(64, 65535)))) > 0);
    m_widget->resize(391, 231);
    // A resize alone clears the bars, and the quiet block after it proves the peaks went too.
    QCOMPARE(colouredPixels(m_widget->grab().toImage()), 0);
    QCOMPARE(colouredPixels(draw(*m_widget, block(Values(64, 0)))), 0);
    // Showing starts from nothing as well.
    QVERIFY(colouredPixels(draw(*m_widget, block(Values(64, 65535)))) > 0);
    m_widget->hide();
    // Hiding and showing again clears the peaks the same way.
    showAndSettle(*m_widget);
    QCOMPARE(colouredPixels(draw(*m_widget, block(Values(64, 0)))), 0);
}

// At 32000, 16000 / 32000 of the 4000 values are used, which are the first 2000, all loud, so
// every bar is full. At 64000 only the first 1000 are used. At 16000, below it, or with no rate
// given, all 4000 are spread over the bars, so only the left 15 are loud.
void tst_QAudioDataWidget::sampleRateLimitsTheValues_data()
{
    QTest::addColumn<int>("sps");
    QTest::addColumn<int>("loudBars");
    // 4000 values, the first 2000 loud: a rate of 16000 or more uses only 16000/sps of them.
    QTest::newRow("32000: the first half") << 32000 << 30;
    QTest::newRow("64000: the first quarter") << 64000 << 30;
    QTest::newRow("16000: all") << 16000 << 15;
    QTest::newRow("below 16000: all") << 8000 << 15;
    QTest::newRow("none given: all") << 0 << 15;
}

void tst_QAudioDataWidget::sampleRateLimitsTheValues()
{
    QFETCH(int, sps);
    QFETCH(int, loudBars);
    const QImage image = draw(*m_widget, block(Values(2000, 65535) + Values(2000, 0)), sps);
    QCOMPARE(cellsOfEveryBar(image, 30), QVector<int>(loudBars, 45) + QVector<int>(30 - loudBars, 0));
}

// A full bar of 45 cells is 45 * 3 + 44 * 2 = 223 pixels high. Each height is where the peak
// stands after one more quiet block.
void tst_QAudioDataWidget::peakFalls_data()
{
    QTest::addColumn<int>("gravity");
    QTest::addColumn<QVector<int>>("heights");
    // A peak resting on a full bar (45 cells, 223 pixels), then quiet blocks.
    QTest::newRow("with gravity: drops of 0, 0, 1, 2, 3, 4, 6, 8, 10, 12")
        << 1 << QVector<int>{223, 223, 222, 220, 217, 213, 207, 199, 189, 177};
    QTest::newRow("without gravity: one pixel per block") << 0 << QVector<int>{222, 221, 220, 219, 218};
}

void tst_QAudioDataWidget::peakFalls()
{
    QFETCH(int, gravity);
    QFETCH(QVector<int>, heights);
    AudioDataAttribute attribute = paneAttribute();
    attribute.peakGravity = gravity;
    // This widget is built with its own gravity and no picture, so it is separate from m_widget.
    QAudioDataWidget widget(nullptr, &attribute);
    widget.resize(390, 230);
    showAndSettle(widget);

    // The bottom row of a 230-pixel widget is 229. A peak standing 223 pixels high sits one row
    // above the bar's top, at row 5.
    const int bottom = 229;
    QCOMPARE(colouredRows(draw(widget, block(Values(64, 65535))), 4).first(), bottom - 223 - 1);
    for (int height : heights) {
        const QImage image = draw(widget, block(Values(64, 0)));
        // With quiet blocks the bar is empty, so the peak's row is the only coloured one.
        QCOMPARE(colouredRows(image, 4), QVector<int>{bottom - height - 1});
    }
    // A bar above the falling peak lifts it to its top again.
    QCOMPARE(colouredRows(draw(widget, block(Values(64, 65535))), 4).first(), bottom - 223 - 1);
}

// Empty and one-byte payloads hold no whole 16-bit value, so they draw nothing and are silent. Two
// bytes hold one value.
void tst_QAudioDataWidget::payloadWithoutWholeValue_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("cells");
    QTest::newRow("empty payload") << 0 << 0;
    QTest::newRow("one byte") << 1 << 0;
    // A single value is shared by every bar.
    QTest::newRow("one value") << 2 << 45;
}

void tst_QAudioDataWidget::payloadWithoutWholeValue()
{
    QFETCH(int, length);
    QFETCH(int, cells);
    bool silent = false;
    // The block holds exactly the claimed bytes, so a read beyond them is caught by the sanitizer.
    const QImage image = draw(*m_widget, block(Values{65535}, length), 0, &silent);
    // The block is silent exactly when nothing is drawn.
    QCOMPARE(silent, cells == 0);
    QCOMPARE(cellsOfEveryBar(image, 30), QVector<int>(30, cells));
    if (cells == 0)
        QCOMPARE(colouredPixels(image), 0);
}

void tst_QAudioDataWidget::lineStyleIgnoresSpacing()
{
    AudioDataAttribute attribute = paneAttribute();
    // Style 1 draws a line; the peak is switched off so only the line is coloured.
    attribute.drawStyle = 1;
    attribute.showPeak = false;
    QAudioDataWidget widget(nullptr, &attribute);
    widget.resize(390, 230);
    showAndSettle(widget);

    // Without spacing 35 bars of 11 pixels fit, each 76 cells of 3 pixels high; a loud left half
    // draws an 11-pixel line along the top of the loud bars and down to the floor.
    const QImage image = draw(widget, block(Values(1000, 65535) + Values(1000, 0)));
    // With no cell spacing, 230 / 3 = 76 cells fit. Full scale is 65535 * 76 >> 16 = 75 cells, so
    // the line runs along row 229 - 225 = 4.
    const int top = 229 - 3 * ((65535 * 76) >> 16);
    QVERIFY(barColoured(image, 11 * 5, top));
    QVERIFY(barColoured(image, 11 * 30, 229));
    // Bar 30 lies in the quiet half: it is coloured at the floor but not at the loud bars' height.
    QVERIFY(!barColoured(image, 11 * 30, top));
    // Below the line, a loud bar is not filled, since this is a line and not a filled bar.
    QVERIFY(!barColoured(image, 11 * 5, top + 20));
}

// The regions of the paints a widget gets.
class PaintRecorder : public QObject
{
public:
    // Paints are recorded only after this point, so the test takes care of which paints it clears.
    explicit PaintRecorder(QWidget *widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            regions << static_cast<QPaintEvent *>(event)->region();
        // Returning false lets the paint reach the widget, so recording does not change what it
        // draws.
        return false;
    }
    QVector<QRegion> regions;
};

// A few turns of the event loop, counted by a timer of the test's own: posted repaints are done.
static void letTheLoopRun()
{
    int ticks = 0;
    QTimer witness;
    QObject::connect(&witness, &QTimer::timeout, [&] { ++ticks; });
    witness.start(20);
    QTRY_VERIFY(ticks >= 5);
}

// Bars are listed in ascending order, since the first and last give the edges of the expected
// repaint.
void tst_QAudioDataWidget::repaintsOnlyWhatMoved_data()
{
    QTest::addColumn<QVector<int>>("bars");
    QTest::addColumn<QVector<int>>("values");
    QTest::newRow("first bar up") << QVector<int>{0} << QVector<int>{65535};
    QTest::newRow("middle bar down") << QVector<int>{14} << QVector<int>{1000};
    QTest::newRow("last bar to nothing") << QVector<int>{29} << QVector<int>{0};
    QTest::newRow("two bars far apart") << QVector<int>{2, 25} << QVector<int>{65535, 50000};
}

// The same block again repaints nothing; bars moving repaint one rectangle from the first to the last
// of their columns, and the screen then shows every bar right.
void tst_QAudioDataWidget::repaintsOnlyWhatMoved()
{
    QFETCH(QVector<int>, bars);
    QFETCH(QVector<int>, values);
    PaintRecorder recorder(m_widget.get());
    // Thirty values for thirty bars give each bar one value of its own.
    const Values level(30, 30000);
    // The block is a temporary that lives only for the duration of the call.
    m_widget->setAudioData(block(level).data(), 0);
    QTRY_VERIFY(!recorder.regions.isEmpty());
    // The first paint may come in several parts, so the loop is drained before counting starts.
    letTheLoopRun();

    recorder.regions.clear();
    m_widget->setAudioData(block(level).data(), 0);
    letTheLoopRun();
    // The same block again changes no level and no peak, so not a single paint may follow.
    QCOMPARE(recorder.regions.size(), 0);

    Values moved = level;
    // 30000 * 46 >> 16 = 21 cells for each bar that was left alone.
    QVector<int> expected(30, (30000 * 46) >> 16);
    for (int i = 0; i < bars.size(); ++i) {
        moved[bars[i]] = quint16(values[i]);
        expected[bars[i]] = (values[i] * 46) >> 16;
    }
    m_widget->setAudioData(block(moved).data(), 0);
    QTRY_VERIFY(!recorder.regions.isEmpty());
    const int left = BarPitch * bars.first();
    // This is the last column of the last bar that moved. For bars 2 and 25, one rectangle spans
    // everything between them, not two.
    const int right = BarPitch * bars.last() + BarWidth - 1;
    for (const QRegion &region : recorder.regions) {
        QCOMPARE(region.rectCount(), 1);
        QCOMPARE(region.boundingRect().left(), left);
        QCOMPARE(region.boundingRect().right(), right);
    }

    // The screen is grabbed rather than the widget, because grab() would paint everything afresh
    // and hide a partial repaint that left stale bars.
    const QImage screen = m_widget->screen()->grabWindow(m_widget->winId()).toImage();
    QCOMPARE(cellsOfEveryBar(screen, 30), expected);
}

QTEST_MAIN(tst_QAudioDataWidget)
#include "tst_qaudiodatawidget.moc"
