#include "codec/demuxer.h"

#include "codec/keyframelocator.h"
#include "codec/numeric.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace rq {

namespace {
constexpr int64_t kMaxBytes = 64 * 1024 * 1024;
constexpr int kMinPackets = 16;
// A full reader waits until an eighth of the read-ahead has been taken, rather than read each packet as soon as
// one is taken.
constexpr int kRefillParts = 8;
// How far past a seek the reader looks for the first picture.
constexpr int kMostLandingPackets = 64;
// A seek by the sound goes this far before the time, for the sound that plays at it.
constexpr int64_t kSoundLead = 500000;
// Sound that starts this much after a seek's time is taken as stored elsewhere, not missing for a moment.
constexpr int64_t kSoundLate = 200000;
// How far past where a seek landed the reader looks for the first sound.
constexpr int kMostSoundPackets = 256;
}

Demuxer::Demuxer(MediaInput &input, PacketQueue *video, PacketQueue *audio, WakeSignal &wake,
                 int64_t readAheadMicros, SubtitleDecoder *subtitles, SyncState *sync)
    : m_input(input), m_video(video), m_audio(audio), m_subtitles(subtitles), m_sync(sync),
      m_readAhead(readAheadMicros), m_wake(wake)
{
}

Demuxer::~Demuxer()
{
    stop();
}

void Demuxer::start(int serial)
{
    m_serial = serial;
    m_part = 0;
    m_thread = std::thread(&Demuxer::run, this);
}

void Demuxer::seek(int serial, double target)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_seekPending = true;
        m_seekSerial = serial;
        m_seekTarget = target;
    }
    m_wake.notify();
}

void Demuxer::stop()
{
    m_stop = true;
    m_wake.notify();
    if (m_thread.joinable())
        m_thread.join();
}

double Demuxer::secondsIn(const PacketQueue *queue, int stream) const
{
    return queue->duration() * av_q2d(m_input.stream(stream)->time_base);
}

bool Demuxer::queuesFull(bool refilling) const
{
    const int64_t bytes = (m_video ? m_video->bytes() : 0) + (m_audio ? m_audio->bytes() : 0);
    const double refillAt = m_readAhead / 1e6 * (1.0 - 1.0 / kRefillParts);
    if (bytes > kMaxBytes) {
        // Full by bytes: any take may end it.
        setRefillBelow(std::numeric_limits<double>::infinity());
        return true;
    }
    const double limit = refilling ? refillAt : m_readAhead / 1e6;
    auto enough = [&](const PacketQueue *queue, int stream) {
        return !queue || (queue->count() >= kMinPackets && secondsIn(queue, stream) >= limit)
               || queue->count() >= 4096;
    };
    const bool full = enough(m_video, m_input.videoStream()) && enough(m_audio, m_input.audioStream());
    // A full reader is woken once a queue falls below what it refills at.
    if (full)
        setRefillBelow(refillAt);
    return full;
}

void Demuxer::setRefillBelow(double seconds) const
{
    auto set = [&](PacketQueue *queue, int stream) {
        if (!queue)
            return;
        const double ticks = seconds / av_q2d(m_input.stream(stream)->time_base);
        queue->setRefillBelow(kMinPackets, ticks < double(std::numeric_limits<int64_t>::max())
                                               ? int64_t(std::ceil(ticks)) : std::numeric_limits<int64_t>::max());
    };
    set(m_video, m_input.videoStream());
    set(m_audio, m_input.audioStream());
}

void Demuxer::markRead(const AVPacket *packet)
{
    const int64_t ts = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
    if (!m_sync || !m_subtitles || ts == AV_NOPTS_VALUE)
        return;
    const AVStream *stream = m_input.stream(packet->stream_index);
    if (stream)
        m_sync->setReadTo(m_serial, ts * av_q2d(stream->time_base) - m_input.startTime() / double(AV_TIME_BASE));
}

