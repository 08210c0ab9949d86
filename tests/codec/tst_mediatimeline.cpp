#include "codec/rqcodec.h"
#include "pictureplayer.h"
#include "spectrumblock.h"
#include "waitforvalue.h"

#include <QElapsedTimer>
#include <QSet>
#include <QtTest>

#include <algorithm>
#include <cmath>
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
        self->shown.push_back({self->timer.nsecsElapsed() / 1e9, luma, blue});
        return 1;
    }
    int count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return int(shown.size());
    }
    double now()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return timer.nsecsElapsed() / 1e9;
    }
    // The pictures from the first `first` on, their wall times counted from `origin`.
    std::vector<Shown> since(int first, double origin)
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<Shown> out;
        for (size_t i = size_t(first); i < shown.size(); ++i)
            out.push_back({shown[i].wall - origin, shown[i].luma, shown[i].blue});
        return out;
    }
};

// What a play from a place saw: the positions read meanwhile, the pictures played with their wall times from when
// the clock was at that place (a sound server may play the first sound it is given a second or two after play, and
// the position waits for it), the wall time the end came at, or what went wrong before. shown and dropped: what the
// player counted during the play, the picture shown paused before it left out.
struct Played {
    std::vector<double> positions;
    std::vector<Shown> pictures;
    int64_t shown = 0;
    int64_t dropped = 0;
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
    // Opens the fixture and waits for its first picture, shown paused.
    bool open(const QString &name);
    // Paused, seeks to `from` unless it is 0 and waits for the picture there, then plays until the position
    // reaches `until` or the end comes (a minute and a half at most), pauses and says what it saw.
    Played play(double from, double until);
    // The pictures played, their luma and wall time.
    static QString shownAt(const Played &played);
    // The pictures played that came more than half a second off their place in the medium (seconds) after the
    // wall time `origin`, the first ten of them.
    static QString misplaced(const std::vector<Shown> &played, const std::function<double(const Shown &)> &place,
                             double origin);

    uint64_t m_player = 0;
    Pictures m_pictures;
};

QString TestMediaTimeline::shownAt(const Played &played)
{
    QStringList out;
    for (const Shown &s : played.pictures)
        out << QStringLiteral("luma %1 at %2 s").arg(s.luma).arg(s.wall, 0, 'f', 2);
    return out.join(QStringLiteral("; "));
}

void TestMediaTimeline::init()
{
    m_pictures.shown.clear();
    m_pictures.timer.start();
    m_player = createPicturePlayer(&Pictures::callback, &m_pictures);
    QVERIFY(m_player);
}

void TestMediaTimeline::cleanup()
{
    endPlayer(m_player);
}

bool TestMediaTimeline::open(const QString &name)
{
    const QByteArray path = fixture(name);
    return codecOpenFile(m_player, path.constData(), 0, 0, nullptr, nullptr)
           && waitForValue([this] { return m_pictures.count(); }, [](int n) { return n == 1; }, 10000) == 1;
}

Played TestMediaTimeline::play(double from, double until)
{
    Played played;
    const auto counts = [this](int64_t *shown, int64_t *dropped) {
        codecGetFrameCounts(m_player, shown, nullptr, dropped);
    };
    if (from > 0) {
        played.failure = QStringLiteral("no picture shown for a seek to %1 s").arg(from);
        const int before = m_pictures.count();
        if (!codecSeek(m_player, uint64_t(from * 1e6))
            || waitForValue([this] { return m_pictures.count(); }, [before](int n) { return n > before; }, 10000)
                   <= before)
            return played;
    }
    const int first = m_pictures.count();
    int64_t shownBefore = 0, droppedBefore = 0;
    counts(&shownBefore, &droppedBefore);
    played.failure = QStringLiteral("not played");
    if (!codecPlay(m_player))
        return played;
    played.failure = QStringLiteral("not at %1 s within a minute and a half").arg(until);
    // The wall time the clock stood at `from`, taken when it first moved; it may lie before the timer's start.
    double origin = 0;
    bool moved = false;
    QElapsedTimer deadline;
    deadline.start();
    while (deadline.elapsed() < 90000) {
        const bool ended = codecIsEndReached(m_player);
        const double position = codecGetCurrentTime(m_player) / 1e6;
        const double now = m_pictures.now();
        played.positions.push_back(position);
        if (!moved && (position > from || ended)) {
            moved = true;
            origin = now - (position - from);
        }
        if (ended) {
            played.end = now - origin;
            played.failure.clear();
            break;
        }
        if (position >= until) {
            codecPause(m_player);
            played.failure.clear();
            break;
        }
        QTest::qWait(20);
    }
    played.pictures = m_pictures.since(first, origin);
    counts(&played.shown, &played.dropped);
    played.shown -= shownBefore;
    played.dropped -= droppedBefore;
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
    // Two 10 s parts of 250 pictures, with a tone or without: played from a second before the join, the second
    // part follows the first on the timeline, its pictures at their places, and the position runs on through the
    // join; played from near the end, the medium ends at 20 s, the length known from the open.
    QVERIFY(open(file));
    const double length = codecGetDuration(m_player) / 1e6;
    QVERIFY2(qAbs(length - 20) <= 0.1, qPrintable(QString::number(length)));
    const auto place = [](const Shown &s) { return ((s.blue > 128 ? 250 : 0) + s.luma) * 0.04; };
    for (const auto &[from, until] : {std::pair(9.0, 11.0), std::pair(18.5, 30.0)}) {
        const Played played = play(from, until);
        QVERIFY2(played.failure.isEmpty(), qPrintable(played.failure));
        QVERIFY(!played.pictures.empty());
        const QString wrong = misplaced(played.pictures, place, -from);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        // A loaded machine drops pictures that come too late: every picture is shown once or dropped.
        QSet<int> distinct;
        for (const Shown &s : played.pictures)
            distinct << int(std::lround(place(s) / 0.04));
        QCOMPARE(int(played.pictures.size()), distinct.size());
        QVERIFY(std::is_sorted(played.positions.begin(), played.positions.end()));
        QVERIFY2(played.positions.front() >= from - 1e-6, qPrintable(QString::number(played.positions.front())));
        if (until < length) {
            QVERIFY2(place(played.pictures.back()) > 10, qPrintable(QString::number(place(played.pictures.back()))));
            continue;
        }
        // The pictures after the one shown at the seek, to the last one.
        QCOMPARE(played.shown + played.dropped, int64_t(499 - int(from / 0.04)));
        QCOMPARE(played.shown, int64_t(distinct.size()));
        QVERIFY2(qAbs(played.end - (20 - from)) <= 1, qPrintable(QStringLiteral("ended after %1 s").arg(played.end)));
        QVERIFY2(qAbs(played.positions.back() - 20) <= 0.5, qPrintable(QString::number(played.positions.back())));
    }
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
    // Found as the links are.
    const uint64_t length = waitForValue([this] { return codecGetDuration(m_player); },
                                         [](uint64_t length) { return qAbs(length / 1e6 - 20) <= 0.1; }, 10000);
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
    QTest::addColumn<double>("second");
    QTest::addColumn<double>("last");
    QTest::newRow("MPEG-TS without sound") << QStringLiteral("slideshow.ts") << 35.0 << 11.0 << 34.0;
    QTest::newRow("MPEG-TS with sound") << QStringLiteral("slideshowsound.ts") << 35.0 << 11.0 << 34.0;
    QTest::newRow("Matroska without sound") << QStringLiteral("slideshow.mkv") << 35.0 << 11.0 << 34.0;
    // At one picture in 12 s, with B-frames: decoding times 24 s before the pictures.
    QTest::newRow("MPEG-TS at its pictures' rate") << QStringLiteral("slides.ts") << 48.0 << 12.0 << 36.0;
    QTest::newRow("MPEG-TS at its pictures' rate, with sound") << QStringLiteral("slidessound.ts") << 48.0 << 12.0
                                                               << 36.0;
}

