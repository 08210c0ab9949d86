#ifndef RQ_TIMELINESCANNER_H
#define RQ_TIMELINESCANNER_H

#include "codec/mediasource.h"
#include "codec/mediatimeline.h"
#include "codec/packetreader.h"

#include <vector>

namespace rq {

// Finds the parts of a medium's timeline. In a file, by the timestamps of one stream sampled through its
// bytes: where they go back, or jump further
// ahead than the stream's pace explains, a new part starts. Sound
// is continuous, so a jump of a few seconds is one; pictures alone may stand for a while (a slideshow), so
// only a long jump is. On a disc, from the title's cells: a cell whose timestamps do not go on from the cell
// before starts a part.
class TimelineScanner
{
public:
    // streams: those played, whose packets are placed by the parts, pictures first; reference: the one sampled,
    // sound when there is sound.
    TimelineScanner(PacketReader &reader, std::vector<int> streams, int reference, bool sound);

    // startTime and duration: the container's own, in microseconds. The timeline ends where the last picture or
    // sound ends, which containers estimate, or with the container's length where that cannot be read.
    MediaTimeline scanFile(int64_t startTime, int64_t duration);
    MediaTimeline scanCells(const std::vector<SourceCell> &cells, int64_t startTime);

private:
    using Stamp = PacketReader::Stamp;

    std::optional<Stamp> sample(int64_t byte);
    bool suspicious(const Stamp &a, const Stamp &b) const;
    bool jumps(const Stamp &a, const Stamp &b) const;
    // Narrows a suspicious pair of samples down to neighbouring packets, and adds where a part starts between
    // them to m_cuts.
    void refine(Stamp lo, Stamp hi);
    // The first byte of the played streams that belongs to hi's part rather than lo's (neighbours).
    int64_t cutBetween(const Stamp &lo, const Stamp &hi);
    // The presentation time of the first picture from byte on, or of the first sound without pictures.
    std::optional<int64_t> firstStamp(int64_t byte);
    // Where the last of the played streams' packets in [from, to) ends (to < 0: the end of the input).
    std::optional<int64_t> endStamp(int64_t from, int64_t to);
    bool played(int stream) const;

    PacketReader &m_reader;
    const std::vector<int> m_streams;
    const int m_reference;
    const bool m_sound;
    // Microseconds per byte, typical of the medium.
    double m_pace = 0;
    int m_reads = 0;
    std::vector<int64_t> m_cuts;
};

}

#endif
