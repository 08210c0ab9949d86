/*
 * Exercises QMediaElementWindow, the pane that holds a QVideoElementWindow child named
 * m_videoElement. SetOpenGl chooses whether that element shows an NSOpenGLVideoView or an
 * NSVideoView. The tests cover element geometry when fitting an aspect and at native size, mouse
 * events passed on as signals, visibility, and which regions the pane repaints under the OpenGL
 * view. They also check frames reaching the current view and the screen, views replaced while a
 * thread keeps delivering, and frame counts that restart with each new view. Helper headers supply
 * the view lookups, screen reads and X tool runs used here.
 */
#include "engine/nsopenglvideoview.h"
#include "engine/nsvideoview.h"
#include "engine/qmediaelementwindow.h"
#include "engine/qvideoelementwindow.h"
#include "rawvideoframe.h"

#include <QScreen>
#include <QStandardPaths>
#include <QtTest>

#include "glleaks.h"
#include "openglview.h"
#include "screenshot.h"
#include "waitforvalue.h"
#include "xtool.h"

#include <atomic>
#include <chrono>
#include <thread>

class tst_QMediaElementWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void elementGeometry_data();
    void elementGeometry();
    void fittingIgnoresArgumentsBelowOne_data();
    void fittingIgnoresArgumentsBelowOne();
    void mouseEventsRelayed_data();
    void mouseEventsRelayed();
    void clicksOnThePictureReachThePane();
    void elementFollowsVisibility();
    void paneRepaintsLeaveTheOpenGlViewOut_data();
    void paneRepaintsLeaveTheOpenGlViewOut();
    void newOpenGlViewIsNotPaintedUnder();
    void framesReachTheView();
    void pictureStaysInsideThePane();
    void bitmapViewTakesPackedFramesOnly();
    void replacingViewWhileDelivering();
    void frameCountsOfTheView();

private:
    QVideoElementWindow *element(QMediaElementWindow &pane);

    QTemporaryDir m_dir;
};

void tst_QMediaElementWindow::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

// Finds the element by object name; the result is null if the pane has no such child.
QVideoElementWindow *tst_QMediaElementWindow::element(QMediaElementWindow &pane)
{
    return pane.findChild<QVideoElementWindow *>("m_videoElement");
}

void tst_QMediaElementWindow::elementGeometry_data()
{
    QTest::addColumn<QSize>("paneSize");
    QTest::addColumn<bool>("fit");
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QRect>("expected");
    // Fitting 1920x1080 into 800x600 gives 800x450, with (600 - 450) / 2 = 75 above. 9:16 gives
    // 600 x 9/16 = 337.5, drawn as 337 wide at x 231.
    QTest::newRow("fit 16:9") << QSize(800, 600) << true << QSize(1920, 1080) << QRect(0, 75, 800, 450);
    QTest::newRow("fit 4:3") << QSize(800, 600) << true << QSize(4, 3) << QRect(0, 0, 800, 600);
    QTest::newRow("fit 9:16") << QSize(800, 600) << true << QSize(9, 16) << QRect(231, 0, 337, 600);
    // 101x100 fits at full height in 200x100, and the margin (200 - 101) / 2 = 49.5 is expected as
    // 49.
    QTest::newRow("fit odd margin") << QSize(200, 100) << true << QSize(101, 100) << QRect(49, 0, 101, 100);
    // At native size, a larger picture is cut to the pane; a smaller one is centred, as in (800 -
    // 320) / 2 = 240 and (600 - 240) / 2 = 180.
    QTest::newRow("native larger than pane") << QSize(800, 600) << false << QSize(1920, 1080)
                                             << QRect(0, 0, 800, 600);
    QTest::newRow("native smaller than pane") << QSize(800, 600) << false << QSize(320, 240)
                                              << QRect(240, 180, 320, 240);
}

// Fitting goes through setVideoElementSize and native size through setVideoSize. The child
// geometry, getVideoElementRect and the single signal must all carry the same rect.
void tst_QMediaElementWindow::elementGeometry()
{
    QFETCH(QSize, paneSize);
    QFETCH(bool, fit);
    QFETCH(QSize, picture);
    QFETCH(QRect, expected);
    QMediaElementWindow pane;
    pane.resize(paneSize);
    QSignalSpy changed(&pane, &QMediaElementWindow::emitVideoElementSizeChange);
    if (fit)
        pane.setVideoElementSize(picture.width(), picture.height());
    else
        pane.setVideoSize(picture.width(), picture.height());
    QCOMPARE(element(pane)->geometry(), expected);
    QCOMPARE(pane.getVideoElementRect(), expected);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toRect(), expected);
}

