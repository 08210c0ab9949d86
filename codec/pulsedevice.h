#ifndef RQ_PULSEDEVICE_H
#define RQ_PULSEDEVICE_H

#include "codec/playedposition.h"

#include <pulse/pulseaudio.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace rq {

// A playback stream on the desktop's sound server (PulseAudio, or PipeWire's PulseAudio service), driven by a main
// loop thread of its own that lives as long as the object: connections come and go on it. The server asks for
// sound as it plays; each block is filled with the delay until the block's first sample is heard: by where the server's
// timing reports say the stream is heard (PlayedPosition; one cycle back on a server that reports once per graph
// cycle), asked for with each block; before the first of them, by the latency libpulse interpolates. A server that goes away, or a stream the server ends, is noticed by their states
// and reported; connecting again is the owner's call.
class PulseDevice
{
public:
    // fill(buffer, bytes, seconds until its first sample is heard), on the main loop's thread.
    using Fill = std::function<void(uint8_t *, int, double)>;

    // lost() runs on the main loop's thread, with nothing of the owner's locked.
    PulseDevice(Fill fill, std::function<void()> lost);
    ~PulseDevice();
    PulseDevice(const PulseDevice &) = delete;
    PulseDevice &operator=(const PulseDevice &) = delete;

    // Connects to the server unless connected; false when none answers in time.
    bool connect();
    // Opens a stream of 16-bit stereo at rate on the sink named (empty: the default one, also when the named one is
    // not there), corked when paused, asking for blockBytes at a time; false when no stream opens.
    bool open(int rate, int blockBytes, const std::string &sink, bool paused);
    // Ends the stream; the connection stays.
    void close();
    bool isOpen() const { return m_open; }
    void setPaused(bool paused);
    // Runs f while no block is being filled.
    void locked(const std::function<void()> &f);
    // Ends a wait for the server at once, and every one after it: the owner is closing.
    void cancel();
    // The connection or the stream failed since the stream was opened.
    bool lost() const { return m_lost; }

private:
    static void contextChanged(pa_context *context, void *self);
    static void streamChanged(pa_stream *stream, void *self);
    static void writable(pa_stream *stream, size_t bytes, void *self);
    static void timedOut(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *self);
    static void timingChanged(pa_stream *stream, void *self);
    // An underrun, or the play after one: the position heard moves apart from what was reported.
    static void restarted(pa_stream *stream, void *self);
    void write(size_t bytes);
    // Seconds until a sample written now is heard.
    double latency();
    // Asks the server for its timing unless an answer is still to come.
    void askTiming();
    // Waits on the main loop, its lock held, until done() or the time is up; false when the time was up.
    bool waitFor(const std::function<bool()> &done, std::chrono::milliseconds limit);
    void dropStream();
    void dropContext();

    const Fill m_fill;
    const std::function<void()> m_onLost;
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
    // The last report's read index, sink latency and time (steady seconds).
    int64_t m_lastRead = -1;
    pa_usec_t m_lastSinkUsec = 0;
    double m_lastReportAt = 0;
    // Bytes of one cycle of a server that reports once a cycle (m_inCycles), else the least the read index moved.
    int64_t m_cycle = 0;
    bool m_inCycles = false;
    bool m_timedOut = false;
    bool m_cancelled = false;
    // The stream opened and plays, corked or not.
    std::atomic<bool> m_open{false};
    std::atomic<bool> m_lost{false};
};

}

#endif
