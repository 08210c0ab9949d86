/*
 * Walks an Ogg file's chain of links on a detached thread, one walk per file, and reports the
 * links to waiters and listeners as they are found. A walk already running under the same file
 * identity is shared with anyone else who asks for that file; if a finished walk's links are in
 * the cache, they are served from there. Callers get a pointer aliased to a Holder, and when the
 * last such copy goes the walk's stop flag is raised, while the thread's own copy keeps the walk
 * alive. Each link is added under m_mutex, which wakes waiters on m_grown, and listeners are then
 * told under m_telling.
 */
#include "codec/ogglinkwalk.h"

#include "codec/oggchain.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <thread>

namespace rq {

// Once no one holds it, the walk stops.
struct OggLinkWalk::Holder {
    std::shared_ptr<OggLinkWalk> walk;
    // The thread's own copy still owns the walk, so raising the flag only asks the walk to end;
    // the walk is not freed under the thread.
    ~Holder() { walk->m_stop = true; }
};

namespace {

// The walks running, each under the file as it was when it began; one that no one holds any more has stopped.
struct Running {
    std::mutex mutex;
    // These are weak pointers to the holder aliases, so an entry expires once every caller has let
    // go, even while the thread still runs.
    std::vector<std::pair<OggLinkCache::File, std::weak_ptr<OggLinkWalk>>> walks;
};

Running &running()
{
    static Running walks;
    return walks;
}

int64_t sinceEpoch()
{
    // Only differences are used, so the clock's epoch does not matter, though timeReading takes 0
    // to mean no read in progress.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}

std::shared_ptr<OggLinkWalk> OggLinkWalk::of(const std::string &path)
{
    std::shared_ptr<OggLinkWalk> walk(new OggLinkWalk);
    walk->m_file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const std::optional<OggLinkCache::File> identity =
        walk->m_file >= 0 ? OggLinkCache::identify(path, walk->m_file) : std::nullopt;
    // A file that cannot be opened or identified gets a walk with no links that is already marked
    // as all found, so its waiters return at once and no thread starts.
    if (!identity) {
        walk->m_found.all = true;
        return walk;
    }
    walk->m_identity = *identity;
    Running &walks = running();
    const std::lock_guard<std::mutex> lock(walks.mutex);
    walks.walks.erase(std::remove_if(walks.walks.begin(), walks.walks.end(),
                                     [](const auto &each) { return each.second.expired(); }),
                      walks.walks.end());
    for (const auto &[walked, each] : walks.walks) {
        // A walk that matches this file's identity and is still held is joined instead of reading
        // the file again.
        std::shared_ptr<OggLinkWalk> shared = walked == *identity ? each.lock() : nullptr;
        if (shared)
            return shared;
    }
    // Looked for under the lock: a walk that has just ended has kept its links.
    if (std::optional<std::vector<OggLink>> kept = OggLinkCache::instance().find(*identity)) {
        for (const OggLink &link : *kept)
            walk->add(link, false);
        walk->m_found.all = true;
        return walk;
    }
    // Callers get the holder alias, while the thread gets walk itself.
    std::shared_ptr<OggLinkWalk> shared = held(walk);
    walks.walks.emplace_back(*identity, shared);
    // The entry is added before the lock is released, so a second caller for the same file finds
    // this walk rather than starting another.
    start(walk);
    return shared;
}

std::shared_ptr<OggLinkWalk> OggLinkWalk::held(const std::shared_ptr<OggLinkWalk> &walk)
{
    auto holder = std::make_shared<Holder>();
    holder->walk = walk;
    // This uses the aliasing constructor: it shares the holder's count but points at the walk.
    return std::shared_ptr<OggLinkWalk>(holder, walk.get());
}

void OggLinkWalk::start(const std::shared_ptr<OggLinkWalk> &walk)
{
    std::thread([walk] { walk->walkThrough(); }).detach();
}

void OggLinkWalk::walkThrough()
{
    const int file = m_file;
    // m_readSince marks a read in progress for timeReading; a read interrupted by a signal is
    // retried, and errors and end of input both answer 0.
    const OggBytes read = [this, file](int64_t byte, unsigned char *data, int size) {
        const int64_t began = sinceEpoch();
        m_readSince = began;
        ssize_t got;
        do
            got = ::pread(file, data, size_t(size), byte);
        while (got < 0 && errno == EINTR);
        m_readNanos += sinceEpoch() - began;
        m_readSince = 0;
        return got > 0 ? int(got) : 0;
    };
    std::vector<OggLink> links;
    // Nothing may leave the thread: a failure (no memory) ends the walk with what it found.
    try {
        findOggLinks(read, m_identity.size,
                     [&](const OggLink &found) {
                         links.push_back(found);
                         // Clocking is done on the copy kept in links, so the cache and add both
                         // see the origin and length it fills in.
                         if (!found.clocked)
                             OggChain::clock(file, links.back(), &m_stop);
                         const bool last = links.back().end >= m_identity.size;
                         // Kept before anyone hears of the last link, and may let the walk go; not when the
                         // file changed while it was walked.
                         if (last && !m_stop && OggLinkCache::identify(m_identity.path, file) == m_identity)
                             OggLinkCache::instance().keep(m_identity, links);
                         add(links.back(), last);
                         tell();
                     },
                     [this](const OggLink &link) {
                         walking(link);
                         tell();
                     },
                     &m_stop);
    } catch (const std::exception &) {
    }
    // Whoever waits for the links waits no longer.
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        // If the last link already ended the walk through add, there is nothing left to do;
        // otherwise a stop or a failure cut the walk short, and waiters are released with the
        // links found so far.
        if (m_found.all)
            return;
        m_walking.reset();
        m_found.all = true;
        m_grown.notify_all();
    }
    tell();
}

void OggLinkWalk::tell()
{
    // Listeners run on the walking thread, so listen and forget wait until every listener has
    // returned.
    const std::lock_guard<std::mutex> telling(m_telling);
    for (const auto &listener : m_listeners)
        listener.second(*this);
}

OggLinkWalk::~OggLinkWalk()
{
    if (m_file >= 0)
        ::close(m_file);
}

void OggLinkWalk::add(const OggLink &link, bool last)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_links.push_back(link);
    m_walking.reset();
    // The sum is held at kMostOggLength, so it never grows past the limit any link or chain may
    // have.
    m_lengthFound = std::min(m_lengthFound + link.length, kMostOggLength);
    m_found.links = m_links.size();
    m_found.length = m_lengthFound;
    // The walked position never moves back, and the last link counts as the whole input, so
    // waitPast returns for any byte before the input's end.
    m_found.walked = std::max(m_found.walked, last ? m_identity.size : link.end);
    m_found.all = last;
    m_grown.notify_all();
}

void OggLinkWalk::walking(const OggLink &link)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_walking = link;
    // The length includes the partly walked link, but m_lengthFound does not, so the next add
    // counts that link only once.
    m_found.length = std::min(m_lengthFound + link.length, kMostOggLength);
    m_found.walked = std::max(m_found.walked, link.end);
    m_grown.notify_all();
}

