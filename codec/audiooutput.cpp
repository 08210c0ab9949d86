#include "codec/audiooutput.h"

#include "codec/audiodecoder.h"
#include "codec/globaloptions.h"
#include "codec/numeric.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace rq {

namespace {
// A device paused this long is closed.
constexpr auto kIdleClose = std::chrono::seconds(1);
// A sound server away is tried again this often while playing.
constexpr auto kRetry = std::chrono::seconds(1);
// The open waits this long for the first device: a little more than a server is given to answer.
constexpr auto kOpenWait = std::chrono::milliseconds(2500);
// A clock waiting for the sound, which is not decoded yet, starts without it once the device has played this much
// silence instead (seconds).
constexpr double kMostSoundWait = 1.0;
}

AudioOutput::AudioOutput(SyncState &sync, SpectrumAnalyser &spectrum)
    : m_sync(sync), m_spectrum(spectrum)
{
}

AudioOutput::~AudioOutput()
{
    close();
}

AudioOutput::SdlDevice AudioOutput::openSdl(const char *name)
{
    SDL_AudioSpec want{};
    SDL_AudioSpec have{};
    want.freq = m_rate;
    want.format = AUDIO_S16SYS;
    want.channels = AudioDecoder::kChannels;
    want.samples = uint16_t(bufferSamples());
    want.callback = &AudioOutput::callback;
    want.userdata = this;
    SdlDevice sdl;
    sdl.id = SDL_OpenAudioDevice(name, 0, &want, &have, 0);
    // SDL's dummy driver plays a buffer as soon as it is filled; a real device has about two more queued
    // ahead of it, which the clock must allow for.
    const char *driver = SDL_GetCurrentAudioDriver();
    sdl.dummy = driver && std::strcmp(driver, "dummy") == 0;
    sdl.latency = sdl.dummy ? 0.0 : 2.0 * have.samples / std::max(1, have.freq);
    return sdl;
}

AudioOutput::SdlDevice AudioOutput::openSdlDevice()
{
    if (!m_acquired)
        m_acquired = GlobalOptions::instance().acquireAudio();
    if (!m_acquired)
        return {};
    const char *name = m_deviceName.empty() ? nullptr : m_deviceName.c_str();
    SdlDevice sdl = openSdl(name);
    if (!sdl.id && name)
        sdl = openSdl(nullptr);
    return sdl;
}

void AudioOutput::useSdl(const SdlDevice &sdl)
{
    m_device = sdl.id;
    m_latency = sdl.latency;
    // The dummy driver's pace is its own, not real time: it takes the pace of the clock as a silent sink does.
    m_silent = sdl.dummy;
    m_sync.deviceClock = !sdl.dummy;
    m_output = Output::Sdl;
    SDL_PauseAudioDevice(m_device, m_paused ? 1 : 0);
}

void AudioOutput::playSilently()
{
    m_latency = 0;
    m_silent = true;
    m_sync.deviceClock = false;
    const auto period = std::chrono::nanoseconds(int64_t(bufferSamples()) * 1000000000 / m_rate);
    m_sink = std::make_unique<SilentSink>(bufferSamples() * AudioDecoder::kBytesPerFrame, period,
                                          [this](uint8_t *stream, int length) { fill(stream, length); });
    m_sink->setPaused(m_paused);
    m_output = Output::Silent;
}

bool AudioOutput::open(int rate, const std::string &device, bool alone)
{
    close();
    if (rate <= 0)
        return false;
    m_rate = rate;
    m_alone = alone;
    m_deviceName = device;
    m_spectrum.reset(rate);
    std::unique_lock<std::mutex> lock(m_deviceMutex);
    m_pausedAt = std::chrono::steady_clock::now();
    if (GlobalOptions::nullAudio()) {
        playSilently();
        return true;
    }
    m_server = std::make_unique<PulseDevice>(
        [this](uint8_t *stream, int length, double latency) {
            m_latency = latency;
            fill(stream, length);
        },
        [this] { m_deviceChanged.notify_all(); });
    m_closing = false;
    m_opening = true;
    m_keeper = std::thread(&AudioOutput::keepDevice, this);
    // A device that takes longer is not waited for: the sound starts silently, and goes to it once it opens.
    if (!m_deviceChanged.wait_for(lock, kOpenWait, [this] { return !m_opening; }))
        playSilently();
    return true;
}

