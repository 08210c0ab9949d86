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
// modification and change times: a file rewritten in place keeping its size and modification time has changed): the player opening the file a prober has just walked, and a prober looking again at a file
// probed or played a while ago (a loading run probes a whole folder before the first file plays), take its links
// from here instead of walking it again. Process-wide, as probes and players have handles and threads of their own;
// a few megabytes at most, the file used longest ago going first, and one larger file.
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
        int64_t changed = 0;  // the inode's change, nanoseconds since the epoch

        bool operator==(const File &other) const;
    };

    // The file open as `file`, opened from path; nullopt when it cannot be looked at.
    static std::optional<File> identify(const std::string &path, int file);
    static OggLinkCache &instance();

    // The links kept of the file, if it is as it was when they were found.
    std::optional<std::vector<OggLink>> find(const File &file);
    void keep(const File &file, std::vector<OggLink> links);

private:
    // The links of a file are a hundred bytes or so each, but a hostile file may hold a link every few pages, and a
    // damaged link keeps the fields of each page whose position is false (see OggLink::truePositions).
    static constexpr size_t kMostFiles = 64;
    static constexpr size_t kMostBytes = size_t(4) << 20;
    // One file past that, the one kept last of them, up to this: a prober's walk of a badly damaged file is then
    // taken by the player that opens it next, instead of walking it again.
    static constexpr size_t kMostLargeBytes = size_t(64) << 20;

    struct Kept {
        File file;
        std::vector<OggLink> links;
        size_t bytes = 0;
    };

    OggLinkCache() = default;

    std::mutex m_mutex;
    // The file used last first; the memory all of them hold.
    std::list<Kept> m_kept;
    size_t m_bytes = 0;
    std::optional<Kept> m_large;
};

}

#endif
