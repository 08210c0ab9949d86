/*
 * A queue whose entries each carry a serial. add drops entries that arrive after abort or under a
 * serial other than the current one, keeps byte and duration totals of the packets it holds, and
 * wakes one getter. get blocks until there is an entry or an abort, and after taking one notifies
 * the reader's wake signal only when the refill thresholds are crossed. flush empties the queue
 * and moves the current serial on, so packets put later under the old serial are dropped by add.
 * idle compares the serial the decoder last took with the current one.
 */
#include "codec/packetqueue.h"

#include <algorithm>

namespace rq {

void PacketQueue::add(Entry entry)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Once flush has moved the serial on, a reader still putting packets from before the seek
        // cannot refill the queue with them.
        if (m_aborted || entry.serial != m_serial)
            return;
        // End and drain markers carry no packet and add nothing to the totals.
        if (entry.packet) {
            m_bytes += entry.packet->size;
            m_duration += entry.packet->duration;
        }
        m_entries.push_back(std::move(entry));
    }
    // The lock is already released here, so the woken getter can take it at once.
    m_cond.notify_one();
}

void PacketQueue::put(PacketPtr packet, int serial)
{
    add({std::move(packet), serial});
}

void PacketQueue::putEnd(int serial)
{
    add({PacketPtr(), serial});
}

void PacketQueue::putDrain(int serial)
{
    add({PacketPtr(), serial, true});
}

void PacketQueue::setRefillBelow(int count, int64_t duration)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_refillCount = count;
    m_refillDuration = duration;
}

bool PacketQueue::get(Entry &entry, int holds)
{
    bool refill = false;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Set before waiting, so that while the queue is empty idle() still sees what the decoder
        // holds back; with -1 it sees nothing held.
        m_held = holds;
        m_cond.wait(lock, [this] { return m_aborted || !m_entries.empty(); });
        if (m_aborted)
            return false;
        entry = std::move(m_entries.front());
        m_entries.pop_front();
        // The entry just taken counts as held until the next get, so idle() stays false while it
        // is decoded.
        m_held = entry.serial;
        if (entry.packet) {
            m_bytes -= entry.packet->size;
            m_duration -= entry.packet->duration;
        }
        // With the defaults the count test is always true (size < INT_MAX), so every take
        // notifies; after setRefillBelow(5, 0) only a take that leaves fewer than 5 entries does.
        refill = int(m_entries.size()) < m_refillCount || m_duration < m_refillDuration;
    }
    if (m_taken && refill)
        m_taken->notify();
    return true;
}

void PacketQueue::flush(int serial)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.clear();
    m_bytes = 0;
    m_duration = 0;
    // m_held keeps the old serial, so idle() holds until the decoder takes an entry of the new one
    // or waits with holds other than it.
    m_serial = serial;
}

void PacketQueue::abort()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_aborted = true;
    }
    m_cond.notify_all();
}

bool PacketQueue::aborted() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_aborted;
}

int PacketQueue::count() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_entries.size());
}

bool PacketQueue::idle() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_entries.empty() && m_held != m_serial;
}

int64_t PacketQueue::bytes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bytes;
}

int64_t PacketQueue::duration() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Some demuxers (MPEG-TS video) leave packet durations at 0: the span of decode times says it then.
    int64_t span = 0;
    // An example: front dts 1000 and back dts 4600 with zero durations give a span of 3600, which
    // is returned in place of the sum 0.
    if (m_entries.size() > 1 && m_entries.front().packet && m_entries.back().packet) {
        const int64_t first = m_entries.front().packet->dts, last = m_entries.back().packet->dts;
        if (first != AV_NOPTS_VALUE && last != AV_NOPTS_VALUE && last > first)
            span = last - first;
    }
    return std::max(m_duration, span);
}

}
