#ifndef RQ_KEYFRAMELOCATOR_H
#define RQ_KEYFRAMELOCATOR_H

#include "codec/mediatimeline.h"
#include "codec/packetreader.h"

#include <functional>
#include <optional>

namespace rq {

// Where to read from for a time on a medium's timeline, in containers searched by bytes: the last keyframe at
// or before the time within its part, however far back it lies, so that decoding from there reaches the
// picture of that time; earlier still where the sound of that time was stored before it.
class KeyframeLocator
{
public:
    // video, sound: the streams played, -1 for none. cancelled: looked at as the search reads; true ends it.
    KeyframeLocator(PacketReader &reader, const MediaTimeline &timeline, int video, int sound,
                    std::function<bool()> cancelled);

    struct Place {
        int64_t byte = 0;
        // A keyframe lies at the byte; otherwise the part holds none at or before the time, and is read from
        // its start.
        bool keyframe = false;
    };
    // nullopt when cancelled.
    std::optional<Place> locate(double seconds);

private:
    struct Found {
        std::optional<int64_t> keyframe;
        std::optional<int64_t> sound;
    };
    // The last byte of the part from which the first packet of the sampled stream lies at or before micros.
    int64_t byteBefore(size_t part, int64_t micros);
    // Reads from byte until the pictures pass micros, the part ends or the search is cancelled.
    Found scanFrom(int64_t byte, int64_t end, int64_t micros);

    PacketReader &m_reader;
    const MediaTimeline &m_timeline;
    const int m_video;
    const int m_sound;
    std::function<bool()> m_cancelled;
    bool m_stopped = false;
};

}

#endif
