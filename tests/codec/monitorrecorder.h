#ifndef MONITORRECORDER_H
#define MONITORRECORDER_H

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <vector>

// Records what the default sink of a sound server plays, through its monitor, and stamps each sample with the
// steady-clock time at which the server says the sink played it. The server's timing reports, asked for as the
// sound comes, each say how far the monitor had got at a moment: its write index, with the source's latency and less
// the sink's (negative for a monitor when the sink plays later than it hands over), and what the server holds back of
// it. PulseAudio keeps back the part of a monitor's sound that its sink could still take back (more once a
// short-latency stream ends and the sink's latency grows) and leaves it out of the reports: its own count of what
// it holds, asked for around each report, is added, less the sound it holds unsent, which the write index counts. A
// report may come a while after that place was reached (PipeWire's pulse service answers with the place of its last
// graph cycle, up to a quantum before), never before: the freshest reports around a sample, those that put the monitor
// furthest on for their time, give its time. Finds where tones start after a silence. The server is the one
// PULSE_SERVER names.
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
            // 1024 samples, a desktop's PipeWire quantum: asking for less would make the server's cycles shorter
            // than a player meets them there.
            attr.fragsize = 1024 * 2;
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
        if (m_asked)
            pa_operation_unref(m_asked);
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
        std::vector<double> found;
        double lastLoud = -1e9;
        for (double at : loudTimes()) {
            if (at - lastLoud >= quiet)
                found.push_back(at);
            lastLoud = at;
        }
        return found;
    }

    // Steady-clock seconds at which sound was first heard at or after `from`; negative when none was.
    double firstHeardSince(Clock::time_point from) const
    {
        const double since = seconds(from);
        for (double at : loudTimes())
            if (at >= since)
                return at;
        return -1;
    }

    // Seconds of sound heard at or after `from`, counted in milliseconds that held any.
    double heardSince(Clock::time_point from) const
    {
        const double since = seconds(from);
        double last = -1;
        int count = 0;
        for (double at : loudTimes()) {
            if (at < since || std::floor(at * 1000) == last)
                continue;
            last = std::floor(at * 1000);
            ++count;
        }
        return count / 1000.0;
    }

    // The lengths of the silences of at least `least` seconds between sounds heard from `from` on, by the samples
    // the sink played between them: a stream that falls behind only makes a silence longer.
    std::vector<double> silences(Clock::time_point from, double least) const
    {
        const std::vector<double> times = loudTimes();
        const double since = seconds(from);
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<double> found;
        for (size_t i = 1; i < times.size(); ++i) {
            const double quiet = double(m_loud[i] - m_loud[i - 1]) / m_rate;
            if (times[i - 1] >= since && quiet >= least)
                found.push_back(quiet);
        }
        return found;
    }

    static double seconds(Clock::time_point t) { return std::chrono::duration<double>(t.time_since_epoch()).count(); }

