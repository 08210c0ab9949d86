#include "codec/pulsedevice.h"

#include "codec/audiodecoder.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace rq {

namespace {
// The longest a connection and its stream may take to come up: a local server answers in milliseconds, one that
// hangs must not hold the player.
constexpr pa_usec_t kAnswerTime = 2000000;
// A stream the server leaves unmade for this long is asked for again, within the time above.
constexpr pa_usec_t kStreamTime = 500000;
// A playing stream asks for a block every few tens of milliseconds: a server that asks for none for this long while
// the stream plays has stopped, or hangs. Until its first request (a sink that was idle may take a second or two to
// start) the server's answers count instead, to a question asked this often (kLookAgain). Requests that came while
// the main loop's own thread could not run are read after the time is up: it is looked at once more a little later.
constexpr pa_usec_t kQuietTime = 1000000;
constexpr pa_usec_t kLookAgain = 250000;
// The server's buffer and the sink's together, in blocks: room for a player's thread that a busy machine lets run
// late, while the sound still follows a change (volume, seek) within a few blocks.
constexpr int kBlocksQueued = 4;
// The reports asked for with each block come with the server's requests, locked to its graph cycle (on a server that
// has one): when the cycle is shorter than a block, once every few cycles. More are asked for in runs, this far apart
// over a block's time, this often (each costs both sides a few wakeups): two of them less than a cycle apart tell the
// cycle.
constexpr pa_usec_t kRunSpacing = 2000;
constexpr pa_usec_t kRunEvery = 500000;
constexpr int kRunsToTell = 3;

double steadyNow()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
}

PulseDevice::PulseDevice(Fill fill, std::function<void()> changed)
    : m_fill(std::move(fill)), m_changed(std::move(changed))
{
    m_loop = pa_threaded_mainloop_new();
    m_running = m_loop && pa_threaded_mainloop_start(m_loop) == 0;
}

PulseDevice::~PulseDevice()
{
    if (!m_loop)
        return;
    if (m_running) {
        pa_threaded_mainloop_lock(m_loop);
        dropStream();
        dropContext();
        pa_threaded_mainloop_unlock(m_loop);
        pa_threaded_mainloop_stop(m_loop);
    }
    pa_threaded_mainloop_free(m_loop);
}

PulseDevice::Answer PulseDevice::connect(pa_usec_t deadline)
{
    // A connection the server has not answered yet is waited on again rather than made anew: a server that hangs
    // holds one of ours, not one more for each try.
    if (!m_context || !PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context))) {
        dropStream();
        dropContext();
        m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "ZRPlayer");
        if (!m_context)
            return Answer::Refused;
        pa_context_set_state_callback(m_context, &PulseDevice::contextChanged, this);
        // Never a server started of our own: tries come again while a server is away.
        pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr);
    }
    waitFor([this] { return pa_context_get_state(m_context) == PA_CONTEXT_READY
                            || !PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context)); },
            deadline);
    const pa_context_state_t state = pa_context_get_state(m_context);
    if (state == PA_CONTEXT_READY)
        return Answer::Opened;
    if (PA_CONTEXT_IS_GOOD(state))
        return Answer::NoAnswer;
    dropContext();
    return Answer::Refused;
}

