// Runs one file through the codec library as a user would: probes it, opens it, plays a while, seeks, pauses, steps
// and closes; at a speed, when one is given, also plays it whole before it closes. Prints one line of figures,
// "key=value" pairs, for the hostile run to judge: lengths, positions, the CPU time spent while paused against the
// wall time, the memory held, how long the close took, and of the whole play how long it took and how far the
// position leapt.

#include "codec/rqcodec.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double residentMegabytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * double(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

double since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The longest a whole play at a speed may take, wall seconds: longer chains are not played whole.
constexpr double kMostWholePlay = 60;

// Waits, polling, until the position reaches `to`, the end comes or `most` seconds pass.
void playUntil(uint64_t player, uint64_t to, double most)
{
    const Clock::time_point start = Clock::now();
    while (codecGetCurrentTime(player) < to && !codecIsEndReached(player) && since(start) < most)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

int frameCallback(void *, void *)
{
    return 1;
}

}

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE [SECONDS PLAYED [SPEED PERCENT]]\n", argv[0]);
        return 2;
    }
    const char *path = argv[1];
    const double played = argc > 2 ? std::atof(argv[2]) : 1.0;
    const int speed = argc > 3 ? std::atoi(argv[3]) : 100;
    codecGlobalInit(1);

    const uint64_t probe = codecCreateProbe(-1);
    const int probed = codecProbeOpenFile(probe, path);
    std::printf("probed=%d probe_length=%.6f", probed, probed ? codecProbeGetDuration(probe) / 1e6 : 0.0);
    codecCloseProbe(probe);
    codecDestroyProbe(probe);

    const uint64_t player = codecCreatePlayer(-1);
    codecSetFrameCallback(player, frameCallback, nullptr);
    const double openedMemory = residentMegabytes();
    const int opened = codecOpenFile(player, path, 0, 0, nullptr, nullptr);
    std::printf(" opened=%d", opened);
    double mostMemory = residentMegabytes();
    if (opened) {
        const uint64_t length = codecGetDuration(player);
        std::printf(" length=%.6f", length / 1e6);
        // From the start, then from the middle and from near the end, each for a while.
        const uint64_t span = uint64_t(played * 1e6);
        const uint64_t targets[] = {0, length / 2, length > span ? length - span : 0};
        uint64_t highest = 0;
        for (const uint64_t target : targets) {
            codecSeek(player, target);
            codecPlay(player);
            playUntil(player, std::min(length, target + span), played * 3 + 2);
            highest = std::max(highest, codecGetCurrentTime(player));
            mostMemory = std::max(mostMemory, residentMegabytes());
        }
        std::printf(" highest=%.6f", highest / 1e6);
        // Paused, the player should cost nothing.
        codecSeek(player, length / 3);
        codecPlay(player);
        playUntil(player, length / 3 + span / 2, played * 2 + 2);
        codecPause(player);
        const double cpu = cpuSeconds();
        const Clock::time_point pause = Clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        std::printf(" paused_cpu=%.3f paused_wall=%.3f", cpuSeconds() - cpu, since(pause));
        mostMemory = std::max(mostMemory, residentMegabytes());
        int steps = 0;
        for (const int direction : {1, 1, 1, -1, -1})
            steps += codecStepFrame(player, direction) ? 1 : 0;
        std::printf(" steps=%d position=%.6f", steps, codecGetCurrentTime(player) / 1e6);
        const double rate = speed / 100.0;
        if (speed != 100 && length / 1e6 / rate <= kMostWholePlay) {
            // From the start to the end: how long it took, and the most the position moved between two reads past
            // what the time between them allows at the speed.
            codecSetPlaybackSpeed(player, unsigned(speed));
            codecSeek(player, 0);
            codecPlay(player);
            const Clock::time_point start = Clock::now();
            Clock::time_point before = start;
            double position = 0, leap = 0;
            while (!codecIsEndReached(player) && since(start) < length / 1e6 / rate * 3 + 10) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                const Clock::time_point now = Clock::now();
                const double at = codecGetCurrentTime(player) / 1e6;
                leap = std::max(leap, at - position - std::chrono::duration<double>(now - before).count() * rate);
                position = at;
                before = now;
            }
            std::printf(" speed=%d whole_ended=%d whole_wall=%.3f whole_leap=%.3f", speed, codecIsEndReached(player),
                        since(start), leap);
        }
    }
    const Clock::time_point close = Clock::now();
    codecClosePlayer(player);
    codecDestroyPlayer(player);
    std::printf(" close=%.3f memory_open=%.1f memory_most=%.1f\n", since(close), openedMemory, mostMemory);
    return 0;
}
