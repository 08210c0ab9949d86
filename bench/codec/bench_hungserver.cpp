// A sound server that hangs, ours or mpv's: plays a clip whose sound goes to a server that takes connections and
// never answers them, or to one stopped (SIGSTOP) while the clip plays, and prints the figures on one line.
// Usage: bench_hungserver <clip> hung [mpv]
//        bench_hungserver <clip> stopped <folder> <program> [mpv]
//        bench_hungserver <clip> switch <answers|hung|stopped> <folder> [mpv]
// hung: PULSE_SERVER is made to name a socket of this program's that takes connections and never reads them.
//   Ours: the open (ms); then, the position watched from the play to 1 s and over 5 s of a pause, a play and a seek
//   every 250 ms and a tick every 50 ms: the slowest pause, play, seek and tick (ms), the longest the position stood
//   still from the play to 1 s (s), and the close right after a play (ms). mpv: seconds from its start until its
//   position passed 0.5 s (-1: not within ZR_BENCH_MPV_WAIT seconds, 30), the slowest answer of its IPC (ms).
// stopped: PULSE_SERVER names a server whose processes wrote <program>.pid into the folder ("*": all of them). The
//   clip plays 2 s, the processes get SIGSTOP, 4 s later (ours: after 3 s of calls as above) SIGCONT. Prints the
//   longest the position stood still in the 4 s (s), how far it ran in them (s), the pictures shown in them, the
//   slowest pause, play, seek and tick meanwhile (ms; mpv: the slowest answer of its IPC in the 4 s, one figure),
//   seconds from the SIGCONT until the sink's monitor hears 0.2 s of sound, the most the position ever went back (s),
//   and, ours only, the close (ms).
// switch: audio-track switches on a server that answers, on the hanging socket above, or on one found lost after a
//   SIGSTOP (the server of the folder, as for stopped; the hanging socket needs none). The clip, an MPEG-TS whose first
//   program has two audio tracks and whose second has one, plays 2 s (the server stopped then, and given 2.5 s to be
//   found lost); then the tracks go 1, 0, 1, 0, 200 ms apart. Prints the slowest and the median switch (ms), ours
//   then the slowest of a switch to the second program and back (ms), how far the position ever went back over the
//   track switches (s), read every millisecond, and seconds until the sink's monitor hears sound again after the
//   switches (after SIGCONT for a stopped server; -1 on the hanging socket). mpv switches with its aid property, each
//   switch its IPC answer; it does not play on the hanging socket within the time of a run.
#include "codec/rqcodec.h"
#include "tests/codec/monitorrecorder.h"
#include "mpvtct.h"
#include "serversignal.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double now() { return MonitorRecorder::seconds(Clock::now()); }

void sleepFor(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

// Milliseconds a call took.
double timed(const std::function<void()> &call)
{
    const double from = now();
    call();
    return (now() - from) * 1000;
}

// A player's position as read over a while: how long it stood still at most, how far it went back at most.
struct PositionWatch {
    double highest = -1;
    double mostBack = 0;
    double movedAt = -1;
    double stoodFor = 0;

    void read(double position)
    {
        const double t = now();
        if (highest >= 0) {
            mostBack = std::max(mostBack, highest - position);
            stoodFor = std::max(stoodFor, t - movedAt);
        }
        if (position > highest) {
            highest = position;
            movedAt = t;
        }
    }
    // Starts the count of the longest stand from now.
    void restart()
    {
        movedAt = now();
        stoodFor = 0;
    }
};

// Seconds from now until the sink's monitor hears 0.2 s of sound, while look() runs every millisecond; -1 when it
// does not within 20 s.
double untilHeard(const std::function<void()> &look)
{
    const auto from = Clock::now();
    MonitorRecorder monitor;
    while (monitor.recording() && monitor.heardSince(from) < 0.2 && Clock::now() - from < std::chrono::seconds(20)) {
        look();
        sleepFor(0.001);
    }
    const double first = monitor.firstHeardSince(from);
    return monitor.heardSince(from) >= 0.2 ? first - MonitorRecorder::seconds(from) : -1;
}

std::string deafPath() { return "/tmp/bench_hungserver." + std::to_string(getpid()) + ".sock"; }

// A socket that takes connections and never reads them, named by PULSE_SERVER from here on.
int deafServer()
{
    const std::string path = deafPath();
    unlink(path.c_str());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0 || listen(fd, 64) != 0)
        return -1;
    setenv("PULSE_SERVER", ("unix:" + path).c_str(), 1);
    return fd;
}

