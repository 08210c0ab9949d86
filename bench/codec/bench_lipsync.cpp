// Lip sync on a sound server, ours or mpv's: plays a flash-and-beep clip (tests/codec/flashbeep.h) and pairs each
// white picture, as handed over (our frame callback; mpv's terminal output as it writes it), with its tone as the
// server's sink monitor hears it. Prints sound minus picture in milliseconds: median, min, max and the number of pairs,
// then how far the pictures and the tones lie off their cadence (tests/codec/flashbeep.h's offCadence): the median
// and the largest magnitude of each; and the pairs on the error output.
// Usage: bench_lipsync <clip> <period> <case> [mpv]
// case: start, seek (to 20 s at 3 s), pause (at 3 s for 2 s, long enough to let the device go), speed<percent>,
// delay200 (the sound set 200 ms after the pictures), change (the shell command ZR_LIPSYNC_CHANGE run at 4 s, measured
// from 2 s after it).
// bench_lipsync make <clip> <late> makes a 40 s 1280x720 H.264 + AAC clip flashing every 2 s, its tones `late`
// seconds after the flashes.
#include "codec/rqcodec.h"
#include "tests/codec/flashbeep.h"
#include "tests/codec/monitorrecorder.h"
#include "mpvtct.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

double now() { return MonitorRecorder::seconds(Clock::now()); }

// The percent of a case named speed<percent>.
int speedOf(const std::string &which) { return std::atoi(which.c_str() + 5); }

void sleepFor(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

// The command of the change case, run at this many seconds into the play; measured from this long after it.
constexpr double kChangeAt = 4;
constexpr double kAfterChange = 2;

// Runs a program to its end; true when it succeeded.
bool run(std::vector<std::string> args)
{
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char *> argv;
        for (std::string &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs the change case's command; the time from which it is measured.
double change()
{
    const char *command = std::getenv("ZR_LIPSYNC_CHANGE");
    if (command && !run({"sh", "-c", command}))
        std::fprintf(stderr, "the change failed: %s\n", command);
    return now() + kAfterChange;
}

bool makeClip(const std::string &path, double late)
{
    std::vector<std::string> args{"ffmpeg", "-nostdin", "-loglevel", "error", "-y"};
    for (const std::string &a : flashBeepArguments(1280, 720, 40, 2, late))
        args.push_back(a);
    for (const char *a : {"-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "128k"})
        args.emplace_back(a);
    args.push_back(path);
    return run(args);
}

// mpv with its pictures written to a pipe as terminal text, a frame at a time, and its IPC socket.
class Mpv
{
public:
    Mpv(const std::string &clip, const std::string &which)
    {
        m_socket = "/tmp/bench_lipsync." + std::to_string(getpid()) + ".sock";
        std::vector<std::string> options;
        if (which.rfind("speed", 0) == 0)
            options.push_back("--speed=" + std::to_string(speedOf(which) / 100.0));
        if (which == "delay200")
            options.push_back("--audio-delay=0.2");
        int out = -1;
        m_pid = startMpvTct(m_socket, options, clip, &out);
        if (m_pid < 0)
            return;
        m_reader = std::thread([this, fd = out] { read(fd); });
    }

    ~Mpv()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_reader.joinable())
            m_reader.join();
        unlink(m_socket.c_str());
    }

    void command(const std::string &json)
    {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, m_socket.c_str(), sizeof(address.sun_path) - 1);
        for (int tries = 0; tries < 500; ++tries) {
            if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0) {
                const std::string line = json + "\n";
                if (write(fd, line.data(), line.size()) < 0)
                    break;
                sleepFor(0.05);
                break;
            }
            sleepFor(0.01);
        }
        close(fd);
    }

    FlashTimes flashes;

private:
    // Each frame starts by placing the cursor at the top left; the colour of its first cell tells white from black.
    void read(int fd)
    {
        std::string text;
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(fd, buffer, sizeof(buffer))) > 0) {
            const double at = now();
            text.append(buffer, size_t(n));
            size_t frame;
            while ((frame = text.find(kMpvPicture)) != std::string::npos) {
                const size_t colour = text.find("\033[48;2;", frame);
                const size_t end = colour == std::string::npos ? colour : text.find('m', colour);
                if (end == std::string::npos)
                    break;
                const bool white = std::atoi(text.c_str() + colour + 7) > 128;
                {
                    std::lock_guard<std::mutex> lock(flashes.mutex);
                    if (white && !flashes.white)
                        flashes.shown.push_back(at);
                    flashes.white = white;
                }
                text.erase(0, end);
            }
        }
        close(fd);
    }

    std::string m_socket;
    pid_t m_pid = -1;
    std::thread m_reader;
};

}

