#include "codec/rqcodec.h"
#include "numberedpictures.h"
#include "bytesread.h"
#include "monitorrecorder.h"
#include "oggchainmaker.h"
#include "pictureplayer.h"
#include "spectrumblock.h"
#include "waitforvalue.h"
#include "walkgate.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPointF>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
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

// The sum of the lengths ffprobe reads of a chain's links (or ffmpeg decodes, of a damaged one), each file alone,
// written beside the chain as it was made.
double linksLength(const QString &file)
{
    QFile sum(QString::fromUtf8(fixture(file)) + QStringLiteral(".length"));
    return sum.open(QIODevice::ReadOnly) ? sum.readAll().trimmed().toDouble() : -1;
}

// How far from its tone's bin a spectrum's peak may lie: the window catches a little of the sound around it. A
// link played at another rate than its own moves its tone further.
constexpr int kToneBins = 2;

// The frequency at the peak of the spectrum.
double peakHz(const Spectrum &s)
{
    return s.peak * (s.rate / 2.0) / (s.length / 2);
}

// Positions played from, each for a span.
using Spans = QVector<double>;

// Plays from where the player stands (`from`) until the position passes `until`, to the end when that is the
// length, reading the position with the wall time of the play: it runs on with the sound at the speed, never back
// and never further in a step than the time since the read before allows, and the end comes at the length at the
// wall clock's pace. look, if any, runs after each read. Each read is timed before and after: a busy machine may
// stop the test between a read and its time, and at a high speed a little of the wall time is much of the medium's.
void playsOn(uint64_t player, double from, double until, double speed = 1,
             const std::function<void()> &look = nullptr)
{
    const double length = codecGetDuration(player) / 1e6;
    const bool toTheEnd = until >= length;
    QElapsedTimer played;
    played.start();
    struct Read
    {
        double before, position, after;
    };
    std::vector<Read> reads;
    const auto there = [&] {
        const double before = played.nsecsElapsed() / 1e9;
        const double position = codecGetCurrentTime(player) / 1e6;
        const bool ended = codecIsEndReached(player) != 0;
        reads.push_back({before, position, played.nsecsElapsed() / 1e9});
        if (look)
            look();
        return toTheEnd ? ended : position >= until;
    };
    const int most = int((std::min(until, length) - from) / speed * 1000) + 30000;
    QVERIFY(waitForValue(there, [](bool there) { return there; }, most));
    // A sound server may play the first sound it is given a second or two later, and the position waits for it:
    // the wall time counts from when the position moves, somewhere between the earliest and the latest origin.
    const auto moved = std::find_if(reads.begin(), reads.end(), [from](const Read &r) { return r.position > from; });
    const double ran = moved == reads.end() ? 0 : (moved->position - from) / speed;
    const double earliest = moved == reads.end() ? 0 : moved->before - ran;
    const double latest = moved == reads.end() ? 0 : moved->after - ran;
    const auto at = [&](double wall) { return std::clamp(from + wall * speed, from, length); };
    const double tolerance = 0.5 + 0.05 * speed;
    for (size_t i = 0; i < reads.size(); ++i) {
        const double position = reads[i].position;
        const double before = i > 0 ? reads[i - 1].position : from;
        QVERIFY2(position >= before, qPrintable(QStringLiteral("from %1 s back to %2 s").arg(before).arg(position)));
        const double since = reads[i].after - (i > 0 ? reads[i - 1].before : 0);
        QVERIFY2(position - before <= since * speed + 0.3,
                 qPrintable(QStringLiteral("from %1 s to %2 s in %3 s").arg(before).arg(position).arg(since)));
        QVERIFY2(position >= at(reads[i].before - latest) - tolerance
                     && position <= at(reads[i].after - earliest) + tolerance,
                 qPrintable(QStringLiteral("%1 s after %2 s of play from %3 s")
                                .arg(position)
                                .arg(reads[i].before - latest)
                                .arg(from)));
    }
    if (!toTheEnd)
        return;
    QVERIFY2(qAbs(reads.back().position - length) <= 0.3, qPrintable(QString::number(reads.back().position)));
    // The sound is played in real time: it ends after the rest of the length, and not much later on a loaded machine.
    // The end came after the read before the last and by the last.
    const double rest = (length - from) / speed;
    const double first = reads.size() > 1 ? reads[reads.size() - 2].before - latest : 0;
    const double last = reads.back().after - earliest;
    QVERIFY2(last >= rest - 0.3 && first <= rest + 1.5,
             qPrintable(QStringLiteral("ended after %1 to %2 s of %3 s").arg(first).arg(last).arg(rest)));
}

void playsToTheEnd(uint64_t player, double from)
{
    playsOn(player, from, codecGetDuration(player) / 1e6);
}

// Seeks the playing player to `to`; false when its position does not come there.
bool seeksTo(uint64_t player, double to)
{
    if (!codecSeek(player, uint64_t(to * 1e6)))
        return false;
    const double at = waitForValue([&] { return codecGetCurrentTime(player) / 1e6; },
                                   [=](double at) { return qAbs(at - to) < 0.3; }, 10000);
    return qAbs(at - to) < 0.3;
}

// Seeks the playing player forward to `to`, and follows its position until the sound from there has been played:
// what was wrong, empty when the position held at `to` until then, as a sound device holds it, running on neither
// before that sound nor back.
QString seekHolds(uint64_t player, double to)
{
    if (!codecSeek(player, uint64_t(to * 1e6)))
        return QStringLiteral("the seek was refused");
    const auto played = [=](const Spectrum &s) { return !s.silent && s.time >= quint64(to * 1e6); };
    QString wrong;
    double last = 0;
    const Spectrum heard = waitForValue(
        [&] {
            // The sound before the position: once it is played, the position runs. The position is read first: a
            // busy machine may pause the test between the two reads, and the sound read after it can only be later.
            const double at = codecGetCurrentTime(player) / 1e6;
            const Spectrum s = spectrum(player);
            if (wrong.isEmpty() && !played(s) && at > to + 0.02)
                wrong = QStringLiteral("at %1 s before the sound of %2 s was played").arg(at).arg(to);
            if (wrong.isEmpty() && at < last)
                wrong = QStringLiteral("went back from %1 s to %2 s").arg(last).arg(at);
            last = at;
            return s;
        },
        [&](const Spectrum &s) { return !wrong.isEmpty() || played(s); }, 30000);
    if (wrong.isEmpty() && !played(heard))
        wrong = QStringLiteral("no sound of %1 s came").arg(to);
    return wrong;
}

// Follows the position of a player playing on to the end of the links found, `found` seconds, until it stands there,
// and for a second and a half more; what was wrong, empty when it came there running neither back nor past it. last:
// where it stood before, then the position read last. look, if any, runs after each read.
QString holdsAtTheLinksFound(uint64_t player, double found, double &last, const std::function<void()> &look = nullptr)
{
    QString wrong;
    const auto position = [&] {
        const double at = codecGetCurrentTime(player) / 1e6;
        if (wrong.isEmpty() && at < last)
            wrong = QStringLiteral("went back from %1 s to %2 s").arg(last).arg(at);
        if (wrong.isEmpty() && at > found + 0.1)
            wrong = QStringLiteral("at %1 s, past the %2 s found").arg(at).arg(found);
        last = at;
        if (look)
            look();
        return at;
    };
    const auto there = [&](double at) { return !wrong.isEmpty() || at >= found - 0.05; };
    if (!there(waitForValue(position, there, 30000)))
        return QStringLiteral("stood at %1 s, short of the %2 s found").arg(last).arg(found);
    QElapsedTimer held;
    held.start();
    while (wrong.isEmpty() && held.elapsed() < 1500) {
        position();
        QTest::qWait(10);
    }
    return wrong;
}

// The player's length once it is as wanted, or the last one read: it grows as the player finds the links.
template <typename Wanted>
double lengthFound(uint64_t player, Wanted wanted)
{
    return waitForValue([player] { return codecGetDuration(player) / 1e6; }, wanted, 10000);
}

double probedLength(const QByteArray &path)
{
    const uint64_t probe = codecCreateProbe(-1);
    const double length = codecProbeOpenFile(probe, path.constData()) ? codecProbeGetDuration(probe) / 1e6 : -1;
    codecCloseProbe(probe);
    codecDestroyProbe(probe);
    return length;
}

// Waits for the tone in the sound from `from` to `to` seconds on the timeline; what was wrong with it, empty when
// it was heard there. A window taken just after the sound began again (a silent output on a loaded machine lets go
// of the sound its clock has passed) holds little of it: a later one in the span tells.
QString toneHeard(uint64_t player, double from, double to, int tone)
{
    const quint64 after = quint64(from * 1e6), until = quint64(to * 1e6);
    const auto within = [=](const Spectrum &s) { return !s.silent && s.time >= after && s.time < until; };
    const auto holds = [=](const Spectrum &s) { return qAbs(s.peak - binOf(tone, s)) <= kToneBins; };
    Spectrum wrong;
    const Spectrum s = waitForSpectrum(player, [&](const Spectrum &s) {
        if (within(s) && !holds(s))
            wrong = s;
        return !s.silent && s.time >= after && (s.time >= until || holds(s));
    });
    if (within(s) && holds(s))
        return QString();
    if (!wrong.silent)
        return QStringLiteral("heard %1 Hz at %2 us").arg(peakHz(wrong)).arg(wrong.time);
    return QStringLiteral("heard at %1 us").arg(s.time);
}

// What was shown and heard at a read of the position: the picture shown last (-1: none yet) and the latest sound.
struct Look {
    double position = 0;
    int picture = -1;
    Spectrum sound;
};

// Whether the tone, and no other, was heard from `from` to `to` seconds on the timeline in the looks; what was
// wrong, empty when it was.
QString toneWithin(const std::vector<Look> &looks, double from, double to, int tone)
{
    bool heard = false;
    for (const Look &look : looks) {
        const Spectrum &s = look.sound;
        if (s.silent || s.time < from * 1e6 || s.time >= to * 1e6)
            continue;
        if (qAbs(s.peak - binOf(tone, s)) > kToneBins)
            return QStringLiteral("heard %1 Hz at %2 us").arg(peakHz(s)).arg(s.time);
        heard = true;
    }
    return heard ? QString() : QStringLiteral("nothing heard from %1 s to %2 s").arg(from).arg(to);
}

// The memory the process holds, megabytes.
double residentMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    return -1;
}

// The length ffprobe reads of a file, seconds; -1 when it reads none.
double ffprobeLength(const QString &path)
{
    QProcess process;
    process.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"),
                                              QStringLiteral("-show_entries"), QStringLiteral("format=duration"),
                                              QStringLiteral("-of"), QStringLiteral("csv=p=0"), path});
    if (!process.waitForFinished(120000) || process.exitCode() != 0)
        return -1;
    bool number = false;
    const double length = process.readAllStandardOutput().trimmed().toDouble(&number);
    return number ? length : -1;
}

// Gives the file a new modification time, so that nothing kept from a walk of it as it was is taken.
bool touched(const QString &path)
{
    return utimensat(AT_FDCWD, QFile::encodeName(path).constData(), nullptr, 0) == 0;
}

// How many of this process's descriptors are open on the file.
int openOn(const QString &path)
{
    const QString file = QFileInfo(path).canonicalFilePath();
    int count = 0;
    const QStringList names = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System);
    for (const QString &name : names)
        count += QFile::symLinkTarget(QStringLiteral("/proc/self/fd/") + name) == file;
    return count;
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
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
    void chainsAsMadeHaveTheLinksLength_data();
    void chainsAsMadeHaveTheLinksLength();
    void playCrossesAJoinToTheEnd_data();
    void playCrossesAJoinToTheEnd();
    void brokenLinkLeavesTheChainPlaying_data();
    void brokenLinkLeavesTheChainPlaying();
    void stepAfterASeekInsideALink_data();
    void stepAfterASeekInsideALink();
    void linksOfOneSerialNumber_data();
    void linksOfOneSerialNumber();
    void openAfterTheProbeReadsNoLinkAgain();
    void openLeavesTheWalkToAThreadOfItsOwn();
    void openReadsOnlyTheFirstPages();
    void fileChangedAfterTheProbeIsWalkedAgain();
    void fileReplacedAfterTheOpenPlaysAsWalked();
    void fileCutShortEndsWhereItsDataEnds_data();
    void fileCutShortEndsWhereItsDataEnds();
    void cutsUnderThePlayNeverTakeItBack_data();
    void cutsUnderThePlayNeverTakeItBack();
    void cutAheadOfTheWalkIsWalkedToItsData_data();
    void cutAheadOfTheWalkIsWalkedToItsData();
    void linkWithoutAnEndPageIsAsLongAsItsPages();
    void playStartsWhileTheWalkIsHeld_data();
    void playStartsWhileTheWalkIsHeld();
    void closeWaitsForNoRead_data();
    void closeWaitsForNoRead();
    void linkThatDoesNotDecodeLeavesItsKindToTheNext_data();
    void linkThatDoesNotDecodeLeavesItsKindToTheNext();
    void laterLinksKindPlaysWithoutAProbe_data();
    void laterLinksKindPlaysWithoutAProbe();
    void linksOfPicturesAlonePlayAtEverySpeed_data();
    void linksOfPicturesAlonePlayAtEverySpeed();
    void damagedFilePlaysToTheEndOfItsData_data();
    void damagedFilePlaysToTheEndOfItsData();
    void largeFileWithoutPositionsPlaysOn();
    void soundPlaysOnPastTheLastPicture();
    void playHoldsAtTheEndOfTheLinksFound_data();
    void playHoldsAtTheEndOfTheLinksFound();
    void linkOfPicturesAloneIsSilent_data();
    void linkOfPicturesAloneIsSilent();
    void linkOfPicturesAlonePlaysToTheLinksFound_data();
    void linkOfPicturesAlonePlaysToTheLinksFound();
    void picturesKeptInTheDecoderAtALinksEndAreShown();

