/*
 * Tests how a ZRQPlayObject places and draws video in a QMediaElementWindow pane: element geometry
 * under each mode, aspect choice and rotation, snapshots, picture processing, deinterlacing,
 * subtitles and frame delivery to the OpenGL view. Before each test, init shows a fresh 800 x 600
 * frameless pane and binds a new player to it; cleanup destroys both and restores the codec's
 * global list of two formats. Drawn pictures are judged against first frames that the ffmpeg tool
 * decodes and scales. They are compared either by mean colours over a 6 x 6 grid or by counts of
 * clearly changed pixels, while waitForValue polls the view until a condition holds or Long runs
 * out.
 */
#include "codec/rqcodec.h"
#include "engine/nsopenglvideoview.h"
#include "engine/qmediaelementwindow.h"
#include "engine/zrqplayobject.h"
#include "openglview.h"
#include "waitforvalue.h"

#include <QBuffer>
#include <QImageReader>
#include <QtEndian>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <unistd.h>

// A loaded machine may take minutes for a picture.
static const int Long = 180000;

// Builds the full path of a fixture: ZR_FIXTURES_DIR is a string literal, joined with "/" at
// compile time before the name is appended.
static QString fixture(const char *name)
{
    return QString(ZR_FIXTURES_DIR "/") + name;
}

// Mean colour of each cell of a grid laid over the image.
static QVector<QColor> cellColours(const QImage &source, int cells)
{
    // Converted once so that pixel() yields comparable QRgb values whatever the source format.
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    QVector<QColor> colours;
    for (int row = 0; row < cells; ++row) {
        for (int column = 0; column < cells; ++column) {
            // Integer division places the cells: with 800 pixels and 6 cells, column 5 starts at
            // 666 and is 133 wide.
            const QRect cell(column * image.width() / cells, row * image.height() / cells, image.width() / cells,
                             image.height() / cells);
            qint64 red = 0, green = 0, blue = 0, count = 0;
            // The cell's middle half: edges between coloured areas differ most between scalers.
            for (int y = cell.top() + cell.height() / 4; y < cell.bottom() - cell.height() / 4; ++y) {
                // right() is left + width - 1, so a 133-wide cell samples x from left + 33 up to
                // left + 98, 66 columns.
                for (int x = cell.left() + cell.width() / 4; x < cell.right() - cell.width() / 4; ++x) {
                    const QRgb pixel = image.pixel(x, y);
                    red += qRed(pixel);
                    green += qGreen(pixel);
                    blue += qBlue(pixel);
                    ++count;
                }
            }
            // Each channel is the plain mean of the sampled pixels.
            colours << QColor(int(red / count), int(green / count), int(blue / count));
        }
    }
    return colours;
}

// The largest channel difference between the cells of two pictures.
static int colourDistance(const QImage &a, const QImage &b)
{
    // A view not on the screen yet has no picture to read.
    if (a.isNull() || b.isNull())
        return 255;
    // Both pictures give 36 cells in the same row-major order, so index i names the same cell in
    // each.
    const QVector<QColor> first = cellColours(a, 6);
    const QVector<QColor> second = cellColours(b, 6);
    // The result is the worst single channel of any cell, from 0 for the same picture up to 255.
    int worst = 0;
    for (int i = 0; i < first.size(); ++i) {
        worst = qMax(worst, qAbs(first[i].red() - second[i].red()));
        worst = qMax(worst, qAbs(first[i].green() - second[i].green()));
        worst = qMax(worst, qAbs(first[i].blue() - second[i].blue()));
    }
    return worst;
}

// The distance of the view's picture to the reference once it is close, or of the last one drawn.
static int distanceOnceClose(NSOpenGLVideoView *view, const QImage &reference)
{
    // Keeps drawing and measuring until the distance falls to 24 or less, the bound its callers
    // check, and returns the last distance measured either way.
    return waitForValue([&] { return colourDistance(drawnPicture(view), reference); },
                        [](int distance) { return distance <= 24; }, Long);
}

