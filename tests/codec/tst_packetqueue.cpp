// The packet queue between the reader and a decoder: which takes wake a full reader.
#include "codec/packetqueue.h"

#include <QtTest>

using rq::PacketQueue;
using rq::WakeSignal;

class tst_PacketQueue : public QObject
{
    Q_OBJECT

private slots:
    void takesThatWakeTheReader_data();
    void takesThatWakeTheReader();
};

void tst_PacketQueue::takesThatWakeTheReader_data()
{
    QTest::addColumn<int>("fewest");
    QTest::addColumn<qint64>("duration");
    QTest::addColumn<int>("firstWakingTake");  // 1-based; 1 when every take wakes
    // 40 packets of 10 ticks each.
    QTest::newRow("by default every take") << -1 << qint64(0) << 1;
    QTest::newRow("below 300 ticks") << 16 << qint64(300) << 11;
    QTest::newRow("below 16 packets") << 16 << qint64(50) << 25;
    QTest::newRow("nothing to wait for") << 41 << qint64(0) << 1;
}

// A take wakes the reader only once it leaves the queue below the count or the duration set; every take
// after that wakes it too.
void tst_PacketQueue::takesThatWakeTheReader()
{
    QFETCH(int, fewest);
    QFETCH(qint64, duration);
    QFETCH(int, firstWakingTake);
    WakeSignal taken;
    PacketQueue queue(&taken);
    if (fewest >= 0)
        queue.setRefillBelow(fewest, duration);
    for (int i = 0; i < 40; ++i) {
        rq::PacketPtr packet = rq::makePacket();
        packet->duration = 10;
        queue.put(std::move(packet), 0);
    }
    for (int take = 1; take <= 40; ++take) {
        const uint64_t seen = taken.generation();
        PacketQueue::Entry entry;
        QVERIFY(queue.get(entry));
        QCOMPARE(queue.duration(), qint64(10 * (40 - take)));
        QCOMPARE(taken.generation() != seen, take >= firstWakingTake);
    }
}

QTEST_GUILESS_MAIN(tst_PacketQueue)
#include "tst_packetqueue.moc"
