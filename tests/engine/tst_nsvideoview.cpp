/*
 * Checks NSVideoView's packed-frame path through showImage. It covers scaling to the view size,
 * clearing to black, a bound on waiting frames with one drop signal per loss, and refusal of
 * frames whose size and stride do not hold together. Frames come from RawVideoFrame in a temporary
 * directory. The view is read back with grab() rather than through GL.
 */
#include "engine/nsvideoview.h"
#include "rawvideoframe.h"
#include "waitforvalue.h"

#include <QtTest>

#include <thread>

class tst_NSVideoView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pictureScaledToView_data();
    void pictureScaledToView();
    void clearShowsBlack();
    void waitingFramesBounded();
    void unsoundFramesRefused_data();
    void unsoundFramesRefused();

private:
    QTemporaryDir m_dir;
};

void tst_NSVideoView::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void tst_NSVideoView::pictureScaledToView_data()
{
    QTest::addColumn<int>("extra");
    QTest::addColumn<QSize>("viewSize");
    QTest::addColumn<int>("tolerance");
    QTest::addColumn<double>("maxShare");
    // Native-size rows demand an exact match: tolerance 0 and a share of 0.
    QTest::newRow("tight, native size") << 0 << QSize(719, 481) << 0 << 0.0;
    QTest::newRow("padded, native size") << 260 << QSize(719, 481) << 0 << 0.0;
    // Scaled up and smoothly back down, the picture comes back closely.
    QTest::newRow("padded, doubled") << 260 << QSize(1438, 962) << 16 << 0.02;
}

// The view is never shown; grab() renders it directly. The frame is handed over from a worker
// thread, as a decoder would.
void tst_NSVideoView::pictureScaledToView()
{
    QFETCH(int, extra);
    QFETCH(QSize, viewSize);
    QFETCH(int, tolerance);
    QFETCH(double, maxShare);
    RawVideoFrame frame = RawVideoFrame::bgra(m_dir.path(), "testsrc2", 719, 481, extra);
    QVERIFY(!frame.isNull());
    const QImage expected = RawVideoFrame::reference(m_dir.path(), "testsrc2", 719, 481);
    NSVideoView view;
    view.resize(viewSize);
    bool accepted = false;
    std::thread worker([&] { accepted = view.showImage(frame.planes()[0], 719, 481, frame.strides()[0]); });
    worker.join();
    QVERIFY(accepted);
    // The grab is scaled back to 719x481 smoothly, then polled until the share of mismatched
    // pixels is at most maxShare or 30 s pass.
    const double share = waitForValue(
        [&] {
            return RawVideoFrame::mismatch(
                view.grab().toImage().scaled(719, 481, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), expected,
                tolerance);
        },
        [maxShare](double now) { return now <= maxShare; }, 30000);
    QVERIFY2(share <= maxShare, qPrintable(QString::number(share)));
}

void tst_NSVideoView::clearShowsBlack()
{
    RawVideoFrame frame = RawVideoFrame::bgra(m_dir.path(), "testsrc2", 64, 48, 0);
    QVERIFY(!frame.isNull());
    NSVideoView view;
    view.resize(64, 48);
    // Here the handover happens on the main thread. sendPostedEvents then runs the queued work
    // that makes the picture visible.
    QVERIFY(view.showImage(frame.planes()[0], 64, 48, frame.strides()[0]));
    QCoreApplication::sendPostedEvents();
    QVERIFY(view.grab().toImage().pixel(32, 24) != qRgb(0, 0, 0));
    // The null, zero-sized call is a clear request and is accepted. After the posted events run,
    // every pixel must be exactly black.
    QVERIFY(view.showImage(nullptr, 0, 0, 0));
    QCoreApplication::sendPostedEvents();
    QImage black(64, 48, QImage::Format_RGB32);
    black.fill(Qt::black);
    QCOMPARE(RawVideoFrame::mismatch(view.grab().toImage(), black, 0), 0.0);
}

void tst_NSVideoView::waitingFramesBounded()
{
    RawVideoFrame frame = RawVideoFrame::bgra(m_dir.path(), "testsrc2", 64, 48, 0);
    QVERIFY(!frame.isNull());
    NSVideoView view;
    QSignalSpy dropped(&view, &NSVideoView::emitFrameDropped);
    // Frames that all fit tell of no loss.
    for (int i = 0; i < 9; ++i)
        QVERIFY(view.showImage(frame.planes()[0], 64, 48, frame.strides()[0]));
    QCoreApplication::sendPostedEvents();
    QCOMPARE(dropped.count(), 0);
    // Refused frames are told of once, when the first waiting frame has been shown.
    for (int round = 1; round <= 2; ++round) {
        // The previous round's frames were drained, so nine fit again. Both later frames are
        // refused, and the clear is still accepted.
        for (int i = 0; i < 9; ++i)
            QVERIFY(view.showImage(frame.planes()[0], 64, 48, frame.strides()[0]));
        QVERIFY(!view.showImage(frame.planes()[0], 64, 48, frame.strides()[0]));
        QVERIFY(!view.showImage(frame.planes()[0], 64, 48, frame.strides()[0]));
        QVERIFY(view.showImage(nullptr, 0, 0, 0));
        // No signal is sent at refusal time. Once posted events run, one signal covers both
        // refused frames.
        QCOMPARE(dropped.count(), round - 1);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(dropped.count(), round);
    }
}

void tst_NSVideoView::unsoundFramesRefused_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("stride");
    // A 16384 px row takes 65536 bytes, and 65536 rows of those overflow 32-bit int. A 100 px row
    // needs 400 bytes, so 396 is short.
    QTest::newRow("stride x height overflows") << 16384 << 65536 << 65536;
    QTest::newRow("stride below width") << 100 << 10 << 396;
    QTest::newRow("no rows") << 100 << 0 << 400;
}

void tst_NSVideoView::unsoundFramesRefused()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, stride);
    // 16x16 at a stride of 64 is 1024 bytes, which fits in this 4096-byte buffer.
    QByteArray buffer(4096, char(0x40));
    unsigned char *data = reinterpret_cast<unsigned char *>(buffer.data());
    NSVideoView view;
    QSignalSpy dropped(&view, &NSVideoView::emitFrameDropped);
    for (int i = 0; i < 12; ++i)
        QVERIFY(!view.showImage(data, width, height, stride));
    // After twelve refusals a sound frame is still accepted and no drop is told.
    QVERIFY(view.showImage(data, 16, 16, 64));
    QCoreApplication::sendPostedEvents();
    // Frames that cannot be shown at all are no loss to make good.
    QCOMPARE(dropped.count(), 0);
    // Nine frames fit and the tenth is refused, so the refusals above took no waiting slot.
    for (int i = 0; i < 9; ++i)
        QVERIFY(view.showImage(data, 16, 16, 64));
    QVERIFY(!view.showImage(data, 16, 16, 64));
    QCoreApplication::sendPostedEvents();
}

QTEST_MAIN(tst_NSVideoView)
#include "tst_nsvideoview.moc"