private:
    // A chain made at test time (see made()): its path, and the lengths ffprobe reads of its links alone.
    struct Made {
        QString path;
        QVector<double> links;
    };
    Made made(const QString &name);
    QString copyOf(const Made &chain, const QString &name);

    uint64_t m_player = 0;
    // Holds the chains made at test time, removed at the end.
    QTemporaryDir m_made;
    QHash<QString, Made> m_chains;
};

// Two links of one serial number, as one muxer in bit-exact mode gives every file, joined with cat, the second most
// of the chain: 2 s of Vorbis at 440 Hz and 3 s at 880 Hz ("sameserial.ogg"); 61.44 s and 1536 s of FLAC of a tone
// in loud noise, past 64 MiB ("sameseriallarge.ogg"), each link a piece of 15.36 s copied over and over into one
// stream. Links of sound alone (61.44 s of FLAC at 440 and 880 Hz) and of pictures alone (60 s of Theora), a chain of
// 5 to 9 MB: sound, sound, pictures ("soundsoundpictures.ogg"); pictures, pictures, sound ("picturespicturessound.ogg").
// Four links of 20 s of Vorbis of a tone in loud noise, 440 and 880 Hz in turn, each with a serial number of its own, 4
// MB ("vorbislinks.ogg"). A link of 5 s of pictures alone (Theora) between 2 s of a 440 Hz tone in Vorbis
// ("vorbispictures.ogg") or Opus ("opuspictures.ogg") and 2 s of an 880 Hz tone in FLAC. Forty links of 2 s of FLAC of
// a tone in loud noise, 48 kHz stereo, 440 and 880 Hz in turn, some 10 MB, with 2 s of pictures (Theora) each
// ("fortyflac.ogg") or in the first alone ("fortyflacpicturesfirst.ogg"); four hundred such, 78 MB
// ("fourhundredflacpicturesfirst.ogg"). Before 61.44 s of FLAC of an 880 Hz tone in loud noise: 2 s of a 440 Hz tone
// (Vorbis), then 4 s of pictures alone that show their numbers (Theora, see NumberedPictures), 0 to 99, in noise that
// takes their link past the file's first mebibyte ("soundpictureslonglink.ogg"); 2 s of such pictures, 0 to 49, without
// the noise, with a 440 Hz tone ("numberedsoundlonglink.ogg"). Made at the first call; no links when ffmpeg could not
// make them.
TestOggLinks::Made TestOggLinks::made(const QString &name)
{
    if (m_chains.contains(name))
        return m_chains.value(name);
    const QDir folder(m_made.path());
    const auto lavfi = [](const QString &source) {
        return QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), source};
    };
    const auto tone = [&](const QString &file, int hz, const QString &codec, double seconds = 2) {
        return OggChainMaker::file(
            folder, file,
            lavfi(QStringLiteral("sine=frequency=%1:sample_rate=44100:duration=%2").arg(hz).arg(seconds))
                + QStringList{QStringLiteral("-c:a"), codec});
    };
    // The file's first page alone in a file of its own, as a capture that lost the rest leaves it.
    const auto firstPage = [&](const QString &file) {
        QFile from(file);
        if (file.isEmpty() || !from.open(QIODevice::ReadOnly))
            return QString();
        const QByteArray bytes = from.read(27 + 255);
        if (bytes.size() < 27 || !bytes.startsWith("OggS") || bytes.size() < 27 + uchar(bytes[26]))
            return QString();
        int size = 27 + uchar(bytes[26]);
        for (int i = 0; i < uchar(bytes[26]); ++i)
            size += uchar(bytes[27 + i]);
        from.seek(0);
        QFile page(file + QStringLiteral(".page"));
        if (!page.open(QIODevice::WriteOnly) || page.write(from.read(size)) != size)
            return QString();
        return page.fileName();
    };
    QStringList links;
    if (name == QLatin1String("sameserial.ogg")) {
        links = QStringList{OggChainMaker::link(folder, 440, 2, 0), OggChainMaker::link(folder, 880, 3, 0)};
    } else if (name == QLatin1String("sameseriallarge.ogg")) {
        links = QStringList{OggChainMaker::link(folder, 440, 0, 4), OggChainMaker::link(folder, 880, 0, 100)};
    } else if (name == QLatin1String("soundsoundpictures.ogg") || name == QLatin1String("picturespicturessound.ogg")) {
        const QString sound = OggChainMaker::link(folder, 440, 0, 4);
        const QString pictures = OggChainMaker::pictures(folder, 60);
        links = name.startsWith(QLatin1String("sound"))
                    ? QStringList{sound, OggChainMaker::link(folder, 880, 0, 4), pictures}
                    : QStringList{pictures, pictures, sound};
    } else if (name == QLatin1String("onelong.ogg")) {
        links = QStringList{OggChainMaker::link(folder, 440, 0, 20)};
    } else if (name == QLatin1String("twolong.ogg")) {
        links = QStringList{OggChainMaker::link(folder, 440, 0, 10), OggChainMaker::link(folder, 880, 0, 10)};
    } else if (name == QLatin1String("manyopus.ogg")) {
        const QString second = tone(QStringLiteral("second.opus"), 440, QStringLiteral("libopus"), 1);
        for (int i = 0; i < 1200; ++i)
            links << second;
    } else if (name == QLatin1String("threevorbis.ogg")) {
        links = QStringList{OggChainMaker::noisyVorbis(folder, 440, 8), OggChainMaker::noisyVorbis(folder, 880, 8),
                            OggChainMaker::noisyVorbis(folder, 440, 8)};
    } else if (name == QLatin1String("sixflac.ogg")) {
        for (int i = 0; i < 6; ++i)
            links << OggChainMaker::link(folder, i % 2 ? 880 : 440, 0, 2);
    } else if (name == QLatin1String("lonevorbispage.ogg")) {
        links = QStringList{OggChainMaker::file(folder, QStringLiteral("vp8.ogg"),
                                                lavfi(QStringLiteral("testsrc2=size=160x120:rate=25:duration=2"))
                                                    + QStringList{QStringLiteral("-c:v"), QStringLiteral("libvpx")}),
                            firstPage(tone(QStringLiteral("vorbis.ogg"), 440, QStringLiteral("libvorbis"))),
                            tone(QStringLiteral("flac.ogg"), 880, QStringLiteral("flac"))};
    } else if (name == QLatin1String("lonetheorapage.ogg")) {
        const QString theora =
            OggChainMaker::file(folder, QStringLiteral("theora.ogg"),
                                lavfi(QStringLiteral("testsrc2=size=160x120:rate=25:duration=2"))
                                    + QStringList{QStringLiteral("-c:v"), QStringLiteral("libtheora")});
        links = QStringList{tone(QStringLiteral("vorbis440.ogg"), 440, QStringLiteral("libvorbis")),
                            firstPage(theora),
                            tone(QStringLiteral("vorbis880.ogg"), 880, QStringLiteral("libvorbis")), theora};
    } else if (name == QLatin1String("vorbislinks.ogg")) {
        for (int i = 0; i < 4; ++i)
            links << OggChainMaker::noisyVorbis(folder, i % 2 ? 880 : 440, 20);
    } else if (name.endsWith(QLatin1String("longlink.ogg"))) {
        const QString numbered =
            QStringLiteral("color=black:size=160x120:rate=25:duration=%1,format=yuv420p,geq=lum='if(bitand(N\\,pow(2"
                           "\\,floor(X*4/W)+4*floor(Y*4/H)))\\,235\\,16)':cb=128:cr=128");
        const QStringList theora{QStringLiteral("-c:v"), QStringLiteral("libtheora"), QStringLiteral("-q:v"),
                                 QStringLiteral("10")};
        const QString longLink = OggChainMaker::link(folder, 880, 0, 4);
        if (name.startsWith(QLatin1String("sound")))
            links = QStringList{tone(QStringLiteral("first.ogg"), 440, QStringLiteral("libvorbis")),
                                OggChainMaker::file(folder, QStringLiteral("numbered.ogg"),
                                                    lavfi(numbered.arg(4) + QStringLiteral(",noise=alls=40:allf=t"))
                                                        + theora),
                                longLink};
        else
            links = QStringList{OggChainMaker::file(folder, QStringLiteral("numberedsound.ogg"),
                                                    lavfi(numbered.arg(2))
                                                        + lavfi(QStringLiteral("sine=frequency=440:duration=2"))
                                                        + theora
                                                        + QStringList{QStringLiteral("-c:a"),
                                                                      QStringLiteral("libvorbis")}),
                                longLink};
    } else if (name.endsWith(QLatin1String("pictures.ogg"))) {
        const bool opus = name.startsWith(QLatin1String("opus"));
        links = QStringList{tone(QStringLiteral("first.ogg"), 440, opus ? QStringLiteral("libopus")
                                                                       : QStringLiteral("libvorbis")),
                            OggChainMaker::file(folder, QStringLiteral("pictures.ogg"),
                                                lavfi(QStringLiteral("testsrc2=size=160x120:rate=25:duration=5"))
                                                    + QStringList{QStringLiteral("-c:v"), QStringLiteral("libtheora")}),
                            tone(QStringLiteral("last.ogg"), 880, QStringLiteral("flac"))};
    } else {
        // Two links copied in turn: the walk takes each copy for a link of its own, after a link of another serial.
        // The first has pictures too, or each has, so that the open waits for no walk to find a link of pictures.
        const auto noisy = [&](int hz, bool pictures) {
            return OggChainMaker::file(
                folder, QStringLiteral("noisy%1%2.ogg").arg(hz).arg(pictures ? "pictures" : ""),
                lavfi(QStringLiteral("anoisesrc=seed=%1:amplitude=0.45:sample_rate=48000:duration=2").arg(hz))
                    + lavfi(QStringLiteral("sine=frequency=%1:sample_rate=48000:duration=2,volume=4").arg(hz))
                    + (pictures ? lavfi(QStringLiteral("testsrc2=size=160x120:rate=25:duration=2"))
                                      + QStringList{QStringLiteral("-c:v"), QStringLiteral("libtheora")}
                                : QStringList())
                    + QStringList{QStringLiteral("-filter_complex"), QStringLiteral("amix=inputs=2:normalize=0"),
                                  QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-sample_fmt"),
                                  QStringLiteral("s16"), QStringLiteral("-c:a"), QStringLiteral("flac"),
                                  QStringLiteral("-compression_level"), QStringLiteral("0")});
        };
        const bool every = name == QLatin1String("fortyflac.ogg");
        const QStringList made{noisy(440, true), noisy(880, every), noisy(440, every)};
        const int count = name.startsWith(QLatin1String("forty")) ? 40 : 400;
        for (int i = 0; i < count; ++i)
            links << made.at(i == 0 ? 0 : i % 2 ? 1 : 2);
    }
    Made chain{folder.filePath(name), {}};
    // A link joined many times is probed once.
    QHash<QString, double> probed;
    for (const QString &file : links) {
        if (!probed.contains(file))
            probed.insert(file, ffprobeLength(file));
        chain.links << probed.value(file);
    }
    if (!OggChainMaker::join(links, chain.path))
        return {};
    m_chains.insert(name, chain);
    return chain;
}

void TestOggLinks::init()
{
    codecGlobalInit(1);
    m_player = codecCreatePlayer(-1);
    QVERIFY(m_player);
}

