#ifndef RQ_OGGLINKWALK_H
#define RQ_OGGLINKWALK_H

#include "codec/ogglinkcache.h"
#include "codec/ogglinks.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace rq {

// The links of one Ogg file, each clocked (the length of a link whose pages do not tell it taken from its own
// demuxer): those kept from the last walk of the file as it is now (OggLinkCache), or found by a walk through its
// pages on a thread of its own, which tells of each link as soon as its end is found and keeps them all once it has
// found them. One walk of a file runs at a time, shared by every player and probe that asks for the file meanwhile,
// so that a player opening a long chain neither waits for the walk nor stops its window while it runs, and a prober
// and a player of the same file do not walk it twice. It stops once no one holds it.
class OggLinkWalk
{
public:
    // What the walk has found so far.
    struct Found {
        size_t links = 0;
        int64_t length = 0;        // of those links one after another, microseconds
        bool firstMisread = false; // the first link's pages give no true end, or a false position anywhere
        bool all = false;          // the last link found ends the file, or it cannot be read

        // Whether the file is read link by link: a first link found once a second one begins, or with the end of the
        // file when its pages give no true end or a false position. Otherwise, once all is found, it is one link the demuxer reads alone.
        bool linked() const { return links >= 2 || (links == 1 && (firstMisread || !all)); }
    };

    // The walk of the file at path as it is now: its kept links, all found at once, the walk running through it, or
    // one started; all found and none when it cannot be read.
    static std::shared_ptr<OggLinkWalk> of(const std::string &path);
    // Stops the walk, and closes the file.
    ~OggLinkWalk();
    OggLinkWalk(const OggLinkWalk &) = delete;
    OggLinkWalk &operator=(const OggLinkWalk &) = delete;

    // The file the links are those of, open for as long as the walk lives (-1 when it could not be opened): whatever
    // becomes of its path, it is read where it was walked. Its size then.
    int file() const { return m_file; }
    int64_t size() const { return m_identity.size; }

    Found found() const;
    // Waits until that many links are found, or all.
    void waitFor(size_t links) const;
    // Appends the links found from the index `from` on; whether they were all found then.
    bool linksFrom(size_t from, std::vector<OggLink> &into) const;

    // grew is called on the walk's thread each time a link is found, outside any lock of the walk's but the one
    // that makes the calls one at a time; what was found before is not told. Answers a number for forget().
    uint64_t listen(std::function<void(const OggLinkWalk &)> grew);
    // After it returns, grew is not called any more.
    void forget(uint64_t listener);

private:
    OggLinkWalk() = default;
    // Walks through the file on the walk's thread.
    void start();
    // Takes a link found; last: it ends the file.
    void add(const OggLink &link, bool last);
    // Calls the listeners, one at a time.
    void tell();

    int m_file = -1;
    OggLinkCache::File m_identity;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_grown;
    std::vector<OggLink> m_links;
    Found m_found;
    // Held through each round of calls to the listeners.
    std::mutex m_telling;
    std::vector<std::pair<uint64_t, std::function<void(const OggLinkWalk &)>>> m_listeners;
    uint64_t m_lastListener = 0;
    std::thread m_thread;
};

}

#endif
