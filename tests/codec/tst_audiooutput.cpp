// The sound output without a device: the silent sink plays what the queue holds as the clock passes it, and the
// spectrum shows what it played.
#include "codec/audiodecoder.h"
#include "codec/audiooutput.h"
#include "spectrumblock.h"
#include "../waitforvalue.h"

#include <QtTest>

#include <cmath>
#include <cstring>

using namespace rq;

class TestAudioOutput : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void spectrumJoinsTheSoundAcrossWhatWasLetGo();
};

namespace {

constexpr int kRate = 44100;
// A tone at the centre of a bin of the spectrum's window.
constexpr int kToneBin = 93;
constexpr double kToneHz = kToneBin * double(kRate) / SpectrumAnalyser::kWindow;

// frames of the tone from pts on; the phase runs on from the frames made before, wherever they are stamped.
FrameQueue::Entry tone(double pts, int frames, int64_t &made)
{
    FramePtr frame(av_frame_alloc());
    frame->format = AV_SAMPLE_FMT_S16;
    frame->sample_rate = kRate;
    av_channel_layout_default(&frame->ch_layout, AudioDecoder::kChannels);
    frame->nb_samples = frames;
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return {};
    auto *samples = reinterpret_cast<int16_t *>(frame->data[0]);
    for (int i = 0; i < frames; ++i, ++made)
        samples[2 * i] = samples[2 * i + 1] = int16_t(std::lround(16000 * std::sin(2 * M_PI * kToneHz * made / kRate)));
    FrameQueue::Entry entry;
    entry.frame = std::move(frame);
    entry.pts = pts;
    entry.duration = double(frames) / kRate;
    return entry;
}

// The spectrum of the window that ends at heard (seconds), and where it ends.
Spectrum spectrumAt(SpectrumAnalyser &analyser, double heard)
{
    unsigned char *block = analyser.block(heard);
    if (!block)
        return {};
    const Spectrum s = spectrumOf(block);
    SpectrumAnalyser::release(block);
    return s;
}

// Where the latest sound played ends, microseconds.
quint64 playedTo(SpectrumAnalyser &analyser)
{
    return spectrumAt(analyser, 1e9).time;
}

}

void TestAudioOutput::initTestCase()
{
    qputenv("ZR_AUDIO", "null");
}

// The silent output lets go of the sound the clock has passed (a busy machine wakes its thread late). That sound was
// not played, nor was it silence: the window of the spectrum joins the sound played before it to the sound after.
void TestAudioOutput::spectrumJoinsTheSoundAcrossWhatWasLetGo()
{
    SyncState sync;
    SpectrumAnalyser analyser;
    FrameQueue chunks(16);
    AudioOutput output(sync, analyser);
    QVERIFY(output.open(kRate, std::string(), false));
    output.attach(&chunks);
    int64_t made = 0;
    QVERIFY(chunks.push(tone(0, 2 * kRate, made)));
    sync.clock.set(0);
    sync.paused = false;
    sync.clock.setPaused(false);
    output.setPaused(false);
    QVERIFY(waitForValue([&] { return playedTo(analyser); }, [](quint64 to) { return to >= 500000; }, 10000)
            >= 500000);
    // The clock stops, as a picture may hold it, then stands further on: the rest of the first tone is let go, and
    // the tone after it played from the clock.
    sync.clock.resumeHeld();
    const double at = 5.0;
    sync.clock.set(at);
    constexpr int kAfter = 300;
    QVERIFY(chunks.push(tone(at - 0.1, int(0.1 * kRate) + kAfter, made)));
    const quint64 end = quint64((at + double(kAfter) / kRate) * 1e6);
    QVERIFY(waitForValue([&] { return playedTo(analyser); }, [=](quint64 to) { return to + 1 >= end; }, 10000) + 1
            >= end);
    for (const double heard : {at, at + double(kAfter) / kRate}) {
        const Spectrum s = spectrumAt(analyser, heard);
        QVERIFY2(!s.silent, qPrintable(QStringLiteral("silence at %1 s").arg(heard)));
        QVERIFY2(qAbs(s.peak - kToneBin) <= 1, qPrintable(QStringLiteral("bin %1 at %2 s").arg(s.peak).arg(heard)));
    }
    output.setPaused(true);
    output.close();
}

QTEST_GUILESS_MAIN(TestAudioOutput)
#include "tst_audiooutput.moc"
