/*
 * Drives a codec player through its C-style API and checks the pictures it hands to a frame
 * callback after settings change: colour, crop, aspect, flip, rotation, deinterlacing, range and
 * output format. Each test gets a fresh player in init with a FrameGrabber as its callback;
 * cleanup closes and destroys it and restores the global format list. Tests note the grabber's
 * frame count before a change and wait for a later picture, or poll with waitForValue until the
 * expected result appears. Most inputs are fixtures; the 10-bit comparison makes its clips with
 * the ffmpeg tool.
 */
#include "codec/rqcodec.h"
#include "framegrabber.h"
#include "waitforvalue.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A loaded machine may take minutes for a picture.
const int Long = 180000;

QByteArray fixture(const char *name)
{
    // Joins the directory given by the ZR_FIXTURES_DIR macro with the name; the result goes
    // unchanged to codecOpenFile as a byte path.
    return QByteArray(ZR_FIXTURES_DIR) + '/' + name;
}

// Which quarters of the latest picture are white, a bit each: 1 top left, 2 top right, 4 bottom left, 8 bottom
// right; -1 when a quarter is neither white nor black.
int whiteQuarters(const QImage &image)
{
    const int w = image.width(), h = image.height();
    // Integer halves: a 64x48 picture gives four 32x24 quarters, measured over their inner 26x18.
    const QRect quarters[] = {QRect(0, 0, w / 2, h / 2), QRect(w / 2, 0, w / 2, h / 2),
                              QRect(0, h / 2, w / 2, h / 2), QRect(w / 2, h / 2, w / 2, h / 2)};
    int white = 0;
    for (int q = 0; q < 4; ++q) {
        // Away from the edges between quarters, where scaling blends them.
        const int luma = qGray(FrameGrabber::mean(image, quarters[q].adjusted(3, 3, -3, -3)).rgb());
        // Above 200 counts as white, below 50 as black. Anything between returns -1 at once, so a
        // blended or half-applied picture never passes as all black. Example: only the top left
        // white gives 1, and white on the whole left gives 1 | 4 = 5.
        if (luma > 200)
            white |= 1 << q;
        else if (luma >= 50)
            return -1;
    }
    return white;
}

// How much neighbouring lines differ: high for a combed picture.
double combing(const QImage &img)
{
    double sum = 0;
    int n = 0;
    // Skips an 8-pixel border and compares each row with the one below in the green channel.
    // Alternating fields give a high mean, and the tests take 100 as the line. A picture too small
    // for the border gives 0.
    for (int y = 8; y + 1 < img.height() - 8; ++y)
        for (int x = 8; x < img.width() - 8; ++x) {
            sum += std::abs(qGreen(img.pixel(x, y)) - qGreen(img.pixel(x, y + 1)));
            ++n;
        }
    return n ? sum / n : 0;
}

// Makes a 1 s 320x240 testsrc2 clip at 25 fps into the folder with the given encoder options; its path, or
// empty when ffmpeg failed.
QByteArray makeClip(const QTemporaryDir &folder, const char *name, const QStringList &options)
{
    const QString path = folder.filePath(QString::fromUtf8(name));
    // An existing file is reused, so with the static folder of the 10-bit test each clip is
    // encoded once for all its rows.
    if (QFile::exists(path))
        return path.toUtf8();
    const QStringList args = QStringList{"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                         "testsrc2=size=320x240:rate=25:duration=1"}
                             + options + QStringList{path};
    // QProcess::execute returns a negative value when ffmpeg cannot start or crashes, and the
    // encoder's exit code otherwise; anything but 0 gives an empty path.
    return QProcess::execute(QStringLiteral("ffmpeg"), args) == 0 ? path.toUtf8() : QByteArray();
}

// How two pictures of one size differ, sample by sample (each channel of BGRA): the largest difference and
// the mean one; 256 for pictures that cannot be compared.
struct Difference {
    // 256 is above any 8-bit sample difference, so a null or mismatched pair fails every limit the
    // tests use.
    int largest = 256;
    double mean = 256;
};
Difference difference(const QImage &a, const QImage &b)
{
    Difference d;
    if (a.isNull() || a.size() != b.size() || a.format() != b.format())
        return d;
    d.largest = 0;
    qint64 sum = 0;
    // Grayscale rows have one byte per pixel; every other format is read as four. Rows are read
    // through constScanLine, so bytes past the width are never compared.
    const int bytes = a.format() == QImage::Format_Grayscale8 ? a.width() : a.width() * 4;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < bytes; ++x) {
            const int diff = std::abs(int(a.constScanLine(y)[x]) - int(b.constScanLine(y)[x]));
            d.largest = std::max(d.largest, diff);
            sum += diff;
        }
    // Mean over every compared byte: a 320x240 BGRA pair gives 1280 * 240 = 307200 samples.
    d.mean = double(sum) / (qint64(bytes) * a.height());
    return d;
}

}

