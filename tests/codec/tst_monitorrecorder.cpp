#include "monitorrecorder.h"
#include "soundclock.h"
#include "waitforvalue.h"

#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kSpacing = 0.5;
// How far the times the monitor gives two tones may lie from their spacing in the stream, in seconds: the sink plays
// in real time, and the freshest of its timing reports are within a tenth of a millisecond.
constexpr double kMostOffSpacing = 0.0005;

}

// The monitor's times are those at which the sink played its sound, whatever the server does with the sink's latency.
class TestMonitorRecorder : public QObject
{
    Q_OBJECT

private slots:
    void tonesKeepTheirSpacing();
};

// Tones every half second from another program, played with a long buffer that a busy machine never lets run dry,
// are heard as far apart as they lie in the stream, also after a client that asked for a short latency ends.
// PulseAudio then lets its sink's latency grow and keeps back more of the monitor's sound (the part the sink could
// still take back, up to 10 ms), which the monitor's timing reports leave out: a monitor that took them as they are
// heard the tones after the change a few milliseconds off their spacing.
void TestMonitorRecorder::tonesKeepTheirSpacing()
{
    if (soundServerStreams() < 0)
        QSKIP("this runs with a sound server");
    QTemporaryDir dir;
    const QString tones = dir.filePath(QStringLiteral("tones.wav"));
    QCOMPARE(QProcess::execute(QStringLiteral("ffmpeg"),
                               {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                "aevalsrc='if(lt(mod(t,0.5),0.04),0.5*sin(2*PI*1000*t),0)':sample_rate=48000:"
                                "duration=30",
                                tones}),
             0);
    QProcess client;
    QProcess player;
    const auto end = qScopeGuard([&] {
        for (QProcess *process : {&client, &player}) {
            process->terminate();
            process->waitForFinished(30000);
        }
    });
    // Silence, so that the monitor hears the tones alone.
    client.start(QStringLiteral("pacat"), {"--latency-msec=5", "/dev/zero"});
    QVERIFY(client.waitForStarted(30000));
    QCOMPARE(waitForValue(soundServerStreams, [](int n) { return n == 1; }, 20000), 1);
    MonitorRecorder monitor;
    QVERIFY(monitor.recording());
    player.start(QStringLiteral("pacat"), {"--file-format=wav", tones});
    QVERIFY(player.waitForStarted(30000));
    const auto heard = [&] { return monitor.onsets(kSpacing / 2).size(); };
    QVERIFY(waitForValue(heard, [](size_t n) { return n >= 4; }, 20000) >= 4);
    client.terminate();
    QVERIFY(client.waitForFinished(30000));
    const double changed = MonitorRecorder::seconds(MonitorRecorder::Clock::now());
    const double until = changed + 4;
    const auto last = [&] {
        const std::vector<double> onsets = monitor.onsets(kSpacing / 2);
        return onsets.empty() ? 0.0 : onsets.back();
    };
    QVERIFY(waitForValue(last, [&](double at) { return at > until; }, 20000) > until);

    const std::vector<double> onsets = monitor.onsets(kSpacing / 2);
    QString listed;
    double mostOff = 0;
    int spacings = 0;
    for (size_t i = 1; i < onsets.size(); ++i) {
        if (onsets[i - 1] < changed || onsets[i] > until)
            continue;
        const double spacing = onsets[i] - onsets[i - 1];
        listed += QString::number(spacing * 1000, 'f', 2) + QLatin1Char(' ');
        mostOff = std::max(mostOff, std::abs(spacing - kSpacing));
        ++spacings;
    }
    QVERIFY2(spacings >= 7, qPrintable(listed));
    QVERIFY2(mostOff <= kMostOffSpacing,
             qPrintable(QStringLiteral("tones heard apart, ms: %1").arg(listed)));
}

QTEST_GUILESS_MAIN(TestMonitorRecorder)
#include "tst_monitorrecorder.moc"
