#ifndef RQ_SERVERCYCLE_H
#define RQ_SERVERCYCLE_H

#include <cstdint>

namespace rq {

// What a playback stream's timing reports say of the server's graph cycle. PulseAudio's place moves on between two
// reports, the sink's latency counting down; a server whose place stands still between two reports (PipeWire's
// pulse service) reports once per cycle, and then the end of the cycle its sink took, which the sink plays during
// the next one: the place heard is one cycle back. A cycle is the least the read index moves by between two
// reports. It changes while a stream plays (a client that asked for a short latency comes or goes, a quantum is
// forced or let go of), so the least is that of the last second at most: a step of one cycle comes within it, as
// long as some of the reports are asked for less than a cycle apart every half second. Not thread-safe.
class ServerCycle
{
public:
    // A new stream.
    void restart() { *this = ServerCycle(); }
    // The report of `readIndex` and the sink's latency at `at` (steady seconds).
    void report(int64_t readIndex, uint64_t sinkUsec, double at);
    bool inCycles() const { return m_inCycles; }
    // Bytes to take back from the read index for the place heard: one cycle, on a server that reports once a cycle.
    int64_t back() const { return m_inCycles ? m_cycle : 0; }

private:
    int64_t m_lastRead = -1;
    uint64_t m_lastSinkUsec = 0;
    double m_lastAt = 0;
    // The least step of the reports since m_windowAt, and of the window before (0: none).
    int64_t m_least = 0;
    int64_t m_leastBefore = 0;
    double m_windowAt = 0;
    int64_t m_cycle = 0;
    bool m_inCycles = false;
};

}

#endif
