/*
 * Drives NSOpenGLVideoView with frames that RawVideoFrame writes into a temporary directory, and
 * compares what the view draws with a reference picture of the same source. Frames are mostly
 * handed over from a worker thread, as a decoder would hand them, and are then judged by two
 * limits: kTolerance per channel and kMaxMismatch as the share of pixels. Small subclasses hook
 * initializeGL, event and paintGL. They hand a picture in while the context is being built,
 * collect GL errors, or slow each paint. Other tests read the view's shown, dropped and buffer
 * counts, and they catch its printed warnings by redirecting stdout.
 */
#include "engine/nsopenglvideoview.h"
#include "rawvideoframe.h"

#include <QtTest>

#include "glleaks.h"
#include "waitforvalue.h"

#include <cstdio>
#include <functional>
#include <thread>
#include <unistd.h>

namespace {

// Channel difference allowed per pixel: the shader filters chroma bilinearly, swscale bicubically.
const int kTolerance = 24;
// Share of pixels allowed beyond it: the noise squares of testsrc2 alone make up about 4 %.
const double kMaxMismatch = 0.05;
// Timeout in milliseconds, used both by waitForValue and by the QTRY macros, so each wait gives up
// after 30 s.
const int kWait = 30000;

// Planar frames go through showYUVImage with every plane and stride; packed frames pass only the
// first plane and its stride to showImage. The result is whether the view took the frame.
bool deliver(NSOpenGLVideoView &view, RawVideoFrame &frame, bool planar)
{
    if (planar)
        return view.showYUVImage(frame.planes(), frame.width(), frame.height(), frame.strides());
    return view.showImage(frame.planes()[0], frame.width(), frame.height(), frame.strides()[0]);
}

// The handover runs on its own thread, as a decoder's call would, but it is joined at once so the
// test stays sequential. The join also makes the write to accepted visible here.
bool deliverFromThread(NSOpenGLVideoView &view, RawVideoFrame &frame, bool planar)
{
    bool accepted = false;
    std::thread worker([&] { accepted = deliver(view, frame, planar); });
    worker.join();
    return accepted;
}

// Points descriptor 1 at a temporary file while work runs, then restores it and returns the text
// written. The flush before the swap keeps earlier buffered output out of the capture, and the
// flush after it keeps work's own output in. If the file cannot be opened, an empty string comes
// back and work is not run.
QString captureStdout(const std::function<void()> &work)
{
    std::fflush(stdout);
    QTemporaryFile file;
    if (!file.open())
        return QString();
    // A duplicate of the real stdout is kept so that it can be put back once work is done.
    const int saved = dup(STDOUT_FILENO);
    dup2(file.handle(), STDOUT_FILENO);
    work();
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    // Writes through descriptor 1 share this file's offset and leave it at the end, so the file is
    // rewound before reading.
    file.seek(0);
    return QString::fromUtf8(file.readAll());
}

// A view that is handed a picture while its context is being made, as the decoder's first picture comes while
// a new view builds its shaders, and keeps what its first paint drew.
class FirstPaintView : public NSOpenGLVideoView
{
public:
    // Only a reference to the frame is kept, so the frame must outlive the view.
    explicit FirstPaintView(RawVideoFrame &frame) : m_frame(frame) {}
    // Stays null until the first paintGL reads the framebuffer back. After that it holds that
    // first picture and is never replaced.
    QImage firstPaint;

protected:
    // The base runs first so that the context exists. The worker is joined before returning, so
    // the picture is already queued when the first paint starts.
    void initializeGL() override
    {
        NSOpenGLVideoView::initializeGL();
        std::thread worker([this] { showYUVImage(m_frame.planes(), m_frame.width(), m_frame.height(), m_frame.strides()); });
        worker.join();
    }
    void paintGL() override
    {
        NSOpenGLVideoView::paintGL();
        if (!firstPaint.isNull())
            return;
        // The framebuffer is in device pixels: a 320x240 view at ratio 2 reads back 640x480.
        const int w = int(width() * devicePixelRatio());
        const int h = int(height() * devicePixelRatio());
        QImage rows(w, h, QImage::Format_RGBA8888);
        // glReadPixels returns rows from the bottom up, which is why the image is mirrored
        // vertically. RGBA8888 matches the GL_RGBA byte order, and the result is converted to
        // RGB32 to match the references.
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rows.bits());
        firstPaint = rows.mirrored().convertToFormat(QImage::Format_RGB32);
    }

private:
    RawVideoFrame &m_frame;
};

