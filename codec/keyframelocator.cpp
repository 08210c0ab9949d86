#include "codec/keyframelocator.h"

#include <algorithm>

namespace rq {

namespace {
// The search steps back this far before the time at first, and four times as far each time it finds no keyframe.
constexpr int64_t kFirstStepBack = 1000000;
// Past this, the part is read from its start.
constexpr int64_t kFarthestBack = int64_t(1) << 40;
// Sound is read from this far before the time, so that the sound of the time itself is whole.
constexpr int64_t kSoundLead = 500000;
// A bisection stops within this many bytes: the scan that follows reads them.
constexpr int64_t kClose = 32 << 10;
// How far on a sample looks for a packet of its stream; how far a scan reads at most.
constexpr int64_t kMostSearch = 4 << 20;
constexpr int64_t kMostScan = int64_t(512) << 20;
}

KeyframeLocator::KeyframeLocator(PacketReader &reader, const MediaTimeline &timeline, int video, int sound,
                                 std::function<bool()> cancelled)
    : m_reader(reader), m_timeline(timeline), m_video(video), m_sound(sound), m_cancelled(std::move(cancelled))
{
}

int64_t KeyframeLocator::byteBefore(size_t part, int64_t micros)
{
    const int stream = m_sound >= 0 ? m_sound : m_video;
    int64_t lo = m_timeline.part(part).byte;
    int64_t hi = m_timeline.endByte(part);
    if (hi < 0)
        hi = m_reader.size();
    while (hi - lo > kClose && !(m_stopped = m_stopped || m_cancelled())) {
        const int64_t middle = lo + (hi - lo) / 2;
        const std::optional<PacketReader::Stamp> found = m_reader.stampAfter(middle, stream, kMostSearch);
        if (!found || found->byte >= hi || found->micros > micros)
            hi = middle;
        else
            lo = middle;
    }
    return lo;
}

KeyframeLocator::Found KeyframeLocator::scanFrom(int64_t byte, int64_t end, int64_t micros)
{
    Found found;
    int packets = 0;
    m_reader.readFrom(byte, [&](const AVPacket &packet) {
        if (packet.pos > byte + kMostScan || (++packets % 64 == 0 && (m_stopped = m_stopped || m_cancelled())))
            return false;
        // The part ends where its pictures do; sound stored before them may still come.
        if (end >= 0 && packet.pos >= end)
            return packet.stream_index != m_video && packet.pos <= end + kMostSearch;
        const std::optional<int64_t> shown = m_reader.presentationMicros(&packet);
        if (packet.stream_index == m_sound && shown && !found.sound
            && *shown + m_reader.durationMicros(&packet) > micros)
            found.sound = packet.pos;
        if (packet.stream_index != m_video)
            return true;
        if ((packet.flags & AV_PKT_FLAG_KEY) && shown && *shown <= micros)
            found.keyframe = packet.pos;
        // Pictures decoded after this one are shown after the time.
        const std::optional<int64_t> decoded = m_reader.decodingMicros(&packet);
        return !decoded || *decoded <= micros;
    });
    return found;
}

std::optional<KeyframeLocator::Place> KeyframeLocator::locate(double seconds)
{
    const size_t part = m_timeline.partAtTime(seconds);
    const int64_t start = m_timeline.part(part).byte;
    const int64_t end = m_timeline.endByte(part);
    const int64_t micros = m_timeline.fileMicros(part, seconds);
    if (m_video < 0) {
        const int64_t from = byteBefore(part, micros - kSoundLead);
        return m_stopped ? std::nullopt : std::optional<Place>(Place{from, false});
    }
    for (int64_t back = kFirstStepBack;; back *= 4) {
        const int64_t from = back > kFarthestBack ? start : byteBefore(part, micros - back);
        const Found found = scanFrom(from, end, micros);
        if (m_stopped)
            return std::nullopt;
        if (found.keyframe)
            return Place{std::min(*found.keyframe, found.sound.value_or(*found.keyframe)), true};
        // Before the part's first keyframe: the part from its start.
        if (from <= start)
            return Place{start, false};
    }
}

}
