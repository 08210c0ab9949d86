#include "codec/rqcodec.h"
#include "pictureplayer.h"
#include "spectrumblock.h"
#include "waitforvalue.h"

#include <QElapsedTimer>
#include <QtTest>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// A link's last packet of sound is heard whole where the demuxer's cut of it to the link's end goes wrong: at
// most a long Vorbis block at 44.1 kHz past the link's own length.
constexpr double kWholeLastPacket = 0.025;

// Whether the length is that of the links, each heard to its end.
bool ofTheLinks(double length, double sum, int links)
{
    return length >= sum - 0.01 && length <= sum + links * kWholeLastPacket;
}

double probedLength(const QByteArray &path)
{
    const uint64_t probe = codecCreateProbe(-1);
    const double length = codecProbeOpenFile(probe, path.constData()) ? codecProbeGetDuration(probe) / 1e6 : -1;
    codecCloseProbe(probe);
    codecDestroyProbe(probe);
    return length;
}

}

class TestOggLinks : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void lengthIsTheSumOfTheLinks_data();
    void lengthIsTheSumOfTheLinks();
    void playRunsThroughEveryLink_data();
    void playRunsThroughEveryLink();
    void seeksLandInTheirLink_data();
    void seeksLandInTheirLink();

private:
    uint64_t m_player = 0;
};

void TestOggLinks::init()
{
    codecGlobalInit(1);
    m_player = codecCreatePlayer(-1);
    QVERIFY(m_player);
}

void TestOggLinks::cleanup()
{
    endPlayer(m_player);
}

void TestOggLinks::lengthIsTheSumOfTheLinks_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("links");
    QTest::addColumn<double>("sum");
    // Tones of the lengths given, made one by one and joined byte for byte.
    QTest::newRow("3 s, then 0.2 s whose end cut wraps") << QStringLiteral("chainedshort.ogg") << 2 << 3.2;
    QTest::newRow("3 s, a thousand bytes of another file, then 0.2 s") << QStringLiteral("chainedgarbage.ogg") << 2 << 3.2;
    QTest::newRow("twenty of 0.9 s") << QStringLiteral("chainedtwenty.ogg") << 20 << 18.0;
    QTest::newRow("thirty of 0.2 to 0.4 s") << QStringLiteral("chainedmany.ogg") << 30 << 9.0;
    QTest::newRow("two of 2 s, the second's sound stamped from 2^62") << QStringLiteral("chainedfar.ogg") << 2 << 4.0;
}

void TestOggLinks::lengthIsTheSumOfTheLinks()
{
    QFETCH(QString, file);
    QFETCH(int, links);
    QFETCH(double, sum);
    const QByteArray path = fixture(file);
    const double probed = probedLength(path);
    QVERIFY2(ofTheLinks(probed, sum, links), qPrintable(QStringLiteral("probed %1 s").arg(probed)));
    QVERIFY(codecOpenFile(m_player, path.constData(), 0, 0, nullptr, nullptr));
    QCOMPARE(codecGetDuration(m_player) / 1e6, probed);
}

void TestOggLinks::playRunsThroughEveryLink_data()
{
    lengthIsTheSumOfTheLinks_data();
}

void TestOggLinks::playRunsThroughEveryLink()
{
    QFETCH(QString, file);
    QFETCH(int, links);
    QFETCH(double, sum);
    // Played from the start, the position runs on with the sound, through every link to the length.
    QVERIFY(codecOpenFile(m_player, fixture(file).constData(), 0, 0, nullptr, nullptr));
    const double length = codecGetDuration(m_player) / 1e6;
    QVERIFY2(ofTheLinks(length, sum, links), qPrintable(QString::number(length)));
    QElapsedTimer played;
    played.start();
    QVERIFY(codecPlay(m_player));
    // Each position read with the wall time of the play it was read at.
    std::vector<std::pair<double, double>> positions;
    const auto ended = [&] {
        positions.emplace_back(played.nsecsElapsed() / 1e9, codecGetCurrentTime(m_player) / 1e6);
        return codecIsEndReached(m_player) != 0;
    };
    QVERIFY(waitForValue(ended, [](bool end) { return end; }, int(length * 1000) + 30000));
    const double end = positions.back().first;
    for (size_t i = 0; i < positions.size(); ++i) {
        const auto [wall, position] = positions[i];
        const double before = i > 0 ? positions[i - 1].second : 0;
        QVERIFY2(position >= before, qPrintable(QStringLiteral("from %1 s back to %2 s").arg(before).arg(position)));
        QVERIFY2(qAbs(position - std::min(wall, length)) <= 0.5,
                 qPrintable(QStringLiteral("%1 s after %2 s of play").arg(position).arg(wall)));
    }
    QVERIFY2(qAbs(positions.back().second - length) <= 0.3, qPrintable(QString::number(positions.back().second)));
    // The sound is played in real time: it ends after the length, and not much later on a loaded machine.
    QVERIFY2(end >= length - 0.3 && end <= length + 1.5,
             qPrintable(QStringLiteral("ended after %1 s of %2 s").arg(end).arg(length)));
}

void TestOggLinks::seeksLandInTheirLink_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<double>("target");
    QTest::addColumn<int>("tone");
    // The links are tones of 440 and 880 Hz in turn.
    QTest::newRow("the sixteenth of twenty links") << QStringLiteral("chainedtwenty.ogg") << 13.6 << 880;
    QTest::newRow("the fifth of twenty links") << QStringLiteral("chainedtwenty.ogg") << 4.1 << 440;
    QTest::newRow("the last of twenty links") << QStringLiteral("chainedtwenty.ogg") << 17.2 << 880;
    QTest::newRow("the link stamped from 2^62") << QStringLiteral("chainedfar.ogg") << 3.0 << 880;
}

void TestOggLinks::seeksLandInTheirLink()
{
    QFETCH(QString, file);
    QFETCH(double, target);
    QFETCH(int, tone);
    QVERIFY(codecOpenFile(m_player, fixture(file).constData(), 0, 0, nullptr, nullptr));
    const uint64_t length = codecGetDuration(m_player);
    QVERIFY(codecPlay(m_player));
    QVERIFY(codecSeek(m_player, uint64_t(target * 1e6)));
    // The sound a little after the target, within its link: neither its onset nor what was heard before the seek.
    const quint64 from = quint64((target + 0.1) * 1e6), to = from + 400000;
    const Spectrum s = waitForSpectrum(m_player, [=](const Spectrum &s) {
        return !s.silent && s.time >= from && s.time < to;
    });
    QVERIFY2(!s.silent && s.time >= from && s.time < to, qPrintable(QStringLiteral("heard at %1 us").arg(s.time)));
    QCOMPARE(s.peak > binOf(660, s) ? 880 : 440, tone);
    QCOMPARE(codecGetDuration(m_player), length);
}

QTEST_GUILESS_MAIN(TestOggLinks)
#include "tst_ogglinks.moc"