private:
    // A sample over about a quarter of a test tone's level.
    static constexpr int kLoud = 1000;

    // The reports around a sample that weigh in its time, seconds either side.
    static constexpr double kAround = 0.5;
    // Reports are asked for as the sound comes, at most this often (seconds): three questions each, which a sink at
    // a short latency would otherwise bring hundreds of times a second, and the server would answer them late to
    // the streams it plays.
    static constexpr double kAskEvery = 0.02;

    struct Report {
        double at;    // steady-clock seconds
        double lead;  // the place the monitor had reached then, in seconds of its sound, less `at`
    };

    static void signal(pa_context *, void *loop) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop *>(loop), 0); }
    static void signal(pa_stream *, void *loop) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop *>(loop), 0); }

    static void readable(pa_stream *stream, size_t, void *self)
    {
        auto *recorder = static_cast<MonitorRecorder *>(self);
        const void *data = nullptr;
        size_t bytes = 0;
        while (pa_stream_readable_size(stream) > 0 && pa_stream_peek(stream, &data, &bytes) == 0 && bytes > 0) {
            // A hole (no data) still takes its place in the sound.
            recorder->take(static_cast<const int16_t *>(data), bytes / 2);
            pa_stream_drop(stream);
        }
        const double now = seconds(Clock::now());
        if ((recorder->m_asked && pa_operation_get_state(recorder->m_asked) == PA_OPERATION_RUNNING)
            || now - recorder->m_askedAt < kAskEvery)
            return;
        if (recorder->m_asked)
            pa_operation_unref(recorder->m_asked);
        recorder->m_asked = nullptr;
        recorder->m_askedAt = now;
        // What the server holds is asked for just before the timing and just after it: the answers come in that
        // order, each taken a moment apart from the timing's.
        recorder->m_timed = false;
        recorder->m_heldBefore = 0;
        if (pa_operation *before = pa_context_get_source_output_info(recorder->m_context, pa_stream_get_index(stream),
                                                                     &MonitorRecorder::heldBefore, recorder))
            pa_operation_unref(before);
        if (pa_operation *timing = pa_stream_update_timing_info(stream, &MonitorRecorder::timed, recorder)) {
            pa_operation_unref(timing);
            recorder->m_asked = pa_context_get_source_output_info(recorder->m_context, pa_stream_get_index(stream),
                                                                  &MonitorRecorder::heldAfter, recorder);
        }
    }

    static double held(const pa_source_output_info *info) { return info ? double(info->buffer_usec) / 1e6 : 0; }

    // Each answer about the source output comes, then its end (or a failure alone, without one).
    static void heldBefore(pa_context *, const pa_source_output_info *info, int end, void *self)
    {
        if (end <= 0)
            static_cast<MonitorRecorder *>(self)->m_heldBefore = held(info);
    }

    static void timed(pa_stream *stream, int success, void *self)
    {
        auto *recorder = static_cast<MonitorRecorder *>(self);
        const pa_timing_info *timing = pa_stream_get_timing_info(stream);
        if (!success || !timing || timing->write_index_corrupt)
            return;
        // Stamped by the wall clock.
        const double wall = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
        const double stamped = double(timing->timestamp.tv_sec) + double(timing->timestamp.tv_usec) / 1e6;
        const double rate = pa_stream_get_sample_spec(stream)->rate;
        recorder->m_timed = true;
        recorder->m_timedAt = seconds(Clock::now()) - (wall - stamped);
        recorder->m_timedReached = double(timing->write_index) / 2 / rate
                                   + (double(timing->source_usec) - double(timing->sink_usec)) / 1e6;
        // Of what the server holds, the sound it has not sent yet is in the write index already (all of it, when
        // the read index is not known).
        recorder->m_unsent = timing->read_index_corrupt ? std::numeric_limits<double>::infinity()
                                                        : double(timing->write_index - timing->read_index) / 2 / rate;
    }

    // The lesser of the two answers around the timing holds none of the sound the server sent in between.
    static void heldAfter(pa_context *, const pa_source_output_info *info, int end, void *self)
    {
        auto *recorder = static_cast<MonitorRecorder *>(self);
        if (end > 0 || !recorder->m_timed)
            return;
        recorder->m_timed = false;
        const double back = std::max(0.0, std::min(recorder->m_heldBefore, held(info)) - recorder->m_unsent);
        std::lock_guard<std::mutex> lock(recorder->m_mutex);
        recorder->m_reports.push_back({recorder->m_timedAt, recorder->m_timedReached + back - recorder->m_timedAt});
    }

    // Keeps the place of each loud sample that follows a quiet millisecond or more, and of the loud ones a
    // millisecond apart, which is all a tone's start and length need.
    void take(const int16_t *samples, size_t count)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (size_t i = 0; samples && i < count; ++i) {
            if (std::abs(int(samples[i])) < kLoud)
                continue;
            const int64_t place = m_read + int64_t(i);
            if (m_loud.empty() || place - m_loud.back() >= int64_t(m_rate / 1000))
                m_loud.push_back(place);
        }
        m_read += int64_t(count);
    }

    // The steady-clock seconds of each loud sample kept: its place less the freshest lead of the reports around it.
    std::vector<double> loudTimes() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<double> times;
        if (m_reports.empty())
            return times;
        size_t from = 0;
        for (int64_t loud : m_loud) {
            const double place = double(loud) / m_rate;
            // Roughly when it was heard, by the report nearest in place; then the freshest around that time.
            double lead = m_reports[from].lead;
            while (from + 1 < m_reports.size() && m_reports[from + 1].at + m_reports[from + 1].lead <= place)
                lead = m_reports[++from].lead;
            const double near = place - lead;
            auto report = std::lower_bound(m_reports.begin(), m_reports.end(), near - kAround,
                                           [](const Report &r, double at) { return r.at < at; });
            for (; report != m_reports.end() && report->at <= near + kAround; ++report)
                lead = std::max(lead, report->lead);
            times.push_back(place - lead);
        }
        return times;
    }

    pa_threaded_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
    pa_stream *m_stream = nullptr;
    bool m_running = false;
    bool m_recording = false;
    unsigned m_rate = 48000;
    pa_operation *m_asked = nullptr;
    double m_askedAt = 0;
    // Seconds of the monitor's sound the server holds, by its answer before the timing; the timing's place and time,
    // and the seconds of sound in it the server had not sent.
    double m_heldBefore = 0;
    bool m_timed = false;
    double m_timedAt = 0;
    double m_timedReached = 0;
    double m_unsent = 0;
    mutable std::mutex m_mutex;
    int64_t m_read = 0;  // samples read
    std::vector<int64_t> m_loud;  // places of loud samples
    std::vector<Report> m_reports;
};

#endif