void TestOggLinks::cleanup()
{
    // The decoders' threads as they were.
    codecSetGlobalOption(1, 1);
    // The player's walk, which the close waits for, reads on.
    walkGate().open();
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
    // Speex, whose clock the pages do not say: one file of 2 s twice, and between two Vorbis files of 2 s.
    QTest::newRow("Speex twice") << QStringLiteral("chainspeexself.ogg") << 2 << 4.0;
    QTest::newRow("Vorbis, Speex, Vorbis") << QStringLiteral("chainspeex.ogg") << 3 << 6.0;
    // Links whose pages give no true end, each as long as its packets hold: 4 s alone whose last page states
    // 2^63 - 1 or 2^62; 1 s, 10 s and 1 s whose middle link's last page states 2^62 or 0, or whose pages state
    // none; a first link of headers alone, then three of 2 s of its codec.
    QTest::newRow("Vorbis alone, its end at 2^63 - 1") << QStringLiteral("vorbisend63.ogg") << 1 << 4.0;
    QTest::newRow("Vorbis alone, its end at 2^62") << QStringLiteral("vorbisend62.ogg") << 1 << 4.0;
    QTest::newRow("FLAC alone, its end at 2^63 - 1") << QStringLiteral("flacend63.ogg") << 1 << 4.0;
    QTest::newRow("FLAC alone, its end at 2^62") << QStringLiteral("flacend62.ogg") << 1 << 4.0;
    QTest::newRow("Speex in the middle, its end at 2^62") << QStringLiteral("chainspeexfarend.ogg") << 3 << 12.0;
    QTest::newRow("Vorbis in the middle, its end at 0") << QStringLiteral("chainzeroend.ogg") << 3 << 12.0;
    QTest::newRow("Vorbis in the middle, no granule positions") << QStringLiteral("chainnogranules.ogg") << 3 << 12.0;
    QTest::newRow("Speex headers alone, then Speex") << QStringLiteral("chainspeexheaders.ogg") << 4 << 6.0;
    QTest::newRow("Opus headers alone, then Opus") << QStringLiteral("chainopusheaders.ogg") << 4 << 6.0195;
    // Opus of 3.5 s whose last page, holding its last half second, states the position of the page before: alone,
    // and between links of 2 s.
    QTest::newRow("Opus alone, its last page short") << QStringLiteral("opusshortend.opus") << 1 << 3.5065;
    QTest::newRow("Opus in the middle, its last page short") << QStringLiteral("chainopusshortend.ogg") << 3 << 7.5195;
    QTest::newRow("Theora alone, its end at 2^63 - 1") << QStringLiteral("theoraend63.ogg") << 1 << 2.0;
}

void TestOggLinks::lengthIsTheSumOfTheLinks()
{
    QFETCH(QString, file);
    QFETCH(int, links);
    QFETCH(double, sum);
    const QByteArray path = fixture(file);
    if (!QFile::exists(QString::fromUtf8(path)))
        QSKIP("this ffmpeg has no Theora encoder (libtheora) to make the fixture");
    const double probed = probedLength(path);
    QVERIFY2(ofTheLinks(probed, sum, links), qPrintable(QStringLiteral("probed %1 s").arg(probed)));
    QVERIFY(codecOpenFile(m_player, path.constData(), 0, 0, nullptr, nullptr));
    QCOMPARE(codecGetDuration(m_player) / 1e6, probed);
}

void TestOggLinks::playRunsThroughEveryLink_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("links");
    QTest::addColumn<double>("sum");
    QTest::addColumn<Spans>("spans");
    QTest::addColumn<bool>("toTheEnd");
    // Played from each of these positions for a span, from the start and from a little before the joins and the
    // end that each file is about (see lengthIsTheSumOfTheLinks), the last span on to the end where toTheEnd. The
    // last joins and the end of the others are played by playCrossesAJoinToTheEnd.
    QTest::newRow("3 s, then 0.2 s whose end cut wraps") << QStringLiteral("chainedshort.ogg") << 2 << 3.2
                                                         << Spans{0, 2.5} << true;
    QTest::newRow("3 s, a thousand bytes of another file, then 0.2 s") << QStringLiteral("chainedgarbage.ogg") << 2 << 3.2
                                                                        << Spans{0, 2.5} << true;
    QTest::newRow("twenty of 0.9 s") << QStringLiteral("chainedtwenty.ogg") << 20 << 18.0
                                     << Spans{0, 8.5, 16.8} << true;
    QTest::newRow("thirty of 0.2 to 0.4 s") << QStringLiteral("chainedmany.ogg") << 30 << 9.0
                                            << Spans{0, 4.0, 7.9} << true;
    QTest::newRow("two of 2 s, the second's sound stamped from 2^62") << QStringLiteral("chainedfar.ogg") << 2 << 4.0
                                                                       << Spans{0, 1.5, 3.0} << true;
    QTest::newRow("Speex twice") << QStringLiteral("chainspeexself.ogg") << 2 << 4.0 << Spans{0} << false;
    QTest::newRow("Vorbis, Speex, Vorbis") << QStringLiteral("chainspeex.ogg") << 3 << 6.0 << Spans{0} << false;
    QTest::newRow("Vorbis alone, its end at 2^63 - 1") << QStringLiteral("vorbisend63.ogg") << 1 << 4.0
                                                       << Spans{0, 3.0} << true;
    QTest::newRow("Vorbis alone, its end at 2^62") << QStringLiteral("vorbisend62.ogg") << 1 << 4.0
                                                   << Spans{0, 3.0} << true;
    QTest::newRow("FLAC alone, its end at 2^63 - 1") << QStringLiteral("flacend63.ogg") << 1 << 4.0
                                                     << Spans{0, 3.0} << true;
    QTest::newRow("FLAC alone, its end at 2^62") << QStringLiteral("flacend62.ogg") << 1 << 4.0
                                                 << Spans{0, 3.0} << true;
    QTest::newRow("Speex in the middle, its end at 2^62") << QStringLiteral("chainspeexfarend.ogg") << 3 << 12.0
                                                          << Spans{0.5} << false;
    QTest::newRow("Vorbis in the middle, its end at 0") << QStringLiteral("chainzeroend.ogg") << 3 << 12.0
                                                        << Spans{0.5} << false;
    QTest::newRow("Vorbis in the middle, no granule positions") << QStringLiteral("chainnogranules.ogg") << 3 << 12.0
                                                                << Spans{0.5} << false;
    QTest::newRow("Speex headers alone, then Speex") << QStringLiteral("chainspeexheaders.ogg") << 4 << 6.0
                                                     << Spans{0} << false;
    QTest::newRow("Opus headers alone, then Opus") << QStringLiteral("chainopusheaders.ogg") << 4 << 6.0195
                                                   << Spans{0} << false;
    QTest::newRow("Opus alone, its last page short") << QStringLiteral("opusshortend.opus") << 1 << 3.5065
                                                     << Spans{0, 2.5} << true;
    QTest::newRow("Opus in the middle, its last page short") << QStringLiteral("chainopusshortend.ogg") << 3 << 7.5195
                                                             << Spans{1.5} << false;
    QTest::newRow("Theora alone, its end at 2^63 - 1") << QStringLiteral("theoraend63.ogg") << 1 << 2.0
                                                       << Spans{0, 1.0} << true;
}

void TestOggLinks::playRunsThroughEveryLink()
{
    QFETCH(QString, file);
    QFETCH(int, links);
    QFETCH(double, sum);
    QFETCH(Spans, spans);
    QFETCH(bool, toTheEnd);
    // From each position the position runs on with the sound for the span, and the end comes at the length, that
    // of the links.
    constexpr double kSpan = 1.0;
    if (!QFile::exists(QString::fromUtf8(fixture(file))))
        QSKIP("this ffmpeg has no Theora encoder (libtheora) to make the fixture");
    QVERIFY(codecOpenFile(m_player, fixture(file).constData(), 0, 0, nullptr, nullptr));
    const double length = lengthFound(m_player, [&](double length) { return ofTheLinks(length, sum, links); });
    QVERIFY2(ofTheLinks(length, sum, links), qPrintable(QString::number(length)));
    QVERIFY(codecPlay(m_player));
    for (const double from : spans) {
        if (from > 0)
            QVERIFY2(seeksTo(m_player, from), qPrintable(QStringLiteral("a seek to %1 s").arg(from)));
        playsOn(m_player, from, toTheEnd && from == spans.back() ? length : from + kSpan);
        if (QTest::currentTestFailed())
            return;
    }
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
    // Files encoded one by one and joined, the last link's tone told apart from the one before.
    QTest::newRow("Vorbis at 48 kHz after 44.1 kHz") << QStringLiteral("chainrates.ogg") << 3.0 << 880;
    QTest::newRow("Vorbis -q 1 after -q 8, other codebooks") << QStringLiteral("chaincodebooks.ogg") << 3.0 << 880;
    QTest::newRow("Opus after Opus") << QStringLiteral("chainopus.ogg") << 3.0 << 880;
    QTest::newRow("FLAC mono after stereo") << QStringLiteral("chainflacmono.ogg") << 3.0 << 880;
    QTest::newRow("FLAC after Opus after Vorbis") << QStringLiteral("chainmixed.ogg") << 5.0 << 1320;
    QTest::newRow("the third of three Theora+Vorbis") << QStringLiteral("chaintheora.ogg") << 5.0 << 1320;
    QTest::newRow("the third FLAC link past 64 MiB") << QStringLiteral("chainlarge.ogg") << 330.0 << 1320;
    QTest::newRow("the Speex link between two Vorbis") << QStringLiteral("chainspeex.ogg") << 3.0 << 880;
    QTest::newRow("the second of Speex twice") << QStringLiteral("chainspeexself.ogg") << 3.0 << 880;
    // Links whose pages give no true end (see lengthIsTheSumOfTheLinks); alone, 2 s at 440 Hz then 2 s at 880 Hz.
    QTest::newRow("Vorbis alone ending at 2^63 - 1, its second tone") << QStringLiteral("vorbisend63.ogg") << 3.0 << 880;
    QTest::newRow("FLAC alone ending at 2^62, its second tone") << QStringLiteral("flacend62.ogg") << 3.0 << 880;
    QTest::newRow("the Speex link ending at 2^62") << QStringLiteral("chainspeexfarend.ogg") << 6.0 << 880;
    QTest::newRow("the link after the Speex link ending at 2^62") << QStringLiteral("chainspeexfarend.ogg") << 11.3 << 1320;
    QTest::newRow("the Vorbis link ending at 0") << QStringLiteral("chainzeroend.ogg") << 6.0 << 880;
    QTest::newRow("the link after the Vorbis link ending at 0") << QStringLiteral("chainzeroend.ogg") << 11.3 << 1320;
    QTest::newRow("the Vorbis link without granule positions") << QStringLiteral("chainnogranules.ogg") << 6.0 << 880;
    QTest::newRow("the second Opus link after headers alone") << QStringLiteral("chainopusheaders.ogg") << 3.0 << 880;
    QTest::newRow("the last Speex link after headers alone") << QStringLiteral("chainspeexheaders.ogg") << 5.0 << 1320;
    // Its last half second at 880 Hz, which the demuxer would cut at the short position.
    QTest::newRow("Opus alone whose last page is short, its last page") << QStringLiteral("opusshortend.opus") << 3.0
                                                                        << 880;
    QTest::newRow("the Opus link whose last page is short, its last page") << QStringLiteral("chainopusshortend.ogg")
                                                                           << 5.0 << 880;
    QTest::newRow("the Opus link ending at 0 with packets refused, its last page")
        << QStringLiteral("chainopusrefused.ogg") << 4.95 << 880;
}

void TestOggLinks::seeksLandInTheirLink()
{
    QFETCH(QString, file);
    QFETCH(double, target);
    QFETCH(int, tone);
    if (!QFile::exists(QString::fromUtf8(fixture(file))))
        QSKIP("this ffmpeg has no Theora encoder (libtheora) to make the fixture");
    QVERIFY(codecOpenFile(m_player, fixture(file).constData(), 0, 0, nullptr, nullptr));
    QVERIFY(codecPlay(m_player));
    // Sought at once, while the player's walk may still be finding the links.
    const QString held = seekHolds(m_player, target);
    QVERIFY2(held.isEmpty(), qPrintable(held));
    // The sound a little after the target, within its link: neither its onset nor what was heard before the seek.
    const QString wrong = toneHeard(m_player, target + 0.1, target + 0.5, tone);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    // The seek leaves the length that of the links found.
    const double probed = probedLength(fixture(file));
    QCOMPARE(lengthFound(m_player, [=](double length) { return length == probed; }), probed);
}