// How many pixels of the area differ clearly between two pictures of the same size.
static int changedPixels(const QImage &first, const QImage &second, const QRect &area)
{
    const QImage a = first.convertToFormat(QImage::Format_RGB32);
    const QImage b = second.convertToFormat(QImage::Format_RGB32);
    int changed = 0;
    // Both bounds are inclusive, since bottom() and right() name the last row and column of the
    // area.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            // The sum of channel differences ranges up to 765. A shift of 72 in each channel (216)
            // counts, but one of 40 in each (120) does not.
            if (qAbs(qRed(p) - qRed(q)) + qAbs(qGreen(p) - qGreen(q)) + qAbs(qBlue(p) - qBlue(q)) > 150)
                ++changed;
        }
    }
    return changed;
}

// The first picture of a fixture, decoded, filtered and scaled by the ffmpeg tool.
static QImage referencePicture(const QString &name, const QSize &size, const QString &folder,
                               const QString &filter = QString())
{
    // Each call writes the same file, but the QImage it returns has loaded the pixels already, so
    // later calls in the same folder do not alter earlier results.
    const QString out = folder + "/reference.png";
    const QString scale = QString("scale=%1:%2").arg(size.width()).arg(size.height());
    QProcess ffmpeg;
    // The filter runs before the scale, so its coordinates refer to source pixels; only the first
    // video frame is written.
    ffmpeg.start("ffmpeg", {"-v", "error", "-y", "-i", fixture(name.toUtf8().constData()), "-frames:v", "1", "-vf",
                            filter.isEmpty() ? scale : filter + "," + scale, out});
    // A timeout or a non-zero exit gives a null image, which the callers check.
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
        return QImage();
    return QImage(out);
}

// Runs work with standard output going to a file, then waits until the output holds line.
static bool printsLine(const std::function<void()> &work, const QByteArray &line)
{
    QTemporaryFile file;
    if (!file.open())
        return false;
    // Flushed first, so that text buffered before the swap still goes to the real output.
    std::fflush(stdout);
    // Keeps a copy of the original descriptor, so that it can be put back afterwards.
    const int saved = dup(STDOUT_FILENO);
    // From here, anything written to descriptor 1, including by the code under work, lands in the
    // temporary file.
    dup2(file.handle(), STDOUT_FILENO);
    work();
    // The printed text may come from another thread some time after work returns, so the file is
    // polled for up to 10 seconds.
    QDeadlineTimer deadline(10000);
    QFile printed(file.fileName());
    bool found = false;
    while (!found && !deadline.hasExpired()) {
        // Buffered text reaches the file only after a flush, so the flush comes before each read.
        std::fflush(stdout);
        // Reopened on each pass, so that the whole contents are read from the start.
        found = printed.open(QIODevice::ReadOnly) && printed.readAll().contains(line);
        printed.close();
        if (!found)
            QThread::msleep(10);
    }
    std::fflush(stdout);
    // Standard output is restored whether or not the line was found.
    dup2(saved, STDOUT_FILENO);
    close(saved);
    return found;
}

// Each slot runs against a fresh pane and player made by init and released by cleanup.
class tst_ZRQPlayObjectGeometry : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void elementGeometry_data();
    void elementGeometry();
    void nativeSizeWithoutKeepScale();
    void audioOnlyIgnoresPictureSetters();
    void emptyPaneKeepsGoing();
    void originalSizeAndAspect();
    void snapshotLength_data();
    void snapshotLength();
    void snapshot_data();
    void snapshot();
    void pictureProcessing_data();
    void pictureProcessing();
    void deinterlacing();
    void subtitleChoices_data();
    void subtitleChoices();
    void framesReachTheView_data();
    void framesReachTheView();
    void pausedPictureAfterAFullQueue_data();
    void pausedPictureAfterAFullQueue();

private:
    bool open(const char *name);

    // Passed to the player in init, so it is released only after the player in cleanup.
    std::unique_ptr<QMediaElementWindow> m_pane;
    std::unique_ptr<ZRQPlayObject> m_player;
};

