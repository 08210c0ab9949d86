#ifndef RQ_MEDIATIMELINE_H
#define RQ_MEDIATIMELINE_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace rq {

// The one timeline of a medium whose timestamps may start again or jump (joined MPEG transport streams, the
// cells of a DVD title): its parts in the order of the bytes, each with its own clock, placed end
// to end. Found once when the medium opens and kept as it is, so that every seek reaches every part and the
// length never changes.
class MediaTimeline
{
public:
    struct Part {
        int64_t byte = 0;   // where the part starts in the input
        int64_t stamp = 0;  // its first timestamp, microseconds on the file's own clock
        double start = 0;   // where it starts on the timeline, seconds
        double length = 0;  // seconds
    };

    MediaTimeline() = default;
    explicit MediaTimeline(std::vector<Part> parts) : m_parts(std::move(parts)) {}

    // False for a medium whose container is searched by its own timestamps.
    bool mapped() const { return !m_parts.empty(); }
    size_t partCount() const { return m_parts.size(); }
    const Part &part(size_t index) const { return m_parts[index]; }
    double length() const;
    size_t partAtByte(int64_t byte) const;
    size_t partAtTime(double seconds) const;
    // Where the part ends in the input; -1 for the last one, which ends with the input.
    int64_t endByte(size_t index) const;
    // Microseconds to move the timestamps of the part by, so that they count from the timeline's start plus
    // startTime, as the medium's first part does.
    int64_t moveOf(size_t index, int64_t startTime) const;
    // The file's own time of a time on the timeline within the part, in microseconds.
    int64_t fileMicros(size_t index, double seconds) const;

private:
    std::vector<Part> m_parts;
};

}

#endif