void TestOggLinks::chainsAsMadeHaveTheLinksLength_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("links");
    QTest::newRow("Vorbis 44.1 kHz, then 48 kHz") << QStringLiteral("chainrates.ogg") << 2;
    QTest::newRow("Vorbis -q 8, then -q 1") << QStringLiteral("chaincodebooks.ogg") << 2;
    QTest::newRow("Opus, then Opus") << QStringLiteral("chainopus.ogg") << 2;
    QTest::newRow("FLAC stereo, then mono") << QStringLiteral("chainflacmono.ogg") << 2;
    QTest::newRow("one FLAC file ten times") << QStringLiteral("chainflacself.ogg") << 10;
    QTest::newRow("Vorbis, Opus, FLAC") << QStringLiteral("chainmixed.ogg") << 3;
    QTest::newRow("three Theora+Vorbis") << QStringLiteral("chaintheora.ogg") << 3;
    QTest::newRow("three FLAC of one serial past 64 MiB") << QStringLiteral("chainlarge.ogg") << 3;
    QTest::newRow("Vorbis, Speex, Vorbis") << QStringLiteral("chainspeex.ogg") << 3;
    QTest::newRow("Speex twice") << QStringLiteral("chainspeexself.ogg") << 2;
    QTest::newRow("Speex headers alone, then three Speex") << QStringLiteral("chainspeexheaders.ogg") << 4;
    QTest::newRow("Opus headers alone, then three Opus") << QStringLiteral("chainopusheaders.ogg") << 4;
    // The middle link's last page states 0 and holds packets the decoder refuses: it lasts what the others give.
    QTest::newRow("Opus, Opus with packets refused, Opus") << QStringLiteral("chainopusrefused.ogg") << 3;
}

void TestOggLinks::chainsAsMadeHaveTheLinksLength()
{
    QFETCH(QString, file);
    QFETCH(int, links);
    const QByteArray path = fixture(file);
    if (!QFile::exists(QString::fromUtf8(path)))
        QSKIP("this ffmpeg has no Theora encoder (libtheora) to make the fixture");
    const double sum = linksLength(file);
    QVERIFY(sum > 0);
    // The large chain is larger than any file once read through at the open.
    QVERIFY(!file.contains(QStringLiteral("large")) || QFileInfo(QString::fromUtf8(path)).size() > (qint64(64) << 20));
    const double probed = probedLength(path);
    QVERIFY2(qAbs(probed - sum) <= 0.005 * links, qPrintable(QStringLiteral("probed %1 s of %2 s").arg(probed).arg(sum)));
    QVERIFY(codecOpenFile(m_player, path.constData(), 0, 0, nullptr, nullptr));
    const double played = codecGetDuration(m_player) / 1e6;
    QVERIFY2(qAbs(played - sum) <= 0.005 * links, qPrintable(QStringLiteral("played %1 s of %2 s").arg(played).arg(sum)));
}

void TestOggLinks::playCrossesAJoinToTheEnd_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("join");
    QTest::addColumn<int>("tone");
    QTest::addColumn<double>("toTheEnd");
    // Played from a little before a join: the next link is heard after it, then the end comes at the length. A
    // long chain is sought near its end once the join is crossed (toTheEnd: seconds before the length, 0: played on).
    QTest::newRow("Vorbis 44.1 kHz into 48 kHz") << QStringLiteral("chainrates.ogg") << 1.7 << 2.0 << 880 << 0.0;
    QTest::newRow("Vorbis -q 8 into -q 1") << QStringLiteral("chaincodebooks.ogg") << 1.7 << 2.0 << 880 << 0.0;
    QTest::newRow("Opus into Opus") << QStringLiteral("chainopus.ogg") << 1.7 << 2.0065 << 880 << 0.0;
    QTest::newRow("FLAC stereo into mono") << QStringLiteral("chainflacmono.ogg") << 1.7 << 2.0 << 880 << 0.0;
    QTest::newRow("one FLAC file into itself") << QStringLiteral("chainflacself.ogg") << 6.1 << 6.4 << 440 << 0.0;
    QTest::newRow("Vorbis into Opus into FLAC") << QStringLiteral("chainmixed.ogg") << 1.7 << 2.0 << 880 << 0.0;
    QTest::newRow("Theora+Vorbis into the next") << QStringLiteral("chaintheora.ogg") << 3.7 << 4.0 << 1320 << 0.0;
    QTest::newRow("FLAC past 64 MiB") << QStringLiteral("chainlarge.ogg") << 149.0 << 150.0 << 880 << 1.5;
    QTest::newRow("Vorbis into Speex") << QStringLiteral("chainspeex.ogg") << 1.7 << 2.0 << 880 << 0.0;
    QTest::newRow("Speex into itself") << QStringLiteral("chainspeexself.ogg") << 1.7 << 2.0 << 880 << 0.0;
    // Links whose pages give no true end (see lengthIsTheSumOfTheLinks).
    QTest::newRow("Speex ending at 2^62 into the last link") << QStringLiteral("chainspeexfarend.ogg") << 10.7 << 11.0
                                                            << 1320 << 0.0;
    QTest::newRow("Vorbis ending at 0 into the last link") << QStringLiteral("chainzeroend.ogg") << 10.7 << 11.0 << 1320
                                                          << 0.0;
    QTest::newRow("Vorbis without granule positions into the last link") << QStringLiteral("chainnogranules.ogg") << 10.7
                                                                        << 11.0 << 1320 << 0.0;
    QTest::newRow("Speex after headers alone into the next") << QStringLiteral("chainspeexheaders.ogg") << 1.7 << 2.0
                                                            << 880 << 1.0;
    QTest::newRow("Opus after headers alone into the next") << QStringLiteral("chainopusheaders.ogg") << 1.7 << 2.0065
                                                           << 880 << 1.0;
    QTest::newRow("Opus whose last page is short into the last link") << QStringLiteral("chainopusshortend.ogg") << 5.2
                                                                     << 5.5265 << 1320 << 0.0;
}

void TestOggLinks::playCrossesAJoinToTheEnd()
{
    QFETCH(QString, file);
    QFETCH(double, from);
    QFETCH(double, join);
    QFETCH(int, tone);
    QFETCH(double, toTheEnd);
    const QByteArray path = fixture(file);
    if (!QFile::exists(QString::fromUtf8(path)))
        QSKIP("this ffmpeg has no Theora encoder (libtheora) to make the fixture");
    QVERIFY(codecOpenFile(m_player, path.constData(), 0, 0, nullptr, nullptr));
    const double sum = linksLength(file);
    const double length = lengthFound(m_player, [=](double length) { return qAbs(length - sum) <= 0.1; });
    QVERIFY2(qAbs(length - sum) <= 0.1, qPrintable(QString::number(length)));
    QVERIFY(codecSeek(m_player, uint64_t(from * 1e6)));
    QVERIFY(codecPlay(m_player));
    // The position runs on across the join, and the next link's sound is heard once past its onset.
    playsOn(m_player, from, join + 0.2);
    if (QTest::currentTestFailed())
        return;
    const QString wrong = toneHeard(m_player, join + 0.2, join + 0.6, tone);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    if (toTheEnd > 0) {
        from = length - toTheEnd;
        QVERIFY2(seeksTo(m_player, from), qPrintable(QStringLiteral("a seek to %1 s").arg(from)));
    } else {
        from = codecGetCurrentTime(m_player) / 1e6;
    }
    playsToTheEnd(m_player, from);
}

void TestOggLinks::brokenLinkLeavesTheChainPlaying_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<double>("least");
    QTest::addColumn<double>("most");
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("target");
    QTest::addColumn<double>("heard");
    QTest::addColumn<int>("tone");
    // Tones of 1 s at 440, 660 and 880 Hz whose middle link the demuxer reads but gives no sound: no decoder
    // opens on it, or what it decodes cannot be resampled. It passes in silence for its time.
    QTest::newRow("Vorbis, its setup header damaged") << QStringLiteral("chainbadsetup.ogg") << 3.0 << 3.075
                                                      << 0.6 << 1.5 << 2.2 << 880;
    QTest::newRow("Vorbis, 255 channels claimed") << QStringLiteral("chainbadchannels.ogg") << 3.0 << 3.075
                                                  << 0.6 << 1.5 << 2.2 << 880;
    QTest::newRow("Opus, 8 channels claimed in a mapping of 2") << QStringLiteral("chainbadopus.ogg") << 3.0 << 3.075 << 0.6
                                                                  << 1.5 << 2.2 << 880;
    // The same Vorbis link last, after the tone of 440 Hz: its time passes in silence before the end.
    QTest::newRow("Vorbis last, its setup header damaged") << QStringLiteral("chainbadsetuplast.ogg") << 2.0 << 2.05
                                                           << 0.6 << 0.2 << 0.4 << 440;
    // Tones of 1 s at 440 and 880 Hz whose last pages state 6e12 s: each link lasts what its packets can hold, a
    // long block at most past its sound.
    QTest::newRow("granule positions of 6e12 s") << QStringLiteral("chainfargranules.ogg") << 2.0 << 2.1
                                                 << 0.6 << 1.3 << 1.5 << 880;
    // A 1 s tone at 44.1 kHz, 0.3 s in 8 channels whose header states 1 Hz, and the first tone again: the middle
    // link, whose packets would each expand to minutes of sound, is passed over.
    QTest::newRow("a link of 1 Hz") << QStringLiteral("chainonehertz.ogg") << 2.0 << 2.05 << 0.6 << 0.5 << 1.2 << 440;
    // Three Theora+Vorbis files of 2 s, 440, 880 and 1320 Hz, the middle one's header claiming a picture in 136
    // years: the link lasts as its sound does.
    QTest::newRow("a picture in 136 years") << QStringLiteral("chainslowtheora.ogg") << 6.0 << 6.075
                                            << 1.6 << 3.5 << 4.2 << 1320;
}

void TestOggLinks::brokenLinkLeavesTheChainPlaying()
{
    QFETCH(QString, file);
    QFETCH(double, least);
    QFETCH(double, most);
    QFETCH(double, from);
    QFETCH(double, target);
    QFETCH(double, heard);
    QFETCH(int, tone);
    const QByteArray path = fixture(file);
    if (!QFile::exists(QString::fromUtf8(path)))
        QSKIP("this ffmpeg has no Theora encoder (libtheora) to make the fixture");
    const double probed = probedLength(path);
    QVERIFY2(probed >= least && probed <= most, qPrintable(QStringLiteral("probed %1 s").arg(probed)));
    QVERIFY(codecOpenFile(m_player, path.constData(), 0, 0, nullptr, nullptr));
    QCOMPARE(codecGetDuration(m_player) / 1e6, probed);
    const double opened = residentMegabytes();
    // Played from a little before the broken link, the clock runs on with the sound through it and the links after
    // it to the end.
    QVERIFY(codecSeek(m_player, uint64_t(from * 1e6)));
    QVERIFY(codecPlay(m_player));
    playsToTheEnd(m_player, from);
    // A link after the broken one plays its own sound.
    QVERIFY(codecSeek(m_player, uint64_t(target * 1e6)));
    QVERIFY(codecPlay(m_player));
    const QString wrong = toneHeard(m_player, heard, heard + 0.4, tone);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    QVERIFY(codecPause(m_player));
    // Paused, the player holds about what it held at the open, and spends next to no time: less than a fifth of
    // the wall time of a span in which its position stays put.
    const double held = residentMegabytes();
    QVERIFY2(held - opened < 100, qPrintable(QStringLiteral("%1 MB after %2 MB").arg(held).arg(opened)));
    const uint64_t position = codecGetCurrentTime(m_player);
    const double cpu = cpuSeconds();
    QElapsedTimer paused;
    paused.start();
    QTest::qWait(1000);
    const double spent = cpuSeconds() - cpu;
    QCOMPARE(codecGetCurrentTime(m_player), position);
    QVERIFY2(spent < paused.elapsed() / 1000.0 / 5,
             qPrintable(QStringLiteral("%1 s of CPU in %2 ms paused").arg(spent).arg(paused.elapsed())));
}

void TestOggLinks::stepAfterASeekInsideALink_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<double>("target");
    // Two links of the same 2 s of pictures at 25 a second, each numbered from 0.
    QTest::newRow("every picture a keyframe, first link") << QStringLiteral("chaintheorag1.ogg") << 0.8;
    QTest::newRow("every picture a keyframe, second link") << QStringLiteral("chaintheorag1.ogg") << 2.8;
    QTest::newRow("a keyframe in twelve, first link") << QStringLiteral("chaintheorag12.ogg") << 0.8;
    QTest::newRow("a keyframe in twelve, second link") << QStringLiteral("chaintheorag12.ogg") << 2.8;
    // One such link alone, its last page stating granule 2^63 - 1.
    QTest::newRow("a keyframe in twelve, alone, its end at 2^63 - 1") << QStringLiteral("theoraend63.ogg") << 0.8;
}

void TestOggLinks::stepAfterASeekInsideALink()
{
    QFETCH(QString, file);
    QFETCH(double, target);
    const QByteArray path = fixture(file);
    if (!QFile::exists(QString::fromUtf8(path)))
        QSKIP("this ffmpeg has no Theora encoder (libtheora) to make the fixture");
    NumberedPictures pictures;
    codecSetFrameCallback(m_player, &NumberedPictures::callback, &pictures);
    QVERIFY(codecOpenFile(m_player, path.constData(), 0, 0, nullptr, nullptr));
    QCOMPARE(waitForValue([&] { return pictures.last(); }, [](int n) { return n == 0; }, 10000), 0);
    // An exact seek shows the picture at the target; each step the next one, none passed over.
    const int before = pictures.count();
    QVERIFY(codecSeek(m_player, uint64_t(std::llround(target * 1e6))));
    QVERIFY(waitForValue([&] { return pictures.count(); }, [=](int n) { return n > before; }, 10000) > before);
    QCOMPARE(pictures.last(), 20);
    for (int picture = 21; picture <= 24; ++picture) {
        QVERIFY(codecStepFrame(m_player, 1));
        QCOMPARE(pictures.last(), picture);
        const double at = codecGetCurrentTime(m_player) / 1e6;
        QVERIFY2(qAbs(at - (target + (picture - 20) * 0.04)) < 0.002, qPrintable(QString::number(at)));
    }
}

