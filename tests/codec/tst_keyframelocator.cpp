#include "codec/rqcodec.h"
#include "numberedpictures.h"
#include "pictureplayer.h"
#include "waitforvalue.h"

#include <QtTest>

#include <cmath>

namespace {

constexpr double kPicture = 0.04;

}

// Seeks and steps judged by the picture shown: the fixtures' pictures show their number.
class TestKeyframeLocator : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void seekShowsThePictureAtTheTarget_data();
    void seekShowsThePictureAtTheTarget();
    void stepsCrossKeyframes_data();
    void stepsCrossKeyframes();
    void everyCellOfADiscTitleIsReached();
    void theFirstProgramWithStreamsPlays();

private:
    // Opens the fixture paused and finds where picture 0 lies on its timeline from the first step, which reads
    // on from the open without a seek; false when that fails.
    bool openAndMeasure(const QString &name);
    // Seeks paused and waits for the picture; -1 when none came.
    int seekPaused(double seconds);
    double timeOf(int picture) const { return m_origin + picture * kPicture; }

    uint64_t m_player = 0;
    NumberedPictures m_pictures;
    double m_origin = 0;
};

void TestKeyframeLocator::init()
{
    m_pictures.clear();
    m_player = createPicturePlayer(&NumberedPictures::callback, &m_pictures);
    QVERIFY(m_player);
}

void TestKeyframeLocator::cleanup()
{
    endPlayer(m_player);
}

bool TestKeyframeLocator::openAndMeasure(const QString &name)
{
    if (!codecOpenFile(m_player, fixture(name).constData(), 0, 0, nullptr, nullptr))
        return false;
    if (waitForValue([this] { return m_pictures.last(); }, [](int n) { return n == 0; }, 10000) != 0)
        return false;
    if (!codecStepFrame(m_player, 1) || m_pictures.last() != 1)
        return false;
    m_origin = codecGetCurrentTime(m_player) / 1e6 - kPicture;
    return true;
}

int TestKeyframeLocator::seekPaused(double seconds)
{
    const int before = m_pictures.count();
    if (!codecSeek(m_player, uint64_t(std::llround(seconds * 1e6))))
        return -1;
    if (waitForValue([this] { return m_pictures.count(); }, [before](int n) { return n > before; }, 10000) <= before)
        return -1;
    return m_pictures.last();
}

void TestKeyframeLocator::seekShowsThePictureAtTheTarget_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<double>("target");
    QTest::addColumn<bool>("playing");
    // 24 s of 600 pictures; keyframes every 50 pictures (2 s) or every 250 (10 s).
    QTest::newRow("TS, keyframes 2 s apart") << "keys50.ts" << 17.0 << false;
    QTest::newRow("TS, keyframes 10 s apart") << "keys250.ts" << 17.0 << false;
    QTest::newRow("TS, keyframes 10 s apart, playing") << "keys250.ts" << 17.0 << true;
    QTest::newRow("TS, the start") << "keys250.ts" << 0.0 << false;
    QTest::newRow("TS, before the second keyframe") << "keys250.ts" << 5.5 << false;
    QTest::newRow("TS, after the last keyframe") << "keys250.ts" << 22.5 << false;
    QTest::newRow("PS, keyframes 10 s apart") << "keys250.mpg" << 17.0 << false;
    QTest::newRow("PS, keyframes 10 s apart, playing") << "keys250.mpg" << 17.0 << true;
    QTest::newRow("PS, after the last keyframe") << "keys250.mpg" << 22.5 << false;
    QTest::newRow("Matroska, keyframes 10 s apart") << "keys250.mkv" << 17.0 << false;
}

void TestKeyframeLocator::seekShowsThePictureAtTheTarget()
{
    QFETCH(QString, file);
    QFETCH(double, target);
    QFETCH(bool, playing);
    QVERIFY(openAndMeasure(file));
    // The last picture at or before the target.
    const int expected = std::max(0, int(std::floor((target - m_origin) / kPicture + 1e-6)));
    if (!playing) {
        QCOMPARE(seekPaused(target), expected);
        QCOMPARE(codecGetCurrentTime(m_player), uint64_t(std::llround(target * 1e6)));
        return;
    }
    QVERIFY(codecPlay(m_player));
    const int before = m_pictures.count();
    QVERIFY(codecSeek(m_player, uint64_t(std::llround(target * 1e6))));
    // Pictures of the start may still come out as the seek is made: the first one of the target's region counts.
    const auto firstFar = [&] {
        for (int n : m_pictures.since(before))
            if (n > 100)
                return n;
        return -1;
    };
    QCOMPARE(waitForValue(firstFar, [](int n) { return n >= 0; }, 10000), expected);
}

