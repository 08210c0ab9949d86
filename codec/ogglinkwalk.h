#ifndef RQ_OGGLINKWALK_H
#define RQ_OGGLINKWALK_H

#include "codec/ogglinkcache.h"
#include "codec/ogglinks.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace rq {

// The links of one Ogg file, each clocked (the length of a link whose pages do not tell it taken from its own
// demuxer): those kept from the last walk of the file as it is now (OggLinkCache), or found by a walk through its
// pages, which is then kept. The walk runs on the caller's thread (linksOf), or on a thread of its own that tells of
// each link as soon as its end is found, so that a player opening a long chain neither waits for the walk nor stops
// its window while it runs.
class OggLinkWalk
{
public:
    // What the walk has found so far.
    struct Found {
        size_t links = 0;
        int64_t length = 0;        // of those links one after another, microseconds
        bool firstCounted = false; // the first link's pages give no true end
        bool all = false;          // the last link found ends the file, or it cannot be read
    };

    // The links of the file at path; none when it cannot be read.
    static std::vector<OggLink> linksOf(const std::string &path);

    // Starts the walk through the file at path on a thread of its own, unless its links are kept: they are then all
    // found at once. grew is called on that thread each time a link is found, outside any lock of the walk's.
    OggLinkWalk(const std::string &path, std::function<void(const OggLinkWalk &)> grew);
    // Stops the walk.
    ~OggLinkWalk();
    OggLinkWalk(const OggLinkWalk &) = delete;
    OggLinkWalk &operator=(const OggLinkWalk &) = delete;

    Found found() const;
    // Appends the links found from the index `from` on; whether they were all found then.
    bool linksFrom(size_t from, std::vector<OggLink> &into) const;

private:
    // Walks through the file open as `file`, telling found of each link as soon as it is known; its links, which are
    // kept unless the walk was stopped.
    static std::vector<OggLink> walk(const OggLinkCache::File &identity, int file,
                                     const std::function<void(const OggLink &)> &found,
                                     const std::atomic<bool> *stop);
    // Takes a link found; last: it ends the file.
    void add(const OggLink &link, bool last);

    std::function<void(const OggLinkWalk &)> m_grew;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    std::vector<OggLink> m_links;
    Found m_found;
    std::thread m_thread;
};

}

#endif
