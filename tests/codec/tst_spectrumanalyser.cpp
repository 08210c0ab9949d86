// The audio block of the level bars: a spectrum on a decibel scale from 80 dB below a full-scale sine
// (0) up to a full-scale sine (65535), with its header.
#include "codec/spectrumanalyser.h"

#include <QtTest>

#include <cmath>
#include <cstring>
#include <vector>

using rq::SpectrumAnalyser;

class tst_SpectrumAnalyser : public QObject
{
    Q_OBJECT

private slots:
    void sineLevels_data();
    void sineLevels();
    void silenceIsZero();
    void header();
    void noRateNoBlock();
    void windowEndsAtTheSoundHeard_data();
    void windowEndsAtTheSoundHeard();
    void gapInTheStampsIsSilent();
};

namespace {

constexpr int kRate = 48000;

// Interleaved stereo sine with the same sound on both sides.
std::vector<int16_t> sine(double hz, double amplitude, int frames)
{
    std::vector<int16_t> samples(size_t(frames) * 2);
    for (int i = 0; i < frames; ++i)
        samples[2 * i] = samples[2 * i + 1] = int16_t(std::lround(32767 * amplitude * std::sin(2 * M_PI * hz * i / kRate)));
    return samples;
}

std::vector<quint16> values(const unsigned char *block)
{
    quint32 length = 0;
    std::memcpy(&length, block + 40, 4);
    std::vector<quint16> v(length / 2);
    std::memcpy(v.data(), block + SpectrumAnalyser::kHeader, length);
    return v;
}

}

void tst_SpectrumAnalyser::sineLevels_data()
{
    QTest::addColumn<int>("bin");
    QTest::addColumn<double>("decibels");
    // Frequencies at the centre of a bin, so that the whole sine falls in it.
    QTest::newRow("full scale") << 93 << 0.0;
    QTest::newRow("-20 dB") << 40 << -20.0;
    QTest::newRow("-60 dB") << 200 << -60.0;
    QTest::newRow("-6 dB, high") << 480 << -6.0;
    QTest::newRow("-40 dB, low") << 5 << -40.0;
}

// The sine's bin carries its level in decibels; bins four or more away lie at least 30 dB below it.
void tst_SpectrumAnalyser::sineLevels()
{
    QFETCH(int, bin);
    QFETCH(double, decibels);
    SpectrumAnalyser analyser;
    analyser.reset(kRate);
    const std::vector<int16_t> samples = sine(bin * double(kRate) / SpectrumAnalyser::kWindow,
                                              std::pow(10.0, decibels / 20.0), 3000);
    analyser.feed(samples.data(), 3000, 1.0, 1.0);
    unsigned char *block = analyser.block(1.0);
    QVERIFY(block);
    const std::vector<quint16> v = values(block);
    SpectrumAnalyser::release(block);
    QCOMPARE(int(v.size()), SpectrumAnalyser::kBins);

    const double expected = (decibels + 80.0) / 80.0 * 65535.0;
    // 0.1 dB
    QVERIFY2(std::abs(v[size_t(bin)] - expected) <= 82, qPrintable(QString("%1 for %2").arg(v[size_t(bin)]).arg(expected)));
    const double below = v[size_t(bin)] - 30.0 / 80.0 * 65535.0;
    for (int k = 0; k < SpectrumAnalyser::kBins; ++k) {
        if (std::abs(k - bin) >= 4)
            QVERIFY2(v[size_t(k)] <= qMax(0.0, below), qPrintable(QString("bin %1: %2").arg(k).arg(v[size_t(k)])));
    }
}

void tst_SpectrumAnalyser::silenceIsZero()
{
    SpectrumAnalyser analyser;
    analyser.reset(kRate);
    // Loud sound first: the silence after it fills the whole window.
    const std::vector<int16_t> loud = sine(1000, 1.0, 2000);
    analyser.feed(loud.data(), 2000, 0.5, 1.0);
    const std::vector<int16_t> quiet(2 * SpectrumAnalyser::kWindow, 0);
    analyser.feed(quiet.data(), SpectrumAnalyser::kWindow, 1.0, 1.0);
    unsigned char *block = analyser.block(1.0);
    QVERIFY(block);
    const std::vector<quint16> v = values(block);
    SpectrumAnalyser::release(block);
    QCOMPARE(v, std::vector<quint16>(SpectrumAnalyser::kBins, 0));
}

void tst_SpectrumAnalyser::header()
{
    SpectrumAnalyser analyser;
    analyser.reset(44100);
    const std::vector<int16_t> samples = sine(440, 0.5, 100);
    analyser.feed(samples.data(), 100, 2.25, 1.0);
    unsigned char *block = analyser.block(2.25);
    QVERIFY(block);
    quint64 micros = 0, rate = 0;
    quint32 bins = 0, length = 0;
    std::memcpy(&micros, block + 8, 8);
    std::memcpy(&bins, block + 16, 4);
    std::memcpy(&rate, block + 24, 8);
    std::memcpy(&length, block + 40, 4);
    SpectrumAnalyser::release(block);
    QCOMPARE(micros, quint64(2250000));
    QCOMPARE(bins, quint32(SpectrumAnalyser::kBins));
    QCOMPARE(rate, quint64(44100));
    QCOMPARE(length, quint32(SpectrumAnalyser::kBins * 2));
}