// Nothing may leave the thread: a failure (no memory) ends the reading as the end of the input would.
void Demuxer::run()
try {
    PacketPtr packet = makePacket();
    bool ended = false;
    bool full = false;
    for (;;) {
        // Taken before looking at the stop flag and at the queues, so that a stop, a packet taken or a seek asked
        // meanwhile ends the wait below at once.
        const uint64_t seen = m_wake.generation();
        if (m_betweenReads)
            m_betweenReads();
        if (m_stop)
            break;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            full = !m_seekPending && !ended && queuesFull(full);
            picturesStall(full);
            if (!m_seekPending && (ended || full)) {
                // A full reader looks again when a packet is taken, an ended one when a seek comes.
                lock.unlock();
                m_wake.wait(seen);
                continue;
            }
            if (m_seekPending) {
                m_seekPending = false;
                m_serial = m_seekSerial;
                const double target = m_seekTarget;
                lock.unlock();
                m_picturesToDrain = false;
                const bool sought = seekTo(target);
                inputWaits(!sought);
                if (!sought) {
                    // Asked again a moment later, unless a newer seek came meanwhile.
                    lock.lock();
                    m_seekPending = true;
                    lock.unlock();
                    m_wake.wait(seen, WakeSignal::Clock::now() + std::chrono::milliseconds(5));
                    continue;
                }
                if (m_subtitles)
                    m_subtitles->flush();
                ended = false;
                continue;
            }
        }
        const int result = m_input.readPacket(packet.get());
        const bool waits = result == AVERROR(EAGAIN);
        inputWaits(waits);
        // Once the reading is past the link of the pictures read (a chained Ogg file), no picture of it needs the
        // packets after: those the decoder holds back (frame threads) are shown now, not once a later link brings
        // pictures or the file ends. Within a link a drain would lose the pictures the next packets refer to: they
        // wait in the decoder, and the clock with them.
        if ((result >= 0 || waits) && m_picturesToDrain && m_input.pastPictures()) {
            m_video->putDrain(m_serial);
            m_picturesToDrain = false;
        }
        picturesStall(waits, waits);
        if (result < 0) {
            if (waits) {
                m_wake.wait(seen, WakeSignal::Clock::now() + std::chrono::milliseconds(5));
                continue;
            }
            // Read errors past this point (a cut-off file) end the stream the same way as its real end.
            if (m_sync && m_subtitles)
                m_sync->setReadTo(m_serial, std::numeric_limits<double>::infinity());
            if (m_video)
                m_video->putEnd(m_serial);
            if (m_audio)
                m_audio->putEnd(m_serial);
            ended = true;
            continue;
        }
        dispatch(packet);
    }
} catch (const std::exception &) {
}

void Demuxer::inputWaits(bool waits)
{
    // Stored only when it changes: the sound device's thread reads it.
    if (m_sync && m_sync->inputWaits != waits)
        m_sync->inputWaits = waits;
}

void Demuxer::picturesStall(bool stopped, bool waits)
{
    const bool stalled = stopped && m_video && (waits ? m_video->idle() : m_video->count() == 0);
    if (m_sync && m_sync->picturesStalled != stalled)
        m_sync->picturesStalled = stalled;
}

bool Demuxer::stopOrSeek()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stop || m_seekPending;
}

bool Demuxer::seekTo(double target)
{
    const MediaTimeline &timeline = m_input.timeline();
    if (timeline.mapped()) {
        KeyframeLocator locator(m_input.reader(), timeline, m_video ? m_input.videoStream() : -1,
                                m_audio ? m_input.audioStream() : -1, [this] { return stopOrSeek(); });
        const std::optional<KeyframeLocator::Place> place = locator.locate(target);
        // Stopped, or a newer seek takes over.
        if (!place)
            return true;
        m_input.reader().seek(place->byte);
        m_part = timeline.partAtByte(place->byte);
        m_needKeyframe = m_video && place->keyframe;
        return true;
    }
    const int64_t ts = std::max(m_input.startTime(), saturated<int64_t>(target * AV_TIME_BASE + double(m_input.startTime())));
    std::optional<std::vector<PacketPtr>> read = land(ts);
    if (!read)
        return false;
    // A container may store pictures long after the sound of their time, and its index leads to the pictures.
    if (m_audio && soundStartsAfter(ts, *read) && !readSoundFrom(ts, *read))
        read = land(ts);
    if (!read)
        return false;
    for (PacketPtr &packet : *read)
        dispatch(packet);
    return true;
}

std::optional<std::vector<PacketPtr>> Demuxer::land(int64_t ts)
{
    const int sought = m_input.seek(-1, INT64_MIN, ts, ts);
    if (sought == AVERROR(EAGAIN))
        return std::nullopt;
    if (sought < 0) {
        m_input.seek(-1, INT64_MIN, ts, INT64_MAX);
        return std::vector<PacketPtr>();
    }
    return m_video ? landBefore(ts) : std::vector<PacketPtr>();
}

const AVPacket *Demuxer::readToSound(std::vector<PacketPtr> &read)
{
    for (const PacketPtr &packet : read)
        if (packet->stream_index == m_input.audioStream())
            return packet.get();
    for (int i = 0; i < kMostSoundPackets; ++i) {
        PacketPtr packet = makePacket();
        if (!packet || m_input.readPacket(packet.get()) < 0)
            return nullptr;
        read.push_back(std::move(packet));
        if (read.back()->stream_index == m_input.audioStream())
            return read.back().get();
    }
    return nullptr;
}