void tst_ZRQPlayObjectGeometry::init()
{
    m_pane.reset(new QMediaElementWindow);
    m_pane->setWindowFlags(Qt::FramelessWindowHint);
    m_pane->resize(800, 600);
    m_pane->show();
    // The expected rectangles assume a shown pane of exactly 800 x 600, checked before the player
    // is attached.
    QVERIFY(QTest::qWaitForWindowExposed(m_pane.get()));
    QCOMPARE(m_pane->size(), QSize(800, 600));
    m_player.reset(new ZRQPlayObject);
    m_player->setPlayWindows(m_pane.get());
}

void tst_ZRQPlayObjectGeometry::cleanup()
{
    // The player goes first, since it draws into the pane.
    m_player.reset();
    m_pane.reset();
    const int formats[] = {0, 30};
    // Puts back both formats named in the data rows (0 planar YUV, 30 packed BGRA), since some
    // tests narrow the list to one.
    codecSetGlobalIntList(formats, 2);
}

bool tst_ZRQPlayObjectGeometry::open(const char *name)
{
    PlayItemInfo item;
    item.path = fixture(name);
    // Opens the fixture with both remaining arguments at 0; true when the player accepted it.
    return m_player->SetPlayFile(&item, 0, 0);
}

void tst_ZRQPlayObjectGeometry::elementGeometry_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("ratio");
    QTest::addColumn<int>("rotation");
    QTest::addColumn<QRect>("element");
    // The 720 x 576 source shows at 16:9.
    QTest::newRow("letter box, source aspect") << 0 << 0 << 0 << QRect(0, 75, 800, 450);
    // 720 / 576 = 1.25, so the full height of 600 gives a width of 750, centred at (800 - 750) / 2
    // = 25.
    QTest::newRow("letter box, pixel size") << 0 << 1 << 0 << QRect(25, 0, 750, 600);
    QTest::newRow("letter box, 16:9") << 0 << 2 << 0 << QRect(0, 75, 800, 450);
    QTest::newRow("letter box, 4:3") << 0 << 3 << 0 << QRect(0, 0, 800, 600);
    // 600 * 9 / 16 = 337.5 rounds down to 337, centred at x = 231.
    QTest::newRow("letter box, 9:16") << 0 << 4 << 0 << QRect(231, 0, 337, 600);
    QTest::newRow("letter box, 3:4") << 0 << 5 << 0 << QRect(175, 0, 450, 600);
    // An unknown aspect choice falls back to the source aspect.
    QTest::newRow("letter box, unknown choice") << 0 << 9 << 0 << QRect(0, 75, 800, 450);
    // A quarter turn swaps the shape, so 16:9 fits as 9:16.
    QTest::newRow("letter box, source aspect, 90") << 0 << 0 << 90 << QRect(231, 0, 337, 600);
    QTest::newRow("letter box, 16:9, 90") << 0 << 2 << 90 << QRect(231, 0, 337, 600);
    QTest::newRow("letter box, 16:9, 180") << 0 << 2 << 180 << QRect(0, 75, 800, 450);
    // 4:3 turned by 270 fits as 3:4: 450 wide at x = 175.
    QTest::newRow("letter box, 4:3, 270") << 0 << 3 << 270 << QRect(175, 0, 450, 600);
    // Pan and scan and fill cover the whole pane whatever the aspect or rotation.
    QTest::newRow("pan and scan") << 1 << 0 << 0 << QRect(0, 0, 800, 600);
    QTest::newRow("pan and scan, 9:16, 90") << 1 << 4 << 90 << QRect(0, 0, 800, 600);
    QTest::newRow("fill") << 2 << 0 << 0 << QRect(0, 0, 800, 600);
    QTest::newRow("fill, 3:4") << 2 << 5 << 0 << QRect(0, 0, 800, 600);
}

