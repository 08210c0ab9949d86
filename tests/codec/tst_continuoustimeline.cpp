#include "codec/rqcodec.h"
#include "waitforvalue.h"

#include <QElapsedTimer>
#include <QSet>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <mutex>
#include <vector>

namespace {

const QString kFixtures = QStringLiteral(ZR_FIXTURES_DIR);

// Each picture handed to the frame callback with the wall time it came at: the luma and the blue difference
// at its centre, which the fixtures' pictures are told apart by.
struct Shown {
    double wall;
    int luma;
    int blue;
};

struct Pictures {
    std::mutex mutex;
    QElapsedTimer timer;
    std::vector<Shown> shown;

    static int callback(void *context, void *frame)
    {
        auto *self = static_cast<Pictures *>(context);
        const int width = codecFrameGetWidth(frame), height = codecFrameGetHeight(frame);
        const int luma = codecFrameGetPlane(frame, 0)[(height / 2) * codecFrameGetLineSize(frame, 0) + width / 2];
        const int blue = codecFrameGetPlane(frame, 1)[(height / 4) * codecFrameGetLineSize(frame, 1) + width / 4];
        std::lock_guard<std::mutex> lock(self->mutex);
        self->shown.push_back({self->timer.isValid() ? self->timer.nsecsElapsed() / 1e9 : -1, luma, blue});
        return 1;
    }
    std::vector<Shown> sincePlay()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<Shown> played;
        std::copy_if(shown.begin(), shown.end(), std::back_inserter(played), [](const Shown &s) { return s.wall >= 0; });
        return played;
    }
};

// What a play to the end saw: the positions read meanwhile and the wall time the end was first seen at, or
// what went wrong before.
struct Played {
    std::vector<double> positions;
    double end = -1;
    QString failure;
};

}

class TestContinuousTimeline : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void joinedFilesPlayOnOneTimeline_data();
    void joinedFilesPlayOnOneTimeline();
    void slideshowPicturesComeAtTheirTimes_data();
    void slideshowPicturesComeAtTheirTimes();
    void cutOffFileEndsWithItsLastPicture();

private:
    // Opens the fixture, shows its first picture paused, plays it to the end (a minute at most) and says what it
    // saw; the pictures' wall times count from the play.
    Played playToTheEnd(const QString &name);
    // The pictures played that came more than half a second off their place in the medium (seconds) after the
    // wall time `origin`, the first ten of them.
    static QString misplaced(const std::vector<Shown> &played, const std::function<double(const Shown &)> &place,
                             double origin);

    uint64_t m_player = 0;
    Pictures m_pictures;
};

void TestContinuousTimeline::init()
{
    codecGlobalInit(1);
    m_player = codecCreatePlayer(-1);
    QVERIFY(m_player);
    codecSetPlayerParameter(m_player, 50000);
    m_pictures.shown.clear();
    m_pictures.timer.invalidate();
    codecSetFrameCallback(m_player, &Pictures::callback, &m_pictures);
}

void TestContinuousTimeline::cleanup()
{
    codecClosePlayer(m_player);
    codecDestroyPlayer(m_player);
    m_player = 0;
}

Played TestContinuousTimeline::playToTheEnd(const QString &name)
{
    Played played;
    const QByteArray path = (kFixtures + QLatin1Char('/') + name).toUtf8();
    played.failure = QStringLiteral("not opened");
    if (!codecOpenFile(m_player, path.constData(), 0, 0, nullptr, nullptr))
        return played;
    played.failure = QStringLiteral("no picture shown paused");
    // The picture shown paused is there before the play starts the timer.
    const auto shown = [this] {
        int64_t pictures = 0;
        codecGetFrameCounts(m_player, &pictures, nullptr, nullptr);
        return pictures;
    };
    if (waitForValue(shown, [](int64_t pictures) { return pictures == 1; }, 10000) != 1)
        return played;
    {
        std::lock_guard<std::mutex> lock(m_pictures.mutex);
        m_pictures.timer.start();
    }
    played.failure = QStringLiteral("not played");
    if (!codecPlay(m_player))
        return played;
    played.failure = QStringLiteral("no end within a minute");
    QElapsedTimer deadline;
    deadline.start();
    while (deadline.elapsed() < 60000) {
        const bool ended = codecIsEndReached(m_player);
        played.positions.push_back(codecGetCurrentTime(m_player) / 1e6);
        if (ended) {
            std::lock_guard<std::mutex> lock(m_pictures.mutex);
            played.end = m_pictures.timer.nsecsElapsed() / 1e9;
            played.failure.clear();
            break;
        }
        QTest::qWait(20);
    }
    return played;
}

QString TestContinuousTimeline::misplaced(const std::vector<Shown> &played,
                                          const std::function<double(const Shown &)> &place, double origin)
{
    QStringList out;
    for (const Shown &s : played)
        if (qAbs(s.wall - origin - place(s)) > 0.5)
            out << QStringLiteral("%1 s at %2 s").arg(place(s)).arg(s.wall - origin);
    return out.mid(0, 10).join(QStringLiteral("; "));
}

