#include "codec/rqcodec.h"
#include "pictureplayer.h"
#include "spectrumblock.h"
#include "waitforvalue.h"

#include <QElapsedTimer>
#include <QSet>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <mutex>
#include <vector>

namespace {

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
    // Since play, wall times from when the clock was at the start: a sound server may play the first sound it is
    // given a second or two after play, and the position waits for it.
    std::vector<Shown> sincePlay()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<Shown> played;
        for (const Shown &s : shown)
            if (s.wall >= 0)
                played.push_back({s.wall - clockStart, s.luma, s.blue});
        return played;
    }
    // The wall time, since play, at which the clock was at the start.
    double clockStart = 0;
};

// What a play to the end saw: the positions read meanwhile and the wall time the end was first seen at, or
// what went wrong before.
struct Played {
    std::vector<double> positions;
    double end = -1;
    QString failure;
};

}

class TestMediaTimeline : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void joinedFilesPlayOnOneTimeline_data();
    void joinedFilesPlayOnOneTimeline();
    void everyPartOfAJoinedFileIsReached_data();
    void everyPartOfAJoinedFileIsReached();
    void chainedOggLinksFollowEachOther();
    void slideshowPicturesComeAtTheirTimes_data();
    void slideshowPicturesComeAtTheirTimes();
    void cutOffFileEndsWithItsLastPicture();

private:
    // Opens the fixture, shows its first picture paused, plays it to the end (a minute and a half at most) and
    // says what it saw; the pictures' wall times count from the play. length: the medium's before the play.
    Played playToTheEnd(const QString &name, double *length = nullptr);
    // The pictures played that came more than half a second off their place in the medium (seconds) after the
    // wall time `origin`, the first ten of them.
    static QString misplaced(const std::vector<Shown> &played, const std::function<double(const Shown &)> &place,
                             double origin);

    uint64_t m_player = 0;
    Pictures m_pictures;
};

void TestMediaTimeline::init()
{
    m_pictures.shown.clear();
    m_pictures.clockStart = 0;
    m_pictures.timer.invalidate();
    m_player = createPicturePlayer(&Pictures::callback, &m_pictures);
    QVERIFY(m_player);
}

void TestMediaTimeline::cleanup()
{
    endPlayer(m_player);
}

Played TestMediaTimeline::playToTheEnd(const QString &name, double *length)
{
    Played played;
    const QByteArray path = fixture(name);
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
    if (length)
        *length = codecGetDuration(m_player) / 1e6;
    {
        std::lock_guard<std::mutex> lock(m_pictures.mutex);
        m_pictures.timer.start();
    }
    played.failure = QStringLiteral("not played");
    if (!codecPlay(m_player))
        return played;
    played.failure = QStringLiteral("no end within a minute and a half");
    QElapsedTimer deadline;
    deadline.start();
    bool moved = false;
    while (deadline.elapsed() < 90000) {
        const bool ended = codecIsEndReached(m_player);
        const double position = codecGetCurrentTime(m_player) / 1e6;
        played.positions.push_back(position);
        if (!moved && (position > 0 || ended)) {
            moved = true;
            std::lock_guard<std::mutex> lock(m_pictures.mutex);
            m_pictures.clockStart = m_pictures.timer.nsecsElapsed() / 1e9 - position;
        }
        if (ended) {
            std::lock_guard<std::mutex> lock(m_pictures.mutex);
            played.end = m_pictures.timer.nsecsElapsed() / 1e9 - m_pictures.clockStart;
            played.failure.clear();
            break;
        }
        QTest::qWait(20);
    }
    return played;
}

QString TestMediaTimeline::misplaced(const std::vector<Shown> &played,
                                          const std::function<double(const Shown &)> &place, double origin)
{
    QStringList out;
    for (const Shown &s : played)
        if (qAbs(s.wall - origin - place(s)) > 0.5)
            out << QStringLiteral("%1 s at %2 s").arg(place(s)).arg(s.wall - origin);
    return out.mid(0, 10).join(QStringLiteral("; "));
}

void TestMediaTimeline::joinedFilesPlayOnOneTimeline_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("second part stamped an hour later") << QStringLiteral("joinedlater.ts");
    QTest::newRow("second part stamped from the start again") << QStringLiteral("joinedagain.ts");
    QTest::newRow("pictures alone, second part stamped an hour later") << QStringLiteral("joinedpictures.ts");
}

