#ifndef RQ_AUDIOOUTPUT_H
#define RQ_AUDIOOUTPUT_H

#include "codec/framequeue.h"
#include "codec/pulsedevice.h"
#include "codec/silentsink.h"
#include "codec/spectrumanalyser.h"
#include "codec/syncstate.h"

#include <SDL2/SDL.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace rq {

// The sound device of an open medium: a stream on the desktop's sound server when one answers, else an SDL device.
// Its callback takes converted sound from the queue, applies the volume, and sets the master clock to the position
// it plays, less the delay until it is heard: the server's own report for each block, or two SDL buffers. Without a
// usable device (ZR_AUDIO=null, no driver, no device) a silent sink of its own takes the samples instead; then the
// clock keeps to the wall clock, and the sink lets go of the sound the clock has passed. A server that goes away
// leaves the sink playing, and is tried again each second while playing, and at each play; once it answers the
// sound goes on there from the position then. A device paused for a while is closed, so that a paused player costs
// the sound system nothing (SDL would feed it silence), and opened again to play.
class AudioOutput
{
public:
    AudioOutput(FrameQueue &chunks, SyncState &sync, SpectrumAnalyser &spectrum);
    ~AudioOutput();
    AudioOutput(const AudioOutput &) = delete;
    AudioOutput &operator=(const AudioOutput &) = delete;

    // alone: no pictures go with the sound, so larger buffers may keep the device's thread asleep longer.
    bool open(int rate, const std::string &device, bool alone);
    void close();
    void setPaused(bool paused);
    // Runs f while the callback cannot run.
    void locked(const std::function<void()> &f);
    // Goes on with the default device, or silently, when the SDL device went away.
    void checkDevice();

private:
    static void callback(void *self, Uint8 *stream, int length);
    void fill(uint8_t *stream, int length);
    // The sound server's stream, else an SDL device (the one named, else the default); false when none opens.
    bool openDevice();
    bool openServer();
    bool openSdl(const char *name);
    void openSilently();
    // Plays or pauses the device, opening it first when it was let go.
    void resumeDevice();
    // Goes from the silent sink to the sound server when it answers; the next try is a second away.
    bool rejoinServer();
    // The keeper's thread: closes a device paused for a while, and goes silent when the server goes away, trying it
    // again each second while playing; ends when the output closes.
    void keepDevice();
    // Samples in one buffer. With pictures about 20 ms, so that the clock moves in steps no coarser than that;
    // sound alone takes the largest power of two within 100 ms, so that the device's thread wakes about ten
    // times a second: the level bars' spectrum follows the sound heard within the buffers, not their edges.
    int bufferSamples() const;

    FrameQueue &m_chunks;
    SyncState &m_sync;
    SpectrumAnalyser &m_spectrum;
    // Guards the devices against the keeper's thread.
    std::mutex m_deviceMutex;
    std::condition_variable m_deviceChanged;
    std::unique_ptr<PulseDevice> m_server;
    SDL_AudioDeviceID m_device = 0;
    std::string m_deviceName;
    // The device was closed while paused and opens again to play.
    bool m_suspended = false;
    // Silent for want of a sound server, which is tried again at m_retryAt.
    bool m_awaitServer = false;
    std::chrono::steady_clock::time_point m_retryAt;
    bool m_closing = false;
    std::chrono::steady_clock::time_point m_pausedAt;
    std::thread m_keeper;
    std::unique_ptr<SilentSink> m_sink;
    bool m_acquired = false;
    bool m_paused = true;
    bool m_silent = false;
    bool m_alone = false;
    int m_rate = 0;
    double m_latency = 0;  // seconds between filling a buffer and hearing its first sample
    // Touched by the callback only.
    FrameQueue::Entry m_current;
    // The seek serial of the sound the spectrum holds.
    int m_spectrumSerial = -1;
    bool m_hasCurrent = false;
    // Where the sound last given ends, and of which seek serial.
    double m_soundEnd = 0;
    int m_soundSerial = -1;
    // Seconds of silence played while the clock waited for sound still to be decoded.
    double m_starvedFor = 0;
};

}

#endif
