// Times the opens of a long chained Ogg file as the program makes them, a run each: the probe (the loading thread's,
// which walks the file to find its links), the player's open of the file just probed, and the player's open of the
// file when nothing was probed (the file's modification time moved first), with the wall time until the player's own
// walk has found the whole length. Each open also counts the bytes its calling thread read. With "cold", the file's
// pages are dropped from the page cache before each walk. Prints one line per run and a summary:
//   probe_ms <ms> open_ms <ms> open_bytes <n> unprobed_open_ms <ms> unprobed_open_bytes <n> length_ms <ms> length <s>
// Usage: bench_oggopen <file> <runs> [cold]
#include "codec/rqcodec.h"
#include "benchstats.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The bytes the calling thread has read, from the page cache or the disk alike.
long long bytesRead()
{
    std::ifstream io("/proc/thread-self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return -1;
}

// Moves the file's modification time on, so that no links kept from a walk of it are taken; with cold, drops its
// pages from the page cache too.
bool refresh(const char *path, bool cold)
{
    if (utimensat(AT_FDCWD, path, nullptr, 0) != 0)
        return false;
    if (!cold)
        return true;
    const int file = open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return false;
    const bool dropped = fdatasync(file) == 0 && posix_fadvise(file, 0, 0, POSIX_FADV_DONTNEED) == 0;
    close(file);
    return dropped;
}

}

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_oggopen <file> <runs> [cold]\n");
        return 2;
    }
    const char *path = argv[1];
    const int runs = std::atoi(argv[2]);
    const bool cold = argc > 3 && std::strcmp(argv[3], "cold") == 0;
    codecGlobalInit(1);
    const uint64_t player = codecCreatePlayer(-1);
    std::vector<double> probes, opens, unprobedOpens, lengths;
    for (int run = 0; run < runs; ++run) {
        if (!refresh(path, cold)) {
            std::fprintf(stderr, "cannot refresh %s\n", path);
            return 1;
        }
        const uint64_t probe = codecCreateProbe(-1);
        auto began = benchstats::Clock::now();
        const int probed = codecProbeOpenFile(probe, path);
        probes.push_back(benchstats::msSince(began));
        const uint64_t length = probed ? codecProbeGetDuration(probe) : 0;
        codecCloseProbe(probe);
        codecDestroyProbe(probe);

        long long before = bytesRead();
        began = benchstats::Clock::now();
        const int opened = codecOpenFile(player, path, 0, 0, nullptr, nullptr);
        opens.push_back(benchstats::msSince(began));
        const long long openBytes = bytesRead() - before;
        const uint64_t openLength = codecGetDuration(player);
        codecClosePlayer(player);

        if (!probed || !opened || openLength != length || !refresh(path, cold)) {
            std::fprintf(stderr, "cannot open %s: probed %d, opened %d, lengths %llu and %llu\n", path, probed, opened,
                         static_cast<unsigned long long>(length), static_cast<unsigned long long>(openLength));
            return 1;
        }
        before = bytesRead();
        began = benchstats::Clock::now();
        codecOpenFile(player, path, 0, 0, nullptr, nullptr);
        unprobedOpens.push_back(benchstats::msSince(began));
        const long long unprobedBytes = bytesRead() - before;
        while (codecGetDuration(player) < length && benchstats::msSince(began) < 600000)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        lengths.push_back(benchstats::msSince(began));
        const uint64_t found = codecGetDuration(player);
        codecClosePlayer(player);
        if (found != length) {
            std::fprintf(stderr, "the player found %llu us of %llu\n", static_cast<unsigned long long>(found),
                         static_cast<unsigned long long>(length));
            return 1;
        }
        std::printf("probe_ms %.1f open_ms %.1f open_bytes %lld unprobed_open_ms %.1f unprobed_open_bytes %lld "
                    "length_ms %.1f length %.3f\n",
                    probes.back(), opens.back(), openBytes, unprobedOpens.back(), unprobedBytes, lengths.back(),
                    length / 1e6);
    }
    std::printf("probe_ms %s open_ms %s unprobed_open_ms %s length_ms %s\n", benchstats::spread(probes).c_str(),
                benchstats::spread(opens).c_str(), benchstats::spread(unprobedOpens).c_str(),
                benchstats::spread(lengths).c_str());
    codecDestroyPlayer(player);
    return 0;
}
