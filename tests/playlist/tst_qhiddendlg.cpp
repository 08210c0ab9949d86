// The playlist overlay in a real X server: which button each state offers, one notification a
// click however often it is resized, the enter and leave notices, and the activation flag.
#include "player/qmediaplaywindowflags.h"
#include "playlist/qhiddendlg.h"
#include "toolkit/qzrbasebutton.h"

#include <QResizeEvent>
#include <QtTest>

// Each case builds a real QHiddenDlg on screen and drives it through mouse, pointer and
// activation; the two helpers find the overlay's buttons by object name and bring a window to the
// front.
class tst_QHiddenDlg : public QObject
{
    Q_OBJECT

private slots:
    void buttonsForState_data();
    void buttonsForState();
    void oneClickOneNotice_data();
    void oneClickOneNotice();
    void enterAndLeave();
    void activationSetsTheOverlayFlag();

private:
    // Searches every descendant by object name and returns null when no child has that name.
    static QZRBaseButton *button(QHiddenDlg &overlay, const char *name)
    {
        return overlay.findChild<QZRBaseButton *>(name);
    }
    // Asks for both activation and raising, then waits up to 20 seconds for the window system to
    // report the window active.
    static void activate(QWidget &window)
    {
        window.activateWindow();
        window.raise();
        QVERIFY(QTest::qWaitForWindowActive(&window, 20000));
    }
};

void tst_QHiddenDlg::buttonsForState_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("showButton");
    QTest::addColumn<bool>("hideButton");

    // State 0 offers only the hide button and state 1 only the show button; 2 and 3 offer neither,
    // and 7, outside the named states, is expected to behave as 0.
    QTest::newRow("0: the list is shown") << 0 << false << true;
    QTest::newRow("1: the list is hidden") << 1 << true << false;
    QTest::newRow("2: neither") << 2 << false << false;
    QTest::newRow("3: neither") << 3 << false << false;
    QTest::newRow("7: as 0") << 7 << false << true;
}

void tst_QHiddenDlg::buttonsForState()
{
    QFETCH(int, state);
    QFETCH(bool, showButton);
    QFETCH(bool, hideButton);

    QHiddenDlg overlay;
    // A new overlay starts in state 0 at a fixed 15x90.
    QCOMPARE(int(overlay.getHiddenBtnState()), 0);
    QCOMPARE(overlay.size(), QSize(15, 90));
    overlay.setHiddenBtnState(HiddenBtnState(state));
    overlay.show();
    QVERIFY(QTest::qWaitForWindowExposed(&overlay));
    QCOMPARE(int(overlay.getHiddenBtnState()), state);
    QCOMPARE(button(overlay, "m_btnShow")->isVisible(), showButton);
    QCOMPARE(button(overlay, "m_btnHidden")->isVisible(), hideButton);
    // The overlay is frameless, not kept on top, and is shown without taking focus.
    QVERIFY(!overlay.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(overlay.testAttribute(Qt::WA_ShowWithoutActivating));
    QVERIFY(overlay.windowFlags().testFlag(Qt::FramelessWindowHint));
}

void tst_QHiddenDlg::oneClickOneNotice_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("show");

    QTest::newRow("show the list") << 1 << QByteArray("m_btnShow") << true;
    QTest::newRow("hide the list") << 0 << QByteArray("m_btnHidden") << false;
}

void tst_QHiddenDlg::oneClickOneNotice()
{
    QFETCH(int, state);
    QFETCH(QByteArray, name);
    QFETCH(bool, show);

    QHiddenDlg overlay;
    overlay.setHiddenBtnState(HiddenBtnState(state));
    overlay.move(300, 300);
    overlay.show();
    QVERIFY(QTest::qWaitForWindowExposed(&overlay));
    // Four resize events of unchanged size go straight to the overlay; the click below must still
    // give exactly one signal, whatever the resizes set up.
    for (int i = 0; i < 4; ++i) {
        QResizeEvent resize(overlay.size(), overlay.size());
        QCoreApplication::sendEvent(&overlay, &resize);
    }
    // The spies start after the resizes, so only the click is counted.
    QSignalSpy shown(&overlay, &QHiddenDlg::emitShowPlayList);
    QSignalSpy hidden(&overlay, &QHiddenDlg::emitHiddenPlayList);
    QZRBaseButton *pressed = button(overlay, name.constData());
    // The 15x60 button is centred in the 15x90 overlay, leaving 15 pixels above and below it.
    QCOMPARE(pressed->size(), QSize(15, 60));
    QCOMPARE(pressed->geometry().center(), overlay.rect().center());
    QTest::mouseClick(pressed, Qt::LeftButton);
    QCOMPARE(shown.count(), show ? 1 : 0);
    QCOMPARE(hidden.count(), show ? 0 : 1);
}

void tst_QHiddenDlg::enterAndLeave()
{
    QHiddenDlg overlay;
    overlay.move(300, 300);
    // The pointer is parked outside the overlay before it appears, so the enter below is a real
    // crossing.
    QCursor::setPos(100, 100);
    overlay.show();
    QVERIFY(QTest::qWaitForWindowExposed(&overlay));
    QSignalSpy entered(&overlay, &QHiddenDlg::emitEnterEvent);
    QSignalSpy left(&overlay, &QHiddenDlg::emitLeaveEvent);
    // (7, 5) is inside the overlay but above the centred button, which starts at y 15, so the
    // enter belongs to the overlay itself.
    QCursor::setPos(overlay.mapToGlobal(QPoint(7, 5)));
    QTRY_COMPARE_WITH_TIMEOUT(entered.count(), 1, 20000);
    QCursor::setPos(100, 100);
    QTRY_COMPARE_WITH_TIMEOUT(left.count(), 1, 20000);
}

void tst_QHiddenDlg::activationSetsTheOverlayFlag()
{
    QWidget main;
    main.setGeometry(100, 100, 800, 500);
    QHiddenDlg overlay(&main);
    overlay.move(880, 300);
    main.show();
    overlay.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QVERIFY(QTest::qWaitForWindowExposed(&overlay));
    // The flag is cleared first, so a true value can only come from the activation below.
    QMediaPlayWindowFlags::setHiddenBtnActivate(false);

    // The overlay consumes its activation events, so only the flag tells that it is active.
    overlay.activateWindow();
    QTRY_VERIFY_WITH_TIMEOUT(QMediaPlayWindowFlags::m_bHiddenBtnActicate, 20000);
    activate(main);
    // Activating the main window must clear the flag again, and leave the play button's flag
    // unset.
    QTRY_VERIFY_WITH_TIMEOUT(!QMediaPlayWindowFlags::m_bHiddenBtnActicate, 20000);
    QVERIFY(!QMediaPlayWindowFlags::m_bPlayBtnActicate);
}

QTEST_MAIN(tst_QHiddenDlg)
#include "tst_qhiddendlg.moc"
