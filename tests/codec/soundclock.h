#ifndef SOUNDCLOCK_H
#define SOUNDCLOCK_H

#include "codec/rqcodec.h"

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <algorithm>

#include <signal.h>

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

// A sound server of the test's own, as tests/run_test.sh starts one (tests/soundserver.sh: PipeWire when the test
// runs on PipeWire, else PulseAudio, with a null sink "out" that plays in real time), on a socket in a folder of its
// own: it can be killed and started again on the same socket. Its address is what PULSE_SERVER names for the player
// and for pactl. It keeps the test's home, so that the end of the test's run ends it whatever happens.
class PrivateSoundServer
{
public:
    explicit PrivateSoundServer(const QString &folder) : m_folder(folder) {}
    ~PrivateSoundServer() { kill(); }

    QByteArray address() const { return "unix:" + QDir(m_folder).filePath(QStringLiteral("sound")).toUtf8(); }

    // Starts it and waits until it answers.
    bool start() { return launch() && answering(); }

    // Starts it, and does not wait for it to answer.
    bool launch()
    {
        QDir(m_folder).mkpath(QStringLiteral("."));
        const QString kind = qgetenv("ZR_TEST_SOUND") == "pipewire" ? QStringLiteral("pipewire")
                                                                    : QStringLiteral("pulseaudio");
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(ZR_SOURCE_DIR "/tests/soundserver.sh"), {kind, m_folder});
        return m_process.waitForStarted(30000);
    }

    // Waits until the server launched answers; false when it ended first.
    bool answering()
    {
        return QTest::qWaitFor([this] { return answers() || m_process.state() == QProcess::NotRunning; }, 60000)
               && m_process.state() == QProcess::Running;
    }

    // Ends it at once, as a crash would: its processes get SIGKILL.
    void kill()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        signal(SIGKILL);
        m_process.terminate();
        m_process.waitForFinished(30000);
    }

    // Sends the signal to each of the server's processes, or to those of the program named (SIGSTOP: a server that
    // hangs; SIGCONT: it runs again).
    void signal(int number, const QString &program = QStringLiteral("*")) const
    {
        for (const QString &name : QDir(m_folder).entryList({program + QStringLiteral(".pid")}, QDir::Files)) {
            QFile file(QDir(m_folder).filePath(name));
            if (file.open(QIODevice::ReadOnly))
                ::kill(pid_t(file.readAll().trimmed().toLongLong()), number);
        }
    }

    // pactl answers, and the server's default sink is "out".
    bool answers() const
    {
        QProcess pactl;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PULSE_SERVER"), QString::fromUtf8(address()));
        pactl.setProcessEnvironment(environment);
        pactl.start(QStringLiteral("pactl"), {QStringLiteral("info")});
        return pactl.waitForFinished(30000) && pactl.exitStatus() == QProcess::NormalExit && pactl.exitCode() == 0
               && pactl.readAllStandardOutput().contains("\nDefault Sink: out\n");
    }

private:
    QString m_folder;
    QProcess m_process;
};

#endif
