/*
 * A bounded, mutex-guarded queue of decoded frames tagged with serials: producers block in push or
 * waitForSpace while it is full, consumers pop without blocking, and flush moves it to a new
 * serial, drops what it held and releases producers of the old one. Fullness counts entries
 * against a capacity and, once the fewest are held, frame buffer bytes against a limit. A
 * generation counter rises on each push, flush, abort and wake so waiters can tell something
 * changed since they looked.
 */
#include "codec/framequeue.h"

namespace rq {

bool FrameQueue::push(Entry entry)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // A flush to another serial releases the wait; the stale entry is then dropped but still
    // answered true.
    waitSpaceLocked(lock, entry.serial);
    if (m_aborted)
        return false;
    if (entry.serial != m_serial)
        return true;
    m_bytes += bytesOf(entry);
    m_entries.push_back(std::move(entry));
    ++m_generation;
    m_changeCond.notify_all();
    return true;
}

bool FrameQueue::waitForSpace(int serial)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    waitSpaceLocked(lock, serial);
    return !m_aborted;
}

void FrameQueue::waitSpaceLocked(std::unique_lock<std::mutex> &lock, int serial)
{
    m_spaceCond.wait(lock, [&] { return m_aborted || serial != m_serial || !fullLocked(); });
}

bool FrameQueue::pop(Entry &entry)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_entries.empty() && takeFront(entry);
}

bool FrameQueue::pop(Entry &entry, int serial)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The serial check keeps a consumer from taking a frame from before a flush.
    return !m_entries.empty() && m_entries.front().serial == serial && takeFront(entry);
}

bool FrameQueue::pop(Entry &entry, int serial, const std::function<void(const Entry &)> &taken)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_entries.empty() && m_entries.front().serial == serial && takeFront(entry, taken);
}

bool FrameQueue::fullLocked() const
{
    const int size = int(m_entries.size());
    // With m_fewest 3 and a 100 MB limit, three 40 MB frames are full; two 60 MB frames are not. A
    // zero limit leaves only the capacity.
    return size >= m_capacity || (m_mostBytes && size >= m_fewest && m_bytes >= m_mostBytes);
}

size_t FrameQueue::bytesOf(const Entry &entry)
{
    size_t bytes = 0;
    // The same sum is subtracted on take, so the total stays right while queued frames keep their
    // buffers.
    if (entry.frame)
        for (const AVBufferRef *buf : entry.frame->buf)
            bytes += buf ? buf->size : 0;
    return bytes;
}

bool FrameQueue::takeFront(Entry &entry, const std::function<void(const Entry &)> &taken)
{
    entry = std::move(m_entries.front());
    m_bytes -= bytesOf(entry);
    m_entries.pop_front();
    // A producer woken below waits for the lock until this returns.
    if (taken)
        taken(entry);
    // Producers wake only once the queue falls to m_refillAt, so they refill in batches.
    if (int(m_entries.size()) <= m_refillAt)
        m_spaceCond.notify_all();
    return true;
}

bool FrameQueue::front(Entry &info) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_entries.empty())
        return false;
    const Entry &e = m_entries.front();
    // Only the fields are copied; the frame stays in the queue.
    info.frame.reset();
    info.serial = e.serial;
    info.pts = e.pts;
    info.duration = e.duration;
    info.consumed = e.consumed;
    info.end = e.end;
    return true;
}

int FrameQueue::size() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_entries.size());
}

bool FrameQueue::nextPts(double &pts) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_entries.size() < 2 || m_entries[1].end)
        return false;
    pts = m_entries[1].pts;
    return true;
}

void FrameQueue::flush(int serial)
{
    // Dropped frames are freed when this goes out of scope, after the lock is released.
    std::deque<Entry> dropped;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        dropped.swap(m_entries);
        m_bytes = 0;
        m_serial = serial;
        ++m_generation;
    }
    m_spaceCond.notify_all();
    m_changeCond.notify_all();
}

void FrameQueue::abort()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_aborted = true;
        ++m_generation;
    }
    m_spaceCond.notify_all();
    m_changeCond.notify_all();
}

bool FrameQueue::aborted() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_aborted;
}

void FrameQueue::wake()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_generation;
    }
    m_changeCond.notify_all();
}

uint64_t FrameQueue::generation() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_generation;
}

bool FrameQueue::waitFilled(int serial, Clock::time_point deadline)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changeCond.wait_until(lock, deadline, [&] {
        // False only when the deadline passes first.
        return m_aborted || m_serial != serial || fullLocked() || (!m_entries.empty() && m_entries.back().end);
    });
}

void FrameQueue::waitChange(uint64_t seen, Clock::time_point deadline)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changeCond.wait_until(lock, deadline, [&] { return m_generation != seen; });
}

void FrameQueue::waitChange(uint64_t seen)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changeCond.wait(lock, [&] { return m_generation != seen; });
}

}