int AudioOutput::bufferSamples() const
{
    if (!m_alone)
        return m_rate <= 24000 ? 512 : 1024;
    int samples = 256;
    while (samples * 2 <= m_rate / 10)
        samples *= 2;
    return samples;
}

void AudioOutput::close()
{
    // The keeper may be waiting for a server that does not answer: the wait ends at once.
    if (m_server)
        m_server->cancel();
    {
        std::lock_guard<std::mutex> lock(m_deviceMutex);
        m_closing = true;
    }
    m_deviceChanged.notify_all();
    if (m_keeper.joinable())
        m_keeper.join();
    if (m_device) {
        SDL_CloseAudioDevice(m_device);
        m_device = 0;
    }
    m_server.reset();
    m_output = Output::None;
    m_opening = false;
    m_awaitServer = false;
    m_sink.reset();
    if (m_acquired) {
        GlobalOptions::instance().releaseAudio();
        m_acquired = false;
    }
    m_current = FrameQueue::Entry();
    m_hasCurrent = false;
}

void AudioOutput::setPaused(bool paused)
{
    {
        std::lock_guard<std::mutex> lock(m_deviceMutex);
        m_paused = paused;
        if (paused)
            m_pausedAt = std::chrono::steady_clock::now();
        else if (m_awaitServer)
            m_retryAt = std::chrono::steady_clock::now();
        switch (m_output) {
        case Output::Server:
            m_server->setPaused(paused);
            break;
        case Output::Sdl:
            SDL_PauseAudioDevice(m_device, paused ? 1 : 0);
            break;
        case Output::Silent:
            m_sink->setPaused(paused);
            break;
        case Output::None:
            break;
        }
    }
    m_deviceChanged.notify_all();
}

void AudioOutput::tryDevice(std::unique_lock<std::mutex> &lock, bool orSdl)
{
    const bool paused = m_paused;
    lock.unlock();
    const PulseDevice::Answer answer =
        m_server->open(m_rate, bufferSamples() * AudioDecoder::kBytesPerFrame, m_deviceName, paused);
    // SDL only where no server answers at all: its own connection to a server that hangs would wait for it too.
    const SdlDevice sdl = answer == PulseDevice::Answer::Refused && orSdl ? openSdlDevice() : SdlDevice();
    lock.lock();
    m_opening = false;
    m_deviceChanged.notify_all();
    if (m_closing) {
        if (sdl.id)
            SDL_CloseAudioDevice(sdl.id);
        return;
    }
    if (answer == PulseDevice::Answer::Opened || sdl.id) {
        // The SDL device taken while no server ran gives way to the server.
        if (m_output == Output::Sdl) {
            SDL_CloseAudioDevice(m_device);
            m_device = 0;
        }
        m_sink.reset();
        m_output = Output::None;
    }
    if (answer == PulseDevice::Answer::Opened) {
        // Set before the stream starts: it asks for its first sound at once.
        m_latency = 0;
        m_silent = false;
        m_sync.deviceClock = true;
        if (m_server->start(m_paused))
            m_output = Output::Server;
    } else if (sdl.id) {
        useSdl(sdl);
    }
    if (m_output == Output::None)
        playSilently();
    // Silent, or on SDL for want of a server: the server is tried again.
    m_awaitServer = m_output != Output::Server;
    m_retryAt = std::chrono::steady_clock::now() + kRetry;
}

