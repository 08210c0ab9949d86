#include "codec/rqcodec.h"
#include "pictureplayer.h"
#include "spectrumblock.h"
#include "waitforvalue.h"

#include <QElapsedTimer>
#include <QtTest>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Of each picture handed to the frame callback: the wall time it came at, the luma and the blue difference at its
// centre, and how much the luma of the two lines there differ (a combed picture's differ much).
struct Shown {
    double wall;
    int luma;
    int blue;
    int combing;
};

struct Pictures {
    std::mutex mutex;
    QElapsedTimer timer;
    std::vector<Shown> shown;
    // A picture of this luma keeps the callback this long, as a consumer that falls behind does.
    int holdLuma = -1;
    std::chrono::milliseconds holdFor{0};

    static int callback(void *context, void *frame)
    {
        auto *self = static_cast<Pictures *>(context);
        const int width = codecFrameGetWidth(frame), height = codecFrameGetHeight(frame);
        const int stride = codecFrameGetLineSize(frame, 0);
        const unsigned char *centre = codecFrameGetPlane(frame, 0) + (height / 2) * stride + width / 2;
        const int blue = codecFrameGetPlane(frame, 1)[(height / 4) * codecFrameGetLineSize(frame, 1) + width / 4];
        {
            std::lock_guard<std::mutex> lock(self->mutex);
            self->shown.push_back(
                {self->timer.nsecsElapsed() / 1e9, centre[0], blue, std::abs(centre[0] - centre[stride])});
        }
        if (centre[0] == self->holdLuma)
            std::this_thread::sleep_for(self->holdFor);
        return 1;
    }
    int count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return int(shown.size());
    }
    std::vector<Shown> since(int first)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return std::vector<Shown>(shown.begin() + std::min<size_t>(size_t(first), shown.size()), shown.end());
    }
    double now()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return timer.nsecsElapsed() / 1e9;
    }
};

// The second of a slides15 picture, from its blue difference of 16 + 4 x the second.
double secondOf(const Shown &picture)
{
    return (picture.blue - 16) / 4.0;
}

// The pictures of the slideshow with music (latemusic.mkv, earlymusic.mkv) start at these seconds; the last one
// shows for a second.
const std::vector<double> kSlides = {0, 3, 7, 12, 16, 20};

// The slides due from `from` to `until`: the one on screen at `from`, then each that starts before `until`.
std::vector<double> slidesBetween(double from, double until)
{
    std::vector<double> due;
    for (size_t i = 0; i < kSlides.size(); ++i)
        if ((i + 1 == kSlides.size() || kSlides[i + 1] > from) && kSlides[i] < until)
            due.push_back(kSlides[i]);
    return due;
}

QString seconds(const std::vector<Shown> &pictures)
{
    QStringList out;
    for (const Shown &s : pictures)
        out << QStringLiteral("%1 s at %2").arg(secondOf(s)).arg(s.wall, 0, 'f', 2);
    return out.join(QStringLiteral("; "));
}

// What a play watched from a wall time saw: each position read before the end with the wall time since then, the
// position at which the sound was first heard (-1: never), the wall time the end came at (-1: it did not come) and
// the position then.
struct Watched {
    std::vector<std::pair<double, double>> positions;
    double heardAt = -1;
    double end = -1;
    double endPosition = -1;
};

// The positions read more than half a second off the place the wall clock gives them, the first ten.
QString offPace(const Watched &watched, double from)
{
    QStringList out;
    for (const auto &[wall, at] : watched.positions)
        if (std::abs(at - (from + wall)) > 0.5 && out.size() < 10)
            out << QStringLiteral("%1 s at %2").arg(at, 0, 'f', 2).arg(wall, 0, 'f', 2);
    return out.join(QStringLiteral("; "));
}

}

class TestExactPicture : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void seekBetweenPicturesShowsTheOneOnScreen_data();
    void seekBetweenPicturesShowsTheOneOnScreen();
    void playsOnFromASeekBetweenPictures_data();
    void playsOnFromASeekBetweenPictures();
    void seekPastTheEndStaysAtTheLength();
    void latePictureShowsUntilTheNextIsDue_data();
    void latePictureShowsUntilTheNextIsDue();
    void picturesBeforeTheMusicKeepTheirPace_data();
    void picturesBeforeTheMusicKeepTheirPace();
    void musicPlaysOnAfterTheLastPicture_data();
    void musicPlaysOnAfterTheLastPicture();

