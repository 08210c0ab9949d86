#ifndef RQ_PULSEDEVICE_H
#define RQ_PULSEDEVICE_H

#include "codec/playedposition.h"
#include "codec/servercycle.h"

#include <pulse/pulseaudio.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace rq {

// A playback stream on the desktop's sound server (PulseAudio, or PipeWire's PulseAudio service), driven by a main
// loop thread of its own that lives as long as the object: connections come and go on it. The server asks for
// sound as it plays; each block is filled with the delay until the block's first sample is heard: by where the server's
// timing reports say the stream is heard (PlayedPosition; one cycle back on a server that reports once per graph
// cycle, ServerCycle), asked for with each block and in runs of their own; before the first of them, by the latency
// libpulse interpolates. A server that goes away, a stream the server ends, or a server that stops asking for sound
// while the stream plays (one that hangs) is reported as lost; connecting again is the owner's call. A connection an
// open gave up on is kept, and its late answer reported, so that the owner tries again at once.
class PulseDevice
{
public:
    // fill(buffer, bytes, seconds until its first sample is heard), on the main loop's thread.
    using Fill = std::function<void(uint8_t *, int, double)>;
    // What an open came to: a stream, no server or one that said no, or a server there that did not answer in time.
    enum class Answer { Opened, Refused, NoAnswer };

    // changed() runs on the main loop's thread, with nothing of the owner's locked, when lost() or answered() turns
    // true.
    PulseDevice(Fill fill, std::function<void()> changed);
    ~PulseDevice();
    PulseDevice(const PulseDevice &) = delete;
    PulseDevice &operator=(const PulseDevice &) = delete;

    // Opens a stream of 16-bit stereo at rate on the sink named (empty: the default one, also when the named one is
    // not there), connecting first unless connected, corked when paused, asking for blockBytes at a time; all of it
    // within the time a server is given to answer. A stream the server leaves unmade for a while is asked for once
    // more, on a new connection. The stream takes no sound until start().
    Answer open(int rate, int blockBytes, const std::string &sink, bool paused);
    // The stream opened takes sound from now on, corked when paused; false when it failed meanwhile.
    bool start(bool paused);
    // Ends the stream; the connection stays.
    void close();
    void setPaused(bool paused);
    // Runs f while no block is being filled.
    void locked(const std::function<void()> &f);
    // Ends a wait for the server at once, and every one after it: the owner is closing.
    void cancel();
    // Since the stream started, the connection or the stream failed, or the server asked for no sound for a while
    // although the stream plays; then the connection is let go of.
    bool lost() const { return m_lost; }
    // Since the last open, the connection it gave up on was answered: an open now finds the server at once.
    bool answered() const { return m_answered; }

private:
    static void contextChanged(pa_context *context, void *self);
    static void streamChanged(pa_stream *stream, void *self);
    static void writable(pa_stream *stream, size_t bytes, void *self);
    static void timedOut(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *self);
    static void quiet(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *self);
    static void answered(pa_context *, const pa_server_info *, void *self);
    static void timingChanged(pa_stream *stream, void *self);
    static void timeToAsk(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *self);
    // An underrun, or the play after one: the position heard moves apart from what was reported.
    static void restarted(pa_stream *stream, void *self);
    Answer connect(pa_usec_t deadline);
    void write(size_t bytes);
    // Watches the server's signs of life from now on while the stream plays; not while it is corked.
    void watch(bool corked);
    // A sign of life: a request, or an answer before the first one.
    void heard();
    void lookAt(pa_usec_t at);
    // Seconds until a sample written now is heard.
    double latency();
    // Asks the server for its timing unless an answer is still to come.
    void askTiming();
    // Waits on the main loop, its lock held, until done(), the deadline (pa_rtclock_now()'s) or a cancel.
    void waitFor(const std::function<bool()> &done, pa_usec_t deadline);
    void dropStream();
    void dropContext();

    const Fill m_fill;
    const std::function<void()> m_changed;
    pa_threaded_mainloop *m_loop = nullptr;
    bool m_running = false;
    pa_context *m_context = nullptr;
    pa_stream *m_stream = nullptr;
    int m_block = 0;
    int m_rate = 0;
    std::vector<uint8_t> m_buffer;
    // The last latency the server's timing gave, for a moment when it gives none.
    double m_lastLatency = 0;
    bool m_knowsLatency = false;
    // Bytes written since the stream opened: the place in the stream of the next block.
    int64_t m_written = 0;
    PlayedPosition m_played;
    pa_operation *m_timingAsked = nullptr;
    ServerCycle m_cycle;
    // Reports of this read index and before are passed over.
    int64_t m_passedOver = -1;
    // Asks for the server's timing in runs; m_runAsked times of the run so far, m_runs runs so far.
    pa_time_event *m_askTimer = nullptr;
    int m_runAsked = 0;
    int m_runs = 0;
    bool m_timedOut = false;
    bool m_cancelled = false;
    // Ends the stream when the server gives no sign of life for too long while it plays.
    pa_time_event *m_quiet = nullptr;
    pa_usec_t m_heardAt = 0;
    // The server asked for sound since the stream was uncorked.
    bool m_asked = false;
    // That time passed once already: what was read after it says whether the server still runs.
    bool m_quietOnce = false;
    pa_operation *m_probe = nullptr;
    // The stream started and takes sound, corked or not.
    std::atomic<bool> m_open{false};
    std::atomic<bool> m_lost{false};
    std::atomic<bool> m_answered{false};
};

}

#endif
