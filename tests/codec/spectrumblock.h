#ifndef SPECTRUMBLOCK_H
#define SPECTRUMBLOCK_H

#include "codec/rqcodec.h"
#include "waitforvalue.h"

#include <QtGlobal>

#include <cstring>

// The peak bin of the audio block and the block's header values.
struct Spectrum {
    quint64 time = 0;
    quint64 rate = 0;
    quint32 length = 0;
    int peak = -1;
    quint16 peakValue = 0;
    bool silent = true;
};

// What an audio block says; it is the caller's still.
inline Spectrum spectrumOf(const unsigned char *block)
{
    Spectrum s;
    std::memcpy(&s.time, block + 8, 8);
    std::memcpy(&s.rate, block + 24, 8);
    std::memcpy(&s.length, block + 40, 4);
    const auto *values = reinterpret_cast<const quint16 *>(block + 44);
    for (quint32 i = 0; i < s.length / 2; ++i) {
        if (values[i])
            s.silent = false;
        if (values[i] > s.peakValue) {
            s.peakValue = values[i];
            s.peak = int(i);
        }
    }
    return s;
}

inline Spectrum spectrum(uint64_t player)
{
    unsigned char *block = codecGetAudioBuffer(player, 1);
    if (!block)
        return {};
    const Spectrum s = spectrumOf(block);
    codecReleaseAudioBuffer(player, block);
    return s;
}

// A spectrum from this far into a tone (microseconds) holds the tone alone, not its onset.
constexpr quint64 kToneHeard = 200000;

// Waits for a spectrum of the player's latest sound that is as wanted; the last one read.
template <typename Wanted>
inline Spectrum waitForSpectrum(uint64_t player, Wanted wanted)
{
    return waitForValue([player] { return spectrum(player); }, wanted, 30000);
}

inline int binOf(double hz, const Spectrum &s)
{
    return int(hz / (s.rate / 2.0) * (s.length / 2) + 0.5);
}

#endif