void TestMediaTimeline::joinedFilesPlayOnOneTimeline()
{
    QFETCH(QString, file);
    // Two 10 s parts of 250 pictures, with a tone or without: the second part follows the first on the
    // timeline, its pictures at their places and its sound heard, and the position runs on through the join to
    // 20 s, the length known from the open.
    double length = 0;
    const Played played = playToTheEnd(file, &length);
    QVERIFY2(played.failure.isEmpty(), qPrintable(played.failure));
    QVERIFY2(qAbs(length - 20) <= 0.1, qPrintable(QString::number(length)));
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

void TestMediaTimeline::everyPartOfAJoinedFileIsReached_data()
{
    joinedFilesPlayOnOneTimeline_data();
}

void TestMediaTimeline::everyPartOfAJoinedFileIsReached()
{
    QFETCH(QString, file);
    QVERIFY(codecOpenFile(m_player, fixture(file).constData(), 0, 0, nullptr, nullptr));
    const auto count = [this] {
        std::lock_guard<std::mutex> lock(m_pictures.mutex);
        return int(m_pictures.shown.size());
    };
    QCOMPARE(waitForValue(count, [](int n) { return n == 1; }, 10000), 1);
    const uint64_t length = codecGetDuration(m_player);
    QVERIFY2(qAbs(length / 1e6 - 20) <= 0.1, qPrintable(QString::number(length)));
    // The place of the picture shown last, seconds.
    const auto shown = [this] {
        std::lock_guard<std::mutex> lock(m_pictures.mutex);
        const Shown &s = m_pictures.shown.back();
        return ((s.blue > 128 ? 250 : 0) + s.luma) * 0.04;
    };
    const auto seek = [&](double target) {
        const int before = count();
        return codecSeek(m_player, uint64_t(target * 1e6))
               && waitForValue(count, [before](int n) { return n > before; }, 10000) > before;
    };
    // The join lies within a picture of 10 s: the last picture at or before each target is shown.
    for (double target : {15.0, 5.0, 12.0, 19.5, 9.5, 10.5}) {
        QVERIFY(seek(target));
        QVERIFY2(shown() <= target + 0.02 && shown() > target - 0.07,
                 qPrintable(QStringLiteral("%1 s shown for %2 s").arg(shown()).arg(target)));
        QCOMPARE(codecGetDuration(m_player), length);
    }
    // Steps across the join, both ways.
    QVERIFY(seek(10.1));
    while (shown() > 10.01) {
        QVERIFY(codecStepFrame(m_player, -1));
    }
    QCOMPARE(std::lround(shown() / 0.04), 250l);
    QVERIFY(codecStepFrame(m_player, -1));
    QCOMPARE(std::lround(shown() / 0.04), 249l);
    QVERIFY(codecStepFrame(m_player, 1));
    QCOMPARE(std::lround(shown() / 0.04), 250l);
}

void TestMediaTimeline::chainedOggLinksFollowEachOther()
{
    // A 440 Hz link of 10 s, then an 880 Hz one: 20 s from the open, the second link reached by a seek and by
    // playing on, the position running on through the join.
    QVERIFY(codecOpenFile(m_player, fixture(QStringLiteral("chained.ogg")).constData(), 0, 0, nullptr,
                          nullptr));
    const uint64_t length = codecGetDuration(m_player);
    QVERIFY2(qAbs(length / 1e6 - 20) <= 0.1, qPrintable(QString::number(length)));
    QVERIFY(codecPlay(m_player));
    const auto toneAt = [this](double seconds) {
        // Of the sound from a little after that time: neither its onset nor what was heard before a seek.
        const quint64 from = quint64((seconds + 0.3) * 1e6), to = from + 2000000;
        const Spectrum s = waitForSpectrum(m_player, [=](const Spectrum &s) {
            return !s.silent && s.time >= from && s.time < to;
        });
        return s.silent ? 0 : qRound(s.peak * (s.rate / 2.0) / (s.length / 2) / 10) * 10;
    };
    for (double target : {15.0, 5.0, 9.0}) {
        QVERIFY(codecSeek(m_player, uint64_t(target * 1e6)));
        QCOMPARE(toneAt(target) > 660 ? 880 : 440, target < 10 ? 440 : 880);
        QCOMPARE(codecGetDuration(m_player), length);
    }
    // Played on from 9 s into the second link.
    QCOMPARE(toneAt(10.5) > 660 ? 880 : 440, 880);
    QVERIFY(codecGetCurrentTime(m_player) > 10000000);
}

void TestMediaTimeline::slideshowPicturesComeAtTheirTimes_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<double>("length");
    QTest::newRow("MPEG-TS without sound") << QStringLiteral("slideshow.ts") << 35.0;
    QTest::newRow("MPEG-TS with sound") << QStringLiteral("slideshowsound.ts") << 35.0;
    QTest::newRow("Matroska without sound") << QStringLiteral("slideshow.mkv") << 35.0;
    // At one picture in 12 s, with B-frames: decoding times 24 s before the pictures.
    QTest::newRow("MPEG-TS at its pictures' rate") << QStringLiteral("slides.ts") << 48.0;
    QTest::newRow("MPEG-TS at its pictures' rate, with sound") << QStringLiteral("slidessound.ts") << 48.0;
}

void TestMediaTimeline::slideshowPicturesComeAtTheirTimes()
{
    QFETCH(QString, file);
    QFETCH(double, length);
    // Four pictures far apart: each waits for its time, and the medium ends with its length. Each is counted
    // shown: none comes a second late on a loaded machine, and only a picture that late is dropped.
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
    const double duration = codecGetDuration(m_player) / 1e6;
    QVERIFY2(duration >= length - 1 && duration <= length + 3, qPrintable(QString::number(duration)));
    QVERIFY2(qAbs(played.end - duration) <= 1,
             qPrintable(QStringLiteral("ended after %1 s of %2 s").arg(played.end).arg(duration)));
}

void TestMediaTimeline::cutOffFileEndsWithItsLastPicture()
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

QTEST_GUILESS_MAIN(TestMediaTimeline)
#include "tst_mediatimeline.moc"