private:
    bool open(const QString &name);
    // Seeks to target, paused or playing, and plays from there: the wall time the play counts from, the one of
    // the seek while playing or of the play after it, -1 when a call failed; the pictures shown since the seek
    // count from `before`.
    double seekAndPlay(double target, bool playing, int *before);
    // Plays, paused at `from`: the wall time the clock ran from there, -1 when it did not run. A sound server may
    // play the first sound it is given a second or two later, and the position waits for it.
    double playFrom(double from);
    // Reads the position, the sound heard and the end every 20 ms from origin on, for span seconds, to the end or
    // until the position reaches `until`.
    Watched watch(double origin, double span, double until = INFINITY);
    double position() const { return codecGetCurrentTime(m_player) / 1e6; }
    // Waits for a picture after the first `count` ones; the pictures since then.
    std::vector<Shown> waitForPicture(int count);

    uint64_t m_player = 0;
    Pictures m_pictures;
};

void TestExactPicture::init()
{
    m_pictures.shown.clear();
    m_pictures.holdLuma = -1;
    m_pictures.timer.start();
    m_player = createPicturePlayer(&Pictures::callback, &m_pictures);
    QVERIFY(m_player);
}

void TestExactPicture::cleanup()
{
    endPlayer(m_player);
}

bool TestExactPicture::open(const QString &name)
{
    const QByteArray path = fixture(name);
    return codecOpenFile(m_player, path.constData(), 0, 0, nullptr, nullptr) && !waitForPicture(0).empty();
}

std::vector<Shown> TestExactPicture::waitForPicture(int count)
{
    waitForValue([this] { return m_pictures.count(); }, [count](int shown) { return shown > count; }, 10000);
    return m_pictures.since(count);
}

void TestExactPicture::seekBetweenPicturesShowsTheOneOnScreen_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("deinterlace");
    QTest::addColumn<double>("target");
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("previous");
    QTest::addColumn<int>("next");
    // Pictures at 0, 15, 30 and 45 s (Matroska with sound: 23 ms later), each a frame of 1.5 s by the stream's rate;
    // without sound the medium ends with the last one, at 46.5 s, with sound at 60 s. next -1: none.
    QTest::newRow("Matroska") << "slides15.mkv" << 0 << 37.0 << 30 << 15 << 45;
    QTest::newRow("Matroska with sound") << "slides15sound.mkv" << 0 << 37.0 << 30 << 15 << 45;
    QTest::newRow("Matroska with sound, after the last picture") << "slides15sound.mkv" << 0 << 52.0 << 45 << 30 << -1;
    QTest::newRow("Matroska, past the end") << "slides15.mkv" << 0 << 100.0 << 45 << 30 << -1;
    QTest::newRow("MP4 with sound, after the last picture") << "slides15sound.mp4" << 0 << 52.0 << 45 << 30 << -1;
    QTest::newRow("MP4, past the end") << "slides15.mp4" << 0 << 100.0 << 45 << 30 << -1;
    // The slideshow whose music starts at 8 s (kSlides).
    QTest::newRow("Matroska slideshow, music 8 s late") << "latemusic.mkv" << 0 << 13.0 << 12 << 7 << 16;
    // Decoded well before the target, the picture on screen there is deinterlaced all the same.
    QTest::newRow("Matroska, interlaced, deinterlaced") << "slides15combed.mkv" << 2 << 37.0 << 30 << 15 << 45;
}