// A view that keeps the first GL error raised by a picture's upload (a queued call) or by a paint.
class ErrorWatchingView : public NSOpenGLVideoView
{
public:
    // Holds the first GL error seen. Later errors are drained but not kept.
    GLenum error = GL_NO_ERROR;

protected:
    // A picture's upload arrives as a queued call. Once the base has handled it, the context is
    // made current and errors are drained. The isValid guard skips this while no context exists
    // yet.
    bool event(QEvent *event) override
    {
        const bool handled = NSOpenGLVideoView::event(event);
        if (event->type() == QEvent::MetaCall && isValid()) {
            makeCurrent();
            takeErrors();
        }
        return handled;
    }
    void paintGL() override
    {
        NSOpenGLVideoView::paintGL();
        takeErrors();
    }

private:
    // glGetError reports one flag per call, so it is called until it returns GL_NO_ERROR; only the
    // first flag is kept.
    void takeErrors()
    {
        for (GLenum raised = glGetError(); raised != GL_NO_ERROR; raised = glGetError())
            if (error == GL_NO_ERROR)
                error = raised;
    }
};

// A view whose every paint takes 40 ms more, as a slow drawing path would.
class SlowPaintView : public NSOpenGLVideoView
{
protected:
    // The sleep comes after the base paint. The latency test therefore expects at least 40000 µs.
    void paintGL() override
    {
        NSOpenGLVideoView::paintGL();
        QThread::msleep(40);
    }
};

// The expected picture after a clear, compared with zero tolerance.
QImage black(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::black);
    return image;
}

}

// Each private slot is one Qt Test case. m_dir holds the generated frames and references for the
// whole run.
class tst_NSOpenGLVideoView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pictureMatchesFfmpeg_data();
    void pictureMatchesFfmpeg();
    void magnifiedEdgesMatchTheInside_data();
    void magnifiedEdgesMatchTheInside();
    void texturesFollowSizeAndStride();
    void packedPictureWinsOverPlanar();
    void clearShowsBlack();
    void frameBeforeContextIsKept();
    void firstPaintShowsWaitingFrame();
    void waitingFramesBounded_data();
    void waitingFramesBounded();
    void unsoundFramesRefused_data();
    void unsoundFramesRefused();
    void buffersReused_data();
    void buffersReused();
    void latencyReachesTheScreen();

private:
    void showSized(NSOpenGLVideoView &view, int width, int height);
    void expectPicture(NSOpenGLVideoView &view, const QImage &expected);

    QTemporaryDir m_dir;
};

void tst_NSOpenGLVideoView::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

// The view is shown and exposed before any paint is awaited, so it has a GL context to draw with.
void tst_NSOpenGLVideoView::showSized(NSOpenGLVideoView &view, int width, int height)
{
    view.resize(width, height);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
}

// Polls the grabbed framebuffer until the mismatch share drops below kMaxMismatch or kWait passes,
// then asserts on the last value. A picture that is still on its way therefore does not fail the
// test early.
void tst_NSOpenGLVideoView::expectPicture(NSOpenGLVideoView &view, const QImage &expected)
{
    QVERIFY(!expected.isNull());
    const double mismatch =
        waitForValue([&] { return RawVideoFrame::mismatch(view.grabFramebuffer(), expected, kTolerance); },
                     [](double now) { return now < kMaxMismatch; }, kWait);
    QVERIFY2(mismatch < kMaxMismatch, qPrintable(QString("mismatch %1").arg(mismatch)));
}

// The extra column is the padding passed to RawVideoFrame: rows marked padded give a nonzero
// value, tight rows give 0. The odd 719x481 sides exercise pictures whose width and height are not
// even.
void tst_NSOpenGLVideoView::pictureMatchesFfmpeg_data()
{
    QTest::addColumn<bool>("planar");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("extra");
    QTest::newRow("yuv odd size, padded") << true << 719 << 481 << 61;
    QTest::newRow("yuv odd size, tight") << true << 719 << 481 << 0;
    QTest::newRow("yuv 640x360") << true << 640 << 360 << 0;
    QTest::newRow("bgra odd size, tight") << false << 719 << 481 << 0;
    QTest::newRow("bgra odd size, padded") << false << 719 << 481 << 260;
}