class TestPictureProcessing : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void colour_data();
    void colour();
    void geometry_data();
    void geometry();
    void neutralSettingsLeaveThePictureAlone();
    void deinterlace_data();
    void deinterlace();
    void changesApplyWhilePlaying();
    void settingsSurviveTheNextOpen();
    void unknownPlayerIsIgnored();
    void fullRangeIsShownInLimitedRange_data();
    void fullRangeIsShownInLimitedRange();
    void rgbPicturesKeepTheirFormat_data();
    void rgbPicturesKeepTheirFormat();
    void tenBitPicturesArriveAsTheir8BitSelves_data();
    void tenBitPicturesArriveAsTheir8BitSelves();

private:
    // Opens the fixture paused on its first picture and returns that picture.
    QImage open(const char *name);
    // Waits for a picture presented after the given count.
    QImage next(int after);

    // Handle from codecCreatePlayer; 0 between tests.
    uint64_t m_player = 0;
    // Receives each picture through the callback, counts them, keeps the latest and records the
    // formats delivered.
    FrameGrabber m_grab;
};

void TestPictureProcessing::initTestCase()
{
    // The format list is global, not per player. Setting it here and again in cleanup means a test
    // that changes it cannot leave its list for the next one.
    const int bgra = 30;
    codecSetGlobalIntList(&bgra, 1);
}

void TestPictureProcessing::init()
{
    m_player = codecCreatePlayer(-1);
    QVERIFY(m_player);
    // Installed before any file opens, so the first picture reaches the grabber.
    codecSetFrameCallback(m_player, &FrameGrabber::callback, &m_grab);
}

void TestPictureProcessing::cleanup()
{
    codecClosePlayer(m_player);
    codecDestroyPlayer(m_player);
    m_player = 0;
    const int bgra = 30;
    codecSetGlobalIntList(&bgra, 1);
}

QImage TestPictureProcessing::open(const char *name)
{
    // Counted before the open call, so a picture delivered while it runs still counts as later.
    const int before = m_grab.frames();
    if (!codecOpenFile(m_player, fixture(name).constData(), 0, 0, nullptr, nullptr))
        return QImage();
    return next(before);
}

QImage TestPictureProcessing::next(int after)
{
    // A null image when no later picture came; callers check isNull.
    return m_grab.waitAfter(after) ? m_grab.image() : QImage();
}

void TestPictureProcessing::colour_data()
{
    QTest::addColumn<int>("brightness");
    QTest::addColumn<int>("contrast");
    QTest::addColumn<int>("saturation");
    QTest::addColumn<int>("hue");
    QTest::addColumn<QString>("expect");

    // Contrast and saturation 100 and brightness and hue 0 are the values
    // neutralSettingsLeaveThePictureAlone treats as neutral. Starting from red, hue +120 should
    // give green, -120 blue and 180 cyan.
    QTest::newRow("brighter") << 128 << 100 << 100 << 0 << "lighter";
    QTest::newRow("darker") << -128 << 100 << 100 << 0 << "darker";
    QTest::newRow("brightest") << 255 << 100 << 100 << 0 << "white";
    QTest::newRow("no contrast") << 0 << 0 << 100 << 0 << "grey";
    QTest::newRow("no saturation") << 0 << 100 << 0 << 0 << "grey";
    QTest::newRow("hue +120") << 0 << 100 << 100 << 120 << "green";
    QTest::newRow("hue -120") << 0 << 100 << 100 << -120 << "blue";
    QTest::newRow("hue 180") << 0 << 100 << 100 << 180 << "cyan";
}