void tst_ZRQPlayObjectGeometry::elementGeometry()
{
    QFETCH(int, mode);
    QFETCH(int, ratio);
    QFETCH(int, rotation);
    QFETCH(QRect, element);
    QVERIFY(open("anamorphic.mp4"));
    // Opening fits the picture at its own aspect.
    QCOMPARE(m_pane->getVideoElementRect(), QRect(0, 75, 800, 450));

    // Start from another shape, so that every row changes the element.
    m_player->setMode(0);
    m_player->setAspectRatio(RatioType_3_4);
    QCOMPARE(m_pane->getVideoElementRect(), QRect(175, 0, 450, 600));

    // Rotation, then aspect, then mode; the expected rectangle is checked only after all three are
    // set.
    m_player->setRotate(rotation, 0);
    m_player->setAspectRatio(RatioType(ratio));
    m_player->setMode(mode);
    QCOMPARE(m_pane->getVideoElementRect(), element);

    // A resized pane is fitted again at the same choice.
    m_pane->resize(400, 600);
    // With letter box, the same aspect is kept and one side meets the pane, as 16:9 becomes 400 x
    // 225; the other modes fill the 400 x 600 pane.
    m_player->ResizeVideoWindow();
    const QRect refitted = m_pane->getVideoElementRect();
    if (mode == 0) {
        const double before = double(element.width()) / element.height();
        QVERIFY(qAbs(double(refitted.width()) / refitted.height() - before) < 0.02);
        QVERIFY(refitted.width() == 400 || refitted.height() == 600);
    } else {
        QCOMPARE(refitted, QRect(0, 0, 400, 600));
    }
}

void tst_ZRQPlayObjectGeometry::nativeSizeWithoutKeepScale()
{
    QVERIFY(open("anamorphic.mp4"));
    // False shows the stored pixel size, 720 x 576, centred at ((800 - 720) / 2, (600 - 576) / 2)
    // = (40, 12), not the 16:9 display shape.
    m_player->ResizeVideoWindow(false);
    QCOMPARE(m_pane->getVideoElementRect(), QRect(40, 12, 720, 576));
    // The choice holds for the next open.
    QVERIFY(open("clip.mp4"));
    // The 320 x 240 clip is centred at (240, 180).
    QCOMPARE(m_pane->getVideoElementRect(), QRect(240, 180, 320, 240));
    m_player->ResizeVideoWindow(true);
    // Scaling to fit again, the 4:3 clip fills the 4:3 pane.
    QCOMPARE(m_pane->getVideoElementRect(), QRect(0, 0, 800, 600));
}

void tst_ZRQPlayObjectGeometry::audioOnlyIgnoresPictureSetters()
{
    QVERIFY(open("anamorphic.mp4"));
    // The pane keeps the geometry it has once audio is open; the setters below must leave it
    // unchanged.
    QVERIFY(open("audio.mp3"));
    const QRect before = m_pane->getVideoElementRect();
    m_player->setAspectRatio(RatioType_9_16);
    m_player->setMode(2);
    // The second argument is the mirror choice, as in pictureProcessing.
    m_player->setRotate(90, 1);
    QCOMPARE(m_pane->getVideoElementRect(), before);
    // The choices were not taken either: the next video opens at its own aspect.
    QVERIFY(open("anamorphic.mp4"));
    QCOMPARE(m_pane->getVideoElementRect(), QRect(0, 75, 800, 450));
}

void tst_ZRQPlayObjectGeometry::emptyPaneKeepsGoing()
{
    // A hidden, zero-sized pane: every mode, aspect choice and rotation from 0 to 450 in steps of
    // 90 must be taken without stopping the player.
    m_pane->hide();
    m_pane->resize(0, 0);
    QVERIFY(open("anamorphic.mp4"));
    for (int mode = 0; mode < 3; ++mode) {
        for (int ratio = 0; ratio < 6; ++ratio) {
            m_player->setRotate(90 * ratio, 0);
            m_player->setAspectRatio(RatioType(ratio));
            m_player->setMode(mode);
        }
    }
    m_pane->resize(800, 600);
    m_pane->show();
    m_player->setRotate(0, 0);
    m_player->setAspectRatio(RatioType_Source);
    m_player->setMode(0);
    // Once shown again, the same settings give the usual 16:9 fit.
    QCOMPARE(m_pane->getVideoElementRect(), QRect(0, 75, 800, 450));
}