PulseDevice::Answer PulseDevice::open(int rate, int blockBytes, const std::string &sink, bool paused)
{
    if (!m_running)
        return Answer::Refused;
    const pa_usec_t deadline = pa_rtclock_now() + kAnswerTime;
    pa_threaded_mainloop_lock(m_loop);
    dropStream();
    Answer answer = connect(deadline);
    m_lost = false;
    m_rate = rate;
    m_knowsLatency = false;
    m_written = 0;
    m_played.reset(steadyNow());
    m_cycle.restart();
    m_passedOver = -1;
    m_runAsked = 0;
    m_runs = 0;
    const pa_sample_spec format{PA_SAMPLE_S16NE, uint32_t(rate), uint8_t(AudioDecoder::kChannels)};
    std::vector<std::string> sinks{sink};
    if (!sink.empty())
        sinks.emplace_back();
    bool askedAgain = false;
    for (size_t next = 0; next < sinks.size() && answer == Answer::Opened;) {
        const std::string &name = sinks[next];
        m_stream = pa_stream_new(m_context, "Playback", &format, nullptr);
        if (!m_stream) {
            answer = Answer::Refused;
            break;
        }
        pa_stream_set_state_callback(m_stream, &PulseDevice::streamChanged, this);
        pa_stream_set_write_callback(m_stream, &PulseDevice::writable, this);
        pa_stream_set_latency_update_callback(m_stream, &PulseDevice::timingChanged, this);
        pa_stream_set_underflow_callback(m_stream, &PulseDevice::restarted, this);
        pa_stream_set_started_callback(m_stream, &PulseDevice::restarted, this);
        pa_buffer_attr attr{};
        attr.maxlength = uint32_t(-1);
        attr.tlength = uint32_t(kBlocksQueued * blockBytes);
        attr.prebuf = uint32_t(-1);
        attr.minreq = uint32_t(blockBytes);
        attr.fragsize = uint32_t(-1);
        m_block = blockBytes;
        m_buffer.assign(size_t(blockBytes), 0);
        // The server's timing, kept up to date and interpolated between its reports, gives the latency of each
        // block; the buffer asked for is the whole of it, the sink's part included.
        const auto flags = pa_stream_flags_t(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE
                                             | PA_STREAM_ADJUST_LATENCY | (paused ? PA_STREAM_START_CORKED : 0));
        if (pa_stream_connect_playback(m_stream, name.empty() ? nullptr : name.c_str(), &attr, flags, nullptr,
                                       nullptr) == 0)
            waitFor([this] { return pa_stream_get_state(m_stream) != PA_STREAM_CREATING; },
                    askedAgain ? deadline : std::min(deadline, pa_rtclock_now() + kStreamTime));
        const pa_stream_state_t state = pa_stream_get_state(m_stream);
        if (state == PA_STREAM_READY) {
            // A server that grants less than a block is asked for what it grants.
            if (const pa_buffer_attr *granted = pa_stream_get_buffer_attr(m_stream))
                m_block = std::max<int>(AudioDecoder::kBytesPerFrame,
                                        std::min<int>(m_block, int(granted->tlength) / AudioDecoder::kBytesPerFrame
                                                                   * AudioDecoder::kBytesPerFrame));
            break;
        }
        dropStream();
        if (state == PA_STREAM_CREATING && !askedAgain && !m_cancelled && pa_rtclock_now() < deadline) {
            // The server took the connection and left the stream unmade: one asked for as it started (its session
            // manager not yet there) can stay so for good. Asked for once more, on a new connection, with the time
            // left.
            askedAgain = true;
            dropContext();
            answer = connect(deadline);
            continue;
        }
        answer = state == PA_STREAM_CREATING ? Answer::NoAnswer : Answer::Refused;
        if (answer == Answer::Refused && ++next < sinks.size())
            answer = Answer::Opened;
    }
    // A stream still to be made cannot be taken back but with its connection: the server would make it later.
    if (answer == Answer::NoAnswer && m_context && pa_context_get_state(m_context) == PA_CONTEXT_READY)
        dropContext();
    m_answered = false;
    pa_threaded_mainloop_unlock(m_loop);
    return answer;
}

bool PulseDevice::start(bool paused)
{
    if (!m_running)
        return false;
    pa_threaded_mainloop_lock(m_loop);
    const bool ready = m_stream && pa_stream_get_state(m_stream) == PA_STREAM_READY;
    if (ready) {
        m_open = true;
        if (pa_operation *op = pa_stream_cork(m_stream, paused ? 1 : 0, nullptr, nullptr))
            pa_operation_unref(op);
        watch(paused);
        // What it asked for before it was counted open.
        write(pa_stream_writable_size(m_stream));
    }
    pa_threaded_mainloop_unlock(m_loop);
    return ready;
}

void PulseDevice::close()
{
    if (!m_running)
        return;
    pa_threaded_mainloop_lock(m_loop);
    dropStream();
    pa_threaded_mainloop_unlock(m_loop);
}

void PulseDevice::setPaused(bool paused)
{
    if (!m_running)
        return;
    pa_threaded_mainloop_lock(m_loop);
    if (m_stream && m_open) {
        if (pa_operation *op = pa_stream_cork(m_stream, paused ? 1 : 0, nullptr, nullptr))
            pa_operation_unref(op);
        watch(paused);
        // Corked, the sink stops taking the stream's sound: it is heard later than reported before.
        m_played.reset(steadyNow());
    }
    pa_threaded_mainloop_unlock(m_loop);
}

void PulseDevice::locked(const std::function<void()> &f)
{
    if (!m_running) {
        f();
        return;
    }
    pa_threaded_mainloop_lock(m_loop);
    f();
    pa_threaded_mainloop_unlock(m_loop);
}

void PulseDevice::cancel()
{
    if (!m_running)
        return;
    pa_threaded_mainloop_lock(m_loop);
    m_cancelled = true;
    pa_threaded_mainloop_signal(m_loop, 0);
    pa_threaded_mainloop_unlock(m_loop);
}

void PulseDevice::contextChanged(pa_context *context, void *self)
{
    auto *device = static_cast<PulseDevice *>(self);
    pa_threaded_mainloop_signal(device->m_loop, 0);
    // An open waiting on it clears this as it ends; otherwise the connection it gave up on came up since.
    if (pa_context_get_state(context) == PA_CONTEXT_READY) {
        device->m_answered = true;
        device->m_changed();
    }
}

