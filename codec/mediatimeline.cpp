/*
 * Answers lookups on parts laid end to end: the length, the part holding a byte or time, and
 * shifts between a part's own clock and the timeline.
 */
#include "codec/mediatimeline.h"

#include "codec/numeric.h"

#include <algorithm>

namespace rq {

double MediaTimeline::length() const
{
    return m_parts.empty() ? 0 : m_parts.back().start + m_parts.back().length;
}

size_t MediaTimeline::partAtByte(int64_t byte) const
{
    // upper_bound finds the first part starting past the byte, and the one before it holds that
    // byte; a byte before every part counts as part 0. E.g. with parts at bytes 0 and 500, byte
    // 700 gives part 1.
    const auto after = std::upper_bound(m_parts.begin(), m_parts.end(), byte,
                                        [](int64_t b, const Part &part) { return b < part.byte; });
    return after == m_parts.begin() ? 0 : size_t(after - m_parts.begin() - 1);
}

size_t MediaTimeline::partAtTime(double seconds) const
{
    const auto after = std::upper_bound(m_parts.begin(), m_parts.end(), seconds,
                                        [](double s, const Part &part) { return s < part.start; });
    return after == m_parts.begin() ? 0 : size_t(after - m_parts.begin() - 1);
}

int64_t MediaTimeline::endByte(size_t index) const
{
    return index + 1 < m_parts.size() ? m_parts[index + 1].byte : -1;
}

int64_t MediaTimeline::moveOf(size_t index, int64_t startTime) const
{
    const Part &part = m_parts[index];
    // E.g. a part that starts at 10 s with stamp 3,000,000 and startTime 0 moves by 7,000,000
    // microseconds.
    return saturated<int64_t>(part.start * 1e6 + double(startTime) - double(part.stamp));
}

int64_t MediaTimeline::fileMicros(size_t index, double seconds) const
{
    const Part &part = m_parts[index];
    return saturated<int64_t>(double(part.stamp) + (seconds - part.start) * 1e6);
}

}