void TestOggLinks::linksOfOneSerialNumber_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("tone");
    // See made(); the tone of the second link.
    QTest::newRow("2 s and 3 s of Vorbis") << QStringLiteral("sameserial.ogg") << 880;
    QTest::newRow("61 s and 1536 s of FLAC, past 64 MiB") << QStringLiteral("sameseriallarge.ogg") << 880;
}

void TestOggLinks::linksOfOneSerialNumber()
{
    QFETCH(QString, file);
    QFETCH(int, tone);
    const Made chain = made(file);
    QVERIFY2(chain.links.size() == 2 && chain.links.at(0) > 0 && chain.links.at(1) > 0, "ffmpeg made no chain");
    const double sum = chain.links.at(0) + chain.links.at(1);
    const QByteArray path = QFile::encodeName(chain.path);
    // The player's walk and the probe's, each of its own (the file touched between them), find both links.
    QVERIFY(codecOpenFile(m_player, path.constData(), 0, 0, nullptr, nullptr));
    const double length = lengthFound(m_player, [=](double length) { return qAbs(length - sum) <= 0.01; });
    QVERIFY2(qAbs(length - sum) <= 0.01, qPrintable(QStringLiteral("played %1 s of %2 s").arg(length).arg(sum)));
    QVERIFY(touched(chain.path));
    QCOMPARE(probedLength(path), length);
    // The second link is heard at a seek into it, and played to its end.
    QVERIFY(codecPlay(m_player));
    const double into = chain.links.at(0) + chain.links.at(1) / 2;
    QVERIFY2(seeksTo(m_player, into), qPrintable(QStringLiteral("a seek to %1 s").arg(into)));
    const QString wrong = toneHeard(m_player, into + 0.1, into + 0.5, tone);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    QVERIFY2(seeksTo(m_player, length - 1.5), "a seek to 1.5 s before the end");
    playsToTheEnd(m_player, length - 1.5);
}

void TestOggLinks::openAfterTheProbeReadsNoLinkAgain()
{
    // The chain of 77 MB (see made()), walked by a probe; the open after it, until the player has the chain's length
    // and plays its sound, reads a small part of the file: the links are not looked for again.
    const Made chain = made(QStringLiteral("sameseriallarge.ogg"));
    QVERIFY2(chain.links.size() == 2, "ffmpeg made no chain");
    const QByteArray path = QFile::encodeName(chain.path);
    const qint64 size = QFileInfo(chain.path).size();
    QVERIFY(touched(chain.path));
    const double probed = probedLength(path);
    QVERIFY2(qAbs(probed - (chain.links.at(0) + chain.links.at(1))) <= 0.01, qPrintable(QString::number(probed)));
    const qint64 before = bytesRead("self");
    QVERIFY(codecOpenFile(m_player, path.constData(), 0, 0, nullptr, nullptr));
    QCOMPARE(codecGetDuration(m_player) / 1e6, probed);
    QVERIFY(codecPlay(m_player));
    QVERIFY(!waitForSpectrum(m_player, [](const Spectrum &s) { return !s.silent; }).silent);
    const qint64 read = bytesRead("self") - before;
    QVERIFY2(read >= 0 && read < size / 10, qPrintable(QStringLiteral("%1 of %2 bytes read").arg(read).arg(size)));
}

void TestOggLinks::openLeavesTheWalkToAThreadOfItsOwn()
{
    // The same chain, not walked yet as it is now: the open reads only its first pages (and the demuxer's look at its
    // last ones) on the calling thread, and returns
    // with the length found so far, which grows, never back, to the links' as the player's own walk finds them. A
    // seek into the second link asked at once while playing holds there until the walk has found the link and its
    // sound is played, and the chain plays to its end.
    const Made chain = made(QStringLiteral("sameseriallarge.ogg"));
    QVERIFY2(chain.links.size() == 2, "ffmpeg made no chain");
    const QByteArray path = QFile::encodeName(chain.path);
    const qint64 size = QFileInfo(chain.path).size();
    const double sum = chain.links.at(0) + chain.links.at(1);
    // Once closed at once, while its walk runs, and opened again.
    for (const bool closed : {true, false}) {
        QVERIFY(touched(chain.path));
        const qint64 before = bytesRead("thread-self");
        QVERIFY(codecOpenFile(m_player, path.constData(), 0, 0, nullptr, nullptr));
        const qint64 read = bytesRead("thread-self") - before;
        QVERIFY2(read >= 0 && read < (1 << 20), qPrintable(QStringLiteral("%1 of %2 bytes read").arg(read).arg(size)));
        if (closed)
            codecClosePlayer(m_player);
    }
    const double into = chain.links.at(0) + 30;
    QVERIFY(codecPlay(m_player));
    const QString held = seekHolds(m_player, into);
    QVERIFY2(held.isEmpty(), qPrintable(held));
    std::vector<double> lengths;
    const double length = lengthFound(m_player, [&](double length) {
        lengths.push_back(length);
        return qAbs(length - sum) <= 0.01;
    });
    QVERIFY2(qAbs(length - sum) <= 0.01, qPrintable(QStringLiteral("%1 s of %2 s").arg(length).arg(sum)));
    QVERIFY(std::is_sorted(lengths.begin(), lengths.end()));
    const QString wrong = toneHeard(m_player, into + 0.1, into + 0.5, 880);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    QVERIFY2(seeksTo(m_player, length - 1.5), "a seek to 1.5 s before the end");
    playsToTheEnd(m_player, length - 1.5);
}

void TestOggLinks::openReadsOnlyTheFirstPages()
{
    // A chain of links with serial numbers of their own, not walked yet: the open reads its first pages (and the
    // demuxer's look at its last ones) and no more on the calling thread; the play starts at the first link's start.
    const Made chain = made(QStringLiteral("vorbislinks.ogg"));
    QVERIFY2(chain.links.size() == 4, "ffmpeg made no chain");
    const QByteArray path = QFile::encodeName(chain.path);
    QVERIFY(touched(chain.path));
    const qint64 before = bytesRead("thread-self");
    QVERIFY(codecOpenFile(m_player, path.constData(), 0, 0, nullptr, nullptr));
    const qint64 read = bytesRead("thread-self") - before;
    QVERIFY2(read >= 0 && read < (1 << 20), qPrintable(QStringLiteral("%1 of %2 bytes read")
                                                           .arg(read)
                                                           .arg(QFileInfo(chain.path).size())));
    QVERIFY(codecPlay(m_player));
    const QString wrong = toneHeard(m_player, 0, 1, 440);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
}

void TestOggLinks::fileChangedAfterTheProbeIsWalkedAgain()
{
    // A chain of two links probed, then replaced under its path by one of three: the player finds the three.
    const QString path = m_made.filePath(QStringLiteral("replaced.ogg"));
    const QByteArray name = QFile::encodeName(path);
    QFile::remove(path);
    QVERIFY(QFile::copy(QString::fromUtf8(fixture(QStringLiteral("chainrates.ogg"))), path));
    QVERIFY2(qAbs(probedLength(name) - linksLength(QStringLiteral("chainrates.ogg"))) <= 0.01, "the chain of two");
    QVERIFY(QFile::remove(path));
    QVERIFY(QFile::copy(QString::fromUtf8(fixture(QStringLiteral("chainmixed.ogg"))), path));
    QVERIFY(codecOpenFile(m_player, name.constData(), 0, 0, nullptr, nullptr));
    const double sum = linksLength(QStringLiteral("chainmixed.ogg"));
    const double length = lengthFound(m_player, [=](double length) { return qAbs(length - sum) <= 0.015; });
    QVERIFY2(qAbs(length - sum) <= 0.015, qPrintable(QStringLiteral("%1 s of %2 s").arg(length).arg(sum)));
}

void TestOggLinks::fileReplacedAfterTheOpenPlaysAsWalked()
{
    // A chain of two links of 1536 s (440 and 880 Hz, 82 MB), not walked yet, replaced under its name by 30 s at
    // 1 kHz right after the open, while the player's walk runs: the player plays the chain it opened, its length and
    // its sound, also after a seek into its second link.
    const QDir folder(m_made.path());
    const QString path = m_made.filePath(QStringLiteral("replacedafteropen.ogg"));
    const QString other = m_made.filePath(QStringLiteral("other.ogg"));
    QVERIFY(OggChainMaker::join({OggChainMaker::link(folder, 440, 0, 100), OggChainMaker::link(folder, 880, 0, 100)},
                                path));
    QVERIFY(OggChainMaker::join({OggChainMaker::link(folder, 1000, 30, 0)}, other));
    const QByteArray name = QFile::encodeName(path);
    QVERIFY(codecOpenFile(m_player, name.constData(), 0, 0, nullptr, nullptr));
    QVERIFY(QFile::rename(other, path) || (QFile::remove(path) && QFile::rename(other, path)));
    const double sum = 2 * 1536;
    const double length = lengthFound(m_player, [=](double length) { return qAbs(length - sum) <= 0.01; });
    QVERIFY2(qAbs(length - sum) <= 0.01, qPrintable(QStringLiteral("%1 s of %2 s").arg(length).arg(sum)));
    QVERIFY(codecPlay(m_player));
    for (const auto &[at, tone] : {std::pair{100.0, 440}, std::pair{1600.0, 880}}) {
        QVERIFY2(seeksTo(m_player, at), qPrintable(QStringLiteral("a seek to %1 s").arg(at)));
        const QString wrong = toneHeard(m_player, at + 0.1, at + 2, tone);
        QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("at %1 s: %2").arg(at).arg(wrong)));
    }
}

void TestOggLinks::fileCutShortEndsWhereItsDataEnds_data()
{
    // Where the play starts, seconds before the end of the data left (negative: past it, into a link gone).
    QTest::addColumn<double>("before");
    QTest::newRow("played into the cut") << 3.0;
    QTest::newRow("sought past the cut") << -60.0;
}

void TestOggLinks::fileCutShortEndsWhereItsDataEnds()
{
    // Ten links of 15.36 s of FLAC (440 and 880 Hz in turn), all found, then the file cut in its fourth link: the play
    // ends where the data left ends, its length then that of the data as a probe finds it now, whether the play runs
    // into the cut or a seek goes past it, and the position runs no further.
    QFETCH(double, before);
    const QDir folder(m_made.path());
    const QString path = m_made.filePath(QStringLiteral("cutshort.ogg"));
    QStringList links;
    for (int i = 0; i < 10; ++i)
        links << OggChainMaker::link(folder, i % 2 ? 880 : 440, 0, 1);
    QVERIFY(OggChainMaker::join(links, path));
    const QByteArray name = QFile::encodeName(path);
    QVERIFY(codecOpenFile(m_player, name.constData(), 0, 0, nullptr, nullptr));
    const double sum = 10 * 15.36;
    const double walked = lengthFound(m_player, [=](double length) { return qAbs(length - sum) <= 0.01; });
    QVERIFY2(qAbs(walked - sum) <= 0.01, qPrintable(QStringLiteral("%1 s of %2 s").arg(walked).arg(sum)));
    QVERIFY(::truncate(name.constData(), QFileInfo(path).size() * 35 / 100) == 0);
    const double data = probedLength(name);
    QVERIFY2(data > 3 * 15.36 && data < 4 * 15.36, qPrintable(QStringLiteral("%1 s probed").arg(data)));
    const double from = data - before;
    QVERIFY(codecSeek(m_player, uint64_t(from * 1e6)));
    QVERIFY(codecPlay(m_player));
    QElapsedTimer played;
    played.start();
    const bool ended = waitForValue([&] { return codecIsEndReached(m_player) != 0; }, [](bool end) { return end; },
                                    int(std::max(before, 0.0) * 1000) + 15000);
    QVERIFY2(ended, qPrintable(QStringLiteral("no end after %1 s of play from %2 s, at %3 s of %4 s")
                                   .arg(played.elapsed() / 1000.0)
                                   .arg(from)
                                   .arg(codecGetCurrentTime(m_player) / 1e6)
                                   .arg(codecGetDuration(m_player) / 1e6)));
    const double length = codecGetDuration(m_player) / 1e6;
    QVERIFY2(qAbs(length - data) <= 0.05, qPrintable(QStringLiteral("%1 s of %2 s").arg(length).arg(data)));
    QCOMPARE(codecGetCurrentTime(m_player), codecGetDuration(m_player));
}