void PulseDevice::streamChanged(pa_stream *stream, void *self)
{
    auto *device = static_cast<PulseDevice *>(self);
    pa_threaded_mainloop_signal(device->m_loop, 0);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    // A server that goes away fails its streams with the connection.
    if (device->m_open && (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED)) {
        device->m_open = false;
        device->m_lost = true;
        device->m_changed();
    }
}

void PulseDevice::writable(pa_stream *, size_t bytes, void *self)
{
    auto *device = static_cast<PulseDevice *>(self);
    // Nothing may leave into the main loop's thread.
    try {
        if (device->m_open) {
            device->m_asked = true;
            device->heard();
            device->write(bytes);
        }
    } catch (const std::exception &) {
    }
}

void PulseDevice::watch(bool corked)
{
    m_asked = false;
    if (!corked)
        heard();
    else if (m_quiet)
        pa_context_rttime_restart(m_context, m_quiet, PA_USEC_INVALID);
}

void PulseDevice::heard()
{
    m_heardAt = pa_rtclock_now();
    m_quietOnce = false;
    lookAt(m_heardAt + (m_asked ? kQuietTime : kLookAgain));
}

void PulseDevice::lookAt(pa_usec_t at)
{
    if (m_quiet)
        pa_context_rttime_restart(m_context, m_quiet, at);
    else
        m_quiet = pa_context_rttime_new(m_context, at, &PulseDevice::quiet, this);
}

void PulseDevice::quiet(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *self)
{
    auto *device = static_cast<PulseDevice *>(self);
    const pa_usec_t now = pa_rtclock_now();
    if (now < device->m_heardAt + kQuietTime) {
        // Not asked for sound yet: whether the server runs at all.
        if (!device->m_probe)
            device->m_probe = pa_context_get_server_info(device->m_context, &PulseDevice::answered, device);
        device->lookAt(now + kLookAgain);
    } else if (!device->m_quietOnce) {
        device->m_quietOnce = true;
        device->lookAt(now + kLookAgain);
    } else {
        // The server stopped, or hangs: it is let go of as if it had gone away.
        device->dropStream();
        device->dropContext();
        device->m_lost = true;
        device->m_changed();
    }
}

void PulseDevice::answered(pa_context *, const pa_server_info *, void *self)
{
    auto *device = static_cast<PulseDevice *>(self);
    pa_operation_unref(device->m_probe);
    device->m_probe = nullptr;
    if (!device->m_asked)
        device->heard();
}

void PulseDevice::timingChanged(pa_stream *stream, void *self)
{
    auto *device = static_cast<PulseDevice *>(self);
    const pa_timing_info *timing = pa_stream_get_timing_info(stream);
    if (!timing || !timing->playing || timing->read_index_corrupt || !device->m_rate)
        return;
    // The report is stamped by the wall clock, the player's clocks are steady.
    const auto now = std::chrono::system_clock::now();
    const double steady = steadyNow();
    const double stamped = double(timing->timestamp.tv_sec) + double(timing->timestamp.tv_usec) / 1e6;
    const double wall = std::chrono::duration<double>(now.time_since_epoch()).count();
    const double at = std::min(steady, steady - (wall - stamped));
    const double bytesPerSecond = double(device->m_rate) * AudioDecoder::kBytesPerFrame;
    // What is taken back changed with the server's cycle: the place reported moved, and the estimate starts afresh.
    // The cycle in which the server's changes lasts as long as the one before and takes what the new one takes: the
    // reports of its place fit neither, and are passed over.
    const int64_t before = device->m_cycle.back();
    device->m_cycle.report(timing->read_index, timing->sink_usec, at);
    const int64_t back = device->m_cycle.back();
    if (std::abs(back - before) > bytesPerSecond / 1000) {
        device->m_played.renew();
        device->m_passedOver = timing->read_index;
    }
    if (!device->m_askTimer)
        device->m_askTimer = pa_context_rttime_new(device->m_context, pa_rtclock_now(), &PulseDevice::timeToAsk,
                                                   device);
    if (timing->read_index > device->m_passedOver)
        device->m_played.report(double(timing->read_index - back) / bytesPerSecond - double(timing->sink_usec) / 1e6,
                                at);
}

