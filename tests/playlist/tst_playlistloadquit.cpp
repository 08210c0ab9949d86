// Quitting while the playlist's loading thread probes: the quit ends the loading dialog's loop,
// and destroying the panel then stops and joins the thread at once and saves what was added.
#include "player/qloadingdlg.h"
#include "playlist/qplaylistdlg.h"
#include "playlistdrop.h"
#include "storedlist.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const int Links = 500;
const int PauseMs = 10;

}

class tst_PlayListLoadQuit : public QObject
{
    Q_OBJECT

private slots:
    void quitWhileProbing();
};

// Each file costs at least its 10 ms pause, so a thread left to finish would hold the
// destruction for seconds; a stopped one ends within its current file.
void tst_PlayListLoadQuit::quitWhileProbing()
{
    QTemporaryDir dir;
    for (int i = 0; i < Links; ++i)
        QVERIFY(QFile::link(ZR_FIXTURES_DIR "/clip.mp4", dir.filePath(QString("clip%1.mp4").arg(i))));

    auto *panel = new QPlayListDlg;
    panel->setGeometry(100, 100, 321, 625);
    panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(panel));

    // The quit goes once the dialog counts two files or more; a loaded machine may show a later count first.
    bool quitSent = false;
    int quitAt = 0;
    QTimer quitter;
    connect(&quitter, &QTimer::timeout, this, [&] {
        QLoadingDlg *dialog = panel->findChild<QLoadingDlg *>();
        if (quitSent || !dialog)
            return;
        const QString count = dialog->findChild<QLabel *>("m_labAdded_2")->text();
        if (!count.endsWith(QString("/%1").arg(Links)) || count.section('/', 0, 0).toInt() < 2)
            return;
        quitSent = true;
        quitAt = count.section('/', 0, 0).toInt();
        QCoreApplication::quit();
    });
    quitter.start(5);

    QVERIFY(dropUrls(panel, {QUrl::fromLocalFile(dir.path())}));
    QTRY_VERIFY_WITH_TIMEOUT(quitSent, 60000);
    quitter.stop();
    // Enough files left for a thread left to finish to show.
    QVERIFY2(quitAt < Links / 2, qPrintable(QString::number(quitAt)));
    QVERIFY(panel->findChild<QLoadingDlg *>()->isVisible());

    QTRY_VERIFY_WITH_TIMEOUT(!panel->getPlayItemInfoList()->isEmpty(), 30000);
    QElapsedTimer clock;
    clock.start();
    delete panel;
    QVERIFY2(clock.elapsed() < (Links - quitAt) * PauseMs / 2, qPrintable(QString::number(clock.elapsed())));

    const QStringList saved = storedPaths("PlayListFile.xml", "PlayList_path_");
    QVERIFY(!saved.isEmpty());
    QVERIFY(saved.size() < Links);
    for (const QString &path : saved)
        QVERIFY(path.startsWith(dir.path()));
}

QTEST_MAIN(tst_PlayListLoadQuit)
#include "tst_playlistloadquit.moc"