// A fresh copy of a chain made, to be cut: nothing kept of a walk of the chain is taken for it.
QString TestOggLinks::copyOf(const Made &chain, const QString &name)
{
    const QString path = m_made.filePath(name);
    QFile::remove(path);
    return !chain.path.isEmpty() && QFile::copy(chain.path, path) ? path : QString();
}

void TestOggLinks::cutsUnderThePlayNeverTakeItBack_data()
{
    // Where the play starts, whether it is paused for each cut, and the cuts: the position each comes at (x, seconds)
    // and the part of the file's size it leaves (y).
    QTest::addColumn<double>("from");
    QTest::addColumn<bool>("paused");
    QTest::addColumn<QVector<QPointF>>("cuts");
    QTest::newRow("paused, cut to half") << 14.0 << true << QVector<QPointF>{{15, 0.5}};
    QTest::newRow("paused, cut to nothing") << 14.0 << true << QVector<QPointF>{{15, 0}};
    QTest::newRow("cut twice while playing") << 0.0 << false << QVector<QPointF>{{0, 0.9}, {9, 0.6}};
}

void TestOggLinks::cutsUnderThePlayNeverTakeItBack()
{
    // Three links of 8 s of Vorbis (1.2 MB), cut under the play as often as it comes, as a file rewritten shorter
    // leaves it: the position never goes back, the length never drops below it, and the play ends where the data read
    // end: what the reader had read before a cut plays, and no silence after the data left.
    QFETCH(double, from);
    QFETCH(bool, paused);
    QFETCH(QVector<QPointF>, cuts);
    const Made chain = made(QStringLiteral("threevorbis.ogg"));
    QVERIFY2(chain.links.size() == 3, "ffmpeg made no chain");
    const QString path = copyOf(chain, QStringLiteral("cutunderplay.ogg"));
    QVERIFY(!path.isEmpty());
    const QByteArray name = QFile::encodeName(path);
    const qint64 size = QFileInfo(path).size();
    QVERIFY(codecOpenFile(m_player, name.constData(), 0, 0, nullptr, nullptr));
    const double sum = chain.links.at(0) + chain.links.at(1) + chain.links.at(2);
    const double walked = lengthFound(m_player, [=](double length) { return qAbs(length - sum) <= 0.05; });
    QVERIFY2(qAbs(walked - sum) <= 0.05, qPrintable(QStringLiteral("%1 s of %2 s").arg(walked).arg(sum)));
    QVERIFY(codecSeek(m_player, uint64_t(from * 1e6)));
    QVERIFY(codecPlay(m_player));
    QString wrong;
    double last = 0;
    double heard = 0;
    const auto look = [&] {
        const double at = codecGetCurrentTime(m_player) / 1e6;
        const double length = codecGetDuration(m_player) / 1e6;
        if (wrong.isEmpty() && at < last - 0.001)
            wrong = QStringLiteral("went back from %1 s to %2 s").arg(last).arg(at);
        if (wrong.isEmpty() && length < at - 0.001)
            wrong = QStringLiteral("a length of %1 s at %2 s").arg(length).arg(at);
        const Spectrum s = spectrum(m_player);
        if (!s.silent)
            heard = std::max(heard, s.time / 1e6);
        last = std::max(last, at);
        return at;
    };
    double data = 0;
    double cutAt = 0;
    for (const QPointF &cut : cuts) {
        const double at = waitForValue(look, [&](double at) { return !wrong.isEmpty() || at >= cut.x(); }, 30000);
        QVERIFY2(wrong.isEmpty() && at >= cut.x(), qPrintable(wrong.isEmpty() ? QString::number(at) : wrong));
        if (paused)
            QVERIFY(codecPause(m_player));
        cutAt = look();
        QVERIFY(::truncate(name.constData(), qint64(size * cut.y())) == 0);
        data = cut.y() > 0 ? probedLength(name) : 0;
        if (paused)
            QVERIFY(codecPlay(m_player));
    }
    const bool ended = waitForValue(
        [&] {
            look();
            return codecIsEndReached(m_player) != 0;
        },
        [&](bool ended) { return ended || !wrong.isEmpty(); }, 30000);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    QVERIFY2(ended, qPrintable(QStringLiteral("no end, at %1 s of %2 s")
                                   .arg(codecGetCurrentTime(m_player) / 1e6)
                                   .arg(codecGetDuration(m_player) / 1e6)));
    const double length = codecGetDuration(m_player) / 1e6;
    QCOMPARE(codecGetCurrentTime(m_player), codecGetDuration(m_player));
    // The reader reads a few seconds ahead of the position.
    const double end = std::max(data, cutAt);
    QVERIFY2(length >= end - 0.3 && length <= end + 5,
             qPrintable(QStringLiteral("%1 s, the data %2 s, cut at %3 s").arg(length).arg(data).arg(cutAt)));
    QVERIFY2(heard >= length - 1, qPrintable(QStringLiteral("sound to %1 s of %2 s").arg(heard).arg(length)));
}

void TestOggLinks::cutAheadOfTheWalkIsWalkedToItsData_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<double>("left");
    // Six links of 30.72 s of FLAC (5 MB); one of 307.2 s (8 MB). See made().
    QTest::newRow("a chain, cut past where its walk stands") << QStringLiteral("sixflac.ogg") << 0.7;
    QTest::newRow("one link, cut within it while its walk is there") << QStringLiteral("onelong.ogg") << 0.4;
}

void TestOggLinks::cutAheadOfTheWalkIsWalkedToItsData()
{
    // As on a slow disk: the walk's reads held after its first block, the file cut short past where the walk stands,
    // then the walk let go on. It walks to where the data end: the length comes to the data's as a probe finds them
    // now, and a seek near their end plays there, to the end.
    QFETCH(QString, file);
    QFETCH(double, left);
    const QString path = copyOf(made(file), QStringLiteral("cutahead.ogg"));
    QVERIFY2(!path.isEmpty(), "ffmpeg made no chain");
    const QByteArray name = QFile::encodeName(path);
    walkGate().close(WalkGate::kBlock);
    QVERIFY(codecOpenFile(m_player, name.constData(), 0, 0, nullptr, nullptr));
    QVERIFY(waitForValue([] { return walkGate().holding(); }, [](bool holding) { return holding; }, 30000));
    QVERIFY(::truncate(name.constData(), qint64(QFileInfo(path).size() * left)) == 0);
    walkGate().open();
    const double data = probedLength(name);
    const double length = lengthFound(m_player, [=](double length) { return qAbs(length - data) <= 0.05; });
    QVERIFY2(qAbs(length - data) <= 0.05, qPrintable(QStringLiteral("%1 s of %2 s").arg(length).arg(data)));
    QVERIFY(codecSeek(m_player, uint64_t((data - 3) * 1e6)));
    QVERIFY(codecPlay(m_player));
    playsToTheEnd(m_player, data - 3);
}

void TestOggLinks::linkWithoutAnEndPageIsAsLongAsItsPages()
{
    // 60 s of Vorbis whose download stopped at 40 % of it, within a page: no page ends its stream. The probe and the
    // player take the length its pages hold, what ffprobe reads of its packets (its demuxer's estimate of the length
    // falls seconds short), and a seek near that end plays there, to the end.
    const QDir folder(m_made.path());
    QFile whole(OggChainMaker::noisyVorbis(folder, 440, 60));
    QVERIFY2(whole.open(QIODevice::ReadOnly), "ffmpeg made no file");
    const QString path = m_made.filePath(QStringLiteral("stopped.ogg"));
    QFile stopped(path);
    QVERIFY(stopped.open(QIODevice::WriteOnly));
    QVERIFY(stopped.write(whole.read(whole.size() * 2 / 5 + 1234)) > 0);
    stopped.close();
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"),
                                              QStringLiteral("-show_entries"),
                                              QStringLiteral("packet=pts_time,duration_time"), QStringLiteral("-of"),
                                              QStringLiteral("csv=p=0"), path});
    QVERIFY(ffprobe.waitForFinished(120000) && ffprobe.exitCode() == 0);
    const QList<QByteArray> last = ffprobe.readAllStandardOutput().trimmed().split('\n').last().split(',');
    QCOMPARE(last.size(), 2);
    const double packets = last.at(0).toDouble() + last.at(1).toDouble();
    QVERIFY2(packets > 20 && packets < 30, qPrintable(QString::number(packets)));
    const QByteArray name = QFile::encodeName(path);
    const double probed = probedLength(name);
    QVERIFY2(qAbs(probed - packets) <= 0.05,
             qPrintable(QStringLiteral("probed %1 s of %2 s").arg(probed).arg(packets)));
    QVERIFY(codecOpenFile(m_player, name.constData(), 0, 0, nullptr, nullptr));
    const double length = lengthFound(m_player, [=](double length) { return qAbs(length - packets) <= 0.05; });
    QVERIFY2(qAbs(length - packets) <= 0.05, qPrintable(QStringLiteral("%1 s of %2 s").arg(length).arg(packets)));
    QVERIFY(codecSeek(m_player, uint64_t((packets - 3) * 1e6)));
    QVERIFY(codecPlay(m_player));
    const QString heard = toneHeard(m_player, packets - 2.9, packets - 1, 440);
    QVERIFY2(heard.isEmpty(), qPrintable(heard));
    playsToTheEnd(m_player, codecGetCurrentTime(m_player) / 1e6);
}

void TestOggLinks::playStartsWhileTheWalkIsHeld_data()
{
    QTest::addColumn<QString>("file");
    // One link of 307.2 s of FLAC (8 MB), two of 153.6 s, and 1,200 links of a second of Opus. See made().
    QTest::newRow("one link") << QStringLiteral("onelong.ogg");
    QTest::newRow("two links") << QStringLiteral("twolong.ogg");
    QTest::newRow("sound alone in 1,200 links") << QStringLiteral("manyopus.ogg");
}

void TestOggLinks::playStartsWhileTheWalkIsHeld()
{
    // As on a slow disk or share: the walk's reads held once their first 128 KiB have come. The open returns, and the
    // play starts and runs on, while the walk stands there: nothing waits for it beyond the pages the play starts
    // from, nor for a whole block of its reads. Once it goes on, the length grows to the whole file's.
    QFETCH(QString, file);
    const Made chain = made(file);
    QVERIFY2(!chain.links.isEmpty(), "ffmpeg made no chain");
    double sum = 0;
    for (const double link : chain.links)
        sum += link;
    QVERIFY(touched(chain.path));
    walkGate().close(128 << 10);
    QElapsedTimer opening;
    opening.start();
    QVERIFY(codecOpenFile(m_player, QFile::encodeName(chain.path).constData(), 0, 0, nullptr, nullptr));
    // A walk waited for would hold the open until the gate gives way, after a minute.
    QVERIFY2(opening.elapsed() < 30000, qPrintable(QStringLiteral("the open took %1 ms").arg(opening.elapsed())));
    QVERIFY(waitForValue([] { return walkGate().holding(); }, [](bool holding) { return holding; }, 30000));
    QVERIFY(codecPlay(m_player));
    const double at = waitForValue([this] { return codecGetCurrentTime(m_player) / 1e6; },
                                   [](double at) { return at >= 1.5; }, 30000);
    QVERIFY2(at >= 1.5, qPrintable(QStringLiteral("at %1 s").arg(at)));
    QVERIFY(walkGate().holding());
    const double found = codecGetDuration(m_player) / 1e6;
    QVERIFY2(found >= at && found < sum - 1, qPrintable(QStringLiteral("%1 s of %2 s found").arg(found).arg(sum)));
    walkGate().open();
    const double length = lengthFound(m_player, [=](double length) { return qAbs(length - sum) <= 0.05; });
    QVERIFY2(qAbs(length - sum) <= 0.05, qPrintable(QStringLiteral("%1 s of %2 s").arg(length).arg(sum)));
}

void TestOggLinks::closeWaitsForNoRead_data()
{
    QTest::addColumn<bool>("player");
    QTest::newRow("a player") << true;
    QTest::newRow("a probe") << false;
}

void TestOggLinks::closeWaitsForNoRead()
{
    // As on a slow share: the walk's read under way takes long (held at the gate). The close of the player or the
    // probe that opened the file returns without waiting for it; once the read ends, the walk ends too and lets the
    // file go.
    QFETCH(bool, player);
    const Made chain = made(QStringLiteral("onelong.ogg"));
    QVERIFY2(!chain.links.isEmpty(), "ffmpeg made no chain");
    QVERIFY(touched(chain.path));
    const QByteArray path = QFile::encodeName(chain.path);
    walkGate().close(WalkGate::kBlock);
    uint64_t probe = 0;
    if (player) {
        QVERIFY(codecOpenFile(m_player, path.constData(), 0, 0, nullptr, nullptr));
    } else {
        // As the program's window probes: for the pages walked so far.
        probe = codecCreateProbe(-1);
        codecProbeSetWaitForLength(probe, 0);
        QVERIFY(codecProbeOpenFile(probe, path.constData()));
    }
    QVERIFY(waitForValue([] { return walkGate().holding(); }, [](bool holding) { return holding; }, 30000));
    if (player) {
        codecClosePlayer(m_player);
    } else {
        codecCloseProbe(probe);
        codecDestroyProbe(probe);
    }
    QVERIFY2(walkGate().holding(), "the close waited for the walk's read");
    walkGate().open();
    QCOMPARE(waitForValue([&] { return openOn(chain.path); }, [](int open) { return open == 0; }, 30000), 0);
}

