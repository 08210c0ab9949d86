#ifndef RQ_PACKETQUEUE_H
#define RQ_PACKETQUEUE_H

#include "codec/ffptr.h"
#include "codec/wakesignal.h"

#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>

namespace rq {

// Compressed packets of one stream on their way from the demuxer to a decoder. Every entry carries the
// serial of the seek it belongs to; a flush starts a new serial and drops what is left of older ones.
// A null packet marks the end of the stream, or a drain.
class PacketQueue
{
public:
    struct Entry {
        PacketPtr packet;
        int serial = 0;
        // With no packet: the decoder gives out all it holds back and goes on, rather than ending the stream.
        bool drain = false;
    };

    // taken, if any, is notified when a decoder takes an entry: the reader waits on it while full.
    explicit PacketQueue(WakeSignal *taken = nullptr) : m_taken(taken) {}

    // From now on a take notifies only when it leaves fewer than count entries or less than duration (in
    // the stream's time base): a full reader sleeps until it has something to read. By default every take
    // notifies.
    void setRefillBelow(int count, int64_t duration);

    // Drops the packet when its serial is not the queue's current one.
    void put(PacketPtr packet, int serial);
    void putEnd(int serial);
    void putDrain(int serial);
    // Blocks until an entry arrives; false once aborted. holds: the serial of the entries taken before whose output
    // the decoder still holds back (frame threads), -1 for none; the entry taken counts as held until the next call.
    bool get(Entry &entry, int holds = -1);
    void flush(int serial);
    void abort();
    bool aborted() const;

    int count() const;
    // Nothing of the current serial is left to decode, nor held by the decoder: all that was put has come out of it.
    bool idle() const;
    int64_t bytes() const;
    // Sum of packet durations, in the stream's time base.
    int64_t duration() const;

private:
    void add(Entry entry);

    WakeSignal *const m_taken;
    mutable std::mutex m_mutex;
    std::condition_variable m_cond;
    std::deque<Entry> m_entries;
    int m_serial = 0;
    // The serial of what the decoder holds (see get()).
    int m_held = -1;
    int64_t m_bytes = 0;
    int64_t m_duration = 0;
    int m_refillCount = std::numeric_limits<int>::max();
    int64_t m_refillDuration = 0;
    bool m_aborted = false;
};

}

#endif