void tst_ZRQPlayObjectGeometry::originalSizeAndAspect()
{
    QVERIFY(open("anamorphic.mp4"));
    // The stored resolution and the display aspect are reported apart: 720 x 576 pixels shown at
    // 16:9.
    QCOMPARE(m_player->getOriginalResolution(), qMakePair(720u, 576u));
    QCOMPARE(m_player->getOriginalAspectRatio(), qMakePair(16u, 9u));
    QVERIFY(open("clip.mp4"));
    QCOMPARE(m_player->getOriginalResolution(), qMakePair(320u, 240u));
    QCOMPARE(m_player->getOriginalAspectRatio(), qMakePair(4u, 3u));
}

void tst_ZRQPlayObjectGeometry::snapshotLength_data()
{
    QTest::addColumn<int>("lengthChange");
    QTest::addColumn<QByteArray>("magic");
    QTest::addColumn<bool>("whole");
    QTest::newRow("as written") << 0 << QByteArray("BM") << true;
    QTest::newRow("length beyond the picture") << 100000 << QByteArray("BM") << true;
    QTest::newRow("length short of the picture") << -1 << QByteArray("BM") << false;
    QTest::newRow("not a bitmap") << 0 << QByteArray("PK") << false;
}

void tst_ZRQPlayObjectGeometry::snapshotLength()
{
    QFETCH(int, lengthChange);
    QFETCH(QByteArray, magic);
    QFETCH(bool, whole);
    // An odd width, so that rows carry padding.
    QImage picture(33, 20, QImage::Format_RGB888);
    picture.fill(Qt::darkCyan);
    QByteArray file;
    QBuffer buffer(&file);
    QVERIFY(buffer.open(QIODevice::WriteOnly));
    QVERIFY(picture.save(&buffer, "BMP"));
    const quint32 written = quint32(file.size());
    // A 54-byte header plus 20 rows of 100 bytes makes 2054.
    QCOMPARE(written, 54u + 100u * 20u);
    // Bytes 2 to 5 hold the bitmap's little-endian file-size field, rewritten here with the row's
    // change.
    qToLittleEndian<quint32>(written + quint32(lengthChange), file.data() + 2);
    // The first two bytes are the signature; "PK" makes the data not a bitmap.
    file.replace(0, 2, magic);
    // Whatever the field says, nothing past the picture is counted in.
    QCOMPARE(ZRQPlayObject::snapshotLength(reinterpret_cast<const unsigned char *>(file.constData())),
             whole ? written : 0u);
}

void tst_ZRQPlayObjectGeometry::snapshot_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("tolerance");
    // 576 rows at 16:9 give 576 * 16 / 9 = 1024 columns; JPEG's loss earns a looser bound than
    // PNG.
    QTest::newRow("anamorphic, JPG") << "anamorphic.mp4" << "JPG" << QSize(1024, 576) << 24;
    QTest::newRow("anamorphic, PNG") << "anamorphic.mp4" << "PNG" << QSize(1024, 576) << 16;
    QTest::newRow("square pixels, PNG") << "clip.mp4" << "PNG" << QSize(320, 240) << 16;
}

void tst_ZRQPlayObjectGeometry::snapshot()
{
    QFETCH(QString, name);
    QFETCH(QString, format);
    QFETCH(QSize, size);
    QFETCH(int, tolerance);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.path() + "/shot." + format.toLower();

    // Before any open there is no picture, so no snapshot is taken.
    QVERIFY(!m_player->Screenshots(path, format));
    QVERIFY(open(name.toUtf8().constData()));
    // The picture an open presents is the first one; it may reach the presenter a little later.
    QVERIFY(waitForValue([&] { return m_player->Screenshots(path, format); }, [](bool taken) { return taken; }, Long));

    QImageReader reader(path);
    // The reader names the JPG format "jpeg".
    QCOMPARE(QString(reader.format()).toUpper(), format == "JPG" ? QString("JPEG") : format);
    const QImage shot = reader.read();
    QCOMPARE(shot.size(), size);
    const QImage reference = referencePicture(name, size, folder.path());
    QVERIFY(!reference.isNull());
    const int distance = colourDistance(shot, reference);
    QVERIFY2(distance <= tolerance, qPrintable(QString::number(distance)));

    // Playing on, the snapshot shows a later picture of the moving test pattern.
    m_player->StartPlay();
    // Playing goes on until the position passes 500000, so that the pattern has moved.
    QTRY_VERIFY_WITH_TIMEOUT(m_player->getCurrentPlayTime() > 500000, 10000);
    QVERIFY(m_player->Screenshots(path, format));
    // The later picture must differ from the first by more than the tolerance.
    QVERIFY(colourDistance(QImage(path), reference) > tolerance);
}