void TestOggLinks::linkThatDoesNotDecodeLeavesItsKindToTheNext_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("pictures");
    // 2 s of each (see made()); a lone first page takes no time.
    QTest::newRow("VP8 pictures, a lone Vorbis first page, then FLAC") << QStringLiteral("lonevorbispage.ogg") << false;
    QTest::newRow("Vorbis, a lone Theora first page, Vorbis, Theora pictures")
        << QStringLiteral("lonetheorapage.ogg") << true;
}

void TestOggLinks::linkThatDoesNotDecodeLeavesItsKindToTheNext()
{
    // A link of its identification header alone, as a capture that lost the rest leaves it, comes before the first
    // link of the kind the first link lacks: that kind plays from the next link that has it.
    QFETCH(QString, file);
    QFETCH(bool, pictures);
    const Made chain = made(file);
    QVERIFY2(chain.links.size() >= 3, "ffmpeg made no chain");
    QVERIFY(codecOpenFile(m_player, QFile::encodeName(chain.path).constData(), 0, 0, nullptr, nullptr));
    QCOMPARE(codecHasVideo(m_player), 1);
    QCOMPARE(codecHasAudio(m_player), 1);
    const double length = lengthFound(m_player, [](double length) { return length >= 3.9; });
    QVERIFY(codecPlay(m_player));
    std::vector<Look> looks;
    playsOn(m_player, 0, length, 1, [&] {
        int64_t shown = 0;
        codecGetFrameCounts(m_player, &shown, nullptr, nullptr);
        looks.push_back({codecGetCurrentTime(m_player) / 1e6, int(shown), spectrum(m_player)});
    });
    if (QTest::currentTestFailed())
        return;
    if (!pictures) {
        const QString wrong = toneWithin(looks, 2.2, length - 0.1, 880);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        return;
    }
    // The pictures of the last link, 25 a second.
    const auto before = std::find_if(looks.begin(), looks.end(), [](const Look &look) { return look.position >= 4; });
    QVERIFY(before != looks.end());
    const int shown = looks.back().picture - before->picture;
    QVERIFY2(shown >= 25, qPrintable(QStringLiteral("%1 pictures shown in the last link").arg(shown)));
}

void TestOggLinks::laterLinksKindPlaysWithoutAProbe_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("sound, sound, pictures") << QStringLiteral("soundsoundpictures.ogg");
    QTest::newRow("pictures, pictures, sound") << QStringLiteral("picturespicturessound.ogg");
}

void TestOggLinks::laterLinksKindPlaysWithoutAProbe()
{
    // A chain under 64 MiB whose first two links are of one kind plays the third link's kind too, the same whether
    // nothing walked the file before its open (a file handed to a running player) or a probe has just walked it; and
    // plays it in that link.
    QFETCH(QString, file);
    const Made chain = made(file);
    if (chain.links.size() != 3)
        QSKIP("this ffmpeg has no Theora encoder (libtheora) to make the chain");
    const QByteArray path = QFile::encodeName(chain.path);
    std::atomic<int> pictures{0};
    codecSetFrameCallback(
        m_player,
        [](void *context, void *) {
            ++*static_cast<std::atomic<int> *>(context);
            return 0;
        },
        &pictures);
    for (const bool probed : {true, false}) {
        QVERIFY(touched(chain.path));
        if (probed)
            QVERIFY(probedLength(path) > 0);
        QVERIFY(codecOpenFile(m_player, path.constData(), 0, 0, nullptr, nullptr));
        QVERIFY2(codecHasVideo(m_player) == 1 && codecHasAudio(m_player) == 1,
                 qPrintable(QStringLiteral("probed first: %1, video %2, audio %3")
                                .arg(probed)
                                .arg(codecHasVideo(m_player))
                                .arg(codecHasAudio(m_player))));
        if (probed)
            codecClosePlayer(m_player);
    }
    const double third = chain.links.at(0) + chain.links.at(1) + 10;
    QVERIFY(codecPlay(m_player));
    QVERIFY2(seeksTo(m_player, third), "a seek into the third link");
    if (file.startsWith(QLatin1String("sound"))) {
        const int before = pictures;
        QVERIFY(waitForValue([&] { return pictures - before; }, [](int shown) { return shown >= 10; }, 20000) >= 10);
    } else {
        const QString wrong = toneHeard(m_player, third, third + 5, 440);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }
}

void TestOggLinks::linksOfPicturesAlonePlayAtEverySpeed_data()
{
    QTest::addColumn<QString>("file");
    // Each link's tone, 0 for the link of pictures alone: 2 s each, the pictures numbered from 0 to 49.
    QTest::addColumn<QVector<int>>("links");
    QTest::addColumn<int>("speed");
    const struct {
        const char *name;
        const char *file;
        QVector<int> links;
    } chains[] = {{"pictures, sound", "chainpicturesfirst.ogg", {0, 440}},
                  {"sound, pictures", "chainpictureslast.ogg", {440, 0}},
                  {"sound, pictures, sound", "chainpicturesbetween.ogg", {440, 0, 1320}}};
    for (const auto &chain : chains)
        for (const int speed : {100, 300, 800})
            QTest::addRow("%s at %d %%", chain.name, speed) << QString::fromLatin1(chain.file) << chain.links << speed;
    QTest::newRow("sound, pictures, sound at 50 %") << QStringLiteral("chainpicturesbetween.ogg")
                                                    << QVector<int>{440, 0, 1320} << 50;
}

void TestOggLinks::linksOfPicturesAlonePlayAtEverySpeed()
{
    QFETCH(QString, file);
    QFETCH(QVector<int>, links);
    QFETCH(int, speed);
    constexpr double kLink = 2.0;
    constexpr int kLastPicture = 49;
    const QByteArray path = fixture(file);
    if (!QFile::exists(QString::fromUtf8(path)))
        QSKIP("this ffmpeg has no Theora encoder (libtheora) to make the fixture");
    NumberedPictures pictures;
    codecSetFrameCallback(m_player, &NumberedPictures::callback, &pictures);
    QVERIFY(codecOpenFile(m_player, path.constData(), 0, 0, nullptr, nullptr));
    const double sum = linksLength(file);
    const double length = lengthFound(m_player, [=](double length) { return qAbs(length - sum) <= 0.01; });
    QVERIFY2(qAbs(length - sum) <= 0.01, qPrintable(QString::number(length)));
    QCOMPARE(codecHasVideo(m_player), 1);
    QCOMPARE(codecHasAudio(m_player), 1);
    // Played from the start to the end at the speed: the position runs on through every link and the end comes
    // after the last one.
    codecSetPlaybackSpeed(m_player, unsigned(speed));
    QVERIFY(codecPlay(m_player));
    std::vector<Look> looks;
    playsOn(m_player, 0, length, speed / 100.0, [&] {
        looks.push_back({codecGetCurrentTime(m_player) / 1e6, pictures.last(), spectrum(m_player)});
    });
    if (QTest::currentTestFailed())
        return;
    // A window of the spectrum covers this much of the medium, and ends where it is heard.
    const double window = 1024.0 / 44100 * speed / 100;
    for (int link = 0; link < links.size(); ++link) {
        const double start = link * kLink, end = start + kLink;
        if (links[link] > 0) {
            const QString wrong = toneWithin(looks, start + window + 0.1, end - 0.1, links[link]);
            QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("link %1: %2").arg(link + 1).arg(wrong)));
            continue;
        }
        // The pictures run in order with the position through their link, each shown within a little of its
        // time (a few dropped late at a high speed), the last one to its end.
        int before = -1;
        for (const Look &look : looks) {
            QVERIFY2(look.picture >= before, qPrintable(QStringLiteral("%1 after %2").arg(look.picture).arg(before)));
            before = look.picture;
            if (look.position < start + 0.3 || look.position > end - 0.1)
                continue;
            const double shown = start + look.picture * 0.04;
            QVERIFY2(qAbs(shown - look.position) <= 0.3 * std::max(1.0, speed / 100.0),
                     qPrintable(QStringLiteral("picture %1 at %2 s").arg(look.picture).arg(look.position)));
        }
        QCOMPARE(pictures.last(), kLastPicture);
    }
}

void TestOggLinks::damagedFilePlaysToTheEndOfItsData_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("tone");
    // Pages that claim more than the data holds (see the fixtures): the length is about that of the file as made,
    // and the play runs to the end of the data.
    QTest::newRow("FLAC, 3 frames with damaged block sizes") << QStringLiteral("flacbadblocks3.ogg") << 440;
    QTest::newRow("FLAC, 10 frames with damaged block sizes") << QStringLiteral("flacbadblocks10.ogg") << 440;
    QTest::newRow("Vorbis whose page before the last states 0") << QStringLiteral("vorbiszerobeforeend.ogg") << 880;
    QTest::newRow("VP8 and Opus whose last pages state a thousand times their position")
        << QStringLiteral("vp8end1000.ogg") << 440;
}

void TestOggLinks::damagedFilePlaysToTheEndOfItsData()
{
    QFETCH(QString, file);
    QFETCH(int, tone);
    const QByteArray path = fixture(file);
    if (!QFile::exists(QString::fromUtf8(path)))
        QSKIP("this ffmpeg has no VP8 encoder (libvpx) to make the fixture");
    const double made = linksLength(file);
    QVERIFY(made > 0);
    QVERIFY(codecOpenFile(m_player, path.constData(), 0, 0, nullptr, nullptr));
    const double length = lengthFound(m_player, [=](double length) { return qAbs(length - made) <= 0.1; });
    QVERIFY2(qAbs(length - made) <= 0.1, qPrintable(QStringLiteral("%1 s of %2 s").arg(length).arg(made)));
    QCOMPARE(probedLength(path), length);
    // Its last seconds, played through the damage to the end: the position runs on with the tone and stops at the
    // length without a leap. The damaged FLAC frames are not heard (the tone comes back 1.11 s into the 2 s file with
    // 10 of them): the tone is looked for in the last 0.75 s, past them.
    const double from = std::max(0.0, length - 3);
    QVERIFY(codecSeek(m_player, uint64_t(from * 1e6)));
    QVERIFY(codecPlay(m_player));
    std::vector<Look> looks;
    playsOn(m_player, from, length, 1, [&] { looks.push_back({0, -1, spectrum(m_player)}); });
    if (QTest::currentTestFailed())
        return;
    const QString wrong = toneWithin(looks, length - 0.75, length - 0.2, tone);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
}

void TestOggLinks::largeFileWithoutPositionsPlaysOn()
{
    // The sound pages of 4 s of Vorbis at about 400 kb/s repeated past 64 MiB, none stating a granule position.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString large = dir.filePath(QStringLiteral("large.ogg"));
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), QStringLiteral(R"(
import sys
sys.path.insert(0, sys.argv[3])
import oggpages
times = oggpages.repeat_sound(open(sys.argv[1], 'rb').read(), sys.argv[2], 64 << 20, -1)
print(times)
)"), QString::fromUtf8(fixture(QStringLiteral("noisyvorbis.ogg"))), large,
                                                     QStringLiteral(ZR_SOURCE_DIR "/tests/fixtures")});
    QVERIFY(python.waitForFinished(120000));
    QCOMPARE(python.exitCode(), 0);
    const int times = python.readAllStandardOutput().trimmed().toInt();
    QVERIFY(QFileInfo(large).size() > qint64(64) << 20);
    // As long as its sound, each copy a little longer than the 4 s the source's positions trim it to.
    const QByteArray path = large.toUtf8();
    QVERIFY(codecOpenFile(m_player, path.constData(), 0, 0, nullptr, nullptr));
    const auto whole = [times](double length) { return length >= times * 4.0 && length <= times * 4.05; };
    const double length = lengthFound(m_player, whole);
    QVERIFY2(whole(length),
             qPrintable(QStringLiteral("%1 s for %2 copies of 4 s").arg(length).arg(times)));
    // Played from the start at 800 % past the 21 s its first mebibyte holds: the sound goes on.
    codecSetPlaybackSpeed(m_player, 800);
    QVERIFY(codecPlay(m_player));
    std::vector<Look> looks;
    playsOn(m_player, 0, 32, 8, [&] { looks.push_back({0, -1, spectrum(m_player)}); });
    if (QTest::currentTestFailed())
        return;
    const QString wrong = toneWithin(looks, 24, 32, 880);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
}

