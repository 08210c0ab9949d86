#ifndef RQ_OGGLINKCACHE_H
#define RQ_OGGLINKCACHE_H

#include "codec/ogglinks.h"

#include <sys/types.h>

#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace rq {

// The links of the Ogg files walked last, each kept under its path with the file as it was then (device, inode, size,
// modification time): the player opening the file a prober has just walked, and a prober looking again at a file
// probed or played a while ago (a loading run probes a whole folder before the first file plays), take its links
// from here instead of walking it again. Process-wide, as probes and players have handles and threads of their own;
// small, the file used longest ago going first.
class OggLinkCache
{
public:
    // A file as it is at one moment.
    struct File {
        std::string path;
        dev_t device = 0;
        ino_t inode = 0;
        int64_t size = 0;
        int64_t modified = 0; // nanoseconds since the epoch

        bool operator==(const File &other) const;
    };

    // The file open as `file`, opened from path; nullopt when it cannot be looked at.
    static std::optional<File> identify(const std::string &path, int file);
    static OggLinkCache &instance();

    // The links kept of the file, if it is as it was when they were found.
    std::optional<std::vector<OggLink>> find(const File &file);
    void keep(const File &file, std::vector<OggLink> links);

private:
    // The links of a file are a few dozen bytes each; a hostile file may hold a link every few pages.
    static constexpr size_t kMostFiles = 64;
    static constexpr size_t kMostLinks = 1 << 16;

    OggLinkCache() = default;

    std::mutex m_mutex;
    // The file used last first; the links of all of them.
    std::list<std::pair<File, std::vector<OggLink>>> m_kept;
    size_t m_links = 0;
};

}

#endif