void tst_ZRQPlayObjectGeometry::pictureProcessing_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("rotation");
    QTest::addColumn<int>("mirror");
    QTest::addColumn<int>("brightness");
    QTest::addColumn<QString>("filter");
    // The pane is 4:3 and the picture 16:9: pan and scan shows the middle three quarters of its width.
    QTest::newRow("pan and scan") << 1 << 0 << 0 << 0 << "crop=540:576:90:0";
    // For a rotation of 90, the reference is the source turned counter-clockwise.
    QTest::newRow("turned") << 0 << 90 << 0 << 0 << "transpose=cclock";
    QTest::newRow("mirrored") << 0 << 0 << 1 << 0 << "hflip";
    // Fill at 180 degrees matches a horizontal plus a vertical flip.
    QTest::newRow("upside down") << 2 << 180 << 0 << 0 << "hflip,vflip";
    // A brightness of -128 is matched by ffmpeg's eq brightness of -0.5.
    QTest::newRow("darker") << 0 << 0 << 0 << -128 << "eq=brightness=-0.5";
}

void tst_ZRQPlayObjectGeometry::pictureProcessing()
{
    QFETCH(int, mode);
    QFETCH(int, rotation);
    QFETCH(int, mirror);
    QFETCH(int, brightness);
    QFETCH(QString, filter);
    QTemporaryDir folder;
    QVERIFY(open("anamorphic.mp4"));
    m_player->setRotate(rotation, mirror);
    m_player->setMode(mode);
    EffectSettings effects;
    effects.m_brightness = brightness;
    m_player->setEffectSettings(effects);

    auto *view = exposedOpenGlView(m_pane.get());
    QVERIFY(view);
    // Taken after the settings, so the references have the size that the view draws.
    const QSize size = m_pane->getVideoElementRect().size();
    const QImage plain = referencePicture("anamorphic.mp4", size, folder.path());
    const QImage reference = referencePicture("anamorphic.mp4", size, folder.path(), filter);
    QVERIFY(!reference.isNull());
    // Each row's filter must change the picture clearly, or a player that ignored the setting
    // would still pass.
    QVERIFY(colourDistance(plain, reference) > 40);
    // The paused picture is shown again with the new settings.
    const int distance = distanceOnceClose(view, reference);
    QVERIFY2(distance <= 24, qPrintable(QString::number(distance)));
}

// The mean brightness step between neighbouring rows of the picture's middle.
static int combing(const QImage &picture)
{
    // Only the middle half in each direction is measured, and the step between row y and row y + 1
    // is averaged.
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    qint64 steps = 0;
    int count = 0;
    // For 64 rows, y runs from 16 to 47, so y + 1 stays inside the picture.
    for (int y = grey.height() / 4; y < grey.height() * 3 / 4; ++y) {
        for (int x = grey.width() / 4; x < grey.width() * 3 / 4; ++x) {
            steps += qAbs(int(grey.constScanLine(y)[x]) - int(grey.constScanLine(y + 1)[x]));
            ++count;
        }
    }
    return int(steps / count);
}

void tst_ZRQPlayObjectGeometry::deinterlacing()
{
    // Interlaced lines of 220 and 40, shown pixel for pixel.
    m_player->ResizeVideoWindow(false);
    // Set before open, so the first picture is drawn without deinterlacing.
    m_player->setDeinterlace(0);
    QVERIFY(open("combed.mkv"));
    auto *view = exposedOpenGlView(m_pane.get());
    QVERIFY(view);
    // With pixel-for-pixel display the 64 x 64 fixture is not scaled, so its lines stay apart.
    QCOMPARE(m_pane->getVideoElementRect().size(), QSize(64, 64));
    const auto combed = [view] { return combing(drawnPicture(view)); };
    const auto strong = [](int steps) { return steps > 120; };
    // Lines of 220 and 40 step by about 180, well above the bound of 120.
    QVERIFY(strong(waitForValue(combed, strong, Long)));

    // Mode 2 must bring the steps below 40, and mode 0 must restore the combing.
    m_player->setDeinterlace(2);
    QVERIFY(waitForValue(combed, [](int steps) { return steps < 40; }, Long) < 40);
    m_player->setDeinterlace(0);
    QVERIFY(strong(waitForValue(combed, strong, Long)));
}