bool OggLinkWalk::waitUntil(const std::function<bool()> &done, const std::atomic<bool> *stop,
                            std::chrono::steady_clock::time_point until) const
{
    // A stop raised elsewhere wakes nothing here: it is looked at every few milliseconds.
    constexpr std::chrono::milliseconds kLook(10);
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        if (done())
            return true;
        const auto now = std::chrono::steady_clock::now();
        if ((stop && *stop) || now >= until)
            return false;
        m_grown.wait_until(lock, std::min(until, now + kLook));
    }
}

bool OggLinkWalk::waitFor(size_t links, const std::atomic<bool> *stop,
                          std::chrono::steady_clock::time_point until) const
{
    // Returns false on a stop or at the deadline, even when some links have already been found.
    return waitUntil([this, links] { return m_found.all || m_found.links >= links; }, stop, until);
}

bool OggLinkWalk::waitPast(int64_t byte, const std::atomic<bool> *stop) const
{
    // With no deadline, only the walk's progress, its end or a stop ends the wait; for example,
    // waitPast(1000) returns once walked reaches 1001.
    return waitUntil([this, byte] { return m_found.all || m_found.walked > byte; }, stop,
                     std::chrono::steady_clock::time_point::max());
}

std::chrono::nanoseconds OggLinkWalk::timeReading() const
{
    const int64_t since = m_readSince;
    // m_readSince is read only once, so the time of a read still in progress is added at most
    // once.
    return std::chrono::nanoseconds(m_readNanos + (since ? sinceEpoch() - since : 0));
}

OggLinkWalk::Found OggLinkWalk::found() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_found;
}

bool OggLinkWalk::linksFrom(size_t from, std::vector<OggLink> &into, std::optional<OggLink> *walking) const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    // If from is past the links found so far, nothing is appended; the result tells whether the
    // list is now final.
    if (from < m_links.size())
        into.insert(into.end(), m_links.begin() + ptrdiff_t(from), m_links.end());
    if (walking)
        *walking = m_walking;
    return m_found.all;
}

uint64_t OggLinkWalk::listen(std::function<void(const OggLinkWalk &)> grew)
{
    const std::lock_guard<std::mutex> telling(m_telling);
    // Ids start at 1 and only grow, so each one names a single listener for forget.
    m_listeners.emplace_back(++m_lastListener, std::move(grew));
    return m_lastListener;
}

void OggLinkWalk::forget(uint64_t listener)
{
    const std::lock_guard<std::mutex> telling(m_telling);
    m_listeners.erase(std::remove_if(m_listeners.begin(), m_listeners.end(),
                                     [listener](const auto &each) { return each.first == listener; }),
                      m_listeners.end());
}

}