void TestPictureProcessing::colour()
{
    QFETCH(int, brightness);
    QFETCH(int, contrast);
    QFETCH(int, saturation);
    QFETCH(int, hue);
    QFETCH(QString, expect);

    QVERIFY(!open("red.mp4").isNull());
    const QColor red = m_grab.mean();
    // The fixture must start plainly red, so each expected shift is judged from a known colour.
    QVERIFY2(red.red() > 200 && red.green() < 40 && red.blue() < 40, qPrintable(red.name()));

    // The paused picture is shown again after each call.
    int before = m_grab.frames();
    codecSetContrast(m_player, contrast);
    codecSetHue(m_player, hue);
    codecSetSaturation(m_player, saturation);
    codecSetBrightness(m_player, brightness);
    // Only the first redraw after the four calls is waited for; the 200 ms pause lets the later
    // ones arrive before the mean is read.
    QVERIFY(!next(before).isNull());
    // The last redraw carries all four settings.
    before = m_grab.frames();
    QTest::qWait(200);
    const QColor c = m_grab.mean();
    const QString shown = c.name();
    // Lightness is the sum of the three channels: pure red (255, 0, 0) gives 255, so "lighter"
    // then needs more than 355.
    const int lightness = c.red() + c.green() + c.blue();
    const int redLightness = red.red() + red.green() + red.blue();
    if (expect == "lighter") {
        QVERIFY2(lightness > redLightness + 100 && c.red() >= 230, qPrintable(shown));
    } else if (expect == "darker") {
        QVERIFY2(lightness < redLightness - 60, qPrintable(shown));
    } else if (expect == "white") {
        QVERIFY2(c.red() > 240 && c.green() > 180 && c.blue() > 180, qPrintable(shown));
    } else if (expect == "grey") {
        QVERIFY2(std::abs(c.red() - c.green()) < 16 && std::abs(c.green() - c.blue()) < 16, qPrintable(shown));
    } else if (expect == "green") {
        QVERIFY2(c.green() > c.red() + 100 && c.green() > c.blue() + 100, qPrintable(shown));
    } else if (expect == "blue") {
        QVERIFY2(c.blue() > c.red() + 100 && c.blue() > c.green() + 100, qPrintable(shown));
    } else if (expect == "cyan") {
        QVERIFY2(c.green() > c.red() + 100 && c.blue() > c.red() + 100, qPrintable(shown));
    }
}

void TestPictureProcessing::geometry_data()
{
    QTest::addColumn<int>("rotation");
    QTest::addColumn<int>("mirror");
    QTest::addColumn<QRectF>("crop");
    QTest::addColumn<QSize>("aspect");
    QTest::addColumn<QSize>("size");
    // Which quarters of the picture are white, a bit each: 1 top left, 2 top right, 4 bottom left,
    // 8 bottom right; -1 when only the size is checked. The pattern is white in its top left quarter.
    QTest::addColumn<int>("white");

    const QRectF whole(0, 0, 1, 1);
    // The 64x48 pattern has its top left quarter white. The expected bits show the turn direction:
    // with 90 the white quarter ends bottom left, with 270 top right.
    QTest::newRow("as is") << 0 << 0 << whole << QSize() << QSize(64, 48) << 1;
    QTest::newRow("turned 90") << 90 << 0 << whole << QSize() << QSize(48, 64) << 4;
    QTest::newRow("turned 180") << 180 << 0 << whole << QSize() << QSize(64, 48) << 8;
    QTest::newRow("turned 270") << 270 << 0 << whole << QSize() << QSize(48, 64) << 2;
    QTest::newRow("mirrored") << 0 << 1 << whole << QSize() << QSize(64, 48) << 2;
    QTest::newRow("turned 90 mirrored") << 90 << 1 << whole << QSize() << QSize(48, 64) << 8;
    QTest::newRow("turned 180 mirrored") << 180 << 1 << whole << QSize() << QSize(64, 48) << 4;
    // A crop of the white quarter is 32x24 and white all over, so all four bits give 15.
    QTest::newRow("crop white quarter") << 0 << 0 << QRectF(0, 0, 0.5, 0.5) << QSize() << QSize(32, 24) << 15;
    QTest::newRow("crop black quarter") << 0 << 0 << QRectF(0.5, 0.5, 0.5, 0.5) << QSize() << QSize(32, 24) << 0;
    // 0.3 * 64 = 19.2 and 0.7 * 48 = 33.6, expected as 18x34, so only even sizes come out.
    QTest::newRow("crop odd size made even") << 0 << 0 << QRectF(0, 0, 0.3, 0.7) << QSize() << QSize(18, 34) << -1;
    // The left half, 32x48, is white on top; turned 90 it becomes 48x32 with white on its left,
    // bits 1 | 4 = 5.
    QTest::newRow("crop then turn") << 90 << 0 << QRectF(0, 0, 0.5, 1) << QSize() << QSize(48, 32) << 5;
    QTest::newRow("aspect 2:1") << 0 << 0 << whole << QSize(2, 1) << QSize(96, 48) << 1;
    // 16:9 at height 48 is about 85.3 wide, expected as 84, and the turn then gives 48x84; so
    // aspect is applied before rotation.
    QTest::newRow("aspect before turn") << 90 << 0 << whole << QSize(16, 9) << QSize(48, 84) << 4;
    // An out-of-range crop leaves the whole 64x48 picture.
    QTest::newRow("crop out of range") << 0 << 0 << QRectF(-1, 2, 5, 0) << QSize() << QSize(64, 48) << 1;
}