void AudioOutput::keepDevice()
{
    std::unique_lock<std::mutex> lock(m_deviceMutex);
    while (!m_closing) {
        const auto now = std::chrono::steady_clock::now();
        if (m_output == Output::Server && m_server->lost()) {
            // The server went away or stopped taking sound: the clock runs on without it, from where it stands.
            m_server->close();
            m_sync.clock.runFreely();
            playSilently();
            m_awaitServer = true;
            m_retryAt = now + kRetry;
            continue;
        }
        if (m_output == Output::None && (m_opening || !m_paused)) {
            tryDevice(lock, true);
            continue;
        }
        auto until = std::chrono::steady_clock::time_point::max();
        if (m_awaitServer && !m_paused) {
            // A server that answers late (it was stopped, or busy starting) is not left waiting for the next try.
            if (now >= m_retryAt || m_server->answered()) {
                tryDevice(lock, false);
                continue;
            }
            until = m_retryAt;
        } else if (m_paused && (m_output == Output::Server || m_output == Output::Sdl)) {
            const auto due = m_pausedAt + kIdleClose;
            if (now >= due) {
                if (m_output == Output::Sdl)
                    SDL_CloseAudioDevice(m_device);
                else
                    m_server->close();
                m_device = 0;
                m_output = Output::None;
                continue;
            }
            until = due;
        } else if (m_output == Output::Server) {
            // A server that goes away says so at once; this bound only covers its word coming just before the wait.
            until = now + kRetry;
        }
        if (until == std::chrono::steady_clock::time_point::max())
            m_deviceChanged.wait(lock);
        else
            m_deviceChanged.wait_until(lock, until);
    }
    // What SDL kept for this thread (its last error, at least) would stay after it: the thread is not one of SDL's.
    SDL_TLSCleanup();
}

void AudioOutput::locked(const std::function<void()> &f)
{
    std::lock_guard<std::mutex> lock(m_deviceMutex);
    switch (m_output) {
    case Output::Server:
        m_server->locked(f);
        break;
    case Output::Sdl:
        SDL_LockAudioDevice(m_device);
        f();
        SDL_UnlockAudioDevice(m_device);
        break;
    case Output::Silent:
        m_sink->locked(f);
        break;
    case Output::None:
        f();
        break;
    }
}

void AudioOutput::attach(FrameQueue *chunks)
{
    locked([&] {
        m_chunks = chunks;
        m_current = FrameQueue::Entry();
        m_hasCurrent = false;
    });
}

void AudioOutput::checkDevice()
{
    std::lock_guard<std::mutex> lock(m_deviceMutex);
    if (m_output != Output::Sdl || SDL_GetAudioDeviceStatus(m_device) != SDL_AUDIO_STOPPED)
        return;
    SDL_CloseAudioDevice(m_device);
    m_device = 0;
    const SdlDevice sdl = openSdl(nullptr);
    if (sdl.id)
        useSdl(sdl);
    else
        playSilently();
}

void AudioOutput::callback(void *self, Uint8 *stream, int length)
{
    // Nothing may leave into SDL's thread.
    try {
        static_cast<AudioOutput *>(self)->fill(stream, length);
    } catch (const std::exception &) {
        std::memset(stream, 0, size_t(length));
    }
}