void TestOggLinks::soundPlaysOnPastTheLastPicture()
{
    // A chain whose pictures end with its first link, sought far past them with more sound after the target than the
    // reader holds (64 MiB): no picture comes to start the clock, which runs on with the sound all the same.
    const Made chain = made(QStringLiteral("fourhundredflacpicturesfirst.ogg"));
    QVERIFY2(chain.links.size() == 400, "ffmpeg made no chain");
    QVERIFY(codecOpenFile(m_player, QFile::encodeName(chain.path).constData(), 0, 0, nullptr, nullptr));
    const double length = lengthFound(m_player, [](double length) { return qAbs(length - 800) <= 0.05; });
    QVERIFY2(qAbs(length - 800) <= 0.05, qPrintable(QString::number(length)));
    QVERIFY(codecSeek(m_player, 10 * 1000000));
    QVERIFY(codecPlay(m_player));
    playsOn(m_player, 10, 13);
}

void TestOggLinks::playHoldsAtTheEndOfTheLinksFound_data()
{
    QTest::addColumn<QString>("file");
    // See made().
    QTest::newRow("pictures in every link") << QStringLiteral("fortyflac.ogg");
    QTest::newRow("pictures in the first link alone") << QStringLiteral("fortyflacpicturesfirst.ogg");
}

void TestOggLinks::playHoldsAtTheEndOfTheLinksFound()
{
    QFETCH(QString, file);
    // The forty links of the chain (see made()), 2 s each, 440 and 880 Hz in turn, its walk held after three blocks of
    // the file as a slow disk would hold it: the play comes to the end of the pages walked while the walk reads on.
    // The position stands there until the walk goes on, and the play then goes on from there, in the link the walk
    // stood in or in the next one, the position running on with it, never back.
    const Made chain = made(file);
    QVERIFY2(chain.links.size() == 40, "ffmpeg made no chain");
    walkGate().close(3 * WalkGate::kBlock);
    QVERIFY(codecOpenFile(m_player, QFile::encodeName(chain.path).constData(), 0, 0, nullptr, nullptr));
    QVERIFY(waitForValue([] { return walkGate().holding(); }, [](bool holding) { return holding; }, 30000));
    const double found = codecGetDuration(m_player) / 1e6;
    QVERIFY2(found >= 4 && found < 78, qPrintable(QStringLiteral("%1 s found").arg(found)));
    const int next = int((found + 0.3) / 2) % 2 == 0 ? 440 : 880;
    const double from = found - 1.5;
    QVERIFY(codecSeek(m_player, uint64_t(from * 1e6)));
    QVERIFY(codecPlay(m_player));
    double last = from;
    const QString wrong = holdsAtTheLinksFound(m_player, found, last);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    walkGate().open();
    const QString heard = toneHeard(m_player, found + 0.1, found + 0.5, next);
    QVERIFY2(heard.isEmpty(), qPrintable(heard));
    playsOn(m_player, std::max(last, codecGetCurrentTime(m_player) / 1e6), found + 1.5);
}

void TestOggLinks::linkOfPicturesAloneIsSilent_data()
{
    QTest::addColumn<QString>("file");
    // See made().
    QTest::newRow("after Vorbis") << QStringLiteral("vorbispictures.ogg");
    QTest::newRow("after Opus") << QStringLiteral("opuspictures.ogg");
}

void TestOggLinks::linkOfPicturesAloneIsSilent()
{
    // A link of pictures alone passes in silence between two of sound: the sound of the first ends where the link
    // begins, and that of the one after it waits for its time, none of it joined to the sound before.
    QFETCH(QString, file);
    const Made chain = made(file);
    QVERIFY2(chain.links.size() == 3, "ffmpeg made no chain");
    const double start = chain.links.at(0), end = start + chain.links.at(1);
    std::unique_ptr<MonitorRecorder> monitor;
    if (!qEnvironmentVariableIsEmpty("ZR_TEST_SOUND")) {
        monitor = std::make_unique<MonitorRecorder>();
        QVERIFY(monitor->recording());
    }
    QVERIFY(codecOpenFile(m_player, QFile::encodeName(chain.path).constData(), 0, 0, nullptr, nullptr));
    const double sum = chain.links.at(0) + chain.links.at(1) + chain.links.at(2);
    const double length = lengthFound(m_player, [=](double length) { return qAbs(length - sum) <= 0.05; });
    QVERIFY2(qAbs(length - sum) <= 0.05, qPrintable(QStringLiteral("%1 s of %2 s").arg(length).arg(sum)));
    const double from = start - 1;
    QVERIFY(codecSeek(m_player, uint64_t(from * 1e6)));
    QVERIFY(codecPlay(m_player));
    const auto played = MonitorRecorder::Clock::now();
    std::vector<Look> looks;
    playsOn(m_player, from, end + 0.6, 1, [&] {
        looks.push_back({codecGetCurrentTime(m_player) / 1e6, -1, spectrum(m_player)});
    });
    if (QTest::currentTestFailed())
        return;
    // The sound given last while the link plays ends at its start, and is the tone before it.
    for (const Look &look : looks) {
        const Spectrum &s = look.sound;
        if (look.position < start + 0.1 || look.position >= end - 0.1 || s.silent)
            continue;
        QVERIFY2(s.time <= quint64((start + 0.002) * 1e6) && qAbs(s.peak - binOf(440, s)) <= kToneBins,
                 qPrintable(QStringLiteral("at %1 s, %2 Hz heard at %3 us").arg(look.position).arg(peakHz(s))
                                .arg(s.time)));
    }
    const QString after = toneWithin(looks, end + 0.1, end + 0.6, 880);
    QVERIFY2(after.isEmpty(), qPrintable(after));
    if (!monitor)
        return;
    // The sink played silence for the link's time.
    const std::vector<double> silences = monitor->silences(played, 1.0);
    QVERIFY2(silences.size() == 1 && silences.front() >= end - start - 0.004,
             qPrintable(QStringLiteral("%1 silences, the first of %2 s").arg(silences.size())
                            .arg(silences.empty() ? 0.0 : silences.front())));
}

void TestOggLinks::linkOfPicturesAlonePlaysToTheLinksFound_data()
{
    QTest::addColumn<double>("into");
    // Seconds into the link of pictures alone played from.
    QTest::newRow("from a second before the link") << -1.0;
    QTest::newRow("from half a second into the link") << 0.5;
}

void TestOggLinks::linkOfPicturesAlonePlaysToTheLinksFound()
{
    // A tone, then a link of numbered pictures alone, the walk held within it (see made()): played from near that
    // link, the position runs on in silence through the pictures found, shown in turn, to the end of the links found,
    // and stands there on the last of them until the walk goes on; then the pictures run on to the next link, whose
    // sound plays.
    QFETCH(double, into);
    const Made chain = made(QStringLiteral("soundpictureslonglink.ogg"));
    QVERIFY2(chain.links.size() == 3, "ffmpeg made no chain");
    NumberedPictures pictures;
    codecSetFrameCallback(m_player, &NumberedPictures::callback, &pictures);
    // Walked anew, not taken from the walk of the row before.
    QVERIFY(touched(chain.path));
    walkGate().close(WalkGate::kBlock);
    QVERIFY(codecOpenFile(m_player, QFile::encodeName(chain.path).constData(), 0, 0, nullptr, nullptr));
    QVERIFY(waitForValue([] { return walkGate().holding(); }, [](bool holding) { return holding; }, 30000));
    const double found = codecGetDuration(m_player) / 1e6;
    const double start = chain.links.at(0);
    const double next = start + chain.links.at(1);
    QVERIFY2(found > start + 1 && found < next - 0.5,
             qPrintable(QStringLiteral("%1 s found, the pictures from %2 s to %3 s").arg(found).arg(start).arg(next)));
    QCOMPARE(codecHasVideo(m_player), 1);
    // In whole microseconds, as the position is read.
    const double from = std::llround((start + into) * 1e6) / 1e6;
    QVERIFY(codecSeek(m_player, uint64_t(std::llround(from * 1e6))));
    // The picture the seek presents: the link's first, or the one on screen at its time.
    const int first = std::max(0, int(std::floor(into / 0.04 + 1e-6)));
    QCOMPARE(waitForValue([&] { return pictures.last(); }, [=](int shown) { return shown == first; }, 10000), first);
    QVERIFY(codecPlay(m_player));
    double last = from;
    std::vector<Look> looks;
    const QString wrong =
        holdsAtTheLinksFound(m_player, found, last, [&] { looks.push_back({last, pictures.last(), Spectrum()}); });
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    int before = first;
    for (const Look &look : looks) {
        QVERIFY2(look.picture >= before, qPrintable(QStringLiteral("%1 after %2").arg(look.picture).arg(before)));
        before = look.picture;
        if (look.position < std::max(from, start) + 0.3 || look.position > found - 0.1)
            continue;
        const double shown = start + look.picture * 0.04;
        QVERIFY2(qAbs(shown - look.position) <= 0.3,
                 qPrintable(QStringLiteral("picture %1 at %2 s").arg(look.picture).arg(look.position)));
    }
    // The last picture found stays on screen: the walk found the pages up to its end.
    const int lastFound = int(std::lround((found - start) / 0.04)) - 1;
    QVERIFY2(qAbs(pictures.last() - lastFound) <= 1,
             qPrintable(QStringLiteral("picture %1 at the %2 s found").arg(pictures.last()).arg(found)));
    walkGate().open();
    const QString heard = toneHeard(m_player, next + 0.1, next + 0.5, 880);
    QVERIFY2(heard.isEmpty(), qPrintable(heard));
}

void TestOggLinks::picturesKeptInTheDecoderAtALinksEndAreShown()
{
    // Numbered pictures with a tone, then a link of sound alone (see made()), the pictures decoded on eight frame
    // threads, which keep pictures back until more packets come, the walk held in the second link: sought a little
    // before the end of the first while playing, the pictures from there to its end are shown in turn, in time, and
    // the sound of the second link plays on after them.
    constexpr int kLastPicture = 49;
    const Made chain = made(QStringLiteral("numberedsoundlonglink.ogg"));
    QVERIFY2(chain.links.size() == 2, "ffmpeg made no chain");
    codecSetGlobalOption(1, 8);
    NumberedPictures pictures;
    codecSetFrameCallback(m_player, &NumberedPictures::callback, &pictures);
    walkGate().close(WalkGate::kBlock);
    QVERIFY(codecOpenFile(m_player, QFile::encodeName(chain.path).constData(), 0, 0, nullptr, nullptr));
    QVERIFY(waitForValue([] { return walkGate().holding(); }, [](bool holding) { return holding; }, 30000));
    const double end = chain.links.at(0);
    QVERIFY2(codecGetDuration(m_player) / 1e6 > end + 1,
             qPrintable(QStringLiteral("%1 s found").arg(codecGetDuration(m_player) / 1e6)));
    const double target = std::llround((end - 0.2) * 1e6) / 1e6;
    // The picture on screen at the target.
    const int first = int(std::floor(target / 0.04 + 1e-6));
    QVERIFY(codecPlay(m_player));
    const int before = pictures.count();
    QVERIFY(codecSeek(m_player, uint64_t(std::llround(target * 1e6))));
    const auto sinceTheSeek = [&] {
        const std::vector<int> shown = pictures.since(before);
        return std::vector<int>(std::find(shown.begin(), shown.end(), first), shown.end());
    };
    // Each picture read with the position on screen, up to the last.
    std::vector<Look> looks;
    const auto lastShown = [&] {
        const std::vector<int> shown = sinceTheSeek();
        looks.push_back({codecGetCurrentTime(m_player) / 1e6, shown.empty() ? -1 : shown.back(), Spectrum()});
        return looks.back().picture;
    };
    QVERIFY2(waitForValue(lastShown, [](int shown) { return shown == kLastPicture; }, 10000) == kLastPicture,
             qPrintable(QStringLiteral("picture %1 last shown, the position at %2 s")
                            .arg(looks.back().picture)
                            .arg(looks.back().position)));
    const std::vector<int> shown = sinceTheSeek();
    QVERIFY2(std::is_sorted(shown.begin(), shown.end()),
             qPrintable(QStringLiteral("pictures %1 to %2").arg(shown.front()).arg(shown.back())));
    for (const Look &look : looks)
        QVERIFY2(look.picture < 0 || look.position < look.picture * 0.04 + 0.3,
                 qPrintable(QStringLiteral("picture %1 at %2 s").arg(look.picture).arg(look.position)));
    const QString heard = toneHeard(m_player, end + 0.1, end + 0.5, 880);
    QVERIFY2(heard.isEmpty(), qPrintable(heard));
}

QTEST_GUILESS_MAIN(TestOggLinks)
#include "tst_ogglinks.moc"