// The view is sized to the picture, so each pixel of the view meets one pixel of the picture. Each
// row's frame is delivered from a worker thread and checked against the reference.
void tst_NSOpenGLVideoView::pictureMatchesFfmpeg()
{
    QFETCH(bool, planar);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, extra);
    RawVideoFrame frame = planar ? RawVideoFrame::yuv420p(m_dir.path(), "testsrc2", width, height, extra)
                                 : RawVideoFrame::bgra(m_dir.path(), "testsrc2", width, height, extra);
    QVERIFY(!frame.isNull());
    NSOpenGLVideoView view;
    showSized(view, width, height);
    QVERIFY(deliverFromThread(view, frame, planar));
    expectPicture(view, RawVideoFrame::reference(m_dir.path(), "testsrc2", width, height));
}

void tst_NSOpenGLVideoView::magnifiedEdgesMatchTheInside_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("scale");
    // Rows with only one odd side check the width and the height apart from each other.
    QTest::newRow("161x121 at 6x") << 161 << 121 << 6;
    QTest::newRow("719x481 at 2x") << 719 << 481 << 2;
    QTest::newRow("320x240 at 4x") << 320 << 240 << 4;
    QTest::newRow("odd width 161x120 at 6x") << 161 << 120 << 6;
    QTest::newRow("odd height 160x121 at 6x") << 160 << 121 << 6;
}

// Filtering at the picture's right and bottom edges meets only the picture, whatever its size.
void tst_NSOpenGLVideoView::magnifiedEdgesMatchTheInside()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, scale);
    // Rows padded with bytes that would show as a seam if drawn.
    RawVideoFrame frame = RawVideoFrame::yuv420p(m_dir.path(), "color=c=white", width, height, 5);
    QVERIFY(!frame.isNull());
    ErrorWatchingView view;
    // Magnifying by scale spreads each picture pixel over scale x scale view pixels, so any
    // filtering beyond the edge would show as a wide seam.
    showSized(view, width * scale, height * scale);
    QVERIFY(deliverFromThread(view, frame, true));
    const QPoint centre(width * scale / 2, height * scale / 2);
    const QRgb white = qRgb(255, 255, 255);
    // A centre pixel within 2 of white means the picture has arrived.
    const auto whiteCentre = [&](const QImage &now) { return RawVideoFrame::distance(now.pixel(centre), white) <= 2; };
    const QImage shown = waitForValue([&view] { return view.grabFramebuffer(); }, whiteCentre, kWait);
    QVERIFY(whiteCentre(shown));
    // Neither the padded upload nor any paint may raise a GL error.
    QCOMPARE(view.error, GLenum(GL_NO_ERROR));
    // Edges are measured against the centre as it was drawn, not against pure white.
    const QRgb inside = shown.pixel(centre);
    int worst = 0;
    QPoint worstAt;
    // Remembers the largest distance and where it occurred, for the failure message.
    auto check = [&](int x, int y) {
        const int off = RawVideoFrame::distance(shown.pixel(x, y), inside);
        if (off > worst) {
            worst = off;
            worstAt = QPoint(x, y);
        }
    };
    // Only the outermost ring is checked: the top and bottom rows, then the left and right
    // columns. Corners are visited twice, which does no harm.
    for (int x = 0; x < shown.width(); ++x) {
        check(x, 0);
        check(x, shown.height() - 1);
    }
    for (int y = 0; y < shown.height(); ++y) {
        check(0, y);
        check(shown.width() - 1, y);
    }
    QVERIFY2(worst <= 2, qPrintable(QString("edge pixel (%1, %2) is %3 off")
                                        .arg(worstAt.x()).arg(worstAt.y()).arg(worst)));
}

void tst_NSOpenGLVideoView::texturesFollowSizeAndStride()
{
    struct Step
    {
        const char *source;
        int width;
        int height;
        int extra;
    };
    // Smaller after larger, the same size with a new picture, then a stride that outgrows the texture.
    const Step steps[] = {{"testsrc2", 320, 240, 0},   {"smptebars", 719, 481, 100}, {"testsrc2", 320, 240, 0},
                          {"smptebars", 320, 240, 0},  {"testsrc2", 320, 240, 400}};
    // One view serves every step, so each step meets the textures left by the one before it.
    NSOpenGLVideoView view;
    for (const Step &step : steps) {
        RawVideoFrame frame = RawVideoFrame::yuv420p(m_dir.path(), step.source, step.width, step.height, step.extra);
        QVERIFY(!frame.isNull());
        showSized(view, step.width, step.height);
        QVERIFY(deliverFromThread(view, frame, true));
        expectPicture(view, RawVideoFrame::reference(m_dir.path(), step.source, step.width, step.height));
    }
}