// mpv playing the clip, its pictures counted as they come and its position read through its IPC socket, each answer
// waited for at most 5 s.
class Mpv
{
public:
    explicit Mpv(const std::string &clip)
    {
        m_socket = "/tmp/bench_hungserver." + std::to_string(getpid()) + ".mpv";
        int out = -1;
        m_pid = startMpvTct(m_socket, {}, clip, &out);
        if (m_pid < 0)
            return;
        m_reader = std::thread([this, fd = out] { count(fd); });
        for (int tries = 0; tries < 5000 && m_ipc < 0; ++tries) {
            const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::strncpy(address.sun_path, m_socket.c_str(), sizeof(address.sun_path) - 1);
            if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0) {
                timeval limit{5, 0};
                setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
                m_ipc = fd;
            } else {
                close(fd);
                sleepFor(0.001);
            }
        }
    }

    ~Mpv()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_reader.joinable())
            m_reader.join();
        if (m_ipc >= 0)
            close(m_ipc);
        unlink(m_socket.c_str());
    }

    // The position in seconds, -1 while there is none; the slowest answer is kept.
    double position()
    {
        const double from = now();
        const std::string ask = "{\"command\": [\"get_property\", \"time-pos\"]}\n";
        double value = -1;
        if (m_ipc >= 0 && write(m_ipc, ask.data(), ask.size()) == ssize_t(ask.size())) {
            // Events may come before the answer, a line each.
            for (std::string line; (line = readLine()).size() > 0;) {
                if (line.find("\"error\"") == std::string::npos)
                    continue;
                const size_t data = line.find("\"data\":");
                if (data != std::string::npos)
                    value = std::atof(line.c_str() + data + 7);
                break;
            }
        }
        slowest = std::max(slowest, (now() - from) * 1000);
        return value;
    }

    // Sends a command and waits for its answer; milliseconds it took.
    double command(const std::string &json)
    {
        const double from = now();
        const std::string line = json + "\n";
        if (m_ipc >= 0 && write(m_ipc, line.data(), line.size()) == ssize_t(line.size()))
            for (std::string answer; (answer = readLine()).size() > 0;)
                if (answer.find("\"error\"") != std::string::npos)
                    break;
        return (now() - from) * 1000;
    }

    std::atomic<int> pictures{0};
    double slowest = 0;

private:
    std::string readLine()
    {
        for (;;) {
            const size_t end = m_pending.find('\n');
            if (end != std::string::npos) {
                std::string line = m_pending.substr(0, end + 1);
                m_pending.erase(0, end + 1);
                return line;
            }
            char buffer[4096];
            const ssize_t n = read(m_ipc, buffer, sizeof(buffer));
            if (n <= 0)
                return std::string();
            m_pending.append(buffer, size_t(n));
        }
    }

    // Each picture starts by placing the cursor at the top left.
    void count(int fd)
    {
        std::string text;
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(fd, buffer, sizeof(buffer))) > 0) {
            text.append(buffer, size_t(n));
            size_t frame;
            const size_t length = std::strlen(kMpvPicture);
            while ((frame = text.find(kMpvPicture)) != std::string::npos) {
                ++pictures;
                text.erase(0, frame + length);
            }
            // A mark may come in two reads.
            if (text.size() > length)
                text.erase(0, text.size() - length);
        }
        close(fd);
    }

    std::string m_socket;
    std::string m_pending;
    pid_t m_pid = -1;
    int m_ipc = -1;
    std::thread m_reader;
};

int64_t shownPictures(uint64_t player)
{
    int64_t shown = 0;
    codecGetFrameCounts(player, &shown, nullptr, nullptr);
    return shown;
}

// Ours: over `seconds`, a pause, a play and a seek 0.5 s on every 250 ms and a tick every 50 ms; the slowest of each
// (ms) into slowest[0..3].
void callFor(uint64_t player, double seconds, double slowest[4])
{
    const double until = now() + seconds;
    for (int step = 0; now() < until; ++step) {
        if (step % 5 == 0) {
            switch (step / 5 % 3) {
            case 0:
                slowest[0] = std::max(slowest[0], timed([&] { codecPause(player); }));
                break;
            case 1:
                slowest[1] = std::max(slowest[1], timed([&] { codecPlay(player); }));
                break;
            default:
                const uint64_t ahead = codecGetCurrentTime(player) + 500000;
                slowest[2] = std::max(slowest[2], timed([&] { codecSeek(player, ahead); }));
            }
        }
        slowest[3] = std::max(slowest[3], timed([&] { codecPlayerTick(player); }));
        sleepFor(0.05);
    }
}

