// Rounds of sound-server failures under players of one process, to find a player that stays silent for good.
// Usage: bench_serverrounds <clip> <soundserver.sh> <pulseaudio|pipewire> <folder> <rounds> [seed]
// Each round: the player plays the clip; the server is killed (SIGKILL, all of its processes) at a random moment around
// the player's close, started again (sometimes after a pause), and the player opens the clip again at once (before,
// while or after the server comes up) and plays it 1 s; then the server is stopped (SIGSTOP) for 5 s and let go (on
// PipeWire, some rounds stop it as soon as its session manager's bus starts). Prints, a line a round, the seconds from
// the SIGCONT until the sink's monitor hears 0.2 s of sound (-1: not within 10 s), with the choices of the round. Some
// rounds also keep a second player open the while, or leave one playing on from round to round. A round unheard while
// each playing player's stream is linked to the sink, in which PipeWire's session manager logs that it gave up waiting
// for a stream (it links no new one, the monitor's included, for 20 s) and a new monitor then hears the player, is
// counted apart. Ends with the count of rounds heard within 3 s, within 10 s, and the slowest.
#include "codec/rqcodec.h"
#include "tests/codec/monitorrecorder.h"
#include "serversignal.h"

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double now() { return MonitorRecorder::seconds(Clock::now()); }

void sleepFor(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

// The server's script, started and not waited for, in a home of its own; its pid files are removed first.
pid_t launch(const std::string &script, const std::string &kind, const std::string &folder)
{
    std::system(("rm -f '" + folder + "'/*.pid").c_str());
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("HOME", (folder + "/home").c_str(), 1);
        execl("/bin/bash", "bash", script.c_str(), kind.c_str(), folder.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    return pid;
}

// Ends what a killed server left running (a session manager's bus outlives its killed parent), found by its home.
void endLeftovers(const std::string &folder)
{
    const std::string home = "HOME=" + folder + "/home";
    DIR *dir = opendir("/proc");
    if (!dir)
        return;
    while (dirent *entry = readdir(dir)) {
        const long pid = std::atol(entry->d_name);
        std::ifstream environ("/proc/" + std::string(entry->d_name) + "/environ");
        std::string variable;
        while (pid > 0 && std::getline(environ, variable, '\0')) {
            if (variable == home) {
                kill(pid_t(pid), SIGKILL);
                break;
            }
        }
    }
    closedir(dir);
}

bool answers() { return std::system("pactl info 2>/dev/null | grep -qx 'Default Sink: out'") == 0; }

// Lines of the server's log that say its session manager gave up waiting for a stream to come up: WirePlumber links
// no new stream while one it met has not (it waits 20 s on it), whatever is playing already.
int stallsLogged(const std::string &folder, const std::string &kind)
{
    std::ifstream log(folder + "/" + kind + ".log");
    int count = 0;
    for (std::string line; std::getline(log, line);)
        count += line.find("pending linkable(s) not activated") != std::string::npos;
    return count;
}

// How many of our streams PipeWire lists linked to the sink "out" (the players' nodes share one name).
int linkedToTheSink(const std::string &folder)
{
    FILE *links = popen(("PIPEWIRE_RUNTIME_DIR='" + folder + "/run' timeout 10 pw-link -l 2>/dev/null").c_str(), "r");
    if (!links)
        return 0;
    std::string text;
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof(buffer), links))
        text.append(buffer, n);
    pclose(links);
    int count = 0;
    const std::string link = "ZRPlayer:output_FL\n  |-> out:playback_FL";
    for (size_t at = text.find(link); at != std::string::npos; at = text.find(link, at + 1))
        ++count;
    return count;
}

bool waitAnswer()
{
    for (int tries = 0; tries < 600; ++tries) {
        if (answers())
            return true;
        sleepFor(0.1);
    }
    return false;
}

bool playTo(uint64_t player, uint64_t micros)
{
    const double until = now() + 20;
    while (codecGetCurrentTime(player) < micros) {
        if (now() > until)
            return false;
        sleepFor(0.01);
    }
    return true;
}

bool openAndPlay(uint64_t player, const std::string &clip)
{
    return codecOpenFile(player, clip.c_str(), 0, 0, nullptr, nullptr) && codecPlay(player);
}