void TestExactPicture::seekBetweenPicturesShowsTheOneOnScreen()
{
    QFETCH(QString, file);
    QFETCH(int, deinterlace);
    QFETCH(double, target);
    QFETCH(int, shown);
    QFETCH(int, previous);
    QFETCH(int, next);
    codecSetDeinterlace(m_player, deinterlace);
    QVERIFY(open(file));
    const double length = codecGetDuration(m_player) / 1e6;
    const double at = std::min(target, length);

    // Paused, the seek shows the picture on screen at its target, and the position is the target, clamped to the
    // medium, right away and once the picture is there.
    const int before = m_pictures.count();
    QVERIFY(codecSeek(m_player, uint64_t(target * 1e6)));
    QCOMPARE(position(), at);
    std::vector<Shown> pictures = waitForPicture(before);
    QVERIFY(!pictures.empty());
    QCOMPARE(secondOf(pictures.front()), double(shown));
    QTest::qWait(200);
    pictures = m_pictures.since(before);
    QVERIFY2(pictures.size() == 1, qPrintable(seconds(pictures)));
    QCOMPARE(position(), at);

    // A step back shows the picture before it, a step forward that one again, and the next one after it; each
    // moves the position to its picture.
    const auto stepTo = [this](int direction, int second) {
        const bool stepped = codecStepFrame(m_player, direction);
        const std::vector<Shown> last = m_pictures.since(m_pictures.count() - 1);
        if (!stepped || last.empty() || secondOf(last.front()) != second || std::abs(position() - second) > 0.05) {
            qWarning("step %d: %s, shown %g s at %g s, expected %d s", direction, stepped ? "stepped" : "failed",
                     last.empty() ? -1.0 : secondOf(last.front()), position(), second);
            return false;
        }
        return true;
    };
    QVERIFY(stepTo(-1, previous));
    QVERIFY(stepTo(1, shown));
    if (next >= 0) {
        QVERIFY(stepTo(1, next));
    } else {
        const int count = m_pictures.count();
        QCOMPARE(codecStepFrame(m_player, 1), 0);
        QCOMPARE(m_pictures.count(), count);
    }
    for (const Shown &picture : m_pictures.since(before))
        QVERIFY2(picture.combing < 100, qPrintable(QStringLiteral("%1 s combed").arg(secondOf(picture))));
}

void TestExactPicture::playsOnFromASeekBetweenPictures_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("playing");
    QTest::addColumn<double>("target");
    QTest::newRow("Matroska, seek while playing") << "slides15.mkv" << true << 42.0;
    QTest::newRow("Matroska, seek paused, then play") << "slides15.mkv" << false << 42.0;
    QTest::newRow("Matroska with sound, seek while playing") << "slides15sound.mkv" << true << 42.0;
    QTest::newRow("Matroska with sound, seek paused, then play") << "slides15sound.mkv" << false << 42.0;
    // The pictures stored among the sound of 49 s, where the index leads a seek.
    QTest::newRow("Matroska storing its pictures late, seek while playing") << "slides15late_aac.mkv" << true << 37.0;
    QTest::newRow("Matroska storing its pictures late, seek paused, then play")
        << "slides15late_aac.mkv" << false << 37.0;
    QTest::newRow("Matroska storing its pictures late, Vorbis") << "slides15late_libvorbis.mkv" << true << 42.0;
}