void TestPictureProcessing::geometry()
{
    QFETCH(int, rotation);
    QFETCH(int, mirror);
    QFETCH(QRectF, crop);
    QFETCH(QSize, aspect);
    QFETCH(QSize, size);
    QFETCH(int, white);

    QVERIFY(!open("pattern.mp4").isNull());
    QCOMPARE(m_grab.image().size(), QSize(64, 48));
    codecSetCropRect(m_player, crop.x(), crop.y(), crop.width(), crop.height());
    // QSize() is -1x-1, so rows without an aspect pass 0, 0, the value the neutral test uses for
    // none.
    codecSetOutputAspect(m_player, unsigned(qMax(0, aspect.width())), unsigned(qMax(0, aspect.height())));
    codecSetFlip(m_player, mirror);
    codecSetRotation(m_player, rotation);
    // Each setter redraws the paused picture: the one to look at is the one that has them all.
    const QImage shown = waitForValue(
        [this] { return m_grab.image(); },
        [&](const QImage &now) { return now.size() == size && (white < 0 || whiteQuarters(now) == white); }, Long);
    QCOMPARE(shown.size(), size);
    if (white >= 0)
        QCOMPARE(whiteQuarters(shown), white);
}

void TestPictureProcessing::neutralSettingsLeaveThePictureAlone()
{
    const QImage original = open("clip.mp4");
    QVERIFY(!original.isNull());
    const int before = m_grab.frames();
    // Each value is neutral: the whole frame, no aspect, 360 as a full turn, and deinterlace mode
    // 1, which the deinterlace rows show leaves progressive pictures unchanged.
    codecSetCropRect(m_player, 0, 0, 1, 1);
    codecSetOutputAspect(m_player, 0, 0);
    codecSetRotation(m_player, 360);
    codecSetFlip(m_player, 0);
    codecSetBrightness(m_player, 0);
    codecSetContrast(m_player, 100);
    codecSetSaturation(m_player, 100);
    codecSetHue(m_player, 0);
    codecSetDeinterlace(m_player, 1);
    QVERIFY(!next(before).isNull());
    QTest::qWait(200);
    // Compared with the first picture exactly, byte for byte.
    QCOMPARE(m_grab.image(), original);
}

void TestPictureProcessing::deinterlace_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("combed");

    // Mode 0 is off, 1 deinterlaces only the marked pictures and 2 all of them, as the row names
    // give.
    QTest::newRow("combed, off") << QByteArray("combed.mkv") << 0 << true;
    QTest::newRow("combed, marked ones") << QByteArray("combed.mkv") << 1 << false;
    QTest::newRow("combed, all") << QByteArray("combed.mkv") << 2 << false;
    QTest::newRow("progressive, marked ones") << QByteArray("pattern.mp4") << 1 << false;
}

