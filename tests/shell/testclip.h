#ifndef TESTCLIP_H
#define TESTCLIP_H

// The clip a test of the program's windows plays: three minutes of a test picture with a tone, which play on all
// through a case, also on a loaded machine.
#include <QProcess>
#include <QtTest>

inline void makeTestClip(const QString &path)
{
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=320x240:d=180:r=25", "-f",
                            "lavfi", "-i", "sine=d=180", "-shortest", "-c:v", "libx264", "-preset", "ultrafast",
                            "-pix_fmt", "yuv420p", path});
    QVERIFY(ffmpeg.waitForFinished(180000));
    QCOMPARE(ffmpeg.exitCode(), 0);
}

#endif