void tst_SpectrumAnalyser::noRateNoBlock()
{
    SpectrumAnalyser analyser;
    QVERIFY(!analyser.block(0));
    analyser.reset(kRate);
    analyser.reset(0);
    QVERIFY(!analyser.block(0));
}

void tst_SpectrumAnalyser::windowEndsAtTheSoundHeard_data()
{
    QTest::addColumn<double>("speed");
    QTest::addColumn<double>("heard");  // seconds after the end of the sine
    QTest::addColumn<bool>("loud");
    QTest::addColumn<double>("windowEnd");  // the block's time, seconds after the end of the sine
    const double buffer = 4096.0 / kRate;
    const double oldest = (SpectrumAnalyser::kRing - SpectrumAnalyser::kWindow) / double(kRate);
    QTest::newRow("end of the sine") << 1.0 << 0.0 << true << 0.0;
    QTest::newRow("inside the silence") << 1.0 << buffer / 2 << false << buffer / 2;
    QTest::newRow("latest sample") << 1.0 << buffer << false << buffer;
    QTest::newRow("beyond the latest sample") << 1.0 << 5.0 << false << buffer;
    QTest::newRow("before the oldest sample") << 1.0 << -100.0 << false << buffer - oldest;
    QTest::newRow("double speed, end of the sine") << 2.0 << 0.0 << true << 0.0;
    QTest::newRow("double speed, inside the silence") << 2.0 << buffer << false << buffer;
}

// A loud sine then a buffer of silence: the window ends at the sound heard, kept within the samples held.
void tst_SpectrumAnalyser::windowEndsAtTheSoundHeard()
{
    QFETCH(double, speed);
    QFETCH(double, heard);
    QFETCH(bool, loud);
    QFETCH(double, windowEnd);
    SpectrumAnalyser analyser;
    analyser.reset(kRate);
    const int bin = 93;
    const std::vector<int16_t> sound = sine(bin * double(kRate) / SpectrumAnalyser::kWindow, 1.0, 4096);
    const double sineEnd = 10.0;
    analyser.feed(sound.data(), 4096, sineEnd, speed);
    const std::vector<int16_t> quiet(2 * 4096, 0);
    analyser.feed(quiet.data(), 4096, sineEnd + 4096.0 / kRate * speed, speed);
    unsigned char *block = analyser.block(sineEnd + heard * speed);
    QVERIFY(block);
    quint64 micros = 0;
    std::memcpy(&micros, block + 8, 8);
    const std::vector<quint16> v = values(block);
    SpectrumAnalyser::release(block);
    QVERIFY2(std::abs(double(micros) - (sineEnd + windowEnd * speed) * 1e6) <= 50,
             qPrintable(QString::number(micros)));
    if (loud)
        QVERIFY2(v[size_t(bin)] >= 65535 - 82, qPrintable(QString::number(v[size_t(bin)])));
    else
        QCOMPARE(v, std::vector<quint16>(SpectrumAnalyser::kBins, 0));
}

// A sine, then a buffer stamped a second later whose sound starts halfway: heard in the gap or in the buffer's
// silence, the window holds nothing of the sine before the gap.
void tst_SpectrumAnalyser::gapInTheStampsIsSilent()
{
    SpectrumAnalyser analyser;
    analyser.reset(kRate);
    const int bin = 93;
    const double hz = bin * double(kRate) / SpectrumAnalyser::kWindow;
    const std::vector<int16_t> before = sine(hz, 1.0, 4096);
    analyser.feed(before.data(), 4096, 1.0, 1.0);
    std::vector<int16_t> after(2 * 4096, 0);
    const std::vector<int16_t> onset = sine(hz, 1.0, 2048);
    std::copy(onset.begin(), onset.end(), after.begin() + 2 * 2048);
    const double afterStart = 2.0;
    analyser.feed(after.data(), 4096, afterStart + 4096.0 / kRate, 1.0);
    for (const double heard : {afterStart - 0.1, afterStart, afterStart + 1000.0 / kRate}) {
        unsigned char *block = analyser.block(heard);
        QVERIFY(block);
        const std::vector<quint16> v = values(block);
        SpectrumAnalyser::release(block);
        QVERIFY2(v == std::vector<quint16>(SpectrumAnalyser::kBins, 0), qPrintable(QString::number(heard)));
    }
    unsigned char *block = analyser.block(afterStart + 4096.0 / kRate);
    QVERIFY(block);
    QVERIFY(values(block)[size_t(bin)] >= 65535 - 82);
    SpectrumAnalyser::release(block);
}

QTEST_GUILESS_MAIN(tst_SpectrumAnalyser)
#include "tst_spectrumanalyser.moc"
