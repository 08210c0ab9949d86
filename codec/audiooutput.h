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
// usable device (ZR_AUDIO=null, no driver, no device, a server that does not answer) a silent sink of its own takes
// the samples instead; then the clock keeps to the wall clock, and the sink lets go of the sound the clock has
// passed. A server that goes away or stops taking sound leaves the sink playing, and is tried again each second
// while playing, at each play, and as soon as a connection it did not answer in time is answered; so is a server
// that was not there when an SDL device was taken instead. Once it answers the sound goes on there from the position
// then. A device paused
// for a while is closed, so that a paused player costs the sound system nothing (SDL would feed it silence), and
// opened again to play. Devices are opened by a keeper thread of the output's own, outside the lock the calls take:
// no call waits for a server, and the open waits for the first device no longer than a server is given to answer.
class AudioOutput
{
public:
    AudioOutput(SyncState &sync, SpectrumAnalyser &spectrum);
    ~AudioOutput();
    AudioOutput(const AudioOutput &) = delete;
    AudioOutput &operator=(const AudioOutput &) = delete;

    // alone: no pictures go with the sound, so larger buffers may keep the device's thread asleep longer.
    bool open(int rate, const std::string &device, bool alone);
    void close();
    // Takes its sound from chunks from now on; none (null) while the pipeline is built anew. The device, and what
    // was found of the sound server, stay: a pipeline built anew (another track or program) plays on them at
    // once, at the rate the device was opened with.
    void attach(FrameQueue *chunks);
    int rate() const { return m_rate; }
    void setPaused(bool paused);
    // Runs f while the callback cannot run.
    void locked(const std::function<void()> &f);
    // Goes on with the default device, or silently, when the SDL device went away.
    void checkDevice();

private:
    // Where the sound goes; nowhere while the first device opens, or after the device was let go while paused.
    enum class Output { None, Server, Sdl, Silent };
    struct SdlDevice {
        SDL_AudioDeviceID id = 0;
        double latency = 0;
        bool dummy = false;
    };

    static void callback(void *self, Uint8 *stream, int length);
    void fill(uint8_t *stream, int length);
    // An SDL device, paused; its id is 0 when none opens.
    SdlDevice openSdl(const char *name);
    // SDL's device named, else its default one.
    SdlDevice openSdlDevice();
    void useSdl(const SdlDevice &sdl);
    void playSilently();
    // The keeper's try, with the lock given up meanwhile: the server's stream, else (orSdl) an SDL device where no
    // server answers at all; when neither opens, the sound plays silently and the server is tried again a second
    // after this try.
    void tryDevice(std::unique_lock<std::mutex> &lock, bool orSdl);
    // The keeper's thread: opens the device, closes one paused for a while, and goes silent when the server goes
    // away, trying it again each second while playing; ends when the output closes.
    void keepDevice();
    // Samples in one buffer. With pictures about 20 ms, so that the clock moves in steps no coarser than that;
    // sound alone takes the largest power of two within 100 ms, so that the device's thread wakes about ten
    // times a second: the level bars' spectrum follows the sound heard within the buffers, not their edges.
    int bufferSamples() const;

    SyncState &m_sync;
    SpectrumAnalyser &m_spectrum;
    // Guards the devices against the keeper's thread.
    std::mutex m_deviceMutex;
    std::condition_variable m_deviceChanged;
    std::unique_ptr<PulseDevice> m_server;
    SDL_AudioDeviceID m_device = 0;
    std::string m_deviceName;
    Output m_output = Output::None;
    // The keeper opens the first device.
    bool m_opening = false;
    // Silent, or on an SDL device, for want of a sound server, which is tried again at m_retryAt.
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
    // Touched by the callback, and by attach() while the callback cannot run.
    FrameQueue *m_chunks = nullptr;
    FrameQueue::Entry m_current;
    // The seek serial of the sound the spectrum holds.
    int m_spectrumSerial = -1;
    // Sound was let go unplayed since the spectrum was last fed: what follows joins on to what it holds.
    bool m_letGo = false;
    bool m_hasCurrent = false;
    // Where the sound last given ends, and of which seek serial.
    double m_soundEnd = 0;
    int m_soundSerial = -1;
    // Seconds of silence played while the clock waited for sound still to be decoded, the reader waiting no more.
    double m_starvedFor = 0;
    // The sound ran out, or none came, while the reader waited: the clock runs no further than what was found.
    bool m_heldForInput = false;
};

}

#endif
