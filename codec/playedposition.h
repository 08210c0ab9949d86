#ifndef RQ_PLAYEDPOSITION_H
#define RQ_PLAYEDPOSITION_H

namespace rq {

// Where a sound server's stream is heard, from the server's timing reports: each says how much of the stream its
// sink had played at a moment. PulseAudio's are exact. PipeWire's pulse service gives the position of its last graph
// cycle with the time of its answer, so that a report is up to a quantum (21 ms at 1024 samples, 48 kHz) behind,
// by chance; a clock that followed each report (or libpulse's interpolation between a few of them) would move back
// and forth by that much. The sink plays in real time, so the position heard runs with the steady clock: the
// freshest reports tell it best. The estimate holds to them, lets go of them slowly when none as fresh comes (a
// sink's clock drifts, or it lost a little), at once when the reports stay behind by more than chance for a while
// (the sink lost some of its time: a graph cycle it let go of when it ran late on a busy machine, or a stop), and
// moves to them gently, so that a clock taken from it runs evenly. Not thread-safe: the stream's main loop keeps it.
class PlayedPosition
{
public:
    // The stream starts again (opened, played after a pause or an underrun): what was reported no longer holds.
    // Reports stamped before `at` (steady seconds) are passed over.
    void reset(double at);
    // The place reported moved by itself (the server's graph cycle changed): the next report starts the estimate
    // afresh; until then it answers as before.
    void renew() { m_renewing = true; }
    // The server's report: `played` seconds of the stream had been played at `at` (steady seconds).
    void report(double played, double at);
    bool known() const { return m_known; }
    // Seconds of the stream heard at `now` (steady seconds); only when known().
    double at(double now) const { return now + m_lead; }

private:
    // Each lead is a position played less the time it was played at.
    double m_lead = 0;
    // The freshest report's lead, let go of slowly.
    double m_freshest = 0;
    // The freshest lead of the reports far behind m_freshest, all of them since m_behindSince (when m_behind), and
    // how many they are.
    double m_behindMost = 0;
    double m_behindSince = 0;
    int m_behindReports = 0;
    bool m_behind = false;
    double m_since = 0;
    double m_settledAt = 0;
    double m_lastAt = 0;
    bool m_known = false;
    bool m_renewing = false;
};

}

#endif
