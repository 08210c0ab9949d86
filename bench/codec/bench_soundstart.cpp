// Plays a clip from the open and reads the position every millisecond: when it started to run (the wall time it
// passed 0.5 s, less 0.5 s), how far it ever went back, and where it stands `span` seconds after the play.
// Usage: bench_soundstart <clip> [span]
#include "codec/rqcodec.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_soundstart <clip> [span]\n");
        return 2;
    }
    using Clock = std::chrono::steady_clock;
    const double span = argc > 2 ? std::atof(argv[2]) : 3.5;
    codecGlobalInit(1);
    const uint64_t player = codecCreatePlayer(-1);
    if (!codecOpenFile(player, argv[1], 0, 0, nullptr, nullptr)) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    const auto start = Clock::now();
    codecPlay(player);
    double moved = -1, highest = 0, back = 0, position = 0;
    for (;;) {
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        position = codecGetCurrentTime(player) / 1e6;
        if (moved < 0 && position >= 0.5)
            moved = wall - position;
        back = std::max(back, highest - position);
        highest = std::max(highest, position);
        if (wall >= span)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    codecDestroyPlayer(player);
    std::printf("%.3f %.3f %.3f\n", moved, back, position);
    return 0;
}
