#ifndef RQ_LINKCLOCK_H
#define RQ_LINKCLOCK_H

#include <cstdint>
#include <optional>

namespace rq {

// Where the packets of one stream of a link of a chained Ogg file play, in microseconds on the file's own clock,
// and where the link ends. A link's packets follow one another: a stamp that does not (none, or one before the
// packet before it, or more than a second past where that one ends) is not believed, and the packet plays where
// the one before ends. The scan of the file and the reading of it place each packet alike.
class LinkClock
{
public:
    // A new link, whose first packet plays at start when it has no stamp.
    void restart(int64_t start);
    int64_t place(std::optional<int64_t> stamp, int64_t duration);
    // Where the link's first packet plays; nullopt before any.
    std::optional<int64_t> first() const { return m_first; }
    // Where the link's packets placed so far end.
    int64_t end() const;

private:
    int64_t m_start = 0;
    std::optional<int64_t> m_first;
    // Where the last packet plays, how long it says it lasts and where the next one plays.
    int64_t m_last = 0;
    int64_t m_duration = 0;
    int64_t m_next = 0;
    // The longest step from a packet to the next; -1 before the second.
    int64_t m_longestStep = -1;
};

}

#endif
