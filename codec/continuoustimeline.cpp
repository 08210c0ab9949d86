#include "codec/continuoustimeline.h"

#include "codec/numeric.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace rq {

namespace {
// Past reordering, a stream's timestamps never go back this far.
constexpr double kMostBack = 1;
// Further than this ahead of every played stream, a packet is not a gap in the program but a jump.
constexpr double kMostAhead = 5;
constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
}

ContinuousTimeline::ContinuousTimeline(double length, int64_t startTime, std::atomic<double> &shift)
    : m_length(length), m_startTime(startTime), m_shift(shift), m_target(kNone)
{
    m_shift = 0;
}

void ContinuousTimeline::restart(double target)
{
    m_offset = 0;
    m_shift = 0;
    m_streams.clear();
    m_soundRead = false;
    m_target = target;
}

double ContinuousTimeline::jumpTarget(int stream, double at, bool sound) const
{
    // A seek by timestamp lands near its target, unless a jump lies between.
    if (m_streams.empty())
        return !std::isnan(m_target) && std::abs(at - m_target) > kMostAhead ? m_target : kNone;
    const auto own = m_streams.find(stream);
    if (own == m_streams.end())
        return kNone;
    if (at < own->second.last - kMostBack)
        return own->second.next;
    double furthest = own->second.next;
    for (const auto &other : m_streams)
        furthest = std::max(furthest, other.second.next);
    const bool paced = m_soundRead || sound || (m_length > 0 && at > m_length);
    return paced && at > furthest + kMostAhead ? own->second.next : kNone;
}

void ContinuousTimeline::follow(AVPacket *packet, AVRational timeBase, bool keepsTime, bool sound)
{
    if (timeBase.num <= 0 || timeBase.den <= 0)
        return;
    const int64_t ts = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
    if (keepsTime && ts != AV_NOPTS_VALUE) {
        const double unit = av_q2d(timeBase);
        const double read = ts * unit - m_startTime / 1e6;
        double at = read + m_offset / 1e6;
        const double to = jumpTarget(packet->stream_index, at, sound);
        if (!std::isnan(to)) {
            m_offset = saturated<int64_t>((to - read) * 1e6);
            m_shift = m_offset / 1e6;
            at = to;
        }
        // A damaged duration moves the next packet's place by a second at most.
        const double duration = std::clamp(packet->duration * unit, 0.0, kMostBack);
        m_streams[packet->stream_index] = {at, at + duration};
        m_soundRead = m_soundRead || sound;
        m_target = kNone;
    }
    if (m_offset == 0)
        return;
    const int64_t move = av_rescale_q(m_offset, AV_TIME_BASE_Q, timeBase);
    if (packet->pts != AV_NOPTS_VALUE)
        packet->pts += move;
    if (packet->dts != AV_NOPTS_VALUE)
        packet->dts += move;
}

}
