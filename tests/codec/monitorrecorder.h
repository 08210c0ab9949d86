#ifndef MONITORRECORDER_H
#define MONITORRECORDER_H

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <vector>

// Records what the default sink of a sound server plays, through its monitor, and stamps each sample with the
// steady-clock time at which the server says the sink played it: the time the sample is read, less the record
// stream's latency (negative for a monitor when the sink plays it later than it hands it over). Finds where tones
// start after a silence. The server is the one PULSE_SERVER names.
class MonitorRecorder
{
public:
    using Clock = std::chrono::steady_clock;

    MonitorRecorder()
    {
        m_loop = pa_threaded_mainloop_new();
        if (!m_loop)
            return;
        m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "monitor recorder");
        if (!m_context)
            return;
        pa_context_set_state_callback(m_context, &MonitorRecorder::signal, m_loop);
        if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0
            || pa_threaded_mainloop_start(m_loop) < 0)
            return;
        pa_threaded_mainloop_lock(m_loop);
        m_running = true;
        while (pa_context_get_state(m_context) != PA_CONTEXT_READY && PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context)))
            pa_threaded_mainloop_wait(m_loop);
        if (pa_context_get_state(m_context) == PA_CONTEXT_READY) {
            const pa_sample_spec format{PA_SAMPLE_S16NE, 48000, 1};
            m_stream = pa_stream_new(m_context, "monitor", &format, nullptr);
        }
        if (m_stream) {
            pa_stream_set_state_callback(m_stream, &MonitorRecorder::signal, m_loop);
            pa_stream_set_read_callback(m_stream, &MonitorRecorder::readable, this);
            pa_buffer_attr attr{};
            attr.maxlength = uint32_t(-1);
            attr.fragsize = 48000 * 2 / 100;
            // The sink's own rate, so that no resampler delays what is recorded. A monitor asking for a short
            // latency keeps its sink at a short one too: a sink without a stream otherwise plays seconds ahead at
            // a time, and the sound it then lets go of when a stream comes is missing from the monitor, whose
            // times no longer follow what it hands over.
            const auto flags = pa_stream_flags_t(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE
                                                 | PA_STREAM_FIX_RATE | PA_STREAM_ADJUST_LATENCY);
            if (pa_stream_connect_record(m_stream, "@DEFAULT_MONITOR@", &attr, flags) == 0) {
                while (pa_stream_get_state(m_stream) == PA_STREAM_CREATING)
                    pa_threaded_mainloop_wait(m_loop);
                m_recording = pa_stream_get_state(m_stream) == PA_STREAM_READY;
                if (m_recording)
                    m_rate = pa_stream_get_sample_spec(m_stream)->rate;
            }
        }
        pa_threaded_mainloop_unlock(m_loop);
    }

    ~MonitorRecorder()
    {
        if (m_running)
            pa_threaded_mainloop_stop(m_loop);
        if (m_stream) {
            pa_stream_disconnect(m_stream);
            pa_stream_unref(m_stream);
        }
        if (m_context) {
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
        }
        if (m_loop)
            pa_threaded_mainloop_free(m_loop);
    }

    MonitorRecorder(const MonitorRecorder &) = delete;
    MonitorRecorder &operator=(const MonitorRecorder &) = delete;

    bool recording() const { return m_recording; }

    // Steady-clock seconds at which a tone started after at least `quiet` seconds of silence.
    std::vector<double> onsets(double quiet = 0.2) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<double> found;
        double lastLoud = -1e9;
        for (const Loud &loud : m_loud) {
            if (loud.at - lastLoud >= quiet)
                found.push_back(loud.at);
            lastLoud = loud.at;
        }
        return found;
    }

    // Steady-clock seconds at which sound was first heard at or after `from`; negative when none was.
    double firstHeardSince(Clock::time_point from) const
    {
        const double since = seconds(from);
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const Loud &loud : m_loud)
            if (loud.at >= since)
                return loud.at;
        return -1;
    }

    // Seconds of sound heard at or after `from`, counted in milliseconds that held any.
    double heardSince(Clock::time_point from) const
    {
        const double since = seconds(from);
        std::lock_guard<std::mutex> lock(m_mutex);
        double last = -1;
        int count = 0;
        for (const Loud &loud : m_loud) {
            if (loud.at < since || std::floor(loud.at * 1000) == last)
                continue;
            last = std::floor(loud.at * 1000);
            ++count;
        }
        return count / 1000.0;
    }

    static double seconds(Clock::time_point t) { return std::chrono::duration<double>(t.time_since_epoch()).count(); }

private:
    // A sample over about a quarter of a test tone's level.
    static constexpr int kLoud = 1000;

    struct Loud {
        double at;  // steady-clock seconds
    };

    static void signal(pa_context *, void *loop) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop *>(loop), 0); }
    static void signal(pa_stream *, void *loop) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop *>(loop), 0); }

    static void readable(pa_stream *stream, size_t, void *self)
    {
        auto *recorder = static_cast<MonitorRecorder *>(self);
        const void *data = nullptr;
        size_t bytes = 0;
        while (pa_stream_readable_size(stream) > 0 && pa_stream_peek(stream, &data, &bytes) == 0 && bytes > 0) {
            const double now = seconds(Clock::now());
            pa_usec_t latency = 0;
            int negative = 0;
            if (data && pa_stream_get_latency(stream, &latency, &negative) == 0)
                recorder->take(static_cast<const int16_t *>(data), bytes / 2,
                               now - (negative ? -1.0 : 1.0) * double(latency) / 1e6);
            pa_stream_drop(stream);
        }
    }

    // Keeps the time of each loud sample that follows a quiet millisecond or more, and of the loud ones a
    // millisecond apart, which is all a tone's start and length need.
    void take(const int16_t *samples, size_t count, double first)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (size_t i = 0; i < count; ++i) {
            if (std::abs(int(samples[i])) < kLoud)
                continue;
            const double at = first + double(i) / m_rate;
            if (m_loud.empty() || at - m_loud.back().at >= 0.001)
                m_loud.push_back({at});
        }
    }

    pa_threaded_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
    pa_stream *m_stream = nullptr;
    bool m_running = false;
    bool m_recording = false;
    unsigned m_rate = 48000;
    mutable std::mutex m_mutex;
    std::vector<Loud> m_loud;
};

#endif
