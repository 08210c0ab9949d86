#include "codec/linkclock.h"

#include <algorithm>

namespace rq {

namespace {
// How far past where the packet before ends a stamp may lie.
constexpr int64_t kMostAhead = 1000000;
// No packet lasts this long: a longer duration is a false one, and the packet lasts nothing.
constexpr int64_t kMostDuration = 60000000;
}

void LinkClock::restart(int64_t start)
{
    *this = LinkClock();
    m_start = start;
}

int64_t LinkClock::place(std::optional<int64_t> stamp, int64_t duration)
{
    const bool believed = stamp && (!m_first || (*stamp >= m_last && *stamp <= m_next + kMostAhead));
    const int64_t at = believed ? *stamp : m_first ? m_next : m_start;
    if (m_first)
        m_longestStep = std::max(m_longestStep, at - m_last);
    else
        m_first = at;
    m_last = at;
    m_duration = duration;
    m_next = at + (duration <= kMostDuration ? duration : 0);
    return at;
}

int64_t LinkClock::end() const
{
    if (!m_first)
        return m_start;
    // The demuxer cuts the last packet of a link to the link's end, and a wrapped cut or a false end stamp makes
    // it last any time: it lasts no longer than the longest step between the link's packets.
    return m_longestStep >= 0 ? m_last + std::min(m_duration, m_longestStep) : m_next;
}

}