// Reads ours every millisecond, ticking every 50 ms, until done().
void watchOurs(uint64_t player, PositionWatch &watch, const std::function<bool()> &done)
{
    double tickedAt = 0;
    while (!done()) {
        watch.read(codecGetCurrentTime(player) / 1e6);
        if (now() - tickedAt >= 0.05) {
            codecPlayerTick(player);
            tickedAt = now();
        }
        sleepFor(0.001);
    }
}

int hungOurs(const std::string &clip)
{
    codecGlobalInit(1);
    const uint64_t player = codecCreatePlayer(-1);
    double opened = 0;
    bool ok = false;
    opened = timed([&] { ok = codecOpenFile(player, clip.c_str(), 0, 0, nullptr, nullptr) != 0; });
    if (!ok)
        return 1;
    double slowest[4] = {0, 0, 0, 0};
    slowest[1] = timed([&] { codecPlay(player); });
    PositionWatch watch;
    watch.restart();
    const double start = now();
    watchOurs(player, watch, [&] { return codecGetCurrentTime(player) >= 1000000 || now() - start > 20; });
    callFor(player, 5, slowest);
    codecPause(player);
    codecPlay(player);
    const double closed = timed([&] { codecClosePlayer(player); });
    codecDestroyPlayer(player);
    std::printf("%.0f %.1f %.1f %.1f %.1f %.3f %.1f\n", opened, slowest[0], slowest[1], slowest[2], slowest[3],
                watch.stoodFor, closed);
    return 0;
}

int hungMpv(const std::string &clip)
{
    const char *limit = std::getenv("ZR_BENCH_MPV_WAIT");
    const double wait = limit ? std::atof(limit) : 30;
    const double start = now();
    Mpv mpv(clip);
    double started = -1;
    while (now() - start < wait) {
        if (mpv.position() >= 0.5) {
            started = now() - start;
            break;
        }
        sleepFor(0.01);
    }
    std::printf("%.2f %.1f\n", started, mpv.slowest);
    return 0;
}

// Ours playing the clip to 2 s, watched meanwhile; 0 when it does not open.
uint64_t playedTwoSeconds(const std::string &clip, PositionWatch &watch)
{
    codecGlobalInit(1);
    const uint64_t player = codecCreatePlayer(-1);
    if (!codecOpenFile(player, clip.c_str(), 0, 0, nullptr, nullptr)) {
        codecDestroyPlayer(player);
        return 0;
    }
    codecPlay(player);
    watchOurs(player, watch, [&] { return codecGetCurrentTime(player) >= 2000000; });
    return player;
}

int stoppedOurs(const std::string &clip, const std::string &folder, const std::string &program)
{
    PositionWatch watch;
    const uint64_t player = playedTwoSeconds(clip, watch);
    if (!player)
        return 1;
    signalServer(folder, program, SIGSTOP);
    const double stopped = now();
    const double left = codecGetCurrentTime(player) / 1e6;
    const int64_t shownBefore = shownPictures(player);
    watch.restart();
    watchOurs(player, watch, [&] { return now() - stopped >= 4; });
    const double ranOn = codecGetCurrentTime(player) / 1e6 - left;
    const int64_t pictures = shownPictures(player) - shownBefore;
    const double stood = watch.stoodFor;
    double slowest[4] = {0, 0, 0, 0};
    callFor(player, 3, slowest);
    codecPlay(player);
    signalServer(folder, program, SIGCONT);
    const double back = untilHeard([&] { watch.read(codecGetCurrentTime(player) / 1e6); });
    const double closed = timed([&] { codecClosePlayer(player); });
    codecDestroyPlayer(player);
    std::printf("%.3f %.3f %lld %.1f %.1f %.1f %.1f %.2f %.3f %.1f\n", stood, ranOn, static_cast<long long>(pictures),
                slowest[0], slowest[1], slowest[2], slowest[3], back, watch.mostBack, closed);
    return 0;
}

// mpv watched until its position passes 2 s, 30 s at most.
void watchMpvToTwoSeconds(Mpv &mpv, PositionWatch &watch)
{
    const double start = now();
    while (watch.highest < 2 && now() - start < 30) {
        watch.read(mpv.position());
        sleepFor(0.001);
    }
}