void TestContinuousTimeline::joinedFilesPlayOnOneTimeline_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("second part stamped an hour later") << QStringLiteral("joinedlater.ts");
    QTest::newRow("second part stamped from the start again") << QStringLiteral("joinedagain.ts");
}

void TestContinuousTimeline::joinedFilesPlayOnOneTimeline()
{
    QFETCH(QString, file);
    // Two 10 s parts of 250 pictures with a tone: the second part follows the first on the timeline, its
    // pictures at their places and its sound heard, and the position runs on through the join to 20 s.
    const Played played = playToTheEnd(file);
    QVERIFY2(played.failure.isEmpty(), qPrintable(played.failure));
    const std::vector<Shown> pictures = m_pictures.sincePlay();
    QVERIFY(!pictures.empty());
    const auto place = [](const Shown &s) { return ((s.blue > 128 ? 250 : 0) + s.luma) * 0.04; };
    // The clock runs from the first picture played, the one after the paused one.
    const double origin = pictures.front().wall - place(pictures.front());
    QVERIFY2(qAbs(origin) <= 0.5, qPrintable(QStringLiteral("%1 s late").arg(origin)));
    const QString wrong = misplaced(pictures, place, origin);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    // A loaded machine drops pictures that come too late: every picture is shown once or dropped.
    QSet<int> distinct;
    for (const Shown &s : pictures)
        distinct << int(std::lround(place(s) / 0.04));
    int64_t shown = 0, dropped = 0;
    codecGetFrameCounts(m_player, &shown, nullptr, &dropped);
    QCOMPARE(shown + dropped, int64_t(500));
    QCOMPARE(int64_t(distinct.size()), shown - 1);
    QCOMPARE(int(pictures.size()), distinct.size());
    QVERIFY2(qAbs(played.end - 20) <= 1, qPrintable(QStringLiteral("ended after %1 s").arg(played.end)));
    QVERIFY(std::is_sorted(played.positions.begin(), played.positions.end()));
    QVERIFY2(qAbs(played.positions.back() - 20) <= 0.5, qPrintable(QString::number(played.positions.back())));
    QVERIFY2(qAbs(codecGetDuration(m_player) / 1e6 - 20) <= 0.5, qPrintable(QString::number(codecGetDuration(m_player))));
}

void TestContinuousTimeline::slideshowPicturesComeAtTheirTimes_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("MPEG-TS without sound") << QStringLiteral("slideshow.ts");
    QTest::newRow("MPEG-TS with sound") << QStringLiteral("slideshowsound.ts");
    QTest::newRow("Matroska without sound") << QStringLiteral("slideshow.mkv");
}

void TestContinuousTimeline::slideshowPicturesComeAtTheirTimes()
{
    QFETCH(QString, file);
    // Pictures at 0, 11, 23 and 34 s: each waits for its time, and the medium ends with its length. Each is
    // counted shown: none comes a second late on a loaded machine, and only a picture that late is dropped.
    codecSetPlayerParameter(m_player, 1000000);
    const Played played = playToTheEnd(file);
    QVERIFY2(played.failure.isEmpty(), qPrintable(played.failure));
    QCOMPARE(codecHasVideo(m_player), 1);
    int64_t shown = 0;
    codecGetFrameCounts(m_player, &shown, nullptr, nullptr);
    QCOMPARE(shown, int64_t(4));
    // Played from the first picture, shown paused: the places of the others count from the play.
    const std::vector<Shown> pictures = m_pictures.sincePlay();
    QCOMPARE(int(pictures.size()), 3);
    const QString wrong = misplaced(pictures, [](const Shown &s) { return (s.luma - 16) / 5.0; }, 0);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    const double length = codecGetDuration(m_player) / 1e6;
    QVERIFY2(length >= 34 && length <= 38, qPrintable(QString::number(length)));
    QVERIFY2(qAbs(played.end - length) <= 1, qPrintable(QStringLiteral("ended after %1 s of %2 s").arg(played.end).arg(length)));
}

void TestContinuousTimeline::cutOffFileEndsWithItsLastPicture()
{
    // The index claims 10 s, the data ends about 6 s in: the play ends with the last picture there is, not with a
    // still picture to the length claimed.
    const Played played = playToTheEnd(QStringLiteral("cutoff.mp4"));
    QVERIFY2(played.failure.isEmpty(), qPrintable(played.failure));
    const std::vector<Shown> pictures = m_pictures.sincePlay();
    QVERIFY(!pictures.empty());
    const double last = (pictures.back().luma + 1) * 0.04;
    QVERIFY2(last < 9, qPrintable(QString::number(last)));
    QVERIFY2(played.end - last <= 1, qPrintable(QStringLiteral("ended after %1 s, its last picture ends at %2 s")
                                                    .arg(played.end).arg(last)));
}

QTEST_GUILESS_MAIN(TestContinuousTimeline)
#include "tst_continuoustimeline.moc"