void tst_ZRQPlayObjectGeometry::subtitleChoices_data()
{
    QTest::addColumn<int>("entry");
    QTest::addColumn<bool>("external");
    QTest::addColumn<int>("position");
    // The choices of a medium with one embedded stream: "Disable", the stream, the captions, a file.
    QTest::newRow("embedded stream") << 1 << false << 0;
    QTest::newRow("external file") << 3 << true << 0;
    QTest::newRow("embedded stream at the top") << 1 << false << 16;
}

void tst_ZRQPlayObjectGeometry::subtitleChoices()
{
    QFETCH(int, entry);
    QFETCH(bool, external);
    QFETCH(int, position);
    QTemporaryDir folder;
    QFile file(folder.path() + "/other.srt");
    QVERIFY(file.open(QIODevice::WriteOnly));
    // One cue covering the first four seconds.
    file.write("1\n00:00:00,000 --> 00:00:04,000\nAnother file\n");
    file.close();

    QVERIFY(open("movie.mkv"));
    SubtitleValue_Info selection;
    selection.m_embeddedCount = 1;
    m_player->setSubtitle(selection);
    // A seek to 1000000 redraws the picture at the target.
    QVERIFY(m_player->setSeek(1000000));
    auto *view = exposedOpenGlView(m_pane.get());
    QVERIFY(view);
    const QRect element = m_pane->getVideoElementRect();
    // The whole drawn picture, taken to have the element's size, with its origin at 0, 0.
    const QRect whole(QPoint(0, 0), element.size());
    const QImage opening = referencePicture("movie.mkv", element.size(), folder.path());
    QVERIFY(!opening.isNull());
    // The picture at the target, once it has replaced the opening one and stays.
    const auto drawn = [view] { return drawnPicture(view); };
    QImage previous;
    bool settled = false;
    const QImage plain = waitForValue(
        drawn,
        [&](const QImage &now) {
            // Settled once a previous poll exists, the picture differs from the opening one by
            // more than 40, and no pixel changed since the last poll.
            settled = !previous.isNull() && colourDistance(now, opening) > 40 && changedPixels(now, previous, whole) == 0;
            previous = now;
            return settled;
        },
        Long);
    QVERIFY(settled);

    SubtitleSettings style;
    style.m_position = position;
    m_player->setSubtitleSettings(style);
    selection.m_subtitleIndex = entry;
    // Only the external choice carries the file name; the others pass an empty string.
    selection.m_itemData = external ? file.fileName().toStdString() : std::string();
    m_player->setSubtitle(selection);
    // Seeking to the same target again redraws that picture with the text.
    QVERIFY(m_player->setSeek(1000000));
    // Text in the half it was placed in, and none in the other.
    const QRect top(0, 0, element.width(), element.height() / 2);
    const QRect bottom(0, element.height() / 2, element.width(), element.height() / 2);
    // Position 16 places text in the top half; 0 places it in the bottom half.
    const QRect textHalf = position == 16 ? top : bottom;
    const QRect otherHalf = position == 16 ? bottom : top;
    const QImage texted =
        waitForValue(drawn, [&](const QImage &now) { return changedPixels(now, plain, textHalf) > 200; }, Long);
    QVERIFY(changedPixels(texted, plain, textHalf) > 200);
    QVERIFY(changedPixels(texted, plain, otherHalf) < 50);

    // Entry 0 is "Disable", so the picture must return to plain within 50 changed pixels.
    selection.m_subtitleIndex = 0;
    m_player->setSubtitle(selection);
    QVERIFY(m_player->setSeek(1000000));
    QVERIFY(waitForValue([&] { return changedPixels(drawnPicture(view), plain, whole); }, [](int changed) { return changed < 50; },
                         Long) < 50);
}