void tst_NSOpenGLVideoView::packedPictureWinsOverPlanar()
{
    RawVideoFrame packed = RawVideoFrame::bgra(m_dir.path(), "testsrc2", 320, 240, 0);
    RawVideoFrame planar = RawVideoFrame::yuv420p(m_dir.path(), "smptebars", 320, 240, 0);
    QVERIFY(!packed.isNull() && !planar.isNull());
    NSOpenGLVideoView view;
    showSized(view, 320, 240);
    // Both frames are accepted while neither has been shown yet.
    QVERIFY(deliverFromThread(view, packed, false));
    QVERIFY(deliverFromThread(view, planar, true));
    // Runs both queued handovers together. The later planar frame must not displace the packed
    // one, so testsrc2 is expected.
    QCoreApplication::sendPostedEvents();
    expectPicture(view, RawVideoFrame::reference(m_dir.path(), "testsrc2", 320, 240));
}

void tst_NSOpenGLVideoView::clearShowsBlack()
{
    RawVideoFrame frame = RawVideoFrame::yuv420p(m_dir.path(), "testsrc2", 320, 240, 0);
    QVERIFY(!frame.isNull());
    const QImage expected = RawVideoFrame::reference(m_dir.path(), "testsrc2", 320, 240);
    NSOpenGLVideoView view;
    showSized(view, 320, 240);
    QVERIFY(deliverFromThread(view, frame, true));
    expectPicture(view, expected);
    // Null planes with zero size is a clear request, and it is accepted.
    QVERIFY(view.showYUVImage(nullptr, 0, 0, nullptr));
    // Zero tolerance and a share of exactly 0: every pixel must be pure black.
    QCOMPARE(waitForValue([&view] { return RawVideoFrame::mismatch(view.grabFramebuffer(), black(320, 240), 0); },
                          [](double now) { return now == 0.0; }, kWait),
             0.0);
    // After the clear, the same frame must show again.
    QVERIFY(deliverFromThread(view, frame, true));
    expectPicture(view, expected);
}

void tst_NSOpenGLVideoView::frameBeforeContextIsKept()
{
    RawVideoFrame frame = RawVideoFrame::yuv420p(m_dir.path(), "testsrc2", 719, 481, 61);
    QVERIFY(!frame.isNull());
    NSOpenGLVideoView view;
    // The view is resized but not shown, so it has no GL context yet.
    view.resize(719, 481);
    QVERIFY(deliverFromThread(view, frame, true));
    // Runs the queued handover while no context exists. The frame must be held rather than
    // uploaded, and isValid confirms the context is still missing.
    QCoreApplication::sendPostedEvents();
    QVERIFY(!view.isValid());
    showSized(view, 719, 481);
    // The held frame is the only one delivered, so showing the view must draw it without a second
    // delivery.
    expectPicture(view, RawVideoFrame::reference(m_dir.path(), "testsrc2", 719, 481));
}

// A picture that waits for the main thread when the view first paints is drawn by that paint, not one later.
void tst_NSOpenGLVideoView::firstPaintShowsWaitingFrame()
{
    RawVideoFrame frame = RawVideoFrame::yuv420p(m_dir.path(), "testsrc2", 320, 240, 0);
    QVERIFY(!frame.isNull());
    FirstPaintView view(frame);
    showSized(view, 320, 240);
    // Waits for paintGL to capture its first read-back.
    QTRY_VERIFY_WITH_TIMEOUT(!view.firstPaint.isNull(), kWait);
    const double mismatch =
        RawVideoFrame::mismatch(view.firstPaint, RawVideoFrame::reference(m_dir.path(), "testsrc2", 320, 240), kTolerance);
    QVERIFY2(mismatch < kMaxMismatch, qPrintable(QString("mismatch %1").arg(mismatch)));
    // The frame handed in during initializeGL is counted once.
    QCOMPARE(view.shownCount(), 1LL);
}

void tst_NSOpenGLVideoView::waitingFramesBounded_data()
{
    QTest::addColumn<bool>("planar");
    QTest::addColumn<QString>("line");
    // The exact line the view prints to stdout when it refuses a frame.
    QTest::newRow("packed") << false << "showImage too slow...\n";
    QTest::newRow("planar") << true << "showYUVImage too slow...\n";
}

