#include "codec/rqcodec.h"
#include "bytesread.h"
#include "oggchainmaker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocator counts what it holds allocated; GCC ships no header for it.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

// The bytes the process holds allocated on its heap, freed ones not counted.
double heapMegabytes()
{
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes() / 1048576.0;
#else
    const struct mallinfo2 info = mallinfo2();
    return (info.uordblks + info.hblkhd) / 1048576.0;
#endif
}

double probedLength(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    const uint64_t probe = codecCreateProbe(-1);
    const double length = codecProbeOpenFile(probe, name.constData()) ? codecProbeGetDuration(probe) / 1e6 : -1;
    codecCloseProbe(probe);
    codecDestroyProbe(probe);
    return length;
}

// The length a player opening the file gives at once.
double playedLength(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    const uint64_t player = codecCreatePlayer(-1);
    const double length = codecOpenFile(player, name.constData(), 0, 0, nullptr, nullptr)
                              ? codecGetDuration(player) / 1e6
                              : -1;
    codecClosePlayer(player);
    codecDestroyPlayer(player);
    return length;
}

// Runs python3 on the script with the Ogg page helper at hand; whether it ran to its end.
bool python(const QString &script, const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("python3"), QStringList{QStringLiteral("-c"), script, QStringLiteral(ZR_SOURCE_DIR "/tests/fixtures")} + arguments);
    return process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

}

// The links the walks of Ogg files find are kept for the next look at each file as it is: within a few megabytes, and
// never for a file that has changed since.
class TestOggLinkCache : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void keptLinksHoldAFewMegabytes();
    void fileOfManyPagesIsWalkedOnce();
    void fileRewrittenInPlaceIsWalkedAgain();

private:
    // Opus of a tone in 2.5 ms frames, a page each, every page stating 0 as its position: a link whose walk keeps
    // the fields of every page, 80 bytes a second of it; false when it could not be made.
    bool opusWithoutPositions(double seconds, const QString &file);

    QTemporaryDir m_dir;
};

void TestOggLinkCache::initTestCase()
{
    QVERIFY(m_dir.isValid());
    codecGlobalInit(1);
}

bool TestOggLinkCache::opusWithoutPositions(double seconds, const QString &file)
{
    const QString opus = file + QStringLiteral(".opus");
    return OggChainMaker::ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                  QStringLiteral("sine=frequency=440:sample_rate=48000:duration=%1").arg(seconds),
                                  QStringLiteral("-c:a"), QStringLiteral("libopus"), QStringLiteral("-b:a"),
                                  QStringLiteral("6k"), QStringLiteral("-frame_duration"), QStringLiteral("2.5"),
                                  QStringLiteral("-page_duration"), QStringLiteral("1"), opus})
           && python(QStringLiteral(R"(
import sys
sys.path.insert(0, sys.argv[1])
import oggpages
data = bytearray(open(sys.argv[2], 'rb').read())
for page in oggpages.pages(data):
    if page.granule != 0:
        page.set_granule(0)
open(sys.argv[3], 'wb').write(data)
)"),
                     {opus, file});
}

void TestOggLinkCache::keptLinksHoldAFewMegabytes()
{
    // 180 s of Opus in 72,000 pages of some 40 bytes, one packet each, each stating 0 as its position: a link whose walk
    // keeps the fields of every page, over 2 MB of them. Probed under 16 names (hard links of one file), each probe
    // walks it again.
    const QString file = m_dir.filePath(QStringLiteral("nopositions.ogg"));
    QVERIFY(opusWithoutPositions(180, file));
    QStringList names;
    for (int i = 0; i < 16; ++i) {
        names << m_dir.filePath(QStringLiteral("name%1.ogg").arg(i));
        QVERIFY(::link(QFile::encodeName(file).constData(), QFile::encodeName(names.last()).constData()) == 0);
    }
    const double before = heapMegabytes();
    for (const QString &name : names) {
        const double length = probedLength(name);
        QVERIFY2(qAbs(length - 180) < 0.5, qPrintable(QStringLiteral("%1: %2 s").arg(name).arg(length)));
    }
    const double held = heapMegabytes() - before;
    QVERIFY2(held < 8, qPrintable(QStringLiteral("%1 MB held after the probes").arg(held)));
}

void TestOggLinkCache::fileOfManyPagesIsWalkedOnce()
{
    // 400 s of such Opus, whose walk keeps 5 MB of the fields of its pages, more than all the files kept together
    // may hold: the probe walks it, and a probe and a player after it take its links without walking it again,
    // reading little of it.
    const QString file = m_dir.filePath(QStringLiteral("manypages.ogg"));
    QVERIFY(opusWithoutPositions(400, file));
    const qint64 size = QFileInfo(file).size();
    QVERIFY2(qAbs(probedLength(file) - 400) < 0.5, "the first probe");
    const qint64 before = bytesRead("self");
    QVERIFY2(qAbs(probedLength(file) - 400) < 0.5, "the second probe");
    const double played = playedLength(file);
    const qint64 read = bytesRead("self") - before;
    QVERIFY2(qAbs(played - 400) < 0.5, qPrintable(QStringLiteral("the player's length %1 s").arg(played)));
    QVERIFY2(read >= 0 && read < size / 4, qPrintable(QStringLiteral("%1 of %2 bytes read").arg(read).arg(size)));
}

void TestOggLinkCache::fileRewrittenInPlaceIsWalkedAgain()
{
    // A chain of 4 s, then a chain of 20 s written over it in place, its size and modification time kept as `cp -p`,
    // `rsync --inplace -t` or a tag editor keep them (the first made as large with bytes that are no page): probes and
    // the player take the 20 s.
    const QDir folder(m_dir.path());
    const QString shortChain = m_dir.filePath(QStringLiteral("short.ogg"));
    const QString longChain = m_dir.filePath(QStringLiteral("long.ogg"));
    QVERIFY(OggChainMaker::join({OggChainMaker::link(folder, 440, 2, 0), OggChainMaker::link(folder, 880, 2, 0)},
                                shortChain));
    QVERIFY(OggChainMaker::join({OggChainMaker::link(folder, 440, 10, 0), OggChainMaker::link(folder, 880, 10, 0)},
                                longChain));
    const qint64 size = QFileInfo(longChain).size();
    QVERIFY(QFileInfo(shortChain).size() < size);
    QVERIFY(::truncate(QFile::encodeName(shortChain).constData(), size) == 0);
    QVERIFY(qAbs(probedLength(shortChain) - 4) < 0.1);
    struct stat kept {};
    QVERIFY(::stat(QFile::encodeName(shortChain).constData(), &kept) == 0);
    QFile from(longChain), onto(shortChain);
    QVERIFY(from.open(QIODevice::ReadOnly) && onto.open(QIODevice::ReadWrite));
    QCOMPARE(onto.write(from.readAll()), size);
    onto.close();
    const timespec times[2] = {kept.st_atim, kept.st_mtim};
    QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(shortChain).constData(), times, 0) == 0);
    const double probed = probedLength(shortChain);
    QVERIFY2(qAbs(probed - 20) < 0.1, qPrintable(QStringLiteral("probed %1 s").arg(probed)));
    const double played = playedLength(shortChain);
    QVERIFY2(qAbs(played - 20) < 0.1, qPrintable(QStringLiteral("the player's length %1 s").arg(played)));
}

QTEST_GUILESS_MAIN(TestOggLinkCache)
#include "tst_ogglinkcache.moc"
