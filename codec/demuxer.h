#ifndef RQ_DEMUXER_H
#define RQ_DEMUXER_H

#include "codec/mediainput.h"
#include "codec/packetqueue.h"
#include "codec/subtitledecoder.h"
#include "codec/syncstate.h"
#include "codec/wakesignal.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace rq {

// The reading thread: packets of the playing streams into their queues, read ahead as far as the global
// option allows; at the end of the input an end entry for each. Subtitle packets, few and small, are decoded
// here as they are read. Seeks are carried out here, the latest request winning. Where the format allows
// timestamp discontinuities, the input's timeline places each packet by the part of the input it lies in, and
// a seek finds its keyframe by bytes within its part.
class Demuxer
{
public:
    // wake: notified by the queues whenever a packet is taken; the reader waits on it, and nothing else, while
    // it has nothing to do.
    Demuxer(MediaInput &input, PacketQueue *video, PacketQueue *audio, WakeSignal &wake, int64_t readAheadMicros,
            SubtitleDecoder *subtitles = nullptr, SyncState *sync = nullptr);
    ~Demuxer();
    Demuxer(const Demuxer &) = delete;
    Demuxer &operator=(const Demuxer &) = delete;

    void start(int serial);
    // The queues must have been flushed to the serial already. target: seconds from the start.
    void seek(int serial, double target);
    void stop();
    // For tests: run by the thread at the head of every round, between its look at the wake signal's count and
    // at the stop flag. Set before start().
    void setBetweenReads(std::function<void()> hook) { m_betweenReads = std::move(hook); }

private:
    void run();
    void markRead(const AVPacket *packet);
    // Carries out a seek to target (seconds on the timeline), unless a stop or a newer seek comes meanwhile; false
    // when the input cannot seek there yet (a chained Ogg file whose links are still being found).
    bool seekTo(double target);
    bool stopOrSeek();
    // Tells the sound whether the input can give nothing yet (see SyncState::inputWaits).
    void inputWaits(bool waits);
    // Tells the presenter whether the reading stopped with no picture left to decode (see SyncState::picturesStalled);
    // waits: it stopped for the input, the decoder's pictures held back counting as left.
    void picturesStall(bool stopped, bool waits = false);
    // Moves the packet's timestamps onto the timeline by the part of the input it was read from.
    void place(AVPacket *packet);
    // Into the queue of its stream, or to the subtitles, placed on the timeline; packet is left empty for the
    // next read.
    void dispatch(PacketPtr &packet);
    // The container's own seek to ts (microseconds, with the start time), and the packets read from there as
    // landBefore gives them; nullopt when the input cannot seek there yet.
    std::optional<std::vector<PacketPtr>> land(int64_t ts);
    // After a seek to ts: goes back one keyframe when the one landed on is shown after ts (and answers nothing
    // read); otherwise answers what it read to find out.
    std::vector<PacketPtr> landBefore(int64_t ts);
    // Reads on after the packets read until the first of the sound, looking a bounded way; nullptr when none came.
    const AVPacket *readToSound(std::vector<PacketPtr> &read);
    // Whether the sound read after a seek to ts starts well after it.
    bool soundStartsAfter(int64_t ts, std::vector<PacketPtr> &read);
    // Whether the packet has a time, and it lies after ts (microseconds).
    bool startsAfter(const AVPacket *packet, int64_t ts) const;
    // Seeks by the sound to ts instead, when the sound of ts lies before where the seek landed (the first of
    // read), and answers the packets read from there; false, with the input left anywhere, when it does not.
    bool readSoundFrom(int64_t ts, std::vector<PacketPtr> &read);
    // refilling: the reader stopped full, and goes on once the queues have drained by part of the read-ahead.
    // Full, it also tells the queues when a take should wake the reader.
    bool queuesFull(bool refilling) const;
    // A take wakes the reader once its queue holds fewer than the fewest packets or less than seconds.
    void setRefillBelow(double seconds) const;
    double secondsIn(const PacketQueue *queue, int stream) const;

    MediaInput &m_input;
    PacketQueue *m_video;
    PacketQueue *m_audio;
    SubtitleDecoder *m_subtitles;
    // Told how far the reading has come, with subtitles, and whether the input waits.
    SyncState *m_sync;
    // The part of the timeline the last packet was read from, for packets that do not say where they lie.
    size_t m_part = 0;
    // After a seek by bytes to a keyframe, the pictures start with it.
    bool m_needKeyframe = false;
    // Pictures were queued since the picture decoder was last told to drain.
    bool m_picturesToDrain = false;
    const int64_t m_readAhead;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::function<void()> m_betweenReads;

    WakeSignal &m_wake;
    std::mutex m_mutex;
    bool m_seekPending = false;
    int m_seekSerial = 0;
    double m_seekTarget = 0;
    int m_serial = 0;
};

}

#endif
