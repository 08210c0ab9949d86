#include "codec/rqcodec.h"

#include <QCoreApplication>
#include <QProcess>
#include <QtTest>

#include <atomic>
#include <cstdint>
#include <thread>

namespace {

constexpr int kRounds = 5;

// Two players, each on a thread of its own, open and close the clip in step. Run in a process of its own, so
// that what a close does first in a process is done by both threads at once. Answers 0 when every open
// succeeded.
int openAndCloseTogether(const char *clip)
{
    codecGlobalInit(1);
    const uint64_t players[] = {codecCreatePlayer(-1), codecCreatePlayer(-1)};
    std::atomic<int> ready{0};
    std::atomic<int> opened{0};
    auto cycle = [&](uint64_t player) {
        ++ready;
        while (ready < 2) {
        }
        for (int round = 0; round < kRounds; ++round) {
            if (codecOpenFile(player, clip, 0, 0, nullptr, nullptr))
                ++opened;
            codecClosePlayer(player);
        }
    };
    std::thread first(cycle, players[0]);
    std::thread second(cycle, players[1]);
    first.join();
    second.join();
    for (const uint64_t player : players)
        codecDestroyPlayer(player);
    return opened == 2 * kRounds ? 0 : 1;
}

}

class TestClosingTogether : public QObject
{
    Q_OBJECT

private slots:
    void playersOnTwoThreads();
};

void TestClosingTogether::playersOnTwoThreads()
{
    // A process of its own each time: the closes that meet are the first of their process.
    for (int run = 0; run < 10; ++run) {
        QProcess child;
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--together", QStringLiteral(ZR_FIXTURES_DIR "/clip.mp4")});
        QVERIFY(child.waitForFinished(120000));
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, child.readAll().constData());
    }
}

int main(int argc, char *argv[])
{
    if (argc == 3 && qstrcmp(argv[1], "--together") == 0)
        return openAndCloseTogether(argv[2]);
    QCoreApplication app(argc, argv);
    TestClosingTogether test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_closingtogether.moc"