// Seconds from now until the sink's monitor hears 0.2 s of sound, the monitor made again until it records;
// -1 when none is heard within `limit` seconds. A monitor that records and hears nothing for a second is joined by
// another: PipeWire's session manager may leave a stream asked for as the server comes back unlinked (the monitor's as
// well as the player's), and a later monitor hears what the sink plays from its own start on.
double untilHeard(double limit)
{
    const auto from = Clock::now();
    const double end = now() + limit;
    std::vector<std::unique_ptr<MonitorRecorder>> monitors;
    auto heard = [&] {
        double first = -1;
        for (const auto &monitor : monitors) {
            if (monitor->heardSince(from) >= 0.2) {
                const double at = monitor->firstHeardSince(from) - MonitorRecorder::seconds(from);
                first = first < 0 ? at : std::min(first, at);
            }
        }
        return first;
    };
    monitors.push_back(std::make_unique<MonitorRecorder>());
    while (!monitors.front()->recording() && now() < end) {
        sleepFor(0.1);
        monitors.front() = std::make_unique<MonitorRecorder>();
    }
    for (double joinAt = now() + 1; heard() < 0 && now() < end; sleepFor(0.01)) {
        if (now() >= joinAt) {
            monitors.push_back(std::make_unique<MonitorRecorder>());
            joinAt = now() + 1;
        }
    }
    return heard();
}

}