void TestExactPicture::playsOnFromASeekBetweenPictures()
{
    QFETCH(QString, file);
    QFETCH(bool, playing);
    QFETCH(double, target);
    QVERIFY(open(file));
    const double length = codecGetDuration(m_player) / 1e6;
    if (playing) {
        QVERIFY(codecPlay(m_player));
        const auto running = [](double at) { return at > 0.2; };
        QVERIFY(running(waitForValue([this] { return position(); }, running, 10000)));
    }

    // From a seek to 37 or 42 s the picture of 30 s shows, the 45 s one follows when its time comes and the medium
    // ends at its length; the position runs on from the target, never back. Where the end lies further than 3 s
    // past the last picture, the play seeks on to 3 s before it once that picture's time has passed.
    const int before = m_pictures.count();
    double origin = m_pictures.now();
    QVERIFY(codecSeek(m_player, uint64_t(target * 1e6)));
    QVERIFY2(std::abs(position() - target) < 0.5, qPrintable(QString::number(position())));
    if (!playing) {
        QVERIFY(!waitForPicture(before).empty());
        QCOMPARE(position(), target);
        origin = playFrom(target);
        QVERIFY(origin >= 0);
    }
    const double seekOrigin = origin;
    double endFrom = target;
    int tail = -1;
    std::vector<double> positions;
    double end = -1;
    while (m_pictures.now() - origin < length - endFrom + 10) {
        const bool ended = codecIsEndReached(m_player);
        const double at = position();
        positions.push_back(at);
        if (ended) {
            end = m_pictures.now() - origin;
            break;
        }
        if (tail < 0 && at >= 45.5 && length - 3 > at) {
            tail = m_pictures.count();
            endFrom = length - 3;
            origin = m_pictures.now();
            QVERIFY(codecSeek(m_player, uint64_t(endFrom * 1e6)));
        }
        QTest::qWait(20);
    }
    std::vector<Shown> pictures = m_pictures.since(before);
    // After the seek on, the last picture, on screen there, at most.
    const std::vector<Shown> last = tail < 0 ? std::vector<Shown>() : m_pictures.since(tail);
    pictures.resize(pictures.size() - last.size());
    for (const Shown &picture : last)
        QVERIFY2(secondOf(picture) == 45, qPrintable(seconds(last)));
    int64_t dropped = 0;
    codecGetFrameCounts(m_player, nullptr, nullptr, &dropped);
    QVERIFY2(pictures.size() == 2, qPrintable(seconds(pictures) + QStringLiteral(", %1 dropped").arg(dropped)));
    QCOMPARE(secondOf(pictures[0]), 30.0);
    QCOMPARE(secondOf(pictures[1]), 45.0);
    QVERIFY2(std::abs(pictures[1].wall - seekOrigin - (45 - target)) <= 0.5, qPrintable(seconds(pictures)));
    QVERIFY2(end >= 0, "no end");
    QVERIFY2(std::abs(end - (length - endFrom)) <= 1,
             qPrintable(QStringLiteral("ended %1 s after the seek to %2 s").arg(end).arg(endFrom)));
    QVERIFY(std::is_sorted(positions.begin(), positions.end()));
    QVERIFY2(positions.front() >= target - 1e-6, qPrintable(QString::number(positions.front())));
    QCOMPARE(positions.back(), length);
}

void TestExactPicture::seekPastTheEndStaysAtTheLength()
{
    // counter.mp4: 100 pictures of 40 ms whose luma is twice their number, and sound, 4 s.
    QVERIFY(open(QStringLiteral("counter.mp4")));
    const uint64_t length = codecGetDuration(m_player);
    QCOMPARE(length, uint64_t(4000000));
    const auto frameOf = [](const Shown &s) { return (s.luma + 1) / 2; };

    // Paused, the position after a seek past the end is the length, before the last picture comes and after it,
    // from wherever the seek starts.
    for (int round = 0; round < 10; ++round) {
        const int from = round * 9;
        int count = m_pictures.count();
        QVERIFY(codecSeek(m_player, uint64_t(from) * 40000));
        std::vector<Shown> pictures = waitForPicture(count);
        QVERIFY(!pictures.empty());
        QCOMPARE(frameOf(pictures.front()), from);
        count = m_pictures.count();
        QVERIFY(codecSeek(m_player, 60000000));
        QCOMPARE(codecGetCurrentTime(m_player), length);
        pictures = waitForPicture(count);
        QVERIFY(!pictures.empty());
        QCOMPARE(frameOf(pictures.front()), 99);
        QVERIFY2(codecGetCurrentTime(m_player) == length,
                 qPrintable(QStringLiteral("round %1: %2").arg(round).arg(codecGetCurrentTime(m_player))));
    }
    QTest::qWait(200);
    QCOMPARE(codecGetCurrentTime(m_player), length);
    QCOMPARE(codecIsEndReached(m_player), 0);

    // Steps go from the last picture: back to the one before it, and forward to none.
    QVERIFY(codecStepFrame(m_player, -1));
    QCOMPARE(frameOf(m_pictures.since(m_pictures.count() - 1).front()), 98);
    QCOMPARE(codecGetCurrentTime(m_player), uint64_t(3920000));
    int count = m_pictures.count();
    QVERIFY(codecSeek(m_player, 60000000));
    QVERIFY(!waitForPicture(count).empty());
    count = m_pictures.count();
    QCOMPARE(codecStepFrame(m_player, 1), 0);
    QCOMPARE(m_pictures.count(), count);
    QCOMPARE(codecGetCurrentTime(m_player), length);

    // Played on from there, the end is reached at once.
    const double played = m_pictures.now();
    QVERIFY(codecPlay(m_player));
    QVERIFY(waitForValue([this] { return codecIsEndReached(m_player); }, [](int ended) { return ended; }, 10000));
    QVERIFY2(m_pictures.now() - played < 2, qPrintable(QString::number(m_pictures.now() - played)));
    QCOMPARE(codecGetCurrentTime(m_player), length);
    QCOMPARE(m_pictures.count(), count);
}

