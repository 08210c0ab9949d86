#include "codec/ogglinkwalk.h"

#include "codec/oggchain.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

namespace rq {

std::vector<OggLink> OggLinkWalk::linksOf(const std::string &path)
{
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return {};
    std::vector<OggLink> links;
    if (const std::optional<OggLinkCache::File> identity = OggLinkCache::identify(path, file)) {
        std::optional<std::vector<OggLink>> kept = OggLinkCache::instance().find(*identity);
        links = kept ? std::move(*kept) : walk(*identity, file, nullptr, nullptr);
    }
    ::close(file);
    return links;
}

OggLinkWalk::OggLinkWalk(const std::string &path, std::function<void(const OggLinkWalk &)> grew)
    : m_grew(std::move(grew))
{
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const std::optional<OggLinkCache::File> identity =
        file >= 0 ? OggLinkCache::identify(path, file) : std::nullopt;
    const std::optional<std::vector<OggLink>> kept =
        identity ? OggLinkCache::instance().find(*identity) : std::nullopt;
    if (!identity || kept) {
        if (file >= 0)
            ::close(file);
        for (const OggLink &link : kept.value_or(std::vector<OggLink>()))
            add(link, false);
        m_found.all = true;
        return;
    }
    m_thread = std::thread([this, identity = *identity, file] {
        walk(identity, file,
             [&](const OggLink &link) {
                 add(link, link.end >= identity.size);
                 if (m_grew)
                     m_grew(*this);
             },
             &m_stop);
        ::close(file);
    });
}

OggLinkWalk::~OggLinkWalk()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

std::vector<OggLink> OggLinkWalk::walk(const OggLinkCache::File &identity, int file,
                                       const std::function<void(const OggLink &)> &found,
                                       const std::atomic<bool> *stop)
{
    const OggBytes read = [file](int64_t byte, unsigned char *data, int size) {
        ssize_t got;
        do
            got = ::pread(file, data, size_t(size), byte);
        while (got < 0 && errno == EINTR);
        return got > 0 ? int(got) : 0;
    };
    std::vector<OggLink> links;
    const auto clocked = [&](const OggLink &link) {
        links.push_back(link);
        if (!link.clocked)
            OggChain::clock(file, links.back(), stop);
        if (found)
            found(links.back());
    };
    findOggLinks(read, identity.size, clocked, stop);
    if (!stop || !*stop)
        OggLinkCache::instance().keep(identity, links);
    return links;
}

void OggLinkWalk::add(const OggLink &link, bool last)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_links.push_back(link);
    m_found.links = m_links.size();
    m_found.length = std::min(m_found.length + link.length, kMostOggLength);
    m_found.firstCounted = m_links.front().counted;
    m_found.all = last;
}

OggLinkWalk::Found OggLinkWalk::found() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_found;
}

bool OggLinkWalk::linksFrom(size_t from, std::vector<OggLink> &into) const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (from < m_links.size())
        into.insert(into.end(), m_links.begin() + ptrdiff_t(from), m_links.end());
    return m_found.all;
}

}