void TestPictureProcessing::deinterlace()
{
    QFETCH(QByteArray, file);
    QFETCH(int, mode);
    QFETCH(bool, combed);

    const QImage first = open(file.constData());
    QVERIFY(!first.isNull());
    const bool startsCombed = combing(first) > 100;
    QCOMPARE(startsCombed, file == "combed.mkv");

    // Changed while paused: the same picture comes again, through the new mode.
    const int before = m_grab.frames();
    codecSetDeinterlace(m_player, mode);
    // Only a non-zero mode is waited for; with 0 the pause alone passes and the check reads
    // whatever picture is shown.
    if (mode != 0)
        QVERIFY(!next(before).isNull());
    QTest::qWait(300);
    const QImage shown = m_grab.image();
    QVERIFY2((combing(shown) > 100) == combed, qPrintable(QString::number(combing(shown))));
    if (file == "pattern.mp4")
        QCOMPARE(shown, first);

    // And while playing, for pictures decoded from then on, at their own pace: the 2 s clip ends in about 2 s.
    QElapsedTimer timer;
    timer.start();
    QVERIFY(codecPlay(m_player));
    QTest::qWait(400);
    QVERIFY2((combing(m_grab.image()) > 100) == combed, qPrintable(QString::number(combing(m_grab.image()))));
    QTRY_VERIFY_WITH_TIMEOUT(codecIsEndReached(m_player), 5000);
    // The clip runs 2 s, so 3300 ms leaves 1.3 s of slack; longer would mean deinterlacing slowed
    // playback.
    QVERIFY2(timer.elapsed() < 3300, qPrintable(QString::number(timer.elapsed())));
}

void TestPictureProcessing::changesApplyWhilePlaying()
{
    QVERIFY(!open("red.mp4").isNull());
    QVERIFY(codecPlay(m_player));
    QTest::qWait(200);
    QVERIFY(m_grab.mean().red() > 200);
    const auto colour = [this] { return m_grab.mean(); };
    const auto green = [](const QColor &mean) { return mean.green() > mean.red() + 100; };
    const auto red = [](const QColor &mean) { return mean.red() > mean.green() + 100; };
    codecSetHue(m_player, 120);
    // waitForValue returns the last mean it saw, so after a timeout the check fails on that
    // colour.
    QVERIFY(green(waitForValue(colour, green, Long)));
    codecSetHue(m_player, 0);
    QVERIFY(red(waitForValue(colour, red, Long)));
    // The hue changes must not pause the player.
    QVERIFY(codecIsPlaying(m_player));
}

void TestPictureProcessing::settingsSurviveTheNextOpen()
{
    QVERIFY(!open("pattern.mp4").isNull());
    codecSetRotation(m_player, 90);
    // Closing keeps the rotation set on the player, so the reopened 64x48 pattern comes out 48x64.
    codecClosePlayer(m_player);
    const QImage turned = open("pattern.mp4");
    QCOMPARE(turned.size(), QSize(48, 64));
}

void TestPictureProcessing::unknownPlayerIsIgnored()
{
    // Handles 0 and 12345, a NaN crop and mode 7 must all be ignored, leaving the player able to
    // open and show a picture.
    codecSetBrightness(0, 10);
    codecSetRotation(12345, 90);
    codecSetCropRect(m_player, std::nan(""), 0, 0.5, 0.5);
    codecSetDeinterlace(m_player, 7);
    QVERIFY(!open("pattern.mp4").isNull());
}

void TestPictureProcessing::fullRangeIsShownInLimitedRange_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("black");
    QTest::addColumn<int>("white");

    // Black left, white right: luma 16 and 235 in the planar pictures views take, 0 and 255 in BGRA.
    for (const QByteArray file : {"fullrange.avi", "fullrange.mkv", "limitedrange.mkv"}) {
        QTest::newRow(file + ", planar YUV") << file << 0 << 16 << 235;
        QTest::newRow(file + ", BGRA") << file << 30 << 0 << 255;
    }
}