void TestExactPicture::latePictureShowsUntilTheNextIsDue_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<double>("from");
    QTest::addColumn<int>("heldLuma");
    QTest::addColumn<int>("holdMs");
    QTest::addColumn<int>("lateLuma");
    // slides1.mkv: pictures at 0, 1, 2 and 3 s whose luma is 16 + 40 x their second. Picture 1 keeps the callback
    // 300 ms past the time of picture 2, which the one of 3 s, not yet due, leaves its time.
    QTest::newRow("the next picture still to come") << "slides1.mkv" << 0.0 << 56 << 1300 << 96;
    // counter.mp4 from 3.8 s: picture 98 keeps the callback past the time of 99, the last one.
    QTest::newRow("the last picture") << "counter.mp4" << 3.8 << 2 * 98 << 300 << 2 * 99;
}

void TestExactPicture::latePictureShowsUntilTheNextIsDue()
{
    QFETCH(QString, file);
    QFETCH(double, from);
    QFETCH(int, heldLuma);
    QFETCH(int, holdMs);
    QFETCH(int, lateLuma);
    // A picture that comes late because the one before it kept the callback is shown rather than dropped, as long
    // as no later one is due: there is none to show instead.
    m_pictures.holdLuma = heldLuma;
    m_pictures.holdFor = std::chrono::milliseconds(holdMs);
    QVERIFY(open(file));
    const int before = m_pictures.count();
    QVERIFY(codecSeek(m_player, uint64_t(from * 1e6)));
    QVERIFY(!waitForPicture(before).empty());
    QVERIFY(codecPlay(m_player));
    QVERIFY(waitForValue([this] { return codecIsEndReached(m_player); }, [](int ended) { return ended; }, 10000));
    QStringList lumas;
    for (const Shown &s : m_pictures.since(before))
        lumas << QString::number(s.luma);
    QVERIFY2(lumas.contains(QString::number(lateLuma)), qPrintable(lumas.join(QLatin1Char(' '))));
}

double TestExactPicture::seekAndPlay(double target, bool playing, int *before)
{
    const auto running = [](double at) { return at > 0.2; };
    if (playing && (!codecPlay(m_player) || !running(waitForValue([this] { return position(); }, running, 10000))))
        return -1;
    *before = m_pictures.count();
    const double sought = m_pictures.now();
    if (!codecSeek(m_player, uint64_t(target * 1e6)))
        return -1;
    if (playing)
        return sought;
    if (waitForPicture(*before).empty())
        return -1;
    return playFrom(target);
}

double TestExactPicture::playFrom(double from)
{
    if (!codecPlay(m_player))
        return -1;
    const auto moved = [this, from](double at) { return at > from || codecIsEndReached(m_player); };
    const double at = waitForValue([this] { return position(); }, moved, 20000);
    return moved(at) ? m_pictures.now() - (at - from) : -1;
}

Watched TestExactPicture::watch(double origin, double span, double until)
{
    Watched watched;
    while (m_pictures.now() - origin < span) {
        const bool ended = codecIsEndReached(m_player);
        const double wall = m_pictures.now() - origin;
        const double at = position();
        if (watched.heardAt < 0 && !spectrum(m_player).silent)
            watched.heardAt = at;
        if (ended) {
            watched.end = wall;
            watched.endPosition = at;
            break;
        }
        watched.positions.emplace_back(wall, at);
        if (at >= until)
            break;
        QTest::qWait(20);
    }
    return watched;
}