void tst_QMediaElementWindow::fittingIgnoresArgumentsBelowOne_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("zero width") << 0 << 9;
    QTest::newRow("zero height") << 16 << 0;
    QTest::newRow("negative width") << -16 << 9;
}

// The spy is made after a valid 16:9 fit, so only the call with sizes below one is watched. That
// call must leave 0,75,800,450 in place and emit nothing.
void tst_QMediaElementWindow::fittingIgnoresArgumentsBelowOne()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QMediaElementWindow pane;
    pane.resize(800, 600);
    pane.setVideoElementSize(16, 9);
    QSignalSpy changed(&pane, &QMediaElementWindow::emitVideoElementSizeChange);
    pane.setVideoElementSize(width, height);
    QCOMPARE(element(pane)->geometry(), QRect(0, 75, 800, 450));
    QCOMPARE(changed.count(), 0);
}

void tst_QMediaElementWindow::mouseEventsRelayed_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("press") << "press";
    QTest::newRow("release") << "release";
    QTest::newRow("double click") << "double";
    QTest::newRow("move") << "move";
}

void tst_QMediaElementWindow::mouseEventsRelayed()
{
    QFETCH(QString, kind);
    QMediaElementWindow pane;
    pane.resize(400, 300);
    QStringList relayed;
    QMouseEvent *relayedEvent = nullptr;
    auto record = [&](const QString &name) {
        // The name is copied into each slot. relayed and relayedEvent are captured by reference
        // and outlive the pane's connections.
        return [&relayed, &relayedEvent, name](QMouseEvent *event) {
            relayed << name;
            relayedEvent = event;
        };
    };
    connect(&pane, &QMediaElementWindow::emitMousePressEvent, this, record("press"));
    connect(&pane, &QMediaElementWindow::emitMouseReleaseEvent, this, record("release"));
    connect(&pane, &QMediaElementWindow::emitMouseDoubleClickEvent, this, record("double"));
    connect(&pane, &QMediaElementWindow::emitMouseMoveEvent, this, record("move"));
    const QHash<QString, QEvent::Type> types = {{"press", QEvent::MouseButtonPress},
                                                {"release", QEvent::MouseButtonRelease},
                                                {"double", QEvent::MouseButtonDblClick},
                                                {"move", QEvent::MouseMove}};
    // types maps each kind to its Qt event type. The event is sent straight to the pane at (10,
    // 20).
    QMouseEvent event(types.value(kind), QPointF(10, 20), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&pane, &event);
    // Exactly one signal must fire, and it carries the very event object that was sent.
    QCOMPARE(relayed, QStringList{kind});
    QCOMPARE(relayedEvent, &event);
}

// A real click from the X server on the picture: the OpenGL view's own window lets it through to the pane.
void tst_QMediaElementWindow::clicksOnThePictureReachThePane()
{
    // The test is skipped where xdotool is missing.
    if (QStandardPaths::findExecutable("xdotool").isEmpty())
        QSKIP("xdotool is not installed");
    QMediaElementWindow pane;
    pane.setWindowFlags(Qt::FramelessWindowHint);
    pane.setGeometry(40, 40, 400, 300);
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    // Switching to OpenGL happens after exposure. A 4:3 picture fills the whole 400x300 pane.
    pane.SetOpenGl(true);
    pane.setVideoElementSize(4, 3);
    NSOpenGLVideoView *view = exposedOpenGlView(&pane);
    QVERIFY(view);
    QSignalSpy pressed(&pane, &QMediaElementWindow::emitMousePressEvent);
    // xdotool works in screen coordinates, so the view's centre is mapped to global.
    const QPoint middle = view->mapToGlobal(QPoint(view->width() / 2, view->height() / 2));
    QVERIFY(runXTool("xdotool", {"mousemove", QString::number(middle.x()), QString::number(middle.y()), "click", "1"})
                .has_value());
    QTRY_COMPARE_WITH_TIMEOUT(pressed.count(), 1, 30000);
}

void tst_QMediaElementWindow::elementFollowsVisibility()
{
    QMediaElementWindow pane;
    pane.resize(400, 300);
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    // isHidden checks the element's own hidden flag, so hiding the pane must hide the element
    // itself.
    QVERIFY(element(pane)->isVisible());
    pane.setVisible(false);
    QVERIFY(element(pane)->isHidden());
    pane.setVisible(true);
    QVERIFY(element(pane)->isVisible());
}