void tst_NSOpenGLVideoView::waitingFramesBounded()
{
    QFETCH(bool, planar);
    QFETCH(QString, line);
    RawVideoFrame frame = planar ? RawVideoFrame::yuv420p(m_dir.path(), "testsrc2", 64, 48, 0)
                                 : RawVideoFrame::bgra(m_dir.path(), "testsrc2", 64, 48, 0);
    QVERIFY(!frame.isNull());
    NSOpenGLVideoView view;
    showSized(view, 64, 48);
    // emitFrameDropped is spied so the test can count how often the loss is told.
    QSignalSpy dropped(&view, &NSOpenGLVideoView::emitFrameDropped);
    // Nothing runs on the main thread in between, so every accepted frame waits.
    for (int round = 0; round < 2; ++round) {
        // Nine frames are accepted silently and the tenth is refused with one printed line, so
        // droppedCount grows by one per round.
        QString printed = captureStdout([&] {
            for (int i = 0; i < 9; ++i)
                QVERIFY(deliver(view, frame, planar));
        });
        QVERIFY(printed.isEmpty());
        printed = captureStdout([&] { QVERIFY(!deliver(view, frame, planar)); });
        QCOMPARE(printed, line);
        QCOMPARE(view.droppedCount(), round + 1LL);
        // The clear request is accepted even with nine frames waiting.
        QVERIFY(planar ? view.showYUVImage(nullptr, 0, 0, nullptr) : view.showImage(nullptr, 0, 0, 0));
        // The loss is told of once, when the waiting frames are shown.
        QCOMPARE(dropped.count(), round);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(dropped.count(), round + 1);
    }
    // A frame after both rounds is shown without a new drop signal.
    QVERIFY(deliver(view, frame, planar));
    QCoreApplication::sendPostedEvents();
    QCOMPARE(dropped.count(), 2);
    // Clear requests are no pictures.
    QCOMPARE(view.shownCount(), 19LL);
    QCOMPARE(view.droppedCount(), 2LL);
}

void tst_NSOpenGLVideoView::unsoundFramesRefused_data()
{
    QTest::addColumn<bool>("planar");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QVector<int>>("strides");
    QTest::addColumn<bool>("nullChroma");
    // 16384 px at 4 bytes each gives a stride of 65536, and 65536 x 65536 does not fit in 32-bit
    // int. A 100 px packed row needs 400 bytes, so 396 is short and 402 is not a multiple of 4.
    QTest::newRow("packed stride x height overflows") << false << 16384 << 65536 << QVector<int>{65536} << false;
    QTest::newRow("packed stride below width") << false << 100 << 10 << QVector<int>{396} << false;
    QTest::newRow("packed stride not whole pixels") << false << 100 << 10 << QVector<int>{402} << false;
    QTest::newRow("packed no rows") << false << 100 << 0 << QVector<int>{400} << false;
    QTest::newRow("packed negative width") << false << -4 << 10 << QVector<int>{400} << false;
    // 40000 x 65535 exceeds INT_MAX. With 100 px luma, a chroma row is 50 px wide, so a Cb stride
    // of 48 is short.
    QTest::newRow("planar luma overflows") << true << 40000 << 65535 << QVector<int>{40000, 20000, 20000} << false;
    QTest::newRow("planar chroma stride below width") << true << 100 << 10 << QVector<int>{100, 48, 52} << false;
    QTest::newRow("planar stride not aligned") << true << 100 << 10 << QVector<int>{102, 52, 52} << false;
    QTest::newRow("planar missing plane") << true << 100 << 10 << QVector<int>{100, 52, 52} << true;
}

void tst_NSOpenGLVideoView::unsoundFramesRefused()
{
    QFETCH(bool, planar);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QVector<int>, strides);
    QFETCH(bool, nullChroma);
    RawVideoFrame good = RawVideoFrame::yuv420p(m_dir.path(), "testsrc2", 64, 48, 0);
    QVERIFY(!good.isNull());
    // The refused frames are never read, so a small buffer stands behind every plane.
    QByteArray buffer(4096, char(16));
    unsigned char *data = reinterpret_cast<unsigned char *>(buffer.data());
    // The Cb pointer is null only for the missing-plane row.
    unsigned char *planes[3] = {data, nullChroma ? nullptr : data, data};
    NSOpenGLVideoView view;
    showSized(view, 64, 48);
    QSignalSpy dropped(&view, &NSOpenGLVideoView::emitFrameDropped);
    // Each of the twelve unsound frames must be refused, on both paths.
    for (int i = 0; i < 12; ++i) {
        const bool accepted = planar ? view.showYUVImage(planes, width, height, strides.data())
                                     : view.showImage(data, width, height, strides[0]);
        QVERIFY(!accepted);
    }
    // The refusals left the count alone: nine frames still fit, and they are no loss to make good.
    for (int i = 0; i < 9; ++i)
        QVERIFY(deliver(view, good, true));
    QCoreApplication::sendPostedEvents();
    QCOMPARE(dropped.count(), 0);
    // The queue was drained above, so nine more fit and the tenth is the first loss.
    for (int i = 0; i < 9; ++i)
        QVERIFY(deliver(view, good, true));
    QVERIFY(!deliver(view, good, true));
    QCoreApplication::sendPostedEvents();
    QCOMPARE(dropped.count(), 1);
}