void TestExactPicture::picturesBeforeTheMusicKeepTheirPace_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<double>("target");
    QTest::addColumn<bool>("playing");
    QTest::addColumn<double>("until");
    QTest::addColumn<double>("heard");
    // The slideshow's pictures (kSlides); the music from 8 s (latemusic.mkv) or from the start (earlymusic.mkv).
    // target -1: played from the open, without a seek. until: a second past the last picture or join watched.
    // heard: where the music is first heard.
    QTest::newRow("music 8 s late, played from the open") << "latemusic.mkv" << -1.0 << false << 4.0 << -1.0;
    QTest::newRow("music 8 s late, seek to 0 while playing") << "latemusic.mkv" << 0.0 << true << 4.0 << -1.0;
    QTest::newRow("music 8 s late, seek to 0 paused, then play") << "latemusic.mkv" << 0.0 << false << 4.0 << -1.0;
    QTest::newRow("music 8 s late, seek to 5 s while playing") << "latemusic.mkv" << 5.0 << true << 9.0 << 8.0;
    QTest::newRow("music 8 s late, seek to 5 s paused, then play") << "latemusic.mkv" << 5.0 << false << 9.0 << 8.0;
    QTest::newRow("music from the start, played from the open") << "earlymusic.mkv" << -1.0 << false << 4.0 << 0.0;
    QTest::newRow("music from the start, seek to 5 s while playing") << "earlymusic.mkv" << 5.0 << true << 8.0 << 5.0;
}

void TestExactPicture::picturesBeforeTheMusicKeepTheirPace()
{
    QFETCH(QString, file);
    QFETCH(double, target);
    QFETCH(bool, playing);
    QFETCH(double, until);
    QFETCH(double, heard);
    QVERIFY(open(file));
    const double from = std::max(0.0, target);
    int before = 0;
    double origin = 0;
    if (target < 0) {
        before = m_pictures.count() - 1;
        origin = playFrom(0);
    } else {
        origin = seekAndPlay(target, playing, &before);
    }
    QVERIFY(origin >= 0);

    // Each picture shows at its time, one after the other from the one on screen at the start, and the position
    // runs with the wall clock from there: the music, still to come, does not move the clock to it, and joins at
    // its time.
    const Watched watched = watch(origin, until - from);
    const std::vector<Shown> pictures = m_pictures.since(before);
    const std::vector<double> due = slidesBetween(from, until);
    QVERIFY2(pictures.size() == due.size(), qPrintable(seconds(pictures)));
    QStringList wrong;
    for (size_t i = 0; i < pictures.size(); ++i) {
        const double second = secondOf(pictures[i]);
        const double at = std::max(0.0, second - from);
        // The first picture shows paused, before the play, however long the sound then takes to start.
        const double off = i == 0 && !playing ? std::max(0.0, pictures[i].wall - origin - at)
                                              : pictures[i].wall - origin - at;
        if (second != due[i] || std::abs(off) > 0.5)
            wrong << QStringLiteral("%1 s at %2").arg(second).arg(pictures[i].wall - origin, 0, 'f', 2);
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
    const QString off = offPace(watched, from);
    QVERIFY2(off.isEmpty(), qPrintable(off));
    if (heard >= 0)
        QVERIFY2(watched.heardAt >= 0 && std::abs(watched.heardAt - heard) <= 0.5,
                 qPrintable(QStringLiteral("heard from %1 s").arg(watched.heardAt)));
    else
        QVERIFY2(watched.heardAt < 0, qPrintable(QStringLiteral("heard from %1 s").arg(watched.heardAt)));
}

void TestExactPicture::musicPlaysOnAfterTheLastPicture_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<double>("length");
    QTest::addColumn<double>("fromEnd");
    QTest::addColumn<bool>("playing");
    QTest::addColumn<double>("pauseFromEnd");
    // The last picture shows from 20 to 21 s; the music ends at 32 s (8 s late) or at 24 s (from the start). The
    // seek goes to the length less fromEnd; the play pauses where pauseFromEnd is left (0: it does not), and plays on.
    QTest::newRow("music 8 s late, seek past the last picture while playing")
        << "latemusic.mkv" << 32.0 << 6.0 << true << 0.0;
    QTest::newRow("music 8 s late, seek past the last picture paused, then play")
        << "latemusic.mkv" << 32.0 << 6.0 << false << 0.0;
    QTest::newRow("music 8 s late, play from 4 s before the end") << "latemusic.mkv" << 32.0 << 4.0 << false << 0.0;
    QTest::newRow("music 8 s late, seek before the last picture while playing, pause past it and play on")
        << "latemusic.mkv" << 32.0 << 13.5 << true << 9.5;
    QTest::newRow("music from the start, play from 4 s before the end")
        << "earlymusic.mkv" << 24.0 << 4.0 << false << 0.0;
    QTest::newRow("music from the start, pause past the last picture and play on")
        << "earlymusic.mkv" << 24.0 << 5.0 << true << 2.5;
}

