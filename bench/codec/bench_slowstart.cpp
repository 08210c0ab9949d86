// Times the start of an Ogg file not walked before, on one of two slow stores:
//   share: every read of 256 KiB or more (the reads of the walk through its pages) made 250 ms late, the demuxer's
//          own smaller reads untouched;
//   disk:  a disk of 1 MiB/s behind a page cache: a read waits, one at a time, for the bytes of it not read before.
// A run each:
//   open_ms: the player's open; start_ms: from the open's call until the position moves (the play has started);
//   close_ms: a close called 100 ms into an open made on another thread, until it returns (with the open).
// Prints one line per run and a summary. Usage: bench_slowstart <file> <runs> [share|disk]
#include "codec/rqcodec.h"
#include "benchstats.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr size_t kSlowRead = 256 << 10;
constexpr std::chrono::milliseconds kLate(250);
constexpr double kDiskBytesPerSecond = 1 << 20;
constexpr int64_t kPage = 4096;

// The disk: its pages read before, and when it is free of the reads under way.
struct Disk
{
    bool on = false;
    ino_t file = 0;
    std::mutex mutex;
    std::vector<bool> cached;
    benchstats::Clock::time_point free;

    void forget(const char *path, off_t size)
    {
        struct stat st {};
        stat(path, &st);
        const std::lock_guard<std::mutex> lock(mutex);
        file = st.st_ino;
        cached.assign(size_t(size / kPage + 1), false);
        free = benchstats::Clock::now();
    }
    void wait(int descriptor, off64_t at, ssize_t size)
    {
        struct stat st {};
        if (size <= 0 || fstat(descriptor, &st) != 0)
            return;
        benchstats::Clock::time_point until;
        {
            const std::lock_guard<std::mutex> lock(mutex);
            if (st.st_ino != file)
                return;
            int64_t missed = 0;
            for (int64_t page = at / kPage; page <= (at + size - 1) / kPage && page < int64_t(cached.size()); ++page)
                if (!cached[size_t(page)]) {
                    cached[size_t(page)] = true;
                    ++missed;
                }
            const auto now = benchstats::Clock::now();
            if (missed == 0)
                return;
            free = std::max(free, now);
            free += std::chrono::duration_cast<benchstats::Clock::duration>(
                std::chrono::duration<double>(double(missed * kPage) / kDiskBytesPerSecond));
            until = free;
        }
        std::this_thread::sleep_until(until);
    }
};

// Never destroyed: a walk's thread may still read at the exit.
Disk &disk()
{
    static Disk *const instance = new Disk;
    return *instance;
}

ssize_t lateRead(const char *name, int file, void *data, size_t size, off64_t at)
{
    if (!disk().on && size >= kSlowRead)
        std::this_thread::sleep_for(kLate);
    using Read = ssize_t (*)(int, void *, size_t, off64_t);
    const ssize_t read = reinterpret_cast<Read>(dlsym(RTLD_NEXT, name))(file, data, size, at);
    if (disk().on)
        disk().wait(file, at, read);
    return read;
}

}

// The library reads the file by pread (pread64 where files have 64-bit offsets), FFmpeg by read: their calls come
// here first.
extern "C" ssize_t pread(int file, void *data, size_t size, off_t at)
{
    return lateRead("pread", file, data, size, at);
}

extern "C" ssize_t pread64(int file, void *data, size_t size, off64_t at)
{
    return lateRead("pread64", file, data, size, at);
}

extern "C" ssize_t read(int file, void *data, size_t size)
{
    using Read = ssize_t (*)(int, void *, size_t);
    static const auto next = reinterpret_cast<Read>(dlsym(RTLD_NEXT, "read"));
    const off64_t at = disk().on ? lseek64(file, 0, SEEK_CUR) : -1;
    const ssize_t got = next(file, data, size);
    if (at >= 0)
        disk().wait(file, at, got);
    return got;
}

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_slowstart <file> <runs>\n");
        return 2;
    }
    const char *path = argv[1];
    const int runs = std::atoi(argv[2]);
    disk().on = argc > 3 && std::strcmp(argv[3], "disk") == 0;
    struct stat st {};
    if (stat(path, &st) != 0)
        return 1;
    codecGlobalInit(1);
    const uint64_t player = codecCreatePlayer(-1);
    std::vector<double> opens, starts, closes;
    for (int run = 0; run < runs; ++run) {
        // A new modification time each run: nothing kept from a walk before is taken.
        if (utimensat(AT_FDCWD, path, nullptr, 0) != 0)
            return 1;
        disk().forget(path, st.st_size);
        auto began = benchstats::Clock::now();
        if (!codecOpenFile(player, path, 0, 0, nullptr, nullptr)) {
            std::fprintf(stderr, "cannot open %s\n", path);
            return 1;
        }
        opens.push_back(benchstats::msSince(began));
        codecPlay(player);
        while (codecGetCurrentTime(player) == 0 && benchstats::msSince(began) < 600000)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        starts.push_back(benchstats::msSince(began));
        codecClosePlayer(player);

        if (utimensat(AT_FDCWD, path, nullptr, 0) != 0)
            return 1;
        disk().forget(path, st.st_size);
        std::thread opening([&] { codecOpenFile(player, path, 0, 0, nullptr, nullptr); });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        began = benchstats::Clock::now();
        codecClosePlayer(player);
        closes.push_back(benchstats::msSince(began));
        opening.join();
        codecClosePlayer(player);
        std::printf("open_ms %.1f start_ms %.1f close_ms %.1f\n", opens.back(), starts.back(), closes.back());
    }
    std::printf("open_ms %s start_ms %s close_ms %s\n", benchstats::spread(opens).c_str(),
                benchstats::spread(starts).c_str(), benchstats::spread(closes).c_str());
    codecDestroyPlayer(player);
    return 0;
}
