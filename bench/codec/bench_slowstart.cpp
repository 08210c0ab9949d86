// Times the start of an Ogg file not walked before, as on a slow share: every read of 256 KiB or more (the reads of
// the walk through its pages) made 250 ms late, the demuxer's own smaller reads untouched. A run each:
//   open_ms: the player's open; start_ms: from the open's call until the position moves (the play has started);
//   close_ms: a close called 100 ms into an open made on another thread, until it returns (with the open).
// Prints one line per run and a summary. Usage: bench_slowstart <file> <runs>
#include "codec/rqcodec.h"
#include "benchstats.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

constexpr size_t kSlowRead = 256 << 10;
constexpr std::chrono::milliseconds kLate(250);

ssize_t lateRead(const char *name, int file, void *data, size_t size, off64_t at)
{
    if (size >= kSlowRead)
        std::this_thread::sleep_for(kLate);
    using Read = ssize_t (*)(int, void *, size_t, off64_t);
    return reinterpret_cast<Read>(dlsym(RTLD_NEXT, name))(file, data, size, at);
}

}

// The library reads the file by pread (pread64 where files have 64-bit offsets): its calls come here first.
extern "C" ssize_t pread(int file, void *data, size_t size, off_t at)
{
    return lateRead("pread", file, data, size, at);
}

extern "C" ssize_t pread64(int file, void *data, size_t size, off64_t at)
{
    return lateRead("pread64", file, data, size, at);
}

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_slowstart <file> <runs>\n");
        return 2;
    }
    const char *path = argv[1];
    const int runs = std::atoi(argv[2]);
    codecGlobalInit(1);
    const uint64_t player = codecCreatePlayer(-1);
    std::vector<double> opens, starts, closes;
    for (int run = 0; run < runs; ++run) {
        // A new modification time each run: nothing kept from a walk before is taken.
        if (utimensat(AT_FDCWD, path, nullptr, 0) != 0)
            return 1;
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
