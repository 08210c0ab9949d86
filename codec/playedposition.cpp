#include "codec/playedposition.h"

#include <algorithm>
#include <cmath>

namespace rq {

namespace {
// How fast the freshest report is let go of, seconds per second: a report as fresh comes again within a fraction of
// a second, and a sink that lost a little is followed within a second or two.
constexpr double kLetGo = 0.02;
// Reports this far behind the freshest, seconds, for this long and this many of them: the sink lost some of its
// time (a graph cycle it let go of when it ran late, 21 ms at 1024 samples; or a stop). Reports behind by chance
// have a fresh one among them within a few cycles.
constexpr double kFarBehind = 0.01;
constexpr double kBehindFor = 0.1;
constexpr int kBehindReports = 4;
// After a start the estimate takes the freshest report at once, for this long; then it moves towards it with this
// time constant, so that a fresher report moves the clock a little at a time.
constexpr double kSettle = 0.5;
constexpr double kFollow = 1.0;
}

void PlayedPosition::reset(double at)
{
    m_since = at;
    m_known = false;
}

void PlayedPosition::report(double played, double at)
{
    if (at < m_since || (m_known && at < m_lastAt))
        return;
    const double lead = played - at;
    if (!m_known || m_renewing) {
        m_known = true;
        m_renewing = false;
        m_behind = false;
        m_freshest = lead;
        m_settledAt = at + kSettle;
    }
    m_freshest = std::max(lead, m_freshest - kLetGo * (at - m_lastAt));
    if (lead >= m_freshest - kFarBehind) {
        m_behind = false;
    } else if (!m_behind) {
        m_behind = true;
        m_behindSince = at;
        m_behindMost = lead;
        m_behindReports = 1;
    } else {
        m_behindMost = std::max(m_behindMost, lead);
        ++m_behindReports;
        if (at - m_behindSince >= kBehindFor && m_behindReports >= kBehindReports) {
            m_behind = false;
            m_freshest = m_behindMost;
            m_settledAt = at + kSettle;
        }
    }
    if (at < m_settledAt)
        m_lead = m_freshest;
    else
        m_lead += (m_freshest - m_lead) * (1 - std::exp(-(at - m_lastAt) / kFollow));
    m_lastAt = at;
}

}