void tst_QMediaElementWindow::paneRepaintsLeaveTheOpenGlViewOut_data()
{
    QTest::addColumn<bool>("openGl");
    QTest::newRow("OpenGL view") << true;
    QTest::newRow("bitmap view") << false;
}

// The pane is repainted at every position poll. Under the OpenGL view, which covers the element whole, its black
// is never seen: only the bars beside the picture are painted (and sent to the X server).
void tst_QMediaElementWindow::paneRepaintsLeaveTheOpenGlViewOut()
{
    QFETCH(bool, openGl);
    QMediaElementWindow pane;
    pane.setGeometry(40, 40, 400, 300);
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    pane.SetOpenGl(openGl);
    // A 1:1 picture in 400x300 is 300x300 at x 50, leaving bars 50 px wide.
    pane.setVideoElementSize(1, 1);
    const QRect picture = element(pane)->geometry();
    QCOMPARE(picture, QRect(50, 0, 300, 300));
    // Collects the regions of every paint event the pane receives, without blocking any of them.
    struct PaintRegion : QObject {
        QRegion region;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                region += static_cast<QPaintEvent *>(event)->region();
            return false;
        }
    } painted;
    // Earlier paints are flushed before the filter goes in, so that only the repaint below is
    // counted.
    QCoreApplication::processEvents();
    pane.installEventFilter(&painted);
    pane.update();
    QTRY_VERIFY_WITH_TIMEOUT(!painted.region.isEmpty(), 30000);
    // x 10 and x 390 lie in the left and right bars, outside 50..349.
    QVERIFY(painted.region.contains(QPoint(10, 150)));
    QVERIFY(painted.region.contains(QPoint(390, 150)));
    // The picture area may be painted only when the bitmap view is used.
    QCOMPARE(painted.region.intersects(picture), !openGl);
}

// The widgets under a new OpenGL view are neither painted nor sent to the X server: the view draws all of it.
// Sending that area copied it into a buffer the size of the picture, which the window system then kept.
void tst_QMediaElementWindow::newOpenGlViewIsNotPaintedUnder()
{
    QMediaElementWindow pane;
    pane.setGeometry(40, 40, 400, 300);
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    // Installed on the whole application, this filter gathers the paints of the pane and of every
    // widget inside it, translated into pane coordinates.
    struct PaintRegion : QObject {
        QWidget *within = nullptr;
        QRegion region;
        bool eventFilter(QObject *object, QEvent *event) override
        {
            auto *widget = qobject_cast<QWidget *>(object);
            if (event->type() == QEvent::Paint && widget && (widget == within || within->isAncestorOf(widget)))
                region += static_cast<QPaintEvent *>(event)->region().translated(widget->mapTo(within, QPoint()));
            return false;
        }
    } painted;
    // within is set before the filter is installed, since eventFilter dereferences it.
    painted.within = &pane;
    qApp->installEventFilter(&painted);
    pane.SetOpenGl(true);
    pane.setVideoElementSize(1, 1);
    QVERIFY(exposedOpenGlView(&pane));
    pane.update();
    // The test waits until the left bar has been painted, then removes the filter before checking.
    QTRY_VERIFY_WITH_TIMEOUT(painted.region.contains(QPoint(10, 150)), 30000);
    qApp->removeEventFilter(&painted);
    QCOMPARE(element(pane)->geometry(), QRect(50, 0, 300, 300));
    QVERIFY(!painted.region.intersects(QRect(50, 0, 300, 300)));
}