int main(int argc, char **argv)
{
    if (argc == 4 && std::string(argv[1]) == "make")
        return makeClip(argv[2], std::atof(argv[3])) ? 0 : 1;
    if (argc < 4) {
        std::fprintf(stderr, "usage: bench_lipsync <clip> <period> <case> [mpv] | make <clip> <late>\n");
        return 2;
    }
    const std::string clip = argv[1];
    const double period = std::atof(argv[2]);
    const std::string which = argv[3];
    const bool mpv = argc > 4 && std::string(argv[4]) == "mpv";
    MonitorRecorder recorder;
    if (!recorder.recording()) {
        std::fprintf(stderr, "no sound server\n");
        return 1;
    }
    // Measured over this many seconds of the clip after the start, the seek or the pause.
    const double span = 12;
    double from = 0;
    std::vector<double> flashes;
    if (mpv) {
        Mpv player(clip, which);
        from = now();
        if (which == "change") {
            sleepFor(kChangeAt);
            from = change();
        } else if (which == "seek" || which == "pause") {
            sleepFor(3);
            if (which == "seek") {
                player.command(R"({"command": ["seek", 20, "absolute"]})");
            } else {
                player.command(R"({"command": ["set_property", "pause", true]})");
                sleepFor(2);
                player.command(R"({"command": ["set_property", "pause", false]})");
            }
            from = now();
        }
        sleepFor(span + 2);
        flashes = player.flashes.since(from);
    } else {
        codecGlobalInit(1);
        const int formats[] = {0};
        codecSetGlobalIntList(formats, 1);
        const uint64_t player = codecCreatePlayer(-1);
        FlashTimes shown;
        codecSetFrameCallback(player, &FlashTimes::callback, &shown);
        if (!codecOpenFile(player, clip.c_str(), 0, 0, nullptr, nullptr)) {
            std::fprintf(stderr, "cannot open %s\n", clip.c_str());
            return 1;
        }
        if (which.rfind("speed", 0) == 0)
            codecSetPlaybackSpeed(player, unsigned(speedOf(which)));
        if (which == "delay200")
            codecSetAudioDelay(player, 200000);
        codecPlay(player);
        from = now();
        if (which == "change") {
            while (codecGetCurrentTime(player) < uint64_t(kChangeAt * 1000000))
                sleepFor(0.001);
            from = change();
        } else if (which == "seek" || which == "pause") {
            while (codecGetCurrentTime(player) < 3000000)
                sleepFor(0.001);
            if (which == "seek") {
                codecSeek(player, 20000000);
            } else {
                codecPause(player);
                sleepFor(2);
                codecPlay(player);
            }
            from = now();
        }
        sleepFor(span + 2);
        codecSetFrameCallback(player, nullptr, nullptr);
        codecDestroyPlayer(player);
        flashes = shown.since(from);
    }
    const std::vector<double> offsets = soundMinusPicture(flashes, recorder.onsets(), period);
    if (offsets.empty()) {
        std::fprintf(stderr, "no flash paired with a tone (%zu flashes)\n", flashes.size());
        return 1;
    }
    for (double offset : offsets)
        std::fprintf(stderr, "%.1f ", offset * 1000);
    std::fprintf(stderr, "\n");
    // The cadence of the pictures and of the tones heard, at the speed played.
    const double interval = period * 100 / (which.rfind("speed", 0) == 0 ? speedOf(which) : 100);
    std::vector<double> tones;
    for (double tone : recorder.onsets())
        if (tone >= from)
            tones.push_back(tone);
    std::vector<double> pictures = offCadence(flashes, interval), heard = offCadence(tones, interval);
    for (double &off : pictures)
        off = std::abs(off);
    for (double &off : heard)
        off = std::abs(off);
    std::printf("%.1f %.1f %.1f %zu %.1f %.1f %.1f %.1f\n", median(offsets) * 1000,
                *std::min_element(offsets.begin(), offsets.end()) * 1000,
                *std::max_element(offsets.begin(), offsets.end()) * 1000, offsets.size(), median(pictures) * 1000,
                farthest(pictures) * 1000, median(heard) * 1000, farthest(heard) * 1000);
    return 0;
}