void tst_NSOpenGLVideoView::buffersReused_data()
{
    QTest::addColumn<bool>("planar");
    QTest::newRow("packed") << false;
    QTest::newRow("planar") << true;
}

// Steady play takes its copies from buffers made earlier; the pool grows only as far as frames wait at once,
// keeps what a burst made while bursts come, lets it go after a few seconds of steady play, and starts again
// at a new size.
void tst_NSOpenGLVideoView::buffersReused()
{
    QFETCH(bool, planar);
    // Every frame gets 12 bytes of padding.
    auto make = [&](int width, int height) {
        return planar ? RawVideoFrame::yuv420p(m_dir.path(), "testsrc2", width, height, 12)
                      : RawVideoFrame::bgra(m_dir.path(), "testsrc2", width, height, 12);
    };
    RawVideoFrame frame = make(320, 240);
    RawVideoFrame other = make(160, 120);
    QVERIFY(!frame.isNull() && !other.isNull());
    NSOpenGLVideoView view;
    showSized(view, 320, 240);
    // Each frame is drained before the next arrives, so only one buffer is ever needed.
    for (int i = 0; i < 20; ++i) {
        QVERIFY(deliverFromThread(view, frame, planar));
        QCoreApplication::sendPostedEvents();
    }
    QCOMPARE(view.bufferCount(), 1);
    QCOMPARE(view.shownCount(), 20LL);
    // Three bursts of nine: the pool grows to nine and keeps that size between bursts.
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 9; ++i)
            QVERIFY(deliver(view, frame, planar));
        QCoreApplication::sendPostedEvents();
        QCOMPARE(view.bufferCount(), 9);
    }
    // A hundred single deliveries let the pool fall back to one buffer.
    for (int i = 0; i < 100; ++i) {
        QVERIFY(deliver(view, frame, planar));
        QCoreApplication::sendPostedEvents();
    }
    QCOMPARE(view.bufferCount(), 1);
    expectPicture(view, RawVideoFrame::reference(m_dir.path(), "testsrc2", 320, 240));
    // Frames of a new size start over from a single buffer.
    for (int i = 0; i < 5; ++i) {
        QVERIFY(deliver(view, other, planar));
        QCoreApplication::sendPostedEvents();
    }
    QCOMPARE(view.bufferCount(), 1);
    // 152 is 20 + 27 + 100 + 5, and none of them was lost.
    QCOMPARE(view.shownCount(), 152LL);
    QCOMPARE(view.droppedCount(), 0LL);
}

// The time a picture takes to the screen runs from its handing over to the swap that shows it, paint included.
void tst_NSOpenGLVideoView::latencyReachesTheScreen()
{
    RawVideoFrame frame = RawVideoFrame::yuv420p(m_dir.path(), "testsrc2", 320, 240, 0);
    QVERIFY(!frame.isNull());
    SlowPaintView view;
    showSized(view, 320, 240);
    QSignalSpy told(&view, &NSOpenGLVideoView::emitDisplayLatency);
    QSignalSpy swapped(&view, &QOpenGLWindow::frameSwapped);
    // Each frame waits for a fresh swap before the next is sent, so every one is painted.
    for (int i = 0; i < 15; ++i) {
        const int swaps = swapped.count();
        QVERIFY(deliverFromThread(view, frame, true));
        QTRY_VERIFY_WITH_TIMEOUT(swapped.count() > swaps, kWait);
    }
    QVERIFY(!told.isEmpty());
    // The first argument of the last report, in microseconds. The 40 ms sleep in paintGL must fall
    // inside it.
    const qint64 latency = told.last().at(0).toLongLong();
    QVERIFY2(latency >= 40000, qPrintable(QString("%1 us").arg(latency)));
}

QTEST_MAIN(tst_NSOpenGLVideoView)
#include "tst_nsopenglvideoview.moc"