void TestKeyframeLocator::stepsCrossKeyframes_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("from");
    // Negative: a step back; each answered by the picture it should show.
    QTest::addColumn<QVector<int>>("steps");
    QTest::addColumn<QVector<int>>("pictures");
    const QVector<int> backAndForth{-1, -1, 1, 1, 1};
    QTest::newRow("TS, keyframes 2 s apart") << "keys50.ts" << 100 << backAndForth << QVector<int>{99, 98, 99, 100, 101};
    QTest::newRow("TS, keyframes 10 s apart") << "keys250.ts" << 500 << backAndForth << QVector<int>{499, 498, 499, 500, 501};
    QTest::newRow("PS, keyframes 10 s apart") << "keys250.mpg" << 500 << backAndForth << QVector<int>{499, 498, 499, 500, 501};
    QTest::newRow("TS, after the last keyframe") << "keys250.ts" << 562 << QVector<int>{-1, -1} << QVector<int>{561, 560};
}

void TestKeyframeLocator::stepsCrossKeyframes()
{
    QFETCH(QString, file);
    QFETCH(int, from);
    QFETCH(QVector<int>, steps);
    QFETCH(QVector<int>, pictures);
    QVERIFY(openAndMeasure(file));
    QCOMPARE(seekPaused(timeOf(from) + 0.001), from);
    for (int i = 0; i < steps.size(); ++i) {
        QVERIFY2(codecStepFrame(m_player, steps[i]), qPrintable(QStringLiteral("step %1").arg(i + 1)));
        QCOMPARE(m_pictures.last(), pictures[i]);
        QVERIFY(qAbs(codecGetCurrentTime(m_player) / 1e6 - timeOf(pictures[i])) < 0.002);
    }
}

void TestKeyframeLocator::everyCellOfADiscTitleIsReached()
{
    // Title 1: two 10 s files whose timestamps start again in the second, in four cells with a chapter each;
    // pictures numbered from 0 at 25 a second all through. Title 2: one cell numbered from 1000.
    const QByteArray disc = fixture(QStringLiteral("dvdcells"));
    const uint64_t probe = codecCreateProbe(-1);
    QVERIFY(codecProbeOpenDisc(probe, disc.constData()));
    QVERIFY(codecProbeSelectProgram(probe, 0));
    QVector<double> chapters;
    for (int i = 0; i < codecProbeGetChapterCount(probe); ++i)
        chapters << codecProbeGetChapterStart(probe, i) / 1e6;
    codecCloseProbe(probe);
    codecDestroyProbe(probe);
    QCOMPARE(chapters.size(), 4);

    QVERIFY(codecOpenDisc(m_player, disc.constData(), 0, 0, nullptr, nullptr));
    QCOMPARE(waitForValue([this] { return m_pictures.last(); }, [](int n) { return n == 0; }, 10000), 0);
    const uint64_t length = codecGetDuration(m_player);
    QVERIFY(qAbs(length / 1e6 - 20) < 0.1);
    for (double start : chapters) {
        QCOMPARE(seekPaused(start), int(std::lround(start / kPicture)));
        QCOMPARE(codecGetDuration(m_player), length);
    }
    // Back from the first picture of the second file, and on again.
    QCOMPARE(seekPaused(chapters[2]), 250);
    QVERIFY(codecStepFrame(m_player, -1));
    QCOMPARE(m_pictures.last(), 249);
    QVERIFY(codecStepFrame(m_player, 1));
    QCOMPARE(m_pictures.last(), 250);
    for (double target : {5.0, 12.0, 19.5}) {
        QCOMPARE(seekPaused(target), int(target / kPicture));
        QCOMPARE(codecGetDuration(m_player), length);
    }
    QVERIFY(codecSelectProgram(m_player, 1));
    QCOMPARE(seekPaused(2.0), 1050);
}

void TestKeyframeLocator::theFirstProgramWithStreamsPlays()
{
    // The programme table lists an empty program first.
    const QByteArray path = fixture(QStringLiteral("emptyfirst.ts"));
    const uint64_t probe = codecCreateProbe(-1);
    QVERIFY(codecProbeOpenFile(probe, path.constData()));
    QCOMPARE(codecProbeGetProgramCount(probe), 1);
    QVERIFY(codecProbeSelectProgram(probe, 0));
    QCOMPARE(QString::fromUtf8(codecProbeGetProgramName(probe)), QStringLiteral("Main"));
    QCOMPARE(codecProbeHasVideo(probe), 1);
    QCOMPARE(codecProbeHasAudio(probe), 1);
    codecCloseProbe(probe);
    codecDestroyProbe(probe);

    QVERIFY(codecOpenFile(m_player, path.constData(), 0, 0, nullptr, nullptr));
    QCOMPARE(waitForValue([this] { return m_pictures.last(); }, [](int n) { return n == 0; }, 10000), 0);
    QCOMPARE(codecHasAudio(m_player), 1);
    QVERIFY(codecPlay(m_player));
    QTRY_VERIFY_WITH_TIMEOUT(codecIsEndReached(m_player), 20000);
    QVERIFY(m_pictures.last() > 40);
}

QTEST_GUILESS_MAIN(TestKeyframeLocator)
#include "tst_keyframelocator.moc"