void TestPictureProcessing::fullRangeIsShownInLimitedRange()
{
    QFETCH(QByteArray, file);
    QFETCH(int, format);
    QFETCH(int, black);
    QFETCH(int, white);

    // The format goes in before open, and the earlier takeFormats call empties the record, so only
    // formats from this open are compared.
    codecSetGlobalIntList(&format, 1);
    m_grab.takeFormats();
    QVERIFY(!open(file.constData()).isNull());
    QCOMPARE(m_grab.takeFormats(), QSet<int>{format});
    // Inner areas of the two halves of a 64x48 picture, 4 pixels in from the edges; each mean may
    // be off by up to 4.
    const QRect left(4, 4, 24, 40), right(36, 4, 24, 40);
    QVERIFY2(qAbs(qGray(m_grab.mean(left).rgb()) - black) <= 4, qPrintable(m_grab.mean(left).name()));
    QVERIFY2(qAbs(qGray(m_grab.mean(right).rgb()) - white) <= 4, qPrintable(m_grab.mean(right).name()));

    // The snapshot shows the same picture.
    unsigned char *block = codecCaptureSnapshot(m_player, 64, 48, 0);
    QVERIFY(block);
    quint32 length = 0;
    std::memcpy(&length, block + 2, 4);
    QImage snapshot;
    QVERIFY(snapshot.loadFromData(block, int(length)));
    // The block is freed through the player once QImage has read it.
    codecFreeSnapshot(m_player, block);
    auto grey = [&](QRect area) {
        qint64 sum = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                sum += qGray(snapshot.pixel(x, y));
        // Mean grey over the area: 24 * 40 = 960 pixels for each of the rects above. The snapshot
        // must show full black and white, at most 4 and at least 251, whichever format the
        // callback took.
        return int(sum / (area.width() * area.height()));
    };
    QVERIFY2(grey(left) <= 4, qPrintable(QString::number(grey(left))));
    QVERIFY2(grey(right) >= 251, qPrintable(QString::number(grey(right))));
}

void TestPictureProcessing::rgbPicturesKeepTheirFormat_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("FFV1 in bgr0") << QByteArray("rgb.mkv");
    QTest::newRow("GIF") << QByteArray("grey.gif");
}

void TestPictureProcessing::rgbPicturesKeepTheirFormat()
{
    QFETCH(QByteArray, file);

    // A callback that takes both formats gets RGB pictures as BGRA, with effects on or off.
    const int both[] = {0, 30};
    // Both 0 and 30 are offered; the check at the end expects only 30 delivered.
    codecSetGlobalIntList(both, 2);
    m_grab.takeFormats();
    const QImage first = open(file.constData());
    QVERIFY(!first.isNull());
    const int grey = qGray(m_grab.mean().rgb());
    QVERIFY(codecPlay(m_player));
    QTRY_VERIFY_WITH_TIMEOUT(m_grab.frames() > 5, 10000);
    codecSetBrightness(m_player, 100);
    codecSetHue(m_player, 30);
    // Waits until the mean grey has risen by more than 40 over the first picture's.
    QVERIFY(waitForValue([this] { return qGray(m_grab.mean().rgb()); }, [grey](int now) { return now > grey + 40; }, Long)
            > grey + 40);
    const int brightened = m_grab.frames();
    // Five more pictures must still be bright, so the effect holds while playing and not only on
    // one redraw.
    QTRY_VERIFY_WITH_TIMEOUT(m_grab.frames() > brightened + 5, 10000);
    QVERIFY(qGray(m_grab.mean().rgb()) > grey + 40);
    QCOMPARE(m_grab.takeFormats(), QSet<int>{30});
    QVERIFY(codecIsPlaying(m_player));
}

void TestPictureProcessing::tenBitPicturesArriveAsTheir8BitSelves_data()
{
    QTest::addColumn<QByteArray>("clip");
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("processed");
    QTest::addColumn<QByteArray>("moves");
    QTest::addColumn<int>("largest");

    // Each against a lossless 8-bit encode of the same pictures, shown the same way. Limited-range 10-bit
    // samples are the 8-bit ones widened, so they come back within a step of rounding; full range goes through
    // a scaler. Into BGRA the scaler fills in chroma from 10 bits a little differently at sharp edges: there
    // only the mean difference is held small.
    QTest::newRow("HEVC 10-bit, first picture") << QByteArray("hevc10.mkv") << 0 << false << QByteArray() << 1;
    QTest::newRow("HEVC 10-bit, processed") << QByteArray("hevc10.mkv") << 0 << true << QByteArray() << 1;
    QTest::newRow("HEVC 10-bit, steps on and back") << QByteArray("hevc10.mkv") << 0 << false << QByteArray("+++-")
                                                   << 1;
    QTest::newRow("HEVC 10-bit, processed, seek") << QByteArray("hevc10.mkv") << 0 << true << QByteArray("s") << 1;
    QTest::newRow("HEVC 10-bit, BGRA") << QByteArray("hevc10.mkv") << 30 << false << QByteArray("++") << 255;
    QTest::newRow("FFV1 10-bit full range") << QByteArray("full10.mkv") << 0 << false << QByteArray("+") << 2;
}

