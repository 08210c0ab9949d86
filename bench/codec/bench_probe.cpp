// Times the probe opening a file (for a chained Ogg file, the walk through its links that gives each its length), a
// fresh probe each run: wall and CPU milliseconds of the open, and the length it found. Prints one line per run
// and a summary:
//   wall_ms <ms> cpu_ms <ms> length <s>
//   wall_ms median (min-max) ... cpu_ms median (min-max) ...
// Usage: bench_probe <file> <runs>
#include "codec/rqcodec.h"
#include "benchstats.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_probe <file> <runs>\n");
        return 2;
    }
    const int runs = std::atoi(argv[2]);
    codecGlobalInit(1);
    std::vector<double> walls, cpus;
    for (int run = 0; run < runs; ++run) {
        const uint64_t probe = codecCreateProbe(-1);
        const auto began = benchstats::Clock::now();
        const double cpu = benchstats::cpuMs();
        const int opened = codecProbeOpenFile(probe, argv[1]);
        walls.push_back(benchstats::msSince(began));
        cpus.push_back(benchstats::cpuMs() - cpu);
        const double length = opened ? codecProbeGetDuration(probe) / 1e6 : -1;
        codecCloseProbe(probe);
        codecDestroyProbe(probe);
        if (!opened) {
            std::fprintf(stderr, "cannot open %s\n", argv[1]);
            return 1;
        }
        std::printf("wall_ms %.1f cpu_ms %.1f length %.3f\n", walls.back(), cpus.back(), length);
    }
    std::printf("wall_ms %s cpu_ms %s\n", benchstats::spread(walls).c_str(), benchstats::spread(cpus).c_str());
    return 0;
}