void TestExactPicture::musicPlaysOnAfterTheLastPicture()
{
    QFETCH(QString, file);
    QFETCH(double, length);
    QFETCH(double, fromEnd);
    QFETCH(bool, playing);
    QFETCH(double, pauseFromEnd);
    QVERIFY(open(file));
    // The length is the end of the longest stream, the music's.
    const double duration = codecGetDuration(m_player) / 1e6;
    QVERIFY2(std::abs(duration - length) <= 0.1, qPrintable(QString::number(duration)));
    double from = duration - fromEnd;
    int before = 0;
    double origin = seekAndPlay(from, playing, &before);
    QVERIFY(origin >= 0);
    Watched watched;
    if (pauseFromEnd > 0) {
        // Paused with the last picture on screen and its time passed, the play goes on from there.
        const double pauseAt = duration - pauseFromEnd;
        watched = watch(origin, pauseAt - from);
        QVERIFY2(watched.end < 0 && !watched.positions.empty(), "ended before the pause");
        QVERIFY(codecPause(m_player));
        QVERIFY(codecIsPaused(m_player));
        const QString off = offPace(watched, from);
        QVERIFY2(off.isEmpty(), qPrintable(off));
        from = position();
        QVERIFY2(from > kSlides.back() + 1, qPrintable(QString::number(from)));
        origin = playFrom(from);
        QVERIFY2(origin >= 0, qPrintable(QStringLiteral("no play on from %1 s").arg(from)));
    }

    // The last picture shows, stays on screen after its time, and the music plays on to the end, which comes at
    // the length: the position runs with the wall clock all the way, never back. Where the end lies further, the
    // play seeks on to 3 s before it once it has run 1.5 s past both its start and the last picture's time.
    const double seekOnAt = std::max(from, kSlides.back() + 1) + 1.5;
    watched = watch(origin, duration - from + 10, seekOnAt < duration - 4 ? seekOnAt : INFINITY);
    QString off = offPace(watched, from);
    QVERIFY2(off.isEmpty(), qPrintable(off));
    QVERIFY2(watched.heardAt >= 0 && std::abs(watched.heardAt - from) <= 0.5,
             qPrintable(QStringLiteral("heard from %1 s").arg(watched.heardAt)));
    std::vector<double> positions;
    for (const auto &read : watched.positions)
        positions.push_back(read.second);
    if (watched.end < 0 && !watched.positions.empty() && watched.positions.back().second >= seekOnAt) {
        from = duration - 3;
        origin = m_pictures.now();
        QVERIFY(codecSeek(m_player, uint64_t(from * 1e6)));
        watched = watch(origin, duration - from + 10);
        off = offPace(watched, from);
        QVERIFY2(off.isEmpty(), qPrintable(off));
        for (const auto &read : watched.positions)
            positions.push_back(read.second);
    }
    QVERIFY(std::is_sorted(positions.begin(), positions.end()));
    const std::vector<Shown> pictures = m_pictures.since(before);
    QVERIFY2(!pictures.empty() && secondOf(pictures.back()) == kSlides.back(), qPrintable(seconds(pictures)));
    QVERIFY2(watched.end >= 0, "no end");
    QVERIFY2(std::abs(watched.end - (duration - from)) <= 1,
             qPrintable(QStringLiteral("ended %1 s after the play from %2 s").arg(watched.end).arg(from)));
    QCOMPARE(watched.endPosition, duration);
}

QTEST_GUILESS_MAIN(TestExactPicture)
#include "tst_exactpicture.moc"
