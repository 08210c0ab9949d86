#ifndef RQ_OGGLINKWALK_H
#define RQ_OGGLINKWALK_H

#include "codec/ogglinkcache.h"
#include "codec/ogglinks.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace rq {

// The links of one Ogg file, each clocked (the length of a link whose pages do not tell it taken from its own
// demuxer): those kept from the last walk of the file as it is now (OggLinkCache), or found by a walk through its
// pages on a thread of its own, which tells of each link as soon as its end is found and keeps them all once it has
// found them. One walk of a file runs at a time, shared by every player and probe that asks for the file meanwhile,
// so that a player opening a long chain neither waits for the walk nor stops its window while it runs, and a prober
// and a player of the same file do not walk it twice. It stops once no one holds it: no one waits for its read under
// way (a slow share may take long), its thread ends after it and closes the file.
class OggLinkWalk
{
public:
    // What the walk has found so far.
    struct Found {
        size_t links = 0;          // whose end is found
        int64_t length = 0;        // of those links one after another and of the one being walked, microseconds
        int64_t walked = 0;        // where the pages walked end
        bool all = false;          // the last link found ends the file, or it cannot be read
    };

    // The walk of the file at path as it is now: its kept links, all found at once, the walk running through it, or
    // one started; all found and none when it cannot be read.
    static std::shared_ptr<OggLinkWalk> of(const std::string &path);
    // Closes the file.
    ~OggLinkWalk();
    OggLinkWalk(const OggLinkWalk &) = delete;
    OggLinkWalk &operator=(const OggLinkWalk &) = delete;

    // The file the links are those of, open for as long as the walk lives (-1 when it could not be opened): whatever
    // becomes of its path, it is read where it was walked. Its size then.
    int file() const { return m_file; }
    int64_t size() const { return m_identity.size; }

    Found found() const;
    // Waits until that many links are found, or all, or until the time or a stop raised; whether they were.
    bool waitFor(size_t links, const std::atomic<bool> *stop,
                 std::chrono::steady_clock::time_point until = std::chrono::steady_clock::time_point::max()) const;
    // Waits until the pages are walked past the byte, or all links are found, or a stop raised; false for the stop.
    bool waitPast(int64_t byte, const std::atomic<bool> *stop) const;
    // Appends the links found from the index `from` on; whether they were all found then. walking, when set, takes
    // the link being walked as far as its pages are walked, or none.
    bool linksFrom(size_t from, std::vector<OggLink> &into, std::optional<OggLink> *walking = nullptr) const;
    // How long the walk has spent reading the file so far, the read under way counted as far as it has gone.
    std::chrono::nanoseconds timeReading() const;

    // grew is called on the walk's thread each time a link is found, outside any lock of the walk's but the one
    // that makes the calls one at a time; what was found before is not told. Answers a number for forget().
    uint64_t listen(std::function<void(const OggLinkWalk &)> grew);
    // After it returns, grew is not called any more.
    void forget(uint64_t listener);

private:
    // Whoever holds a walk holds it through this, and the walk's thread holds the walk itself until it ends.
    struct Holder;

    OggLinkWalk() = default;
    // The walk as those who ask for it hold it.
    static std::shared_ptr<OggLinkWalk> held(const std::shared_ptr<OggLinkWalk> &walk);
    // Walks through the file on a thread of its own, which holds the walk until it ends.
    static void start(const std::shared_ptr<OggLinkWalk> &walk);
    // The walk's thread: through the pages to the file's end, or until a stop.
    void walkThrough();
    // Takes a link found; last: it ends the file.
    void add(const OggLink &link, bool last);
    // Takes the link being walked as far as it is walked.
    void walking(const OggLink &link);
    // Waits on m_grown until done, a stop or the time; whether done.
    bool waitUntil(const std::function<bool()> &done, const std::atomic<bool> *stop,
                   std::chrono::steady_clock::time_point until) const;
    // Calls the listeners, one at a time.
    void tell();

    int m_file = -1;
    OggLinkCache::File m_identity;
    std::atomic<bool> m_stop{false};
    std::atomic<int64_t> m_readNanos{0};
    // When the read under way began, on the steady clock; 0 between reads.
    std::atomic<int64_t> m_readSince{0};
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_grown;
    std::vector<OggLink> m_links;
    std::optional<OggLink> m_walking;
    int64_t m_lengthFound = 0;
    Found m_found;
    // Held through each round of calls to the listeners.
    std::mutex m_telling;
    std::vector<std::pair<uint64_t, std::function<void(const OggLinkWalk &)>>> m_listeners;
    uint64_t m_lastListener = 0;
};

}

#endif
