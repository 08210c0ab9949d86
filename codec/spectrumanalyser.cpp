#include "codec/spectrumanalyser.h"

#include "codec/numeric.h"

#include <algorithm>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavutil/mem.h>
#include <libavutil/tx.h>
}

namespace rq {

namespace {
// The scale of the magnitudes: 80 dB below a full-scale sine is 0, a full-scale sine is 65535.
constexpr double kFloorDb = -80.0;
}

SpectrumAnalyser::SpectrumAnalyser()
    : m_ring(kRing, 0.0f), m_window(kWindow), m_twiddleRe(kBins), m_twiddleIm(kBins)
{
    for (int i = 0; i < kWindow; ++i)
        m_window[i] = float(0.5 - 0.5 * std::cos(2.0 * M_PI * i / (kWindow - 1)));
    for (int k = 0; k < kBins; ++k) {
        m_twiddleRe[k] = float(std::cos(2.0 * M_PI * k / kWindow));
        m_twiddleIm[k] = float(-std::sin(2.0 * M_PI * k / kWindow));
    }
    const float scale = 1.0f;
    av_tx_fn fn = nullptr;
    m_in = static_cast<float *>(av_malloc(sizeof(AVComplexFloat) * kBins));
    m_out = static_cast<float *>(av_malloc(sizeof(AVComplexFloat) * kBins));
    if (m_in && m_out && av_tx_init(&m_fft, &fn, AV_TX_FLOAT_FFT, 0, kBins, &scale, 0) == 0)
        m_transform = fn;
}

SpectrumAnalyser::~SpectrumAnalyser()
{
    av_tx_uninit(&m_fft);
    av_free(m_in);
    av_free(m_out);
}

void SpectrumAnalyser::reset(int rate)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::fill(m_ring.begin(), m_ring.end(), 0.0f);
    m_pos = 0;
    m_rate = rate;
    m_pts = 0;
    m_speed = 1;
}

void SpectrumAnalyser::feed(const int16_t *samples, int frames, double lastPts, double speed, bool joined)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Sound after a gap in the stamps (a link of pictures alone, damage): the gap was heard as silence.
    const double step = (speed > 0 ? speed : 1) / std::max(1, m_rate);
    const double gap = (lastPts - frames * step - m_pts) / step;
    if (!joined && gap * 1000 > m_rate) {
        for (int i = int(std::min<double>(gap, kRing)); i > 0; --i) {
            m_ring[m_pos] = 0.0f;
            m_pos = (m_pos + 1) % kRing;
        }
    }
    for (int i = 0; i < frames; ++i) {
        m_ring[m_pos] = (samples[2 * i] + samples[2 * i + 1]) / 65536.0f;
        m_pos = (m_pos + 1) % kRing;
    }
    m_pts = lastPts;
    m_speed = speed > 0 ? speed : 1;
}

unsigned char *SpectrumAnalyser::block(double heard)
{
    const uint32_t payload = kBins * 2;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_rate <= 0 || !m_transform)
        return nullptr;
    // Samples between the one heard and the latest one sent.
    const double ahead = (m_pts - heard) / m_speed * m_rate;
    const int back = ahead > 0 ? int(std::min<double>(std::lround(ahead), kRing - kWindow)) : 0;
    const int start = (m_pos - back - kWindow + 2 * kRing) % kRing;
    auto *in = reinterpret_cast<AVComplexFloat *>(m_in);
    auto *z = reinterpret_cast<AVComplexFloat *>(m_out);
    // Even samples as the real parts, odd ones as the imaginary parts.
    for (int n = 0; n < kBins; ++n) {
        const int i = 2 * n;
        const int at = (start + i) % kRing;
        in[n].re = m_ring[at] * m_window[i];
        in[n].im = m_ring[(at + 1) % kRing] * m_window[i + 1];
    }
    m_transform(m_fft, z, in, sizeof(AVComplexFloat));

    auto *block = new unsigned char[kHeader + payload]();
    std::memcpy(block, "RQAB", 4);
    const uint64_t micros = saturated<uint64_t>((m_pts - back * m_speed / m_rate) * 1e6);
    const uint32_t bins = kBins;
    const uint64_t rate64 = uint64_t(m_rate);
    std::memcpy(block + 8, &micros, 8);
    std::memcpy(block + 16, &bins, 4);
    std::memcpy(block + 24, &rate64, 8);
    std::memcpy(block + 40, &payload, 4);
    // A full-scale sine under a Hann window peaks at a quarter of the window length; levels are decibels
    // of the power against it, from the floor up to 0 dB.
    const float fullScale = kWindow / 4.0f;
    const float floorPower = fullScale * fullScale * float(std::pow(10.0, kFloorDb / 10.0));
    const float fullPower = fullScale * fullScale;
    auto *values = reinterpret_cast<uint16_t *>(block + kHeader);
    for (int k = 0; k < kBins; ++k) {
        // The spectra of the even (e) and odd (o) samples from the transform of both, then joined.
        const AVComplexFloat a = z[k], b = z[(kBins - k) % kBins];
        const float eRe = 0.5f * (a.re + b.re), eIm = 0.5f * (a.im - b.im);
        const float oRe = 0.5f * (a.im + b.im), oIm = -0.5f * (a.re - b.re);
        const float re = eRe + m_twiddleRe[k] * oRe - m_twiddleIm[k] * oIm;
        const float im = eIm + m_twiddleRe[k] * oIm + m_twiddleIm[k] * oRe;
        const float power = re * re + im * im;
        if (power <= floorPower) {
            values[k] = 0;
        } else if (power >= fullPower) {
            values[k] = 65535;
        } else {
            const float level = (10.0f * std::log10(power / fullPower) - float(kFloorDb)) / -float(kFloorDb);
            values[k] = uint16_t(std::lround(level * 65535.0f));
        }
    }
    return block;
}

void SpectrumAnalyser::release(unsigned char *block)
{
    delete[] block;
}

}
