#ifndef RQ_SPECTRUMANALYSER_H
#define RQ_SPECTRUMANALYSER_H

#include <cstdint>
#include <mutex>
#include <vector>

struct AVTXContext;

namespace rq {

// Keeps the latest samples sent to the audio device and turns them, on request, into the audio block of the
// C interface: a Hann-windowed spectrum on a decibel scale of the window that ends at the sound heard, which
// may lie a buffer or more behind the latest sample sent. The window is real, so a transform of half its
// length over its even and odd samples gives the spectrum.
class SpectrumAnalyser
{
public:
    static constexpr int kWindow = 1024;
    static constexpr int kBins = kWindow / 2;
    static constexpr int kHeader = 44;
    // Samples kept: a window behind the largest buffers at the highest rate, and the device's queue.
    static constexpr int kRing = 1 << 16;

    SpectrumAnalyser();
    ~SpectrumAnalyser();
    SpectrumAnalyser(const SpectrumAnalyser &) = delete;
    SpectrumAnalyser &operator=(const SpectrumAnalyser &) = delete;

    // rate 0: no audio, no block.
    void reset(int rate);
    // Interleaved signed 16-bit stereo; lastPts is the position of the last sample in seconds, speed the
    // seconds of the medium a second of the samples plays. A gap in the stamps before them is heard as silence,
    // unless joined: the sound there was let go unheard, and these samples follow the ones before.
    void feed(const int16_t *samples, int frames, double lastPts, double speed, bool joined = false);
    // heard: the position of the sound heard now, in seconds; the window ends there, or at the oldest
    // sample kept or the latest one sent when it lies beyond them. The header's time is the window's end.
    unsigned char *block(double heard);
    static void release(unsigned char *block);

private:
    std::mutex m_mutex;
    std::vector<float> m_ring;
    int m_pos = 0;
    int m_rate = 0;
    double m_pts = 0;
    double m_speed = 1;
    std::vector<float> m_window;
    // e^(-2 pi i k / kWindow), which joins the halves' spectra.
    std::vector<float> m_twiddleRe;
    std::vector<float> m_twiddleIm;
    AVTXContext *m_fft = nullptr;
    // av_tx wants buffers aligned for its SIMD code.
    float *m_in = nullptr;
    float *m_out = nullptr;
    void (*m_transform)(AVTXContext *, void *, void *, ptrdiff_t) = nullptr;
};

}

#endif
