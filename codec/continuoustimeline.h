#ifndef RQ_CONTINUOUSTIMELINE_H
#define RQ_CONTINUOUSTIMELINE_H

#include "codec/ffptr.h"

#include <atomic>
#include <cstdint>
#include <map>

namespace rq {

// The timestamps of a program read from a format that allows discontinuities (MPEG transport and program
// streams), kept on one timeline: a jump that neither the streams' pace nor the medium's length explains is
// followed as the program's clock reference would be. The packet and every one after it, of every stream, move
// by the same amount, onto the time where the jumping stream left off.
// A jump is a stream going back, or going further ahead than every played stream has come, with sound among
// them or past the end of the medium: pictures alone may lie far apart (a slideshow, a still scene), sound is
// continuous, and in a joined file every stream jumps together.
class ContinuousTimeline
{
public:
    // length: the medium's length in seconds, 0 when not known; startTime: its first timestamp, microseconds.
    // shift receives how far the timestamps read now are moved, in seconds.
    ContinuousTimeline(double length, int64_t startTime, std::atomic<double> &shift);

    // After a seek to target (seconds from the start): the file's own timestamps again, the first one expected
    // near the target.
    void restart(double target);
    // keepsTime: a played picture or sound stream, whose pace the timeline follows; other packets only move.
    void follow(AVPacket *packet, AVRational timeBase, bool keepsTime, bool sound);

private:
    // Where the packet's stream leaves off, when the packet at `at` (seconds) is a jump; NaN when it is not.
    double jumpTarget(int stream, double at, bool sound) const;

    const double m_length;
    const int64_t m_startTime;
    std::atomic<double> &m_shift;
    // Microseconds added to every timestamp read.
    int64_t m_offset = 0;
    // Per stream: where its last packet lies and where the next one is expected (seconds, on the timeline).
    struct Place {
        double last = 0;
        double next = 0;
    };
    std::map<int, Place> m_streams;
    bool m_soundRead = false;
    // Where the first packet after a seek is expected; NaN when none is.
    double m_target;
};

}

#endif