int stoppedMpv(const std::string &clip, const std::string &folder, const std::string &program)
{
    Mpv mpv(clip);
    PositionWatch watch;
    watchMpvToTwoSeconds(mpv, watch);
    signalServer(folder, program, SIGSTOP);
    const double stopped = now();
    const double left = watch.highest;
    const int before = mpv.pictures;
    mpv.slowest = 0;
    watch.restart();
    while (now() - stopped < 4) {
        watch.read(mpv.position());
        sleepFor(0.001);
    }
    const double stood = watch.stoodFor;
    const double ranOn = watch.highest - left;
    const int pictures = mpv.pictures - before;
    const double slowest = mpv.slowest;
    signalServer(folder, program, SIGCONT);
    const double back = untilHeard([&] { watch.read(mpv.position()); });
    std::printf("%.3f %.3f %d %.1f %.2f %.3f\n", stood, ranOn, pictures, slowest, back, watch.mostBack);
    return 0;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Where the switches are made: the server answers, or it is stopped (once playing) until resume().
struct SwitchServer {
    std::string kind, folder;
    void stop() const
    {
        if (kind == "stopped") {
            signalServer(folder, "*", SIGSTOP);
            sleepFor(2.5);
        }
    }
    void resume() const
    {
        if (kind == "stopped")
            signalServer(folder, "*", SIGCONT);
    }
};

int switchOurs(const std::string &clip, const SwitchServer &server)
{
    PositionWatch watch;
    const uint64_t player = playedTwoSeconds(clip, watch);
    if (!player)
        return 1;
    server.stop();
    std::vector<double> switches;
    PositionWatch during;
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done) {
            during.read(codecGetCurrentTime(player) / 1e6);
            sleepFor(0.001);
        }
    });
    for (int track : {1, 0, 1, 0}) {
        switches.push_back(timed([&] { codecSelectAudioTrack(player, track); }));
        sleepFor(0.2);
    }
    done = true;
    reader.join();
    double program = 0;
    for (int index : {1, 0})
        program = std::max(program, timed([&] { codecSelectProgram(player, index); }));
    server.resume();
    const double back = server.kind == "hung" ? -1 : untilHeard([&] { codecPlayerTick(player); });
    codecClosePlayer(player);
    codecDestroyPlayer(player);
    std::printf("%.1f %.1f %.1f %.3f %.2f\n", *std::max_element(switches.begin(), switches.end()), median(switches),
                program, during.mostBack, back);
    return 0;
}

int switchMpv(const std::string &clip, const SwitchServer &server)
{
    Mpv mpv(clip);
    PositionWatch watch;
    watchMpvToTwoSeconds(mpv, watch);
    if (watch.highest < 2) {
        std::printf("- - - -\n");
        return 0;
    }
    server.stop();
    std::vector<double> switches;
    PositionWatch during;
    for (int track : {2, 1, 2, 1}) {
        switches.push_back(mpv.command("{\"command\": [\"set_property\", \"aid\", " + std::to_string(track) + "]}"));
        const double until = now() + 0.2;
        while (now() < until) {
            // An answer that did not come within its time is no position.
            const double position = mpv.position();
            if (position >= 0)
                during.read(position);
            sleepFor(0.001);
        }
    }
    server.resume();
    const double back = untilHeard([] {});
    std::printf("%.1f %.1f %.3f %.2f\n", *std::max_element(switches.begin(), switches.end()), median(switches),
                during.mostBack, back);
    return 0;
}

}

int main(int argc, char **argv)
{
    const std::string which = argc > 2 ? argv[2] : "";
    if (which == "hung") {
        const int socket = deafServer();
        if (socket < 0)
            return 1;
        const int result = argc > 3 ? hungMpv(argv[1]) : hungOurs(argv[1]);
        close(socket);
        unlink(deafPath().c_str());
        return result;
    }
    if (which == "switch" && argc > 4) {
        const SwitchServer server{argv[3], argv[4]};
        const int socket = server.kind == "hung" ? deafServer() : -1;
        const int result = argc > 5 ? switchMpv(argv[1], server) : switchOurs(argv[1], server);
        if (socket >= 0) {
            close(socket);
            unlink(deafPath().c_str());
        }
        return result;
    }
    if (which == "stopped" && argc > 4)
        return argc > 5 ? stoppedMpv(argv[1], argv[3], argv[4]) : stoppedOurs(argv[1], argv[3], argv[4]);
    std::fprintf(stderr, "usage: bench_hungserver <clip> hung [mpv] | <clip> stopped <folder> <program> [mpv] | "
                         "<clip> switch <answers|hung|stopped> <folder> [mpv]\n");
    return 2;
}