int main(int argc, char **argv)
{
    if (argc < 6) {
        std::fprintf(stderr, "usage: %s <clip> <soundserver.sh> <pulseaudio|pipewire> <folder> <rounds> [seed]\n",
                     argv[0]);
        return 2;
    }
    const std::string clip = argv[1], script = argv[2], kind = argv[3], folder = argv[4];
    const int rounds = std::atoi(argv[5]);
    std::mt19937 random(argc > 6 ? unsigned(std::atoi(argv[6])) : std::random_device()());
    auto chance = [&](double p) { return std::uniform_real_distribution<double>(0, 1)(random) < p; };
    auto between = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(random); };
    setenv("PULSE_SERVER", ("unix:" + folder + "/sound").c_str(), 1);

    pid_t server = launch(script, kind, folder);
    if (!waitAnswer())
        return 1;
    uint64_t player = codecCreatePlayer(-1);
    // Opened in some rounds beside the player, at no volume; a lingering one plays on across rounds until a round lets it go.
    const uint64_t second = codecCreatePlayer(-1);
    bool secondOpen = false, secondPaused = false;
    if (!openAndPlay(player, clip) || !playTo(player, 1000000))
        return 1;
    int within3 = 0, within10 = 0, gone = 0, stalled = 0;
    double slowest = 0;
    for (int round = 1; round <= rounds; ++round) {
        // The second player: opened for this round, kept from the last, or closed.
        const double pick = between(0, 1);
        if (pick < 0.3 && !secondOpen) {
            // Unheard, so that the monitor hears the player alone.
            codecSetVolume(second, 0);
            secondOpen = openAndPlay(second, clip);
            secondPaused = false;
        }
        else if (pick > 0.7 && secondOpen) {
            codecClosePlayer(second);
            secondOpen = false;
        }
        // The close, this much after the kill (negative: before it).
        const double closeAfterKill = between(-0.3, 0.3);
        const double pause = chance(0.3) ? between(0.2, 2) : 0;
        // The open, this much after the server's script started again (negative: before).
        const double openAfterLaunch = chance(0.2) ? between(-0.3, 0) : between(0, 0.5);
        // The server stopped once it answers, or as soon as the player reached 1 s, or while it still starts; on
        // PipeWire, in some of those, as soon as its session manager's bus starts: its PulseAudio service then starts
        // while the graph is stopped.
        const double stopPick = between(0, 1);
        const bool stopInStart = stopPick < 0.2;
        const bool stopAtTheBus = kind == "pipewire" && stopPick < 0.1;
        const bool stopAnswering = stopPick > 0.6;
        const bool fresh = chance(0.3);
        const int stallsBefore = stallsLogged(folder, kind);
        if (secondOpen && chance(0.3)) {
            codecPause(second);
            secondPaused = true;
        }
        std::thread killer([&] {
            sleepFor(std::max(0.0, closeAfterKill));
            signalServer(folder, "*", SIGKILL);
        });
        sleepFor(std::max(0.0, -closeAfterKill));
        codecClosePlayer(player);
        killer.join();
        if (fresh) {
            codecDestroyPlayer(player);
            player = codecCreatePlayer(-1);
        }
        waitpid(server, nullptr, 0);
        endLeftovers(folder);
        sleepFor(pause);
        if (openAfterLaunch < 0) {
            openAndPlay(player, clip);
            sleepFor(-openAfterLaunch);
            server = launch(script, kind, folder);
        } else {
            server = launch(script, kind, folder);
            sleepFor(openAfterLaunch);
            openAndPlay(player, clip);
        }
        bool played = false;
        if (stopAtTheBus) {
            const std::string bus = folder + "/dbus-daemon.pid";
            for (const double until = now() + 5; access(bus.c_str(), F_OK) != 0 && now() < until;)
                sleepFor(0.001);
            signalServer(folder, "*", SIGSTOP);
            played = playTo(player, 1000000);
        } else if (stopInStart) {
            sleepFor(between(0, 0.3));
            signalServer(folder, "*", SIGSTOP);
            played = playTo(player, 1000000);
        } else {
            played = playTo(player, 1000000);
            if (stopAnswering && !waitAnswer())
                return 1;
            signalServer(folder, "*", SIGSTOP);
        }
        sleepFor(5);
        signalServer(folder, "*", SIGCONT);
        const double heard = untilHeard(10);
        // A server that ended by itself (PipeWire's session manager may fail to start on a crowded machine) is no
        // fault of the player's.
        const bool ended = heard < 0 && !answers();
        // Unheard while the player's stream is linked to the sink and plays: the monitor, a new stream, may be what
        // the session manager left unlinked; it says so in its log once it gives up waiting, and a new monitor then
        // hears the player.
        bool managerStalled = false;
        double later = -1;
        if (heard < 0 && !ended) {
            std::system(("pactl list short sink-inputs; pactl list sink-inputs | grep -E 'process.id|Corked|Sink:';"
                         "[ " + kind + " != pipewire ] || PIPEWIRE_RUNTIME_DIR='" + folder + "/run' pw-link -l")
                            .c_str());
            // Each playing player's stream (a paused one lets its stream go).
            const bool linked = kind == "pipewire" && linkedToTheSink(folder) == 1 + (secondOpen && !secondPaused);
            later = untilHeard(30);
            managerStalled = linked && later >= 0 && stallsLogged(folder, kind) > stallsBefore;
        }
        within3 += heard >= 0 && heard < 3;
        within10 += heard >= 0;
        gone += ended;
        stalled += managerStalled;
        if (!ended && !managerStalled)
            slowest = heard < 0 ? 1e9 : std::max(slowest, heard);
        std::printf("round %d: heard %.2f s (close %+.2f s after the kill, pause %.2f s, open %+.2f s after the "
                    "start, second %s, stop %s, %s player, played %d)%s",
                    round, heard, closeAfterKill, pause, openAfterLaunch, secondOpen ? "open" : "closed",
                    stopAtTheBus  ? "at the bus's start"
                    : stopInStart ? "in the start"
                    : stopAnswering ? "answering"
                                    : "at 1 s",
                    fresh ? "new" : "same",
                    played, ended ? ": the server ended" : "");
        if (heard < 0 && !ended)
            std::printf(": %s, a new monitor heard it %.2f s later", managerStalled
                        ? "the player's stream linked to the sink, the session manager stalled" : "never heard", later);
        std::printf("\n");
        std::fflush(stdout);
        // The player plays on into the next round.
        playTo(player, codecGetCurrentTime(player) + 500000);
    }
    std::printf("heard within 3 s: %d of %d, within 10 s: %d, the server gone: %d, its session manager stalled: %d, "
                "slowest %.2f s\n", within3, rounds, within10, gone, stalled, slowest >= 1e9 ? -1.0 : slowest);
    codecDestroyPlayer(player);
    codecDestroyPlayer(second);
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    endLeftovers(folder);
    return within10 + gone + stalled == rounds ? 0 : 1;
}