void tst_QMediaElementWindow::framesReachTheView()
{
    RawVideoFrame frame = RawVideoFrame::yuv420p(m_dir.path(), "testsrc2", 719, 481, 61);
    QVERIFY(!frame.isNull());
    // Hosted as the player window hosts it: a frameless child of a window.
    QWidget window;
    window.resize(900, 700);
    auto *pane = new QMediaElementWindow(&window);
    pane->setWindowFlags(Qt::FramelessWindowHint);
    pane->setAttribute(Qt::WA_TransparentForMouseEvents);
    pane->setGeometry(50, 50, 800, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Before the OpenGL view exists, the planar frame is refused.
    QVERIFY(!pane->showYUVImage(frame.planes(), 719, 481, frame.strides()));
    pane->SetOpenGl(true);
    pane->setVideoSize(719, 481);
    auto *view = openGlView();
    QVERIFY(view);
    // At native size the 719x481 picture fits inside the 800x600 pane unscaled, and the view takes
    // that size.
    QTRY_COMPARE_WITH_TIMEOUT(view->size(), QSize(719, 481), 30000);
    bool accepted = false;
    std::thread worker([&] { accepted = pane->showYUVImage(frame.planes(), 719, 481, frame.strides()); });
    worker.join();
    QVERIFY(accepted);
    const QImage expected = RawVideoFrame::reference(m_dir.path(), "testsrc2", 719, 481);
    // These are the same limits as the per-pixel tolerance of 24 and the 5 % share.
    const auto matches = [](double mismatch) { return mismatch < 0.05; };
    QVERIFY(matches(waitForValue([&] { return RawVideoFrame::mismatch(view->grabFramebuffer(), expected, 24); }, matches,
                               30000)));
    // And on the screen.
    const QRect area(element(*pane)->mapTo(&window, QPoint(0, 0)), QSize(719, 481));
    auto onScreen = [&] {
        return window.screen()->grabWindow(window.winId(), area.x(), area.y(), area.width(), area.height()).toImage();
    };
    QVERIFY(matches(waitForValue([&] { return RawVideoFrame::mismatch(onScreen(), expected, 24); }, matches, 30000)));
}

// The picture is the pane's: a pane made narrower than the picture element cuts the picture at its edge, and a
// hidden pane takes its picture with it, however the element lies. Hosted as the player window hosts it.
void tst_QMediaElementWindow::pictureStaysInsideThePane()
{
    RawVideoFrame frame = RawVideoFrame::yuv420p(m_dir.path(), "testsrc2", 320, 240, 0);
    QVERIFY(!frame.isNull());
    QWidget window;
    window.resize(900, 700);
    // The blue window background sets the bare area apart from both black and the picture.
    window.setPalette(QPalette(QColor(40, 90, 160)));
    auto *pane = new QMediaElementWindow(&window);
    pane->setWindowFlags(Qt::FramelessWindowHint);
    pane->setGeometry(50, 50, 800, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    pane->SetOpenGl(true);
    pane->setVideoElementSize(4, 3);
    QVERIFY(exposedOpenGlView(&window));
    std::thread([&] { pane->showYUVImage(frame.planes(), 320, 240, frame.strides()); }).join();
    // The right half of the pane's first place: the share of it that the picture covers, read until it is
    // covered (or bare).
    const QRect right(450, 50, 400, 600);
    // The colour seen where nothing draws. Compared with tolerance 8, the share of differing
    // pixels is the share the picture covers.
    QImage bare(right.size(), QImage::Format_RGB32);
    bare.fill(window.palette().color(QPalette::Window));
    // Polls until the share is above 0.9 when a picture is expected, or below 0.01 when bare.
    auto covered = [&](bool picture) {
        return waitForValue([&] { return RawVideoFrame::mismatch(screenAt(window, right), bare, 8); },
                            [picture](double share) { return picture ? share > 0.9 : share < 0.01; }, 30000);
    };
    double share = covered(true);
    QVERIFY2(share > 0.9, qPrintable(QString::number(share)));

    // Nothing refits the element (a stopped medium has no picture size): it still reaches past the pane.
    pane->resize(400, 600);
    QCOMPARE(element(*pane)->geometry(), QRect(0, 0, 800, 600));
    share = covered(false);
    QVERIFY2(share < 0.01, qPrintable(QString::number(share)));

    // Back to full width, the picture must cover the right half again. After hide, the right half
    // must be bare.
    pane->resize(800, 600);
    share = covered(true);
    QVERIFY2(share > 0.9, qPrintable(QString::number(share)));
    pane->hide();
    share = covered(false);
    QVERIFY2(share < 0.01, qPrintable(QString::number(share)));
}

void tst_QMediaElementWindow::bitmapViewTakesPackedFramesOnly()
{
    RawVideoFrame packed = RawVideoFrame::bgra(m_dir.path(), "testsrc2", 64, 48, 0);
    RawVideoFrame planar = RawVideoFrame::yuv420p(m_dir.path(), "testsrc2", 64, 48, 0);
    QVERIFY(!packed.isNull() && !planar.isNull());
    QMediaElementWindow pane;
    pane.resize(400, 300);
    pane.SetOpenGl(false);
    // With OpenGL off, the element holds an NSVideoView and no OpenGL view exists.
    QVERIFY(element(pane)->findChild<NSVideoView *>());
    QVERIFY(!openGlView());
    QVERIFY(!pane.showYUVImage(planar.planes(), 64, 48, planar.strides()));
    // The bitmap view takes the packed frame and refuses the planar one.
    QVERIFY(pane.showImage(packed.planes()[0], 64, 48, unsigned(packed.strides()[0])));
    pane.SetOpenGl(true);
    QVERIFY(!element(pane)->findChild<NSVideoView *>());
    QVERIFY(openGlView());
    // After the switch the bitmap view is gone, and the OpenGL view takes the planar frame. The
    // posted events run the handover before the pane is destroyed.
    QVERIFY(pane.showYUVImage(planar.planes(), 64, 48, planar.strides()));
    QCoreApplication::sendPostedEvents();
}

void tst_QMediaElementWindow::replacingViewWhileDelivering()
{
    RawVideoFrame packed = RawVideoFrame::bgra(m_dir.path(), "testsrc2", 320, 240, 0);
    RawVideoFrame planar = RawVideoFrame::yuv420p(m_dir.path(), "testsrc2", 320, 240, 36);
    QVERIFY(!packed.isNull() && !planar.isNull());
    QMediaElementWindow pane;
    pane.resize(640, 480);
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    pane.setVideoElementSize(4, 3);
    pane.SetOpenGl(true);
    std::atomic<bool> stop{false};
    std::atomic<int> accepted{0};
    // Alternates planar frames on even n and packed frames on odd n, about 1 ms apart, until stop
    // is set.
    std::thread decoder([&] {
        for (unsigned n = 0; !stop; ++n) {
            const bool ok = n % 2 ? pane.showImage(packed.planes()[0], 320, 240, unsigned(packed.strides()[0]))
                                  : pane.showYUVImage(planar.planes(), 320, 240, planar.strides());
            // ok adds 1 when the frame was taken and 0 when it was refused.
            accepted += ok;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    for (int i = 0; i < 60; ++i) {
        // Every fifth step switches to the bitmap view, and the waits cycle through 0, 5 and 10
        // ms.
        pane.SetOpenGl(i % 5 != 4);
        QTest::qWait(i % 3 * 5);
    }
    pane.SetOpenGl(true);
    QTest::qWait(100);
    stop = true;
    decoder.join();
    QVERIFY(accepted > 0);
    // The last view still shows what arrives.
    auto *view = openGlView();
    QVERIFY(view);
    // Drains the handovers the decoder left queued before the final check.
    QCoreApplication::sendPostedEvents();
    QVERIFY(pane.showYUVImage(planar.planes(), 320, 240, planar.strides()));
    const auto middle = [view] { return view->grabFramebuffer().pixel(view->width() / 2, view->height() / 2); };
    // Waits until the centre of the last view is no longer black.
    QVERIFY(waitForValue(middle, [](QRgb pixel) { return pixel != qRgb(0, 0, 0); }, 30000) != qRgb(0, 0, 0));
}

// The pane tells what its current view drew and refused; a new view starts from nothing.
void tst_QMediaElementWindow::frameCountsOfTheView()
{
    RawVideoFrame planar = RawVideoFrame::yuv420p(m_dir.path(), "testsrc2", 64, 48, 0);
    QVERIFY(!planar.isNull());
    QMediaElementWindow pane;
    pane.resize(400, 300);
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    // Starting at -1 shows whether frameCounts wrote both values.
    long long shown = -1, dropped = -1;
    pane.frameCounts(&shown, &dropped);
    QCOMPARE(shown, 0LL);
    QCOMPARE(dropped, 0LL);
    pane.SetOpenGl(true);
    // Nothing runs on the main thread in between: nine wait, three are refused.
    for (int i = 0; i < 12; ++i)
        pane.showYUVImage(planar.planes(), 64, 48, planar.strides());
    pane.frameCounts(&shown, &dropped);
    // Refusals are counted at once, but shown frames are counted only when the main thread draws
    // them.
    QCOMPARE(shown, 0LL);
    QCOMPARE(dropped, 3LL);
    QCoreApplication::sendPostedEvents();
    pane.frameCounts(&shown, &dropped);
    QCOMPARE(shown, 9LL);
    QCOMPARE(dropped, 3LL);
    // Calling SetOpenGl(true) while already on OpenGL still gives a fresh view, whose counts start
    // at 0.
    pane.SetOpenGl(true);
    pane.frameCounts(&shown, &dropped);
    QCOMPARE(shown, 0LL);
    QCOMPARE(dropped, 0LL);
}

QTEST_MAIN(tst_QMediaElementWindow)
#include "tst_qmediaelementwindow.moc"