void TestPictureProcessing::tenBitPicturesArriveAsTheir8BitSelves()
{
    QFETCH(QByteArray, clip);
    QFETCH(int, format);
    QFETCH(bool, processed);
    QFETCH(QByteArray, moves);
    QFETCH(int, largest);

    // Static, so the folder and its clips last across all rows of this test.
    static QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // Lossless 8-bit FFV1 of the same test source, the reference every row compares against.
    const QByteArray reference = makeClip(folder, "ffv1_8.mkv", {"-vf", "format=yuv420p", "-c:v", "ffv1"});
    // The HEVC clip is the 8-bit pictures widened to 10 bits, encoded losslessly with a keyframe
    // every 10 pictures; the FFV1 clip is scaled to full range and tagged as such.
    const QByteArray tenBit =
        clip == "hevc10.mkv"
            ? makeClip(folder, "hevc10.mkv",
                       {"-vf", "format=yuv420p,format=yuv420p10le", "-c:v", "libx265", "-x265-params",
                        "lossless=1:log-level=none", "-g", "10"})
            : makeClip(folder, "full10.mkv",
                       {"-vf", "scale=out_range=full,format=yuv420p10le", "-color_range", "pc", "-c:v", "ffv1"});
    QVERIFY(!reference.isEmpty() && !tenBit.isEmpty());

    codecSetGlobalIntList(&format, 1);
    // Settings go on the player before either open, and settingsSurviveTheNextOpen shows they last
    // across opens, so both clips go through the same effects.
    if (processed) {
        codecSetBrightness(m_player, 30);
        codecSetContrast(m_player, 120);
        codecSetHue(m_player, 40);
    }
    // The planes of the picture shown after the moves: a step on (+), a step back (-), an exact seek (s).
    auto shown = [&](const QByteArray &path) {
        QVector<QImage> planes;
        const int before = m_grab.frames();
        // Any failed open, wait, seek or step returns fewer planes than expected, which the size
        // checks below catch.
        if (!codecOpenFile(m_player, path.constData(), 0, 0, nullptr, nullptr) || !m_grab.waitAfter(before))
            return planes;
        for (const char move : moves) {
            if (move == 's') {
                const int count = m_grab.frames();
                if (!codecSeek(m_player, 520000) || !m_grab.waitAfter(count))
                    return planes;
            } else if (!codecStepFrame(m_player, move == '+' ? 1 : -1)) {
                return planes;
            }
        }
        planes << m_grab.image();
        // Planar output also yields chroma planes 1 and 2, giving three images to compare; BGRA
        // yields one.
        if (format == 0)
            planes << m_grab.chroma(1) << m_grab.chroma(2);
        return planes;
    };
    m_grab.takeFormats();
    const QVector<QImage> expected = shown(reference);
    const QVector<QImage> actual = shown(tenBit);
    // Both clips together must have delivered only the requested format.
    QCOMPARE(m_grab.takeFormats(), QSet<int>{format});
    QCOMPARE(actual.size(), format == 0 ? 3 : 1);
    QCOMPARE(expected.size(), actual.size());
    for (int plane = 0; plane < actual.size(); ++plane) {
        const Difference d = difference(expected[plane], actual[plane]);
        // Every plane must keep its mean within 1; the largest allowed single difference is set
        // per row, 255 for BGRA.
        QVERIFY2(d.largest <= largest && d.mean <= 1,
                 qPrintable(QStringLiteral("plane %1 differs by %2, %3 on average").arg(plane).arg(d.largest).arg(d.mean)));
    }
}

QTEST_GUILESS_MAIN(TestPictureProcessing)
#include "tst_pictureprocessing.moc"