bool Demuxer::soundStartsAfter(int64_t ts, std::vector<PacketPtr> &read)
{
    const AVPacket *sound = readToSound(read);
    return sound && read.front()->pos >= 0 && startsAfter(sound, ts + kSoundLate);
}

bool Demuxer::startsAfter(const AVPacket *packet, int64_t ts) const
{
    const int64_t start = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    return start != AV_NOPTS_VALUE && av_compare_ts(start, m_input.stream(packet->stream_index)->time_base, ts,
                                                    AV_TIME_BASE_Q) > 0;
}

bool Demuxer::readSoundFrom(int64_t ts, std::vector<PacketPtr> &read)
{
    const int64_t landed = read.front()->pos;
    const AVStream *stream = m_input.stream(m_input.audioStream());
    const int64_t at = av_rescale_q(std::max(ts - kSoundLead, m_input.startTime()), AV_TIME_BASE_Q, stream->time_base);
    std::vector<PacketPtr> earlier;
    if (m_input.seek(stream->index, INT64_MIN, at, at) < 0)
        return false;
    const AVPacket *sound = readToSound(earlier);
    if (!sound || sound->pos < 0 || sound->pos >= landed
        || (sound->pts == AV_NOPTS_VALUE && sound->dts == AV_NOPTS_VALUE) || startsAfter(sound, ts + kSoundLate))
        return false;
    // Pictures from the first keyframe on: the one landed on, or one before it, decoded up to the time.
    read = std::move(earlier);
    m_needKeyframe = m_video != nullptr;
    return true;
}

void Demuxer::place(AVPacket *packet)
{
    const MediaTimeline &timeline = m_input.timeline();
    if (!timeline.mapped())
        return;
    if (packet->pos >= 0)
        m_part = timeline.partAtByte(packet->pos);
    const int64_t move = timeline.moveOf(m_part, m_input.startTime());
    const AVStream *stream = m_input.stream(packet->stream_index);
    if (!stream || move == 0)
        return;
    const int64_t ticks = av_rescale_q(move, AV_TIME_BASE_Q, stream->time_base);
    if (packet->pts != AV_NOPTS_VALUE)
        packet->pts += ticks;
    if (packet->dts != AV_NOPTS_VALUE)
        packet->dts += ticks;
}

void Demuxer::dispatch(PacketPtr &packet)
{
    PacketQueue *target = nullptr;
    if (m_video && packet->stream_index == m_input.videoStream())
        target = m_video;
    else if (m_audio && packet->stream_index == m_input.audioStream())
        target = m_audio;
    if (target && target == m_video && m_needKeyframe) {
        if (!(packet->flags & AV_PKT_FLAG_KEY)) {
            av_packet_unref(packet.get());
            return;
        }
        m_needKeyframe = false;
    }
    place(packet.get());
    markRead(packet.get());
    m_picturesToDrain = m_picturesToDrain || (target && target == m_video);
    if (target) {
        target->put(std::move(packet), m_serial);
        packet = makePacket();
    } else if (m_subtitles && packet->stream_index == m_input.subtitleStream()) {
        m_subtitles->decode(packet.get(), m_input.startTime() / double(AV_TIME_BASE));
        av_packet_unref(packet.get());
    } else {
        av_packet_unref(packet.get());
    }
}

std::vector<PacketPtr> Demuxer::landBefore(int64_t ts)
{
    const AVStream *video = m_input.stream(m_input.videoStream());
    std::vector<PacketPtr> read;
    for (int i = 0; i < kMostLandingPackets; ++i) {
        PacketPtr packet = makePacket();
        if (!packet || m_input.readPacket(packet.get()) < 0)
            break;
        const bool isVideo = packet->stream_index == video->index;
        read.push_back(std::move(packet));
        if (!isVideo)
            continue;
        const AVPacket *first = read.back().get();
        // An open GOP's keyframe is decoded ahead of pictures shown before it, which need the GOP before: a
        // keyframe shown after the target is left for the one before it.
        if ((first->flags & AV_PKT_FLAG_KEY) && first->pts != AV_NOPTS_VALUE && first->dts != AV_NOPTS_VALUE
            && av_compare_ts(first->pts, video->time_base, ts, AV_TIME_BASE_Q) > 0
            && av_compare_ts(first->dts, video->time_base, m_input.startTime(), AV_TIME_BASE_Q) > 0
            && m_input.seek(video->index, INT64_MIN, first->dts - 1, first->dts - 1) >= 0)
            return {};
        break;
    }
    return read;
}

}
