/*
 * Keeps the links found in Ogg files, process-wide and under one mutex, matched by fstat identity.
 * find moves a hit to the list's front, so the file used longest ago leaves first; keep drops
 * whatever its path held, then puts links too large for the list in the one large slot (or
 * nowhere), and trims the list to its count and byte limits.
 */
#include "codec/ogglinkcache.h"

#include <sys/stat.h>

namespace rq {

bool OggLinkCache::File::operator==(const File &other) const
{
    return path == other.path && device == other.device && inode == other.inode && size == other.size
           && modified == other.modified && changed == other.changed;
}

std::optional<OggLinkCache::File> OggLinkCache::identify(const std::string &path, int file)
{
    struct stat info;
    // A failed fstat, or anything but a regular file, gives nullopt.
    if (fstat(file, &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    const auto nanoseconds = [](const timespec &time) { return int64_t(time.tv_sec) * 1000000000 + time.tv_nsec; };
    return File{path,          info.st_dev, info.st_ino, int64_t(info.st_size), nanoseconds(info.st_mtim),
                nanoseconds(info.st_ctim)};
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
        if (kept->file == file) {
            // splice relinks the node without copying it, so the hit is then front().
            m_kept.splice(m_kept.begin(), m_kept, kept);
            return m_kept.front().links;
        }
    }
    if (m_large && m_large->file == file)
        return m_large->links;
    return std::nullopt;
}

void OggLinkCache::keep(const File &file, std::vector<OggLink> links)
{
    size_t bytes = sizeof(Kept) + file.path.size();
    for (const OggLink &link : links)
        bytes += link.bytes();
    const std::lock_guard<std::mutex> lock(m_mutex);
    // What was kept under the path is of the file as it was before.
    for (auto kept = m_kept.begin(); kept != m_kept.end(); ++kept) {
        if (kept->file.path == file.path) {
            m_bytes -= kept->bytes;
            m_kept.erase(kept);
            break;
        }
    }
    if (m_large && m_large->file.path == file.path)
        m_large.reset();
    // Over kMostBytes the links never enter the list; over kMostLargeBytes too, they are kept
    // nowhere, the path's old entry already gone.
    if (bytes > kMostBytes) {
        if (bytes <= kMostLargeBytes)
            m_large = Kept{file, std::move(links), bytes};
        return;
    }
    m_bytes += bytes;
    m_kept.push_front(Kept{file, std::move(links), bytes});
    // Evicts from the back, the file used longest ago.
    while (m_kept.size() > kMostFiles || m_bytes > kMostBytes) {
        m_bytes -= m_kept.back().bytes;
        m_kept.pop_back();
    }
}

}
