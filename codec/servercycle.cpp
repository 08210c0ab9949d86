#include "codec/servercycle.h"

#include <algorithm>

namespace rq {

namespace {
// The least step is taken over this window and the one before it: a cycle that grows is followed within two.
constexpr double kWindow = 0.5;
// Two reports of one place at least this far apart: the place stood still between them.
constexpr double kStoodStill = 0.001;
}

void ServerCycle::report(int64_t readIndex, uint64_t sinkUsec, double at)
{
    if (m_lastRead < 0)
        m_windowAt = at;
    if (at - m_windowAt >= kWindow) {
        m_leastBefore = m_least;
        m_least = 0;
        m_windowAt = at;
    }
    const int64_t moved = m_lastRead < 0 ? 0 : readIndex - m_lastRead;
    if (moved > 0)
        m_least = m_least > 0 ? std::min(m_least, moved) : moved;
    if (m_least > 0 && m_leastBefore > 0)
        m_cycle = std::min(m_least, m_leastBefore);
    else if (m_least > 0 || m_leastBefore > 0)
        m_cycle = std::max(m_least, m_leastBefore);
    if (m_lastRead >= 0 && moved == 0 && sinkUsec == m_lastSinkUsec && at - m_lastAt >= kStoodStill && m_cycle > 0)
        m_inCycles = true;
    m_lastRead = readIndex;
    m_lastSinkUsec = sinkUsec;
    m_lastAt = at;
}

}
