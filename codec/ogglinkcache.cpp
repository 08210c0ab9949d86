#include "codec/ogglinkcache.h"

#include <sys/stat.h>

namespace rq {

bool OggLinkCache::File::operator==(const File &other) const
{
    return path == other.path && device == other.device && inode == other.inode && size == other.size
           && modified == other.modified;
}

std::optional<OggLinkCache::File> OggLinkCache::identify(const std::string &path, int file)
{
    struct stat info;
    if (fstat(file, &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return File{path, info.st_dev, info.st_ino, int64_t(info.st_size),
                int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

OggLinkCache &OggLinkCache::instance()
{
    static OggLinkCache cache;
    return cache;
}

std::optional<std::vector<OggLink>> OggLinkCache::find(const File &file)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    for (auto kept = m_kept.begin(); kept != m_kept.end(); ++kept) {
        if (kept->first == file) {
            m_kept.splice(m_kept.begin(), m_kept, kept);
            return m_kept.front().second;
        }
    }
    return std::nullopt;
}

void OggLinkCache::keep(const File &file, std::vector<OggLink> links)
{
    if (links.size() > kMostLinks)
        return;
    const std::lock_guard<std::mutex> lock(m_mutex);
    // What was kept under the path is of the file as it was before.
    for (auto kept = m_kept.begin(); kept != m_kept.end(); ++kept) {
        if (kept->first.path == file.path) {
            m_links -= kept->second.size();
            m_kept.erase(kept);
            break;
        }
    }
    m_links += links.size();
    m_kept.emplace_front(file, std::move(links));
    while (m_kept.size() > kMostFiles || m_links > kMostLinks) {
        m_links -= m_kept.back().second.size();
        m_kept.pop_back();
    }
}

}
