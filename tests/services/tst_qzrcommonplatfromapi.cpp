/*
 * Checks the platform helper's overlay setters, their handling of a null widget, and how it
 * reveals a file when there is no session bus. The overlay test calls a setter on a child widget,
 * then reads flags, attributes, opacity, palette and painted pixels from the parent window, so the
 * setter is expected to change the top-level window. The reveal test compares against the URLs the
 * UrlCatcher recorded.
 */
#include "services/qzrcommonplatfromapi.h"
#include "services/urlcatcher.h"

#include <QApplication>
#include <QDBusConnection>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

class tst_QZRCommonPlatfromApi : public QObject
{
    Q_OBJECT

private slots:
    void overlay_data();
    void overlay();
    void nullWidget();
    void showFileInFolder_withoutBus();
};

void tst_QZRCommonPlatfromApi::overlay_data()
{
    QTest::addColumn<bool>("ownColour");
    QTest::addColumn<QColor>("colour");
    // Without its own colour the window is still expected to be opaque red, so the red here is
    // what the click-through setter paints.
    QTest::newRow("click-through") << false << QColor(Qt::red);
    // Alpha 128 checks that the colour's translucency reaches the painted pixels and is not
    // dropped to opaque.
    QTest::newRow("translucent colour") << true << QColor(10, 20, 30, 128);
}

void tst_QZRCommonPlatfromApi::overlay()
{
    QFETCH(bool, ownColour);
    QFETCH(QColor, colour);

    QWidget window;
    QWidget child(&window);
    window.resize(120, 80);
    if (ownColour)
        QZRCommonPlatfromApi::setMacTransBackgroundColor(&child, colour);
    else
        QZRCommonPlatfromApi::setWindowsIgnoresMouse(&child);

    QVERIFY(window.isVisible());
    QVERIFY(window.windowFlags() & Qt::WindowTransparentForInput);
    QVERIFY(window.windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(window.testAttribute(Qt::WA_TranslucentBackground));
    QCOMPARE(window.windowOpacity(), 1.0);
    QCOMPARE(window.palette().color(QPalette::Window), colour);

    // The window paints itself in the colour, its alpha included.
    const QImage painted = window.grab().toImage();
    // Alpha must match exactly, but red may drift: 10 at alpha 128 is stored premultiplied as
    // about 5 and can come back a unit off.
    QCOMPARE(painted.pixelColor(60, 40).alpha(), colour.alpha());
    QVERIFY(qAbs(painted.pixelColor(60, 40).red() - colour.red()) <= 2);
}

void tst_QZRCommonPlatfromApi::nullWidget()
{
    // Both calls must return without crashing on null; the test passes just by reaching its end.
    QZRCommonPlatfromApi::setWindowsIgnoresMouse(nullptr);
    QZRCommonPlatfromApi::setMacTransBackgroundColor(nullptr, Qt::blue);
}

void tst_QZRCommonPlatfromApi::showFileInFolder_withoutBus()
{
    // The helper must take its path for no bus, so a session bus in the environment fails the test
    // at once.
    QVERIFY(!QDBusConnection::sessionBus().isConnected());
    UrlCatcher catcher;
    QTemporaryDir dir;
    // The expected URL is the folder alone, so the file name and the doubled separator must both
    // be stripped.
    QZRCommonPlatfromApi::showFileInFolder((dir.path() + "//clip.mp4").toStdString());
    QCOMPARE(catcher.urls, QList<QUrl>{QUrl::fromLocalFile(dir.path())});
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    tst_QZRCommonPlatfromApi test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_qzrcommonplatfromapi.moc"