void TestMediaTimeline::slideshowPicturesComeAtTheirTimes()
{
    QFETCH(QString, file);
    QFETCH(double, length);
    QFETCH(double, second);
    QFETCH(double, last);
    // Four pictures far apart (their seconds from their luma, to the nearest): each waits for its time, and the medium ends with its length. Each is counted
    // shown: none comes a second late on a loaded machine, and only a picture that late is dropped. Played from
    // the open across the second picture, from 2 s before the last one across it, and from 3 s before the end.
    codecSetPlayerParameter(m_player, 1000000);
    QVERIFY(open(file));
    QCOMPARE(codecHasVideo(m_player), 1);
    const double duration = codecGetDuration(m_player) / 1e6;
    QVERIFY2(duration >= length - 1 && duration <= length + 3, qPrintable(QString::number(duration)));
    struct Span {
        double from;
        double until;
        std::vector<double> due;
    };
    std::vector<Span> spans = {{0, second + 0.5, {second}}, {last - 2, last + 0.5, {last}}, {duration - 3, 1e9, {}}};
    if (duration - 3 < last + 0.5)
        spans = {spans[0], {last - 2, 1e9, {last}}};
    const auto place = [](const Shown &s) { return (s.luma - 16) / 5.0; };
    for (const Span &span : spans) {
        const Played played = play(span.from, span.until);
        QVERIFY2(played.failure.isEmpty(), qPrintable(played.failure));
        std::vector<double> places;
        for (const Shown &s : played.pictures)
            places.push_back(std::round(place(s)));
        QVERIFY2(places == span.due, qPrintable(QStringLiteral("from %1 s: %2").arg(span.from).arg(shownAt(played))));
        const QString wrong = misplaced(played.pictures, place, -span.from);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        QCOMPARE(played.shown, int64_t(places.size()));
        QCOMPARE(played.dropped, int64_t(0));
        if (span.until > duration)
            QVERIFY2(qAbs(played.end - (duration - span.from)) <= 1,
                     qPrintable(QStringLiteral("ended %1 s after %2 s of %3 s").arg(played.end).arg(span.from)
                                    .arg(duration)));
    }
}

void TestMediaTimeline::cutOffFileEndsWithItsLastPicture()
{
    // The index claims 10 s, the data ends about 6 s in: the play ends with the last picture there is, not with a
    // still picture to the length claimed.
    QVERIFY(open(QStringLiteral("cutoff.mp4")));
    const Played played = play(0, 60);
    QVERIFY2(played.failure.isEmpty(), qPrintable(played.failure));
    QVERIFY(!played.pictures.empty());
    const double last = (played.pictures.back().luma + 1) * 0.04;
    QVERIFY2(last < 9, qPrintable(QString::number(last)));
    QVERIFY2(played.end - last <= 1, qPrintable(QStringLiteral("ended after %1 s, its last picture ends at %2 s")
                                                    .arg(played.end).arg(last)));
}

QTEST_GUILESS_MAIN(TestMediaTimeline)
#include "tst_mediatimeline.moc"
