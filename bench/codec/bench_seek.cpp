// Measures exact seeks and the open to the first picture on files given, in the same run, so that containers
// holding the same stream can be compared: each seek is timed from the call to the picture at the target,
// paused, over the targets given, five rounds.
// Usage: bench_seek <target seconds,...> <file>...
#include "codec/rqcodec.h"
#include "benchstats.h"
#include "showncount.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

using benchstats::Clock;
using benchstats::msSince;
using benchstats::spread;

}

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_seek <target seconds,...> <file>...\n");
        return 2;
    }
    std::vector<double> targets;
    std::stringstream list(argv[1]);
    for (std::string item; std::getline(list, item, ',');)
        targets.push_back(std::atof(item.c_str()));
    codecGlobalInit(1);
    for (int f = 2; f < argc; ++f) {
        std::vector<double> opens, seeks;
        for (int round = 0; round < 5; ++round) {
            ShownCount shown;
            const uint64_t player = codecCreatePlayer(-1);
            codecSetFrameCallback(player, &ShownCount::callback, &shown);
            const auto opened = Clock::now();
            if (!codecOpenFile(player, argv[f], 0, 0, nullptr, nullptr) || !shown.waitPast(0)) {
                std::fprintf(stderr, "cannot open %s\n", argv[f]);
                return 1;
            }
            opens.push_back(msSince(opened));
            for (double target : targets) {
                const int before = shown.seen();
                const auto t = Clock::now();
                codecSeek(player, uint64_t(target * 1e6));
                if (!shown.waitPast(before)) {
                    std::fprintf(stderr, "no picture after a seek to %.2f s in %s\n", target, argv[f]);
                    return 1;
                }
                seeks.push_back(msSince(t));
            }
            codecClosePlayer(player);
            codecDestroyPlayer(player);
        }
        std::printf("%s\topen to first picture %s ms\texact seek %s ms\tmean seek %.1f ms\n", argv[f],
                    spread(opens).c_str(), spread(seeks).c_str(), benchstats::mean(seeks));
    }
    return 0;
}
