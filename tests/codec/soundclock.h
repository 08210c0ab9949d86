#ifndef SOUNDCLOCK_H
#define SOUNDCLOCK_H

#include "codec/rqcodec.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <algorithm>

// How a player's position, read as often as the control bar could read it, went on to a place.
struct PositionRun {
    bool reached = false;
    qint64 mostBack = 0;  // how far below the highest position read before it a reading lay, microseconds
};

inline PositionRun watchPosition(uint64_t player, qint64 until, int timeoutMs = 30000)
{
    PositionRun run;
    QElapsedTimer timer;
    timer.start();
    qint64 highest = qint64(codecGetCurrentTime(player));
    while (timer.elapsed() < timeoutMs) {
        const qint64 position = qint64(codecGetCurrentTime(player));
        run.mostBack = std::max(run.mostBack, highest - position);
        highest = std::max(highest, position);
        if (position >= until) {
            run.reached = true;
            break;
        }
        QTest::qSleep(1);
    }
    return run;
}

// The streams playing on the test's sound server (tests/run_test.sh starts one with ZR_TEST_SOUND=server);
// -1 without one.
inline int soundServerStreams()
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        return -1;
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")});
    if (!pactl.waitForFinished(30000) || pactl.exitCode() != 0)
        return -2;
    const QByteArray listed = pactl.readAllStandardOutput().trimmed();
    return listed.isEmpty() ? 0 : int(listed.count('\n')) + 1;
}

#endif