void AudioOutput::fill(uint8_t *stream, int length)
{
    const auto started = MediaClock::Clock::now();
    const int bytesPerFrame = AudioDecoder::kBytesPerFrame;
    const double bytesPerSecond = double(m_rate) * bytesPerFrame;
    const int serial = m_sync.serial;
    const int volume = m_sync.volume;
    // The clock shows the picture that belongs with the sound heard delay seconds ago.
    const double delay = m_sync.audioDelayMicros / 1e6;
    int written = 0;
    // Where the sound given starts; a medium's first samples may be stamped a little before 0.
    double firstPts = 0;
    bool gave = false;
    double speed = 1;  // media seconds per second played, of the first chunk
    bool ended = false;
    // Nothing is heard: the clock runs on the wall clock, and the sound it has passed is let go unplayed.
    double clockAtStart = m_silent && !m_sync.paused ? m_sync.clock.now() : -1;
    double behind = clockAtStart;
    bool starved = false;
    while (!m_sync.paused && written < length) {
        if (!m_hasCurrent) {
            if (!m_chunks || !m_chunks->pop(m_current)) {
                starved = true;
                break;
            }
            m_hasCurrent = true;
        }
        if (m_current.serial != serial || m_current.end) {
            ended = ended || (m_current.serial == serial && m_current.end);
            m_current = FrameQueue::Entry();
            m_hasCurrent = false;
            continue;
        }
        const int total = m_current.frame->nb_samples * bytesPerFrame;
        // A chunk played at another speed covers more or less of the medium than its length.
        const double perByte = total > 0 ? m_current.duration / total : 1 / bytesPerSecond;
        const double skipUntil = std::max<double>(m_sync.audioSkipUntil, behind);
        if (skipUntil >= 0) {
            const double audioSkipUntil = skipUntil - delay;
            if (m_current.pts + m_current.duration <= audioSkipUntil) {
                m_current = FrameQueue::Entry();
                m_hasCurrent = false;
                m_letGo = true;
                continue;
            }
            // Damaged timestamps may put the target anywhere: only the chunk itself can be skipped.
            const double frames = (audioSkipUntil - m_current.pts) / perByte / bytesPerFrame;
            const int skip = int(std::clamp(frames, 0.0, double(total / bytesPerFrame))) * bytesPerFrame;
            m_letGo = m_letGo || skip > m_current.consumed;
            m_current.consumed = std::max(m_current.consumed, skip);
            m_sync.audioSkipUntil = -1;
            behind = -1;
        }
        // Nor is sound played before the clock reaches it: music that starts after the pictures waits for its
        // time, while the device plays silence. Sound further ahead than a picture is ever waited for is stamped
        // apart from the pictures: then the clock goes to it (a device's with the sound it plays).
        // A device's sound that follows what it was given last plays on, however quickly it asks for more.
        // Times of the medium: the buffer and the device's latency cover more or less of it at another speed.
        const double at = m_current.pts + m_current.consumed * perByte;
        const double buffer = length * perByte;
        // Where the sound given before it ends: in this buffer, or the one before.
        const double before = gave ? firstPts + written / bytesPerSecond * speed : m_soundEnd;
        const bool follows = (gave || m_soundSerial == serial) && at - before <= buffer;
        // Sound after a gap in the stamps (a link of pictures alone, damage) is not joined to the sound before it:
        // the rest of the buffer is silence, and the sound waits for its time.
        if (gave && !follows)
            break;
        if (written == 0 && (clockAtStart >= 0 || !follows)) {
            // Where the clock will be when the device plays what it is given now.
            const double heard = clockAtStart >= 0 ? clockAtStart
                                                   : m_sync.clock.now() + m_latency * perByte * bytesPerSecond;
            const double ahead = at - (heard - delay);
            if (ahead > m_sync.farAhead) {
                if (clockAtStart >= 0) {
                    clockAtStart = at + delay;
                    m_sync.clock.set(clockAtStart);
                }
            } else if (ahead > buffer) {
                break;
            } else if (!follows && ahead > 0) {
                // Within this buffer: silence until its time.
                written = int(ahead / perByte) / bytesPerFrame * bytesPerFrame;
                if (written >= length) {
                    written = 0;
                    break;
                }
                std::memset(stream, 0, size_t(written));
            }
        }
        const int n = std::min(length - written, total - m_current.consumed);
        if (!gave) {
            gave = true;
            firstPts = m_current.pts + (m_current.consumed - written) * perByte;
            speed = perByte * bytesPerSecond;
        }
        const auto *in = reinterpret_cast<const int16_t *>(m_current.frame->data[0] + m_current.consumed);
        auto *out = reinterpret_cast<int16_t *>(stream + written);
        // The full volume, 200, is the source's own level; below it the samples scale down linearly.
        if (volume == 200) {
            std::memcpy(out, in, size_t(n));
        } else {
            for (int i = 0; i < n / 2; ++i)
                out[i] = int16_t(int(in[i]) * volume / 200);
        }
        written += n;
        m_current.consumed += n;
        if (m_current.consumed >= total) {
            m_current = FrameQueue::Entry();
            m_hasCurrent = false;
        }
    }
    std::memset(stream + written, 0, size_t(length - written));
    // The device plays: the clock waiting for it runs, with the sound or, when none of the medium came, from
    // where it stands; never further than what the device was given, which a sound server may hold a while
    // before it plays it.
    if (gave) {
        m_soundSerial = serial;
        m_soundEnd = firstPts + written / bytesPerSecond * speed;
    }
    // Sound that ran out, or none, while the reader waits for the part of the medium after it to be found (a link of a
    // chained Ogg file not walked yet): the clock runs on in silence to the end of what was found, its sound or the
    // pictures decoded after it (a link of pictures alone), and stands there until more comes, as it waits for the
    // sound after a seek.
    const bool toCome = starved && !ended;
    const double found = std::max(m_soundSerial == serial ? m_soundEnd : -std::numeric_limits<double>::infinity(),
                                  m_sync.picturesTo(serial));
    m_heldForInput = toCome && std::isfinite(found) && (m_heldForInput || m_sync.inputWaits);
    if (!m_silent && gave) {
        m_starvedFor = 0;
        const double given = firstPts + delay + length / bytesPerSecond * speed;
        m_sync.clock.follow(firstPts + delay - m_latency * speed, started, speed, given);
    } else if (!m_sync.paused) {
        // A clock waiting for sound still to be decoded waits on, silently as with a device; however long while the
        // reader waits, then a while for the decoder.
        const double seconds = length / bytesPerSecond;
        const bool waiting = !gave && toCome && (m_heldForInput || m_sync.clock.awaitingSound());
        m_starvedFor = waiting && !m_sync.inputWaits ? m_starvedFor + seconds : 0;
        if (m_starvedFor >= kMostSoundWait)
            m_heldForInput = false;
        if (!waiting || m_heldForInput || m_starvedFor >= kMostSoundWait) {
            if (m_silent)
                m_sync.clock.playsSilence(std::numeric_limits<double>::infinity(), 0, m_sync.speed);
            else
                m_sync.clock.playsSilence(seconds, m_latency, m_sync.speed);
        }
    }
    if (m_heldForInput && !m_sync.paused)
        m_sync.clock.holdAt(found + delay);
    if (gave) {
        // The window never joins the sound from before a seek to the first samples after it.
        if (serial != m_spectrumSerial) {
            m_spectrum.reset(m_rate);
            m_spectrumSerial = serial;
        }
        m_spectrum.feed(reinterpret_cast<const int16_t *>(stream), written / bytesPerFrame,
                        firstPts + written / bytesPerSecond * speed, speed, m_letGo);
        m_letGo = false;
    }
    if (ended) {
        double left = written / bytesPerSecond + m_latency;
        // Silently, the sound ends when the clock reaches its last sample, which may lie ahead of the clock.
        if (clockAtStart >= 0 && gave)
            left = std::max(0.0, (firstPts + written / bytesPerSecond * speed + delay - clockAtStart)
                                     / std::max(0.01, m_sync.clock.speed()));
        const auto endsAt = started + std::chrono::duration_cast<MediaClock::Clock::duration>(
                                          std::chrono::duration<double>(left));
        m_sync.audioEndsAt = std::chrono::duration_cast<std::chrono::nanoseconds>(endsAt.time_since_epoch()).count();
    }
}

}