void tst_ZRQPlayObjectGeometry::framesReachTheView_data()
{
    QTest::addColumn<int>("format");
    QTest::newRow("planar YUV") << 0;
    QTest::newRow("packed BGRA") << 30;
}

void tst_ZRQPlayObjectGeometry::framesReachTheView()
{
    QFETCH(int, format);
    // Only the row's format is offered to the codec; cleanup restores both.
    codecSetGlobalIntList(&format, 1);
    QVERIFY(open("clip.mp4"));
    // Shown at pixel size, 320 x 240, centred at (240, 180).
    m_player->ResizeVideoWindow(false);
    QCOMPARE(m_pane->getVideoElementRect(), QRect(240, 180, 320, 240));
    auto *view = exposedOpenGlView(m_pane.get());
    QVERIFY(view);

    QTemporaryDir folder;
    const QImage reference = referencePicture("clip.mp4", QSize(320, 240), folder.path());
    QVERIFY(!reference.isNull());
    // The opened, paused medium presents its first picture to the view.
    const int distance = distanceOnceClose(view, reference);
    QVERIFY2(distance <= 24, qPrintable(QString::number(distance)));
}

void tst_ZRQPlayObjectGeometry::pausedPictureAfterAFullQueue_data()
{
    QTest::addColumn<int>("format");
    QTest::newRow("planar YUV") << 0;
    QTest::newRow("packed BGRA") << 30;
}

// A burst of changes to the paused picture can fill the view's queue, which then refuses the picture
// with the last change; once the view has room again, the picture in force is shown.
void tst_ZRQPlayObjectGeometry::pausedPictureAfterAFullQueue()
{
    QFETCH(int, format);
    codecSetGlobalIntList(&format, 1);
    QVERIFY(open("anamorphic.mp4"));
    auto *view = exposedOpenGlView(m_pane.get());
    QVERIFY(view);
    QTemporaryDir folder;
    const QSize size = m_pane->getVideoElementRect().size();
    const QImage plain = referencePicture("anamorphic.mp4", size, folder.path());
    const QImage darker = referencePicture("anamorphic.mp4", size, folder.path(), "eq=brightness=-0.5");
    QVERIFY(!darker.isNull());
    // The plain picture must be drawn before the burst, so that the darker one is known to come
    // from the change.
    QVERIFY(distanceOnceClose(view, plain) <= 24);

    // Nine grey frames wait for the main thread, which runs nothing until the changed picture is
    // refused; then the grey ones are shown.
    const int side = 64;
    // 64 * 64 * 4 bytes of value 128 cover one BGRA frame with a stride of 256, and all three YUV
    // planes point into the same buffer.
    QByteArray grey(side * side * 4, char(128));
    unsigned char *data = reinterpret_cast<unsigned char *>(grey.data());
    unsigned char *planes[3] = {data, data, data};
    // The Y plane is 64 wide and each chroma plane 32.
    int strides[3] = {side, side / 2, side / 2};
    const bool refused = printsLine(
        [&] {
            // All nine frames are handed over from this thread without a return to the event loop,
            // so the queue is not drained in between.
            for (int i = 0; i < 9; ++i)
                QVERIFY(format == 0 ? m_pane->showYUVImage(planes, side, side, strides)
                                    : m_pane->showImage(data, side, side, side * 4));
            // One change, one picture presented again.
            codecSetBrightness(m_player->getPlayer(), -128);
        },
        format == 0 ? "showYUVImage too slow...\n" : "showImage too slow...\n");
    // The refusal is seen through the message that the pane prints to standard output.
    QVERIFY(refused);
    // Once the queue drains, the darker picture must still reach the view.
    const int distance = distanceOnceClose(view, darker);
    QVERIFY2(distance <= 24, qPrintable(QString::number(distance)));
}

QTEST_MAIN(tst_ZRQPlayObjectGeometry)
#include "tst_zrqplayobject_geometry.moc"