void PulseDevice::timeToAsk(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *self)
{
    auto *device = static_cast<PulseDevice *>(self);
    // Corked, the place stands still.
    const bool corked = pa_stream_is_corked(device->m_stream) == 1;
    if (!corked)
        device->askTiming();
    const pa_usec_t blockUsec = pa_usec_t(device->m_block) * 1000000
                                / pa_usec_t(device->m_rate * AudioDecoder::kBytesPerFrame);
    const bool more = !corked && ++device->m_runAsked <= int(blockUsec / kRunSpacing);
    if (!more && device->m_runAsked > 0) {
        device->m_runAsked = 0;
        ++device->m_runs;
    }
    // A server whose place moved on within each of a few runs (PulseAudio) has no cycle to look for.
    const bool done = !more && device->m_runs >= kRunsToTell && !device->m_cycle.inCycles();
    pa_context_rttime_restart(device->m_context, device->m_askTimer,
                              done ? PA_USEC_INVALID : pa_rtclock_now() + (more ? kRunSpacing : kRunEvery));
}

void PulseDevice::restarted(pa_stream *, void *self)
{
    static_cast<PulseDevice *>(self)->m_played.reset(steadyNow());
}

// Whole blocks only: what is left of a request comes with the next one.
void PulseDevice::write(size_t bytes)
{
    while (bytes >= size_t(m_block)) {
        m_fill(m_buffer.data(), m_block, latency());
        if (pa_stream_write(m_stream, m_buffer.data(), size_t(m_block), nullptr, 0, PA_SEEK_RELATIVE) < 0)
            return;
        m_written += m_block;
        bytes -= size_t(m_block);
    }
    askTiming();
}

void PulseDevice::askTiming()
{
    if (m_timingAsked && pa_operation_get_state(m_timingAsked) == PA_OPERATION_RUNNING)
        return;
    if (m_timingAsked)
        pa_operation_unref(m_timingAsked);
    m_timingAsked = pa_stream_update_timing_info(m_stream, nullptr, nullptr);
}

double PulseDevice::latency()
{
    if (m_played.known())
        return double(m_written) / (double(m_rate) * AudioDecoder::kBytesPerFrame) - m_played.at(steadyNow());
    pa_usec_t usec = 0;
    int negative = 0;
    if (pa_stream_get_latency(m_stream, &usec, &negative) == 0) {
        // Negative after an underrun: the server has passed the place written to, and the first samples are lost.
        m_lastLatency = (negative ? -1.0 : 1.0) * double(usec) / 1e6;
        m_knowsLatency = true;
    } else if (!m_knowsLatency) {
        // No report yet: the buffer asked for.
        const pa_buffer_attr *attr = pa_stream_get_buffer_attr(m_stream);
        m_lastLatency = attr ? double(attr->tlength) / (double(m_rate) * AudioDecoder::kBytesPerFrame) : 0;
    }
    return m_lastLatency;
}

void PulseDevice::timedOut(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *self)
{
    auto *device = static_cast<PulseDevice *>(self);
    device->m_timedOut = true;
    pa_threaded_mainloop_signal(device->m_loop, 0);
}

void PulseDevice::waitFor(const std::function<bool()> &done, pa_usec_t deadline)
{
    m_timedOut = false;
    pa_time_event *timer = pa_context_rttime_new(m_context, deadline, &PulseDevice::timedOut, this);
    while (!done() && !m_timedOut && !m_cancelled)
        pa_threaded_mainloop_wait(m_loop);
    if (timer)
        pa_threaded_mainloop_get_api(m_loop)->time_free(timer);
}

void PulseDevice::dropStream()
{
    m_open = false;
    if (m_quiet) {
        pa_threaded_mainloop_get_api(m_loop)->time_free(m_quiet);
        m_quiet = nullptr;
    }
    if (m_askTimer) {
        pa_threaded_mainloop_get_api(m_loop)->time_free(m_askTimer);
        m_askTimer = nullptr;
    }
    if (m_probe) {
        pa_operation_cancel(m_probe);
        pa_operation_unref(m_probe);
        m_probe = nullptr;
    }
    if (m_timingAsked) {
        pa_operation_cancel(m_timingAsked);
        pa_operation_unref(m_timingAsked);
        m_timingAsked = nullptr;
    }
    if (!m_stream)
        return;
    pa_stream_set_state_callback(m_stream, nullptr, nullptr);
    pa_stream_set_write_callback(m_stream, nullptr, nullptr);
    pa_stream_set_latency_update_callback(m_stream, nullptr, nullptr);
    pa_stream_set_underflow_callback(m_stream, nullptr, nullptr);
    pa_stream_set_started_callback(m_stream, nullptr, nullptr);
    pa_stream_disconnect(m_stream);
    pa_stream_unref(m_stream);
    m_stream = nullptr;
}

void PulseDevice::dropContext()
{
    if (!m_context)
        return;
    pa_context_set_state_callback(m_context, nullptr, nullptr);
    pa_context_disconnect(m_context);
    pa_context_unref(m_context);
    m_context = nullptr;
}

}
