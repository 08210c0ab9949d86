#include "codec/rqcodec.h"
#include "codec/deinterlacer.h"
#include "codec/videopresenter.h"
#include "flashbeep.h"
#include "monitorrecorder.h"
#include "numberedpictures.h"
#include "soundclock.h"
#include "spectrumblock.h"
#include "waitforvalue.h"

#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QScopeGuard>
#include <QtEndian>
#include <QTemporaryDir>
#include <QtTest>

#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace {

const QString kFixtures = QStringLiteral(ZR_FIXTURES_DIR);
// What lip sync allows on a busy machine, in seconds: the sound before its picture, and after it.
constexpr double kMostSoundLead = 0.045;
constexpr double kMostSoundLag = 0.125;
// How far pictures may move against their sound over a run, in seconds, by the earliest of each second's pictures.
constexpr double kMostCadenceDrift = 0.015;
// From 2 s after a change of the server's cycle on, how far from their sound the earliest pictures of each second may
// lie, by their median, in seconds.
constexpr double kMostOffAfterCycleChange = 0.008;

QByteArray fixture(const QString &name)
{
    return (kFixtures + QLatin1Char('/') + name).toUtf8();
}

// Collects what the frame callback sees, on the library's thread.
struct Recorder {
    std::mutex mutex;
    int frames = 0;
    int format = -1;
    int width = 0;
    int height = 0;
    int centreLuma = -1;
    bool planesValid = true;

    static int callback(void *context, void *frame)
    {
        auto *self = static_cast<Recorder *>(context);
        std::lock_guard<std::mutex> lock(self->mutex);
        ++self->frames;
        self->format = codecFrameGetFormat(frame);
        self->width = codecFrameGetWidth(frame);
        self->height = codecFrameGetHeight(frame);
        const int planes = self->format == 30 ? 1 : 3;
        for (int i = 0; i < planes; ++i)
            if (!codecFrameGetPlane(frame, i) || codecFrameGetLineSize(frame, i) <= 0)
                self->planesValid = false;
        if (self->format == 0 && self->planesValid)
            self->centreLuma = codecFrameGetPlane(frame, 0)[(self->height / 2) * codecFrameGetLineSize(frame, 0)
                                                            + self->width / 2];
        return 1;
    }

    int count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return frames;
    }
    // The counter fixture's frame number, from its luma of twice the number.
    int counterFrame()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return centreLuma < 0 ? -1 : (centreLuma + 1) / 2;
    }
    int lastFormat()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return format;
    }
    QSize size()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return QSize(width, height);
    }
};

// Waits until the player has shown (or shown again) that many pictures; the count it last read.
int64_t waitForPictures(uint64_t player, int64_t count, bool again)
{
    return waitForValue(
        [=] {
            int64_t shown = 0, repeated = 0;
            codecGetFrameCounts(player, &shown, &repeated, nullptr);
            return again ? repeated : shown;
        },
        [=](int64_t pictures) { return pictures == count; }, 10000);
}

// Counted pictures (luma twice the number), 25 a second, losslessly coded, with a 1 kHz tone if asked.
bool makeCountedClip(const QString &path, int seconds, bool tone)
{
    QStringList arguments{"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                          QStringLiteral("color=black:size=320x240:rate=25:duration=%1,format=yuv420p,"
                                         "geq=lum='2*N':cb=128:cr=128")
                              .arg(seconds)};
    if (tone)
        arguments << "-f" << "lavfi" << "-i" << QStringLiteral("sine=frequency=1000:duration=%1").arg(seconds)
                  << "-c:a" << "mp2";
    arguments << "-c:v" << "libx264" << "-preset" << "ultrafast" << "-qp" << "0" << "-pix_fmt" << "yuv420p" << path;
    return QProcess::execute("ffmpeg", arguments) == 0;
}

// A Bink file of 64x48 pictures at 25 a second (all-zero packets, which decode to a flat picture) with a
// mono sound track at 22050 Hz whose packets each say 2048 samples and hold the given bytes after that count.
QByteArray binkFile(int pictures, const std::function<QByteArray()> &soundBytes)
{
    QByteArray frames;
    QList<quint32> offsets;
    QByteArray head;
    QDataStream out(&head, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    const quint32 headLength = 44 + 12 + 4 * pictures;
    for (int i = 0; i < pictures; ++i) {
        QByteArray frame;
        QDataStream f(&frame, QIODevice::WriteOnly);
        f.setByteOrder(QDataStream::LittleEndian);
        const QByteArray sound = soundBytes();
        f << quint32(4 + sound.size()) << quint32(2048 * 2);
        frame += sound + QByteArray(64, '\0');
        offsets << ((headLength + quint32(frames.size())) | 1);
        frames += frame;
    }
    const quint32 size = headLength + quint32(frames.size());
    out.writeRawData("BIKi", 4);
    out << size - 8 << quint32(pictures) << quint32(frames.size()) << quint32(pictures) << quint32(64) << quint32(48)
        << quint32(25) << quint32(1) << quint32(0) << quint32(1);
    // The track: the most it decodes to, rate and flags (one channel), id.
    out << quint32(0) << quint16(22050) << quint16(0) << quint32(0);
    for (quint32 offset : offsets)
        out << offset;
    return head + frames;
}

// Moves the timestamps of one video packet of an MPEG-TS file, counted from the last, by the given seconds.
bool moveVideoPacket(const QString &path, int fromLast, double seconds)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray data = file.readAll();
    QList<int> starts;
    for (int at = 0; at + 188 <= data.size(); at += 188) {
        const auto *p = reinterpret_cast<const uchar *>(data.constData() + at);
        if (p[0] != 0x47 || !(p[1] & 0x40) || !(p[3] & 0x10))
            continue;
        const int payload = 4 + ((p[3] & 0x20) ? 1 + p[4] : 0);
        if (payload + 14 <= 188 && p[payload] == 0 && p[payload + 1] == 0 && p[payload + 2] == 1
            && p[payload + 3] == 0xe0)
            starts << at + payload;
    }
    if (fromLast > starts.size())
        return false;
    auto *pes = reinterpret_cast<uchar *>(data.data() + starts[starts.size() - fromLast]);
    const qint64 shift = qint64(seconds * 90000);
    // The PTS, and the DTS when there is one: 33 bits in five bytes with marker bits.
    for (int field = 0; field < ((pes[7] & 0x40) ? 2 : 1); ++field) {
        uchar *b = pes + 9 + 5 * field;
        const qint64 ts = (qint64((b[0] >> 1) & 7) << 30 | b[1] << 22 | (b[2] >> 1) << 15 | b[3] << 7 | b[4] >> 1) + shift;
        b[0] = uchar((b[0] & 0xf0) | ((ts >> 29) & 0x0e) | 1);
        b[1] = uchar(ts >> 22);
        b[2] = uchar(((ts >> 14) & 0xfe) | 1);
        b[3] = uchar(ts >> 7);
        b[4] = uchar(((ts << 1) & 0xfe) | 1);
    }
    return file.seek(0) && file.write(data) == data.size();
}


// 20 s of moving pictures with a 1 kHz tone, made into the folder.
QString makeToneClip(const QTemporaryDir &dir)
{
    const QString path = dir.filePath(QStringLiteral("tone.mp4"));
    const QStringList arguments{"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                "testsrc2=size=160x120:rate=25:duration=20", "-f", "lavfi", "-i",
                                "sine=frequency=1000:duration=20", "-c:v", "libx264", "-preset", "ultrafast",
                                "-pix_fmt", "yuv420p", "-c:a", "aac", path};
    return QProcess::execute(QStringLiteral("ffmpeg"), arguments) == 0 ? path : QString();
}

// Plays a clip of numbered pictures (NumberedPictures), 25 a second, and a 40 ms 1 kHz tone every half second from
// 0.5 s on, and tells where the player's clock put the pictures against their sound: each picture's due time is that
// of its sound, by the tones around it as the sink's monitor hears them (a sink that loses a little moves both).
class ToneClock
{
public:
    static constexpr double kRate = 25;
    static constexpr double kPeriod = 0.5;

    ToneClock(uint64_t player, int seconds, int speed)
        : m_player(player), m_seconds(seconds), m_speed(speed), m_wallPerMedia(100.0 / speed)
    {
    }
    ~ToneClock() { codecSetFrameCallback(m_player, nullptr, nullptr); }
    ToneClock(const ToneClock &) = delete;
    ToneClock &operator=(const ToneClock &) = delete;

    // Makes the clip, opens it at the speed and plays it, the sink's monitor recording.
    bool play()
    {
        const QString clip = m_dir.filePath(QStringLiteral("numbered.mp4"));
        const QStringList arguments{
            "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
            QStringLiteral("color=black:size=64x64:rate=25:duration=%1,format=yuv420p,geq="
                           "lum='if(bitand(N\\,pow(2\\,floor(X*4/W)+4*floor(Y*4/H)))\\,235\\,16)':cb=128:cr=128")
                .arg(m_seconds),
            "-f", "lavfi", "-i",
            QStringLiteral("aevalsrc='if(gte(t,0.5)*lt(mod(t,0.5),0.04),0.5*sin(2*PI*1000*t),0)':sample_rate=48000:"
                           "duration=%1").arg(m_seconds),
            "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", clip};
        if (QProcess::execute(QStringLiteral("ffmpeg"), arguments) != 0 || !m_monitor.recording())
            return false;
        codecSetFrameCallback(m_player, &NumberedPictures::callback, &m_pictures);
        if (!codecOpenFile(m_player, clip.toUtf8().constData(), 0, 0, nullptr, nullptr))
            return false;
        codecSetPlaybackSpeed(m_player, unsigned(m_speed));
        return codecPlay(m_player);
    }

    // Waits until pictures were handed over from `from` to `to` (steady-clock seconds) and the tone after the last
    // of them was heard.
    bool watch(double from, double to) const
    {
        const auto spanned = [&] {
            const auto shown = m_pictures.timesSince(from);
            return shown.empty() ? 0.0 : shown.back().first;
        };
        if (waitForValue(spanned, [&](double last) { return last >= to; }, 60000) < to)
            return false;
        const double lastTone = to + kPeriod;
        const auto heard = [&] {
            const std::vector<double> onsets = m_monitor.onsets(kPeriod / 2);
            return onsets.empty() ? 0.0 : onsets.back();
        };
        return waitForValue(heard, [&](double last) { return last > lastTone; }, 10000) > lastTone;
    }

    // Picture minus sound, seconds, of each picture handed over from `from` to `to` between two tones heard.
    std::vector<double> pictureMinusSound(double from, double to) const
    {
        std::vector<double> offsets;
        for (const auto &[at, off] : offsetsAt(from, to))
            offsets.push_back(off);
        return offsets;
    }

    // The earliest quarter of each whole second's picture minus sound from `from` to `to`, of the seconds with 10
    // pictures or more; listed in ms.
    std::vector<double> earliestQuarters(double from, double to, QString *listed) const
    {
        std::vector<std::vector<double>> seconds(size_t(std::ceil(to - from)));
        for (const auto &[at, off] : offsetsAt(from, to))
            seconds[std::min(seconds.size() - 1, size_t(at - from))].push_back(off);
        std::vector<double> early;
        for (std::vector<double> &second : seconds) {
            if (second.size() < 10)
                continue;
            std::sort(second.begin(), second.end());
            early.push_back(second[second.size() / 4]);
            *listed += QString::number(early.back() * 1000, 'f', 1) + QLatin1Char(' ');
        }
        return early;
    }

    // How many pictures were handed over and tones heard from `from` on.
    QString seen(double from) const
    {
        const std::vector<double> onsets = m_monitor.onsets(kPeriod / 2);
        return QStringLiteral("%1 pictures, %2 tones heard")
            .arg(m_pictures.timesSince(from).size())
            .arg(std::count_if(onsets.begin(), onsets.end(), [&](double at) { return at >= from; }));
    }

private:
    // Each picture's time and picture minus sound.
    std::vector<std::pair<double, double>> offsetsAt(double from, double to) const
    {
        std::vector<std::pair<double, int>> shown;
        for (const auto &picture : m_pictures.timesSince(from))
            if (picture.first < to)
                shown.push_back(picture);
        // Each tone's place in the medium, by the pictures handed over around it: lip sync is far within a period.
        std::vector<double> placed;
        for (const auto &[at, number] : shown)
            placed.push_back(at - number / kRate * m_wallPerMedia);
        const double shift = median(placed);
        std::vector<std::pair<double, double>> tones;  // place in the medium, time heard
        for (double heard : m_monitor.onsets(kPeriod / 2))
            tones.emplace_back(std::round((heard - shift) / m_wallPerMedia / kPeriod) * kPeriod, heard);
        std::vector<std::pair<double, double>> offsets;
        for (const auto &[at, number] : shown) {
            const double place = number / kRate;
            const auto next =
                std::find_if(tones.begin(), tones.end(), [&](const auto &tone) { return tone.first > place; });
            if (next == tones.begin() || next == tones.end() || next->first - std::prev(next)->first > kPeriod * 1.5)
                continue;
            const double due = std::prev(next)->second + (place - std::prev(next)->first) * m_wallPerMedia;
            offsets.emplace_back(at, at - due);
        }
        return offsets;
    }

    const uint64_t m_player;
    const int m_seconds;
    const int m_speed;
    const double m_wallPerMedia;
    QTemporaryDir m_dir;
    MonitorRecorder m_monitor;
    NumberedPictures m_pictures;
};

// Seconds of processor time the whole process has used.
double processSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Reads a player's position as often as the control bar could, and ticks it every 50 ms as the program does:
// whether the position ever went back.
struct PositionWatch {
    uint64_t player;
    qint64 highest = 0;
    qint64 mostBack = 0;
    qint64 slowestTick = 0;  // milliseconds

    bool until(const std::function<bool()> &done, int timeoutMs)
    {
        QElapsedTimer timer, tick;
        timer.start();
        tick.start();
        while (!done()) {
            if (timer.elapsed() > timeoutMs)
                return false;
            const qint64 position = qint64(codecGetCurrentTime(player));
            mostBack = std::max(mostBack, highest - position);
            highest = std::max(highest, position);
            if (tick.elapsed() >= 50) {
                tick.restart();
                codecPlayerTick(player);
                slowestTick = std::max(slowestTick, tick.elapsed());
                tick.restart();
            }
            QTest::qSleep(1);
        }
        return true;
    }
    void runFor(int ms)
    {
        QElapsedTimer timer;
        timer.start();
        until([&] { return timer.elapsed() >= ms; }, ms + 1000);
    }
};

// Seconds from now until the sound server that PULSE_SERVER names plays sound (0.2 s of it), the player watched
// meanwhile; negative when none is heard within 20 s. A server let go of in its start takes connections a while
// later: the monitor tries again until it records.
double secondsUntilHeard(PositionWatch &watch)
{
    const auto from = MonitorRecorder::Clock::now();
    QElapsedTimer timer;
    timer.start();
    auto monitor = std::make_unique<MonitorRecorder>();
    while (!monitor->recording()) {
        if (timer.elapsed() > 20000)
            return -1;
        watch.runFor(100);
        monitor = std::make_unique<MonitorRecorder>();
    }
    if (!watch.until([&] { return monitor->heardSince(from) >= 0.2; }, 20000))
        return -1;
    return monitor->firstHeardSince(from) - MonitorRecorder::seconds(from);
}

// A sound server of the test's own for a player, not started yet, and a clip with a tone: PULSE_SERVER names the
// server from here on. The player's threads read the variable as they connect: the player is closed before it
// names the usual server again.
struct OwnServer {
    explicit OwnServer(uint64_t player)
        : player(player), server(dir.filePath(QStringLiteral("server"))), clip(makeToneClip(dir)),
          usual(qgetenv("PULSE_SERVER"))
    {
        qputenv("PULSE_SERVER", server.address());
    }
    ~OwnServer()
    {
        codecClosePlayer(player);
        qputenv("PULSE_SERVER", usual);
    }
    // Opens the clip, plays and watches it to 1 s.
    bool playFor(PositionWatch &watch)
    {
        return codecOpenFile(player, clip.toUtf8().constData(), 0, 0, nullptr, nullptr) && codecPlay(player)
               && watch.until([this] { return codecGetCurrentTime(player) >= 1000000; }, 20000);
    }

    uint64_t player;
    QTemporaryDir dir;
    PrivateSoundServer server;
    QString clip;
    QByteArray usual;
};

// The socket's name of a "unix:" address; false when it is too long for one.
bool socketName(sockaddr_un &name, const QByteArray &address)
{
    const QByteArray path = address.mid(int(std::strlen("unix:")));
    if (size_t(path.size()) >= sizeof(name.sun_path))
        return false;
    name.sun_family = AF_UNIX;
    std::memcpy(name.sun_path, path.constData(), size_t(path.size()));
    return true;
}

// A socket in the place of a sound server's that takes connections and never reads them, as a server that hangs.
class DeafSocket
{
public:
    // At the path of a "unix:" address.
    explicit DeafSocket(const QByteArray &address)
    {
        sockaddr_un name{};
        if (!socketName(name, address))
            return;
        m_socket = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_socket >= 0
            && (bind(m_socket, reinterpret_cast<const sockaddr *>(&name), sizeof(name)) != 0 || listen(m_socket, 64) != 0)) {
            ::close(m_socket);
            m_socket = -1;
        }
    }
    ~DeafSocket()
    {
        if (m_socket >= 0)
            ::close(m_socket);
    }
    DeafSocket(const DeafSocket &) = delete;
    DeafSocket &operator=(const DeafSocket &) = delete;

    bool listening() const { return m_socket >= 0; }

private:
    int m_socket = -1;
};

// A relay in front of a sound server on a "unix:" address that passes everything on, both ways, but the first request
// for a playback stream, which it drops: the server takes the connection and never makes that stream, as PipeWire's
// PulseAudio service may leave one asked for while it starts. What goes with a message besides its bytes (descriptors,
// credentials) is not passed on: the test's servers share no memory with their clients.
class ForgetfulRelay
{
public:
    ForgetfulRelay(const QString &path, const QByteArray &server) : m_address("unix:" + path.toUtf8()), m_server(server)
    {
        sockaddr_un name{};
        if (!socketName(name, m_address))
            return;
        m_socket = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_socket < 0)
            return;
        if (bind(m_socket, reinterpret_cast<const sockaddr *>(&name), sizeof(name)) != 0 || listen(m_socket, 64) != 0) {
            ::close(m_socket);
            m_socket = -1;
            return;
        }
        m_thread = std::thread(&ForgetfulRelay::run, this);
    }
    ~ForgetfulRelay()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        for (const Link &link : m_links) {
            ::close(link.client);
            ::close(link.server);
        }
        if (m_socket >= 0)
            ::close(m_socket);
    }
    ForgetfulRelay(const ForgetfulRelay &) = delete;
    ForgetfulRelay &operator=(const ForgetfulRelay &) = delete;

    bool listening() const { return m_socket >= 0; }
    QByteArray address() const { return m_address; }
    // The request was dropped.
    bool dropped() const { return m_dropped; }

private:
    struct Link {
        int client;
        int server;
        QByteArray pending;  // from the client, short of a whole packet
    };
    // A packet's head: its payload's length, its channel (all ones: a command), two offset words and flags.
    static constexpr int kHead = 20;
    static constexpr quint32 kCommandChannel = 0xffffffffu;
    static constexpr quint32 kCreatePlaybackStream = 3;
    static constexpr char kTagU32 = 'L';

    static quint32 word(const char *at) { return qFromBigEndian<quint32>(at); }
    static bool send(int to, const char *data, qint64 size)
    {
        while (size > 0) {
            const ssize_t sent = ::send(to, data, size_t(size), MSG_NOSIGNAL);
            if (sent <= 0)
                return false;
            data += sent;
            size -= sent;
        }
        return true;
    }

    void accept()
    {
        const int client = ::accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            return;
        sockaddr_un name{};
        const int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (server < 0 || !socketName(name, m_server)
            || ::connect(server, reinterpret_cast<const sockaddr *>(&name), sizeof(name)) != 0) {
            ::close(client);
            if (server >= 0)
                ::close(server);
            return;
        }
        m_links.push_back({client, server, {}});
    }
    // Passes on the client's whole packets, but the one dropped.
    bool fromClient(Link &link, const char *data, qint64 size)
    {
        link.pending.append(data, int(size));
        while (link.pending.size() >= kHead) {
            const qint64 whole = kHead + qint64(word(link.pending.constData()));
            if (link.pending.size() < whole)
                break;
            const char *payload = link.pending.constData() + kHead;
            const bool drop = !m_dropped && word(link.pending.constData() + 4) == kCommandChannel && whole >= kHead + 5
                              && payload[0] == kTagU32 && word(payload + 1) == kCreatePlaybackStream;
            if (drop)
                m_dropped = true;
            else if (!send(link.server, link.pending.constData(), whole))
                return false;
            link.pending.remove(0, int(whole));
        }
        return true;
    }
    void run()
    {
        char buffer[65536];
        while (!m_stop) {
            std::vector<pollfd> watched{{m_socket, POLLIN, 0}};
            for (const Link &link : m_links) {
                watched.push_back({link.client, POLLIN, 0});
                watched.push_back({link.server, POLLIN, 0});
            }
            if (poll(watched.data(), watched.size(), 20) <= 0)
                continue;
            if (watched[0].revents & POLLIN)
                accept();
            for (size_t i = 0; i + 1 < watched.size(); i += 2) {
                Link &link = m_links[i / 2];
                bool open = true;
                for (const pollfd &side : {watched[i + 1], watched[i + 2]}) {
                    if (!open || !(side.revents & (POLLIN | POLLHUP | POLLERR)))
                        continue;
                    const ssize_t got = ::recv(side.fd, buffer, sizeof(buffer), 0);
                    if (got <= 0)
                        open = false;
                    else if (side.fd == link.client)
                        open = fromClient(link, buffer, got);
                    else
                        open = send(link.client, buffer, got);
                }
                if (!open) {
                    ::close(link.client);
                    ::close(link.server);
                    link.client = link.server = -1;
                }
            }
            m_links.erase(std::remove_if(m_links.begin(), m_links.end(), [](const Link &link) { return link.client < 0; }),
                          m_links.end());
        }
    }

    const QByteArray m_address;
    const QByteArray m_server;
    int m_socket = -1;
    std::vector<Link> m_links;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_dropped{false};
    std::thread m_thread;
};

// Reads a player's position on a thread of its own, as the control bar and the tick thread do, also while a call on
// the test's thread runs: how far a reading ever lay below the highest one before it.
class PositionReader
{
public:
    explicit PositionReader(uint64_t player)
        : m_thread([this, player] {
              qint64 highest = qint64(codecGetCurrentTime(player));
              QElapsedTimer tick;
              tick.start();
              while (!m_stop) {
                  const qint64 position = qint64(codecGetCurrentTime(player));
                  m_mostBack = std::max<qint64>(m_mostBack, highest - position);
                  highest = std::max(highest, position);
                  if (tick.elapsed() >= 50) {
                      codecPlayerTick(player);
                      tick.restart();
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
          })
    {
    }
    ~PositionReader() { stop(); }
    PositionReader(const PositionReader &) = delete;
    PositionReader &operator=(const PositionReader &) = delete;

    // Microseconds, once the reading has stopped.
    qint64 mostBack()
    {
        stop();
        return m_mostBack;
    }

private:
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }

    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_mostBack{0};
    std::thread m_thread;
};

// Times the player's calls made through it and keeps the slowest.
struct SlowestCall {
    qint64 ms = 0;
    const char *name = "";

    bool operator()(const char *what, const std::function<int()> &call)
    {
        QElapsedTimer timer;
        timer.start();
        const int result = call();
        if (timer.elapsed() > ms) {
            ms = timer.elapsed();
            name = what;
        }
        return result != 0;
    }
};

}

class TestPlayer : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void badInputFailsCleanly_data();
    void badInputFailsCleanly();
    void openCloseCycles();
    void closedPlayerAnswersZero();
    void concurrentCallers();
    void playsToTheEnd_data();
    void playsToTheEnd();
    void pauseHoldsPosition();
    void exactSeek_data();
    void exactSeek();
    void seekWhilePlaying();
    void stepFrame();
    void stepsBackRun_data();
    void stepsBackRun();
    void dragSeek();
    void programSwitch();
    void tracksChosenWhileTheProgramTablesAreRead();
    void audioTrackSwitch();
    void displayAspect();
    void snapshot();
    void audioBlock();
    void volumeScale_data();
    void volumeScale();
    void callbackReplaced();
    void acceptedFormats();
    void callbackCallsBack();
    void pausedSeeksShowTheirTarget();
    void presenterTakesWhatItLookedAt();
    void producerWaitsForRoomInTheQueue();
    void abortedQueueLetsItsConsumerSleep();
    void takenPictureIsHandedOverBeforeTheProducerGoesOn();
    void queueHoldsPicturesByBytes_data();
    void queueHoldsPicturesByBytes();
    void progressivePicturesPassTheDeinterlacer();
    void stepHoldsNoOtherCall();
    void destroyedFromItsOwnCallback();
    void silentPlayersPlayTogether_data();
    void silentPlayersPlayTogether();
    void soundRatesNoDevicePlays_data();
    void soundRatesNoDevicePlays();
    void seekFarPastTheEndOfAnUnknownLength_data();
    void seekFarPastTheEndOfAnUnknownLength();
    void stepsOnStampsFarApart();
    void damagedLastPicturesEnd();
    void soundFailingForEverCloses_data();
    void soundFailingForEverCloses();
    void pictureStampedFarAheadIsNotWaitedFor();
    void framesCounted_data();
    void framesCounted();
    void clockStartsWithTheFirstPicture();
    void positionOnlyMovesOn_data();
    void positionOnlyMovesOn();
    void pausedPlayerLetsItsSoundGo();
    void picturesMeetTheirSoundOnAServer_data();
    void picturesMeetTheirSoundOnAServer();
    void picturesKeepTheirSoundsCadenceOnAServer_data();
    void picturesKeepTheirSoundsCadenceOnAServer();
    void clockFollowsTheServersCycle_data();
    void clockFollowsTheServersCycle();
    void positionStartsWithTheSound_data();
    void positionStartsWithTheSound();
    void soundComesBackWithItsServer_data();
    void soundComesBackWithItsServer();
    void playerStartedWithoutAServerGetsItsSound_data();
    void playerStartedWithoutAServerGetsItsSound();
    void serverThatNeverAnswersHoldsNoCall_data();
    void serverThatNeverAnswersHoldsNoCall();
    void lateAnswerTakenAtOnce();
    void streamLeftUnmadeIsAskedForAgain();
    void soundComesBackAfterAServerKilledAndStopped_data();
    void soundComesBackAfterAServerKilledAndStopped();
    void stoppedServerLetsPicturesRunOn_data();
    void stoppedServerLetsPicturesRunOn();
    void switchesHoldNoCallWhateverTheServerDoes_data();
    void switchesHoldNoCallWhateverTheServerDoes();

private:
    bool openPaused(const char *name);
    bool waitForCounterFrame(int expected);
    bool playOnThen(const QString &after, uint64_t target);

    uint64_t m_player = 0;
    Recorder m_recorder;
};

void TestPlayer::init()
{
    codecGlobalInit(1);
    codecSetGlobalOption(1, 1);
    codecSetGlobalOption(7, 2000000);
    m_player = codecCreatePlayer(-1);
    QVERIFY(m_player);
    codecSetPlayerParameter(m_player, 50000);
    m_recorder.frames = 0;
    m_recorder.centreLuma = -1;
    m_recorder.format = -1;
    m_recorder.planesValid = true;
    codecSetFrameCallback(m_player, &Recorder::callback, &m_recorder);
}

void TestPlayer::cleanup()
{
    codecClosePlayer(m_player);
    codecDestroyPlayer(m_player);
    m_player = 0;
}

bool TestPlayer::openPaused(const char *name)
{
    return codecOpenFile(m_player, fixture(QString::fromUtf8(name)).constData(), 0, 0, nullptr, nullptr) != 0;
}

bool TestPlayer::waitForCounterFrame(int expected)
{
    QElapsedTimer timer;
    timer.start();
    while (m_recorder.counterFrame() != expected && timer.elapsed() < 10000)
        QTest::qWait(5);
    if (m_recorder.counterFrame() != expected)
        qWarning("shown frame %d, expected %d", m_recorder.counterFrame(), expected);
    return m_recorder.counterFrame() == expected;
}

void TestPlayer::badInputFailsCleanly_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::newRow("zero bytes") << fixture(QStringLiteral("empty.mp4"));
    QTest::newRow("truncated") << fixture(QStringLiteral("truncated.mp4"));
    QTest::newRow("text named .mp4") << fixture(QStringLiteral("notvideo.mp4"));
    QTest::newRow("missing") << fixture(QStringLiteral("no-such-file.mp4"));
    QTest::newRow("folder") << kFixtures.toUtf8();
}

void TestPlayer::badInputFailsCleanly()
{
    QFETCH(QByteArray, path);
    QVERIFY(openPaused("clip.mp4"));
    QCOMPARE(codecOpenFile(m_player, path.constData(), 0, 0, nullptr, nullptr), 0);
    QCOMPARE(codecHasVideo(m_player), 0);
    QCOMPARE(codecHasAudio(m_player), 0);
    QCOMPARE(codecGetDuration(m_player), uint64_t(0));
    QCOMPARE(codecIsPlaying(m_player), 0);
    QCOMPARE(codecPlay(m_player), 0);
    QVERIFY(!codecCaptureSnapshot(m_player, 0, 0, 0));
    // The player is still usable.
    QVERIFY(openPaused("clip.mp4"));
    QCOMPARE(codecHasVideo(m_player), 1);
}

void TestPlayer::openCloseCycles()
{
    const char *files[] = {"clip.mp4", "movie.mkv", "audio.mp3", "twoprog.ts", "anamorphic.mp4"};
    for (int round = 0; round < 2; ++round) {
        for (const char *name : files) {
            codecClosePlayer(m_player);
            QVERIFY2(openPaused(name), name);
            if (round == 1)
                codecPlay(m_player);
            codecPlayerTick(m_player);
        }
    }
    codecClosePlayer(m_player);
    codecClosePlayer(m_player);
    QCOMPARE(codecHasVideo(m_player), 0);
}

void TestPlayer::closedPlayerAnswersZero()
{
    codecClosePlayer(m_player);
    codecClosePlayer(m_player);
    codecPlayerTick(m_player);
    QVERIFY(openPaused("clip.mp4"));
    QVERIFY(codecPlay(m_player));
    QTRY_VERIFY(m_recorder.count() > 3);
    codecClosePlayer(m_player);
    const int frames = m_recorder.count();
    QTest::qWait(300);
    QCOMPARE(m_recorder.count(), frames);
    QCOMPARE(codecIsPlaying(m_player), 0);
    QCOMPARE(codecIsPaused(m_player), 0);
    QCOMPARE(codecIsEndReached(m_player), 0);
    QCOMPARE(codecHasVideo(m_player), 0);
    QCOMPARE(codecHasAudio(m_player), 0);
    QCOMPARE(codecGetDuration(m_player), uint64_t(0));
    QCOMPARE(codecGetCurrentTime(m_player), uint64_t(0));
    QCOMPARE(codecGetVideoWidth(m_player), 0);
    QCOMPARE(codecGetVideoHeight(m_player), 0);
    QCOMPARE(codecGetDisplayAspectNum(m_player), 0u);
    QCOMPARE(codecGetDisplayAspectDen(m_player), 0u);
    QCOMPARE(codecStepFrame(m_player, 1), 0);
    QCOMPARE(codecSeek(m_player, 1000000), 0);
    QVERIFY(!codecCaptureSnapshot(m_player, 0, 0, 0));
    QVERIFY(!codecGetAudioBuffer(m_player, 1));
    codecReleaseAudioBuffer(m_player, nullptr);
    // Unknown handles are refused, not followed.
    QCOMPARE(codecHasVideo(m_player + 1000), 0);
    codecPlayerTick(0);
}

void TestPlayer::concurrentCallers()
{
    std::atomic<bool> stop{false};
    // The tick thread and a poller use the same handle while the main thread opens, seeks and closes.
    std::thread ticker([&] {
        while (!stop) {
            codecPlayerTick(m_player);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    std::thread poller([&] {
        while (!stop) {
            codecGetCurrentTime(m_player);
            codecIsEndReached(m_player);
            codecGetVideoWidth(m_player);
            if (unsigned char *block = codecGetAudioBuffer(m_player, 1))
                codecReleaseAudioBuffer(m_player, block);
            if (unsigned char *bmp = codecCaptureSnapshot(m_player, 64, 48, 0))
                codecFreeSnapshot(m_player, bmp);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    for (int i = 0; i < 6; ++i) {
        QVERIFY(openPaused(i % 2 ? "movie.mkv" : "clip.mp4"));
        codecPlay(m_player);
        codecSeek(m_player, 500000 * uint64_t(i % 3));
        codecStepFrame(m_player, 1);
        codecPlay(m_player);
        QTest::qWait(50);
        codecClosePlayer(m_player);
    }
    // Destroyed while the others still call: they find no player and get zeros.
    QVERIFY(openPaused("clip.mp4"));
    codecPlay(m_player);
    codecDestroyPlayer(m_player);
    QCOMPARE(codecHasVideo(m_player), 0);
    QTest::qWait(50);
    stop = true;
    ticker.join();
    poller.join();
}

void TestPlayer::playsToTheEnd_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("video");
    QTest::addColumn<int>("audio");
    QTest::addColumn<int>("pictures");
    QTest::newRow("video and audio") << QStringLiteral("clip.mp4") << 1 << 1 << 50;
    QTest::newRow("audio only") << QStringLiteral("audio.mp3") << 0 << 1 << 0;
    QTest::newRow("audio with cover art") << QStringLiteral("cover.mp3") << 0 << 1 << 0;
    QTest::newRow("video only") << QStringLiteral("anamorphic.mp4") << 1 << 0 << 25;
}

void TestPlayer::playsToTheEnd()
{
    QFETCH(QString, file);
    QFETCH(int, video);
    QFETCH(int, audio);
    QFETCH(int, pictures);
    QVERIFY(openPaused(file.toUtf8().constData()));
    QCOMPARE(codecHasVideo(m_player), video);
    QCOMPARE(codecHasAudio(m_player), audio);
    QCOMPARE(codecIsPaused(m_player), 1);
    QCOMPARE(codecGetCurrentTime(m_player), uint64_t(0));
    const uint64_t duration = codecGetDuration(m_player);
    QVERIFY(duration > 900000 && duration < 3200000);

    QElapsedTimer timer;
    timer.start();
    QVERIFY(codecPlay(m_player));
    QCOMPARE(codecIsPlaying(m_player), 1);
    // A sound server may play the first sound it is given a second or two later: the position waits for it.
    qint64 moved = -1;
    while (!codecIsEndReached(m_player) && timer.elapsed() < 30000) {
        if (moved < 0 && codecGetCurrentTime(m_player) > 0)
            moved = timer.elapsed();
        QTest::qWait(5);
    }
    const qint64 elapsed = timer.elapsed() - std::max<qint64>(0, moved);
    QVERIFY(codecIsEndReached(m_player));
    // Played in real time from when the position moved: not before the medium's duration, nor much after it.
    QVERIFY2(qAbs(elapsed * 1000 - qint64(duration)) <= 500000,
             qPrintable(QStringLiteral("end after %1 ms of %2 us").arg(elapsed).arg(duration)));
    QCOMPARE(codecGetCurrentTime(m_player), duration);
    QCOMPARE(codecIsPlaying(m_player), 0);
    // A loaded machine drops pictures that come too late; every picture is shown or dropped, and the
    // callback saw each one shown.
    int64_t shown = 0, repeated = 0, dropped = 0;
    codecGetFrameCounts(m_player, &shown, &repeated, &dropped);
    QCOMPARE(shown + dropped, int64_t(pictures));
    QCOMPARE(int64_t(m_recorder.count()), shown + repeated);
    if (video) {
        QCOMPARE(m_recorder.lastFormat(), 0);
        QVERIFY(m_recorder.planesValid);
    }
    // The end stays until the next seek.
    QTest::qWait(100);
    QCOMPARE(codecIsEndReached(m_player), 1);
    QVERIFY(codecSeek(m_player, 0));
    QCOMPARE(codecIsEndReached(m_player), 0);
}

void TestPlayer::pauseHoldsPosition()
{
    QVERIFY(openPaused("clip.mp4"));
    QVERIFY(codecPlay(m_player));
    QTRY_VERIFY_WITH_TIMEOUT(codecGetCurrentTime(m_player) > 500000, 10000);
    QVERIFY(codecPause(m_player));
    QCOMPARE(codecIsPaused(m_player), 1);
    QCOMPARE(codecIsPlaying(m_player), 0);
    const uint64_t held = codecGetCurrentTime(m_player);
    QTest::qWait(100);
    const int frames = m_recorder.count();
    QTest::qWait(400);
    QCOMPARE(codecGetCurrentTime(m_player), held);
    QCOMPARE(m_recorder.count(), frames);
    // Playing on starts from the held position, never before it.
    QVERIFY(codecPlay(m_player));
    QVERIFY(codecGetCurrentTime(m_player) >= held);
    QTRY_VERIFY(codecGetCurrentTime(m_player) > held);
    QVERIFY(codecPause(m_player));
    const uint64_t again = codecGetCurrentTime(m_player);
    QVERIFY(again > held);
    QTest::qWait(200);
    QCOMPARE(codecGetCurrentTime(m_player), again);
}

void TestPlayer::exactSeek_data()
{
    QTest::addColumn<qint64>("target");
    QTest::addColumn<int>("frame");
    QTest::addColumn<qint64>("position");
    QTest::newRow("keyframe") << qint64(1000000) << 25 << qint64(1000000);
    QTest::newRow("between keyframes") << qint64(1500000) << 37 << qint64(1500000);
    QTest::newRow("late in a second") << qint64(2980000) << 74 << qint64(2980000);
    QTest::newRow("last frame") << qint64(3990000) << 99 << qint64(3990000);
    QTest::newRow("past the end") << qint64(60000000) << 99 << qint64(-1);
    QTest::newRow("start") << qint64(0) << 0 << qint64(0);
}

void TestPlayer::exactSeek()
{
    QFETCH(qint64, target);
    QFETCH(int, frame);
    QFETCH(qint64, position);
    QVERIFY(openPaused("counter.mp4"));
    QVERIFY(waitForCounterFrame(0));
    QVERIFY(codecStepFrame(m_player, 1));
    QCOMPARE(m_recorder.counterFrame(), 1);
    QVERIFY(codecSeek(m_player, uint64_t(target)));
    QCOMPARE(codecGetCurrentTime(m_player), position < 0 ? codecGetDuration(m_player) : uint64_t(position));
    waitForCounterFrame(frame);
    QCOMPARE(codecIsPaused(m_player), 1);
    QTest::qWait(200);
    QCOMPARE(m_recorder.counterFrame(), frame);
}

void TestPlayer::seekWhilePlaying()
{
    QVERIFY(openPaused("counter.mp4"));
    QVERIFY(codecPlay(m_player));
    QVERIFY(codecSeek(m_player, 3000000));
    QVERIFY(codecIsPlaying(m_player));
    QVERIFY(!codecIsPaused(m_player));
    QTRY_VERIFY_WITH_TIMEOUT(m_recorder.counterFrame() >= 75, 10000);
    QVERIFY(codecGetCurrentTime(m_player) >= 3000000);
    QTRY_VERIFY_WITH_TIMEOUT(codecIsEndReached(m_player), 10000);
    QCOMPARE(m_recorder.counterFrame(), 99);
}

void TestPlayer::stepFrame()
{
    QVERIFY(openPaused("counter.mp4"));
    QVERIFY(waitForCounterFrame(0));
    // Each step has presented its picture and moved the position before it returns.
    QVERIFY(codecStepFrame(m_player, 1));
    QCOMPARE(m_recorder.counterFrame(), 1);
    QVERIFY(codecStepFrame(m_player, 1));
    QCOMPARE(m_recorder.counterFrame(), 2);
    QCOMPARE(codecGetCurrentTime(m_player), uint64_t(80000));
    QVERIFY(codecStepFrame(m_player, -1));
    QCOMPARE(m_recorder.counterFrame(), 1);
    QCOMPARE(codecGetCurrentTime(m_player), uint64_t(40000));

    // Back across a keyframe: frame 25 starts the second GOP.
    QVERIFY(codecSeek(m_player, 1000000));
    QVERIFY(waitForCounterFrame(25));
    QVERIFY(codecStepFrame(m_player, -1));
    QCOMPARE(m_recorder.counterFrame(), 24);
    QVERIFY(codecStepFrame(m_player, -1));
    QCOMPARE(m_recorder.counterFrame(), 23);
    QVERIFY(codecStepFrame(m_player, 1));
    QCOMPARE(m_recorder.counterFrame(), 24);
    QCOMPARE(codecIsPaused(m_player), 1);

    // Stepping while playing pauses; the first picture has nothing before it.
    QVERIFY(codecSeek(m_player, 0));
    QVERIFY(waitForCounterFrame(0));
    QCOMPARE(codecStepFrame(m_player, -1), 0);
    QVERIFY(codecPlay(m_player));
    QTRY_VERIFY(m_recorder.counterFrame() > 3);
    QVERIFY(codecStepFrame(m_player, 1));
    QCOMPARE(codecIsPaused(m_player), 1);
    const int shown = m_recorder.counterFrame();
    QTest::qWait(200);
    QCOMPARE(m_recorder.counterFrame(), shown);

    // A step asked for right after a seek counts from the seek's picture, in both directions.
    QVERIFY(codecSeek(m_player, 2000000));
    QVERIFY(codecStepFrame(m_player, 1));
    QCOMPARE(m_recorder.counterFrame(), 51);
    QCOMPARE(codecGetCurrentTime(m_player), uint64_t(2040000));
    QVERIFY(codecSeek(m_player, 3000000));
    QVERIFY(codecStepFrame(m_player, -1));
    QCOMPARE(m_recorder.counterFrame(), 74);

    // No step past the last picture.
    QVERIFY(codecSeek(m_player, 3990000));
    QVERIFY(waitForCounterFrame(99));
    QCOMPARE(codecStepFrame(m_player, 1), 0);
    QCOMPARE(m_recorder.counterFrame(), 99);
    // Paused on the last picture is not yet the end; playing on from it is.
    QTest::qWait(100);
    QCOMPARE(codecIsEndReached(m_player), 0);
    QVERIFY(codecPlay(m_player));
    QTRY_VERIFY_WITH_TIMEOUT(codecIsEndReached(m_player), 10000);
}

void TestPlayer::stepsBackRun_data()
{
    QTest::addColumn<int>("deinterlace");
    QTest::addColumn<QString>("size");
    QTest::newRow("as decoded") << 0 << QString();
    QTest::newRow("every picture deinterlaced") << 2 << QString();
    // Pictures large enough that the cache makes its memory ready ahead.
    QTest::newRow("large pictures") << 0 << "1280x720";
    // Kept as the 8-bit pictures they are shown as; open GOPs.
    QTest::newRow("10-bit pictures") << 0 << "320x240 10-bit";
}

void TestPlayer::stepsBackRun()
{
    QFETCH(int, deinterlace);
    QFETCH(QString, size);
    // The counter fixture, or the same made at another size.
    QTemporaryDir dir;
    QByteArray clip = fixture(QStringLiteral("counter.mp4"));
    if (!size.isEmpty()) {
        clip = dir.filePath(QStringLiteral("counter.mp4")).toUtf8();
        const bool tenBit = size.endsWith(QLatin1String(" 10-bit"));
        // An open GOP: the keyframe at 60 is decoded before the pictures shown ahead of it.
        const QStringList codec = tenBit ? QStringList{"-c:v", "libx265", "-preset", "ultrafast", "-x265-params",
                                                       "lossless=1:keyint=60:log-level=error", "-pix_fmt",
                                                       "yuv420p10le"}
                                         : QStringList{"-c:v", "libx264", "-preset", "ultrafast", "-qp", "0", "-g",
                                                       "25", "-bf", "2", "-pix_fmt", "yuv420p"};
        QCOMPARE(QProcess::execute(QStringLiteral("ffmpeg"),
                                   QStringList{"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                               "color=black:size=" + size.section(QLatin1Char(' '), 0, 0)
                                                   + ":rate=25:duration=4,format=yuv420p,geq=lum='2*N':cb=128:cr=128"}
                                       + codec + QStringList{QString::fromUtf8(clip)}),
                 0);
    }
    QVERIFY(codecOpenFile(m_player, clip.constData(), 0, 0, nullptr, nullptr));
    QVERIFY(waitForCounterFrame(0));
    codecSetDeinterlace(m_player, deinterlace);
    auto stepTo = [this](int direction, int frame) {
        if (!codecStepFrame(m_player, direction) || m_recorder.counterFrame() != frame
            || codecGetCurrentTime(m_player) != uint64_t(frame) * 40000) {
            qWarning("step %d: shown frame %d at %llu, expected %d", direction, m_recorder.counterFrame(),
                     static_cast<unsigned long long>(codecGetCurrentTime(m_player)), frame);
            return false;
        }
        return true;
    };

    // Sixty steps back from the last picture, across the keyframes at 75 and 50.
    QVERIFY(codecSeek(m_player, 3960000));
    QVERIFY(waitForCounterFrame(99));
    for (int frame = 98; frame >= 39; --frame)
        QVERIFY(stepTo(-1, frame));
    // Forward from there, and back again.
    for (int frame = 40; frame <= 42; ++frame)
        QVERIFY(stepTo(1, frame));
    QVERIFY(stepTo(-1, 41));
    QVERIFY(stepTo(-1, 40));
    // A seek between the steps: they count from its picture.
    QVERIFY(codecSeek(m_player, 2000000));
    QVERIFY(waitForCounterFrame(50));
    QVERIFY(stepTo(-1, 49));
    QVERIFY(stepTo(-1, 48));
    QVERIFY(codecSeek(m_player, 3000000));
    QVERIFY(waitForCounterFrame(75));
    QVERIFY(stepTo(-1, 74));
    QVERIFY(stepTo(1, 75));
    QVERIFY(stepTo(1, 76));
    QVERIFY(stepTo(-1, 75));
    QVERIFY(stepTo(-1, 74));
    QVERIFY(stepTo(-1, 73));
}

void TestPlayer::dragSeek()
{
    QVERIFY(openPaused("counter.mp4"));
    QVERIFY(codecPlay(m_player));
    QTRY_VERIFY_WITH_TIMEOUT(spectrum(m_player).time > 0, 10000);
    QVERIFY(codecBeginAsyncSeek(m_player, 2000000));
    QCOMPARE(codecIsPlaying(m_player), 0);
    QVERIFY(codecSeek(m_player, 2500000));
    QVERIFY(codecSeek(m_player, 1700000));
    // The keyframe before the latest target is shown, and nothing moves on from it.
    QVERIFY(waitForCounterFrame(25));
    QTest::qWait(200);
    QCOMPARE(m_recorder.counterFrame(), 25);
    // No sound goes out while dragging: the time of the latest audio stands still.
    const quint64 heard = spectrum(m_player).time;
    QTest::qWait(200);
    QCOMPARE(spectrum(m_player).time, heard);
    QVERIFY(codecEndAsyncSeek(m_player));
    QTRY_VERIFY_WITH_TIMEOUT(m_recorder.counterFrame() >= 42, 10000);
    QCOMPARE(codecIsPlaying(m_player), 1);
    QTRY_VERIFY_WITH_TIMEOUT(spectrum(m_player).time > 1700000, 10000);

    // A drag that began paused ends paused, on the exact picture.
    QVERIFY(codecPause(m_player));
    QVERIFY(codecBeginAsyncSeek(m_player, 2000000));
    QVERIFY(codecSeek(m_player, 600000));
    QVERIFY(codecEndAsyncSeek(m_player));
    QVERIFY(waitForCounterFrame(15));
    QCOMPARE(codecIsPaused(m_player), 1);
}

void TestPlayer::programSwitch()
{
    QVERIFY(openPaused("twoprog.ts"));
    QCOMPARE(codecGetVideoWidth(m_player), 320);
    QCOMPARE(codecGetVideoHeight(m_player), 240);
    QTRY_COMPARE(m_recorder.size(), QSize(320, 240));
    QVERIFY(codecPlay(m_player));
    QVERIFY(codecSelectProgram(m_player, 1));
    QCOMPARE(codecGetVideoWidth(m_player), 160);
    QCOMPARE(codecGetVideoHeight(m_player), 120);
    QCOMPARE(codecHasAudio(m_player), 1);
    QTRY_COMPARE(m_recorder.size(), QSize(160, 120));
    QCOMPARE(codecIsPlaying(m_player), 1);
    const Spectrum s = waitForSpectrum(m_player, [](const Spectrum &s) { return s.peak > 0; });
    QVERIFY2(qAbs(s.peak - binOf(2000, s)) <= 1, qPrintable(QString::number(s.peak)));
    QCOMPARE(codecSelectProgram(m_player, 2), 0);
    QCOMPARE(codecGetVideoWidth(m_player), 160);
}

void TestPlayer::tracksChosenWhileTheProgramTablesAreRead()
{
    // The reader parses a program's table anew after each seek, rebuilding its stream list, while the choices
    // below read that list: a seek, then choices, again and again, within a drag so that seeks do not wait.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("broadcast.ts"));
    QStringList args = {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error")};
    for (const char *input : {"testsrc2=size=64x48:rate=25:duration=20", "sine=frequency=1000:duration=20",
                              "testsrc2=size=32x24:rate=25:duration=20", "sine=frequency=2000:duration=20"})
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i") << QString::fromUtf8(input);
    args << QStringLiteral("-map") << QStringLiteral("0:v") << QStringLiteral("-map") << QStringLiteral("1:a")
         << QStringLiteral("-map") << QStringLiteral("2:v") << QStringLiteral("-map") << QStringLiteral("3:a")
         << QStringLiteral("-c:v") << QStringLiteral("mpeg2video") << QStringLiteral("-c:a") << QStringLiteral("mp2")
         << QStringLiteral("-program") << QStringLiteral("title=A:st=0:st=1") << QStringLiteral("-program")
         << QStringLiteral("title=B:st=2:st=3") << QStringLiteral("-f") << QStringLiteral("mpegts") << path;
    QCOMPARE(QProcess::execute(QStringLiteral("ffmpeg"), args), 0);
    QVERIFY(codecOpenFile(m_player, path.toUtf8().constData(), 0, 0, nullptr, nullptr));
    QVERIFY(codecPlay(m_player));
    QVERIFY(codecBeginAsyncSeek(m_player, 0));
    int wrong = 0;
    for (int i = 0; i < 3000; ++i) {
        QVERIFY(codecSeek(m_player, uint64_t(i % 19) * 1000000));
        for (int j = 0; j < 10; ++j) {
            // The playing track, one past the program's only one, no subtitles and a missing one.
            wrong += codecSelectAudioTrack(m_player, 0) != 1;
            wrong += codecSelectAudioTrack(m_player, 1) != 0;
            wrong += codecSelectSubtitleStream(m_player, -1) != 1;
            wrong += codecSelectSubtitleStream(m_player, 0) != 0;
        }
    }
    QVERIFY(codecEndAsyncSeek(m_player));
    QCOMPARE(wrong, 0);
    QCOMPARE(codecIsPlaying(m_player), 1);
    QCOMPARE(codecGetVideoWidth(m_player), 64);
}

void TestPlayer::audioTrackSwitch()
{
    QVERIFY(openPaused("movie.mkv"));
    QVERIFY(codecPlay(m_player));
    const Spectrum s = waitForSpectrum(m_player, [](const Spectrum &s) { return !s.silent && s.time >= kToneHeard; });
    QVERIFY2(qAbs(s.peak - binOf(1000, s)) <= 1, qPrintable(QString::number(s.peak)));
    const auto peakAt = [&](double hz) {
        return waitForValue([this] { return spectrum(m_player).peak; },
                            [&](int peak) { return qAbs(peak - binOf(hz, s)) <= 1; }, 10000);
    };
    QVERIFY(codecSelectAudioTrack(m_player, 1));
    int peak = peakAt(500);
    QVERIFY2(qAbs(peak - binOf(500, s)) <= 1, qPrintable(QString::number(peak)));
    QVERIFY(codecGetCurrentTime(m_player) > 0);
    QCOMPARE(codecSelectAudioTrack(m_player, 2), 0);
    QVERIFY(codecSelectAudioTrack(m_player, 0));
    peak = peakAt(1000);
    QVERIFY2(qAbs(peak - binOf(1000, s)) <= 1, qPrintable(QString::number(peak)));
}

void TestPlayer::displayAspect()
{
    QVERIFY(openPaused("anamorphic.mp4"));
    QCOMPARE(codecGetVideoWidth(m_player), 720);
    QCOMPARE(codecGetVideoHeight(m_player), 576);
    QCOMPARE(codecGetDisplayAspectNum(m_player), 16u);
    QCOMPARE(codecGetDisplayAspectDen(m_player), 9u);
    QVERIFY(openPaused("clip.mp4"));
    QCOMPARE(codecGetDisplayAspectNum(m_player), 4u);
    QCOMPARE(codecGetDisplayAspectDen(m_player), 3u);
    QVERIFY(openPaused("audio.mp3"));
    QCOMPARE(codecGetDisplayAspectNum(m_player), 0u);
    QCOMPARE(codecGetVideoWidth(m_player), 0);
}

void TestPlayer::snapshot()
{
    QVERIFY(!codecCaptureSnapshot(m_player, 0, 0, 0));
    QVERIFY(openPaused("anamorphic.mp4"));
    QTRY_VERIFY(m_recorder.count() > 0);
    unsigned char *block = codecCaptureSnapshot(m_player, 0, 0, 0);
    QVERIFY(block);
    QCOMPARE(block[0], 'B');
    QCOMPARE(block[1], 'M');
    quint32 length = 0;
    std::memcpy(&length, block + 2, 4);
    QImage image;
    QVERIFY(image.loadFromData(block, int(length)));
    codecFreeSnapshot(m_player, block);
    QCOMPARE(image.size(), QSize(1024, 576));

    // The colours match the ffmpeg tool's picture of the same frame.
    const int shown = m_recorder.count();
    QVERIFY(openPaused("clip.mp4"));
    QTRY_VERIFY(m_recorder.count() > shown);
    block = codecCaptureSnapshot(m_player, 320, 240, 0);
    QVERIFY(block);
    std::memcpy(&length, block + 2, 4);
    QVERIFY(image.loadFromData(block, int(length)));
    codecFreeSnapshot(m_player, block);
    QCOMPARE(image.size(), QSize(320, 240));
    QTemporaryDir dir;
    const QString reference = dir.filePath(QStringLiteral("first.png"));
    QCOMPARE(QProcess::execute(QStringLiteral("ffmpeg"),
                               {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                                QStringLiteral("-i"), QString::fromUtf8(fixture(QStringLiteral("clip.mp4"))),
                                QStringLiteral("-frames:v"), QStringLiteral("1"), reference}),
             0);
    const QImage expected = QImage(reference).convertToFormat(QImage::Format_RGB32);
    const QImage actual = image.convertToFormat(QImage::Format_RGB32);
    QCOMPARE(expected.size(), actual.size());
    qint64 difference = 0;
    for (int y = 0; y < actual.height(); ++y)
        for (int x = 0; x < actual.width(); ++x) {
            const QRgb a = actual.pixel(x, y), e = expected.pixel(x, y);
            difference += qAbs(qRed(a) - qRed(e)) + qAbs(qGreen(a) - qGreen(e)) + qAbs(qBlue(a) - qBlue(e));
        }
    const double mean = double(difference) / (actual.width() * actual.height() * 3);
    QVERIFY2(mean < 6.0, qPrintable(QString::number(mean)));
}

void TestPlayer::audioBlock()
{
    QVERIFY(openPaused("clip.mp4"));
    // Nothing has played yet: silence.
    Spectrum s = spectrum(m_player);
    QCOMPARE(s.rate, quint64(44100));
    QVERIFY(s.length >= 512);
    QVERIFY(s.silent);
    QVERIFY(codecPlay(m_player));
    s = waitForSpectrum(m_player, [](const Spectrum &s) { return !s.silent && s.time >= kToneHeard; });
    QVERIFY2(qAbs(s.peak - binOf(1000, s)) <= 1, qPrintable(QString::number(s.peak)));
    QVERIFY(!codecGetAudioBuffer(m_player, 0));
    QVERIFY(openPaused("anamorphic.mp4"));
    QVERIFY(!codecGetAudioBuffer(m_player, 1));
}

void TestPlayer::volumeScale_data()
{
    QTest::addColumn<double>("toneDb");
    QTest::addColumn<int>("volume");
    QTest::addColumn<double>("heardDb");

    // The full volume is the source's own level: a full-scale tone stays whole, a tone at -6 dBFS stays there.
    QTest::newRow("full scale at 200") << 0.0 << 200 << 0.0;
    QTest::newRow("-6 dBFS at 200") << -6.0 << 200 << -6.0;
    QTest::newRow("-6 dBFS at 100") << -6.0 << 100 << -12.0;
    QTest::newRow("-6 dBFS at 50") << -6.0 << 50 << -18.0;
}

void TestPlayer::volumeScale()
{
    QFETCH(double, toneDb);
    QFETCH(int, volume);
    QFETCH(double, heardDb);

    // ffmpeg's sine is an eighth of full scale: raised to the tone's level, on both channels.
    QTemporaryDir dir;
    const QString tone = dir.filePath(QStringLiteral("tone.wav"));
    const double gain = 8 * std::pow(10.0, toneDb / 20) * 0.999;
    QCOMPARE(QProcess::execute(QStringLiteral("ffmpeg"),
                               {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                                QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                QStringLiteral("sine=frequency=1000:sample_rate=44100:duration=30,volume=%1,pan=stereo|c0=c0|c1=c0")
                                    .arg(gain, 0, 'f', 4),
                                tone}),
             0);
    QVERIFY(codecOpenFile(m_player, tone.toUtf8().constData(), 0, 0, nullptr, nullptr));
    codecSetVolume(m_player, volume);
    QVERIFY(codecPlay(m_player));
    // Read once the window holds nothing of the start. The spectrum's scale: a full-scale sine is 65535, 80 dB
    // below it 0.
    const Spectrum s = waitForSpectrum(m_player, [](const Spectrum &s) { return !s.silent && s.time > 500000; });
    QVERIFY2(qAbs(s.peak - binOf(1000, s)) <= 1, qPrintable(QString::number(s.peak)));
    const double heard = s.peakValue / 65535.0 * 80 - 80;
    QVERIFY2(qAbs(heard - heardDb) < 1.5, qPrintable(QStringLiteral("%1 dB heard").arg(heard)));
    codecSetVolume(m_player, 0);
    QTRY_VERIFY_WITH_TIMEOUT(spectrum(m_player).silent, 10000);
}

void TestPlayer::callbackReplaced()
{
    QVERIFY(openPaused("counter.mp4"));
    QVERIFY(waitForCounterFrame(0));
    Recorder other;
    codecSetFrameCallback(m_player, &Recorder::callback, &other);
    const int before = m_recorder.count();
    QTRY_COMPARE(other.counterFrame(), 0);
    QVERIFY(codecStepFrame(m_player, 1));
    QCOMPARE(other.counterFrame(), 1);
    QCOMPARE(m_recorder.count(), before);

    // Replaced while playing: once the call returns, the old callback is never called again.
    QVERIFY(codecPlay(m_player));
    QTRY_VERIFY(other.counterFrame() > 3);
    codecSetFrameCallback(m_player, &Recorder::callback, &m_recorder);
    const int last = other.count();
    QTRY_VERIFY(m_recorder.count() > before + 3);
    QCOMPARE(other.count(), last);
    codecClosePlayer(m_player);
}

void TestPlayer::acceptedFormats()
{
    // A callback that takes only BGRA gets every picture converted, rows padded as the library likes.
    const int bgraOnly[] = {30};
    codecSetGlobalIntList(bgraOnly, 1);
    const bool opened = openPaused("clip.mp4");
    const int both[] = {0, 30};
    codecSetGlobalIntList(both, 2);
    QVERIFY(opened);
    QTRY_VERIFY(m_recorder.count() > 0);
    QCOMPARE(m_recorder.lastFormat(), 30);
    QCOMPARE(m_recorder.size(), QSize(320, 240));
    QVERIFY(m_recorder.planesValid);
    QVERIFY(openPaused("clip.mp4"));
    QTRY_COMPARE(m_recorder.lastFormat(), 0);
}

namespace {

// A callback that drives its own player: it must neither deadlock with the main thread nor crash.
struct Reentrant {
    uint64_t player = 0;
    std::atomic<int> calls{0};
    std::atomic<int> refused{0};

    static int callback(void *context, void *frame)
    {
        auto *self = static_cast<Reentrant *>(context);
        const int n = ++self->calls;
        codecGetCurrentTime(self->player);
        codecFrameGetWidth(frame);
        if (unsigned char *block = codecCaptureSnapshot(self->player, 32, 24, 0))
            codecFreeSnapshot(self->player, block);
        codecStepFrame(self->player, 1);
        if (n % 5 == 0)
            codecSeek(self->player, 1000000);
        if (n % 7 == 0)
            codecSetFrameCallback(self->player, &Reentrant::callback, self);
        codecPause(self->player);
        codecPlay(self->player);
        // Refused from here: they would stop the thread that runs this callback.
        self->refused += codecSelectAudioTrack(self->player, 0) == 0 && codecSelectProgram(self->player, 0) == 0
                         && codecOpenFile(self->player, "/nonexistent", 0, 0, nullptr, nullptr) == 0;
        codecClosePlayer(self->player);
        return 1;
    }
};

}

void TestPlayer::callbackCallsBack()
{
    Reentrant reentrant;
    reentrant.player = m_player;
    codecSetFrameCallback(m_player, &Reentrant::callback, &reentrant);
    for (int i = 0; i < 4; ++i) {
        QVERIFY(openPaused("counter.mp4"));
        QVERIFY(codecPlay(m_player));
        QTRY_VERIFY_WITH_TIMEOUT(reentrant.calls > 5 * (i + 1), 10000);
        codecSeek(m_player, 2000000);
        codecStepFrame(m_player, 1);
        codecClosePlayer(m_player);
    }
    const int calls = reentrant.calls;
    QTest::qWait(100);
    QCOMPARE(int(reentrant.calls), calls);
    QCOMPARE(int(reentrant.refused), calls);
}

void TestPlayer::pausedSeeksShowTheirTarget()
{
    // Seeks follow one another faster than their pictures come; each settles on its own target's picture.
    QVERIFY(openPaused("counter.mp4"));
    QVERIFY(waitForCounterFrame(0));
    std::mt19937 random(7);
    for (int round = 0; round < 30; ++round) {
        int frame = 0;
        for (int burst = 0; burst < 3; ++burst) {
            frame = int(random() % 100);
            QVERIFY(codecSeek(m_player, uint64_t(frame) * 40000));
        }
        QVERIFY2(waitForCounterFrame(frame), qPrintable(QStringLiteral("round %1").arg(round)));
    }
}

namespace {

// A small picture whose luma tells the presenter's callback whether it came first in its serial.
rq::FrameQueue::Entry picture(int serial, bool first)
{
    rq::FrameQueue::Entry entry;
    entry.frame = rq::makeFrame();
    entry.frame->format = AV_PIX_FMT_YUV420P;
    entry.frame->width = entry.frame->height = 16;
    av_frame_get_buffer(entry.frame.get(), 0);
    for (int plane = 0; plane < 3; ++plane)
        std::memset(entry.frame->data[plane], plane ? 128 : first ? 16 : 235,
                    size_t(entry.frame->linesize[plane]) * (plane ? 8 : 16));
    entry.serial = serial;
    entry.pts = serial + (first ? 0.0 : 0.04);
    entry.duration = 0.04;
    return entry;
}

struct FirstOrNot {
    std::atomic<int> first{0};
    std::atomic<int> second{0};

    static int callback(void *context, void *frame)
    {
        auto *self = static_cast<FirstOrNot *>(context);
        ++(codecFrameGetPlane(frame, 0)[0] < 128 ? self->first : self->second);
        return 1;
    }
};

}

void TestPlayer::presenterTakesWhatItLookedAt()
{
    // The presenter alone, fed by hand as a paused player's seeks feed it: of each serial it presents the first
    // picture only. The seeks come as fast as it loops, which another thread keeps waking.
    rq::FrameQueue frames(6);
    rq::SyncState sync;
    rq::CallbackSlot slot;
    rq::LastFrame last;
    rq::PictureProcessor processing;
    rq::SubtitleRenderer subtitles;
    FirstOrNot shown;
    slot.set(&FirstOrNot::callback, &shown);
    rq::VideoPresenter presenter(frames, sync, slot, last, processing, subtitles);
    presenter.start();
    std::atomic<bool> stop{false};
    std::thread waker([&] {
        while (!stop)
            frames.wake();
    });
    for (int serial = 1; serial <= 30000 && !shown.second; ++serial) {
        // As a seek does: the serial first, then the flush, then the decoder's pictures.
        sync.serial = serial;
        frames.flush(serial);
        frames.push(picture(serial, true));
        frames.push(picture(serial, false));
    }
    stop = true;
    waker.join();
    presenter.join();
    QVERIFY(shown.first > 0);
    QCOMPARE(int(shown.second), 0);
}

void TestPlayer::producerWaitsForRoomInTheQueue()
{
    // Two pictures fill it. A producer waiting for room goes on once a picture is taken, once a seek moved
    // the queue to another serial, and stops (false) once the queue is aborted.
    rq::FrameQueue frames(2);
    frames.flush(1);
    for (int round = 0; round < 3; ++round) {
        QVERIFY(frames.push(picture(1, true)));
        QVERIFY(frames.push(picture(1, false)));
        std::atomic<int> result{-1};
        std::thread producer([&] { result = frames.waitForSpace(1) ? 1 : 0; });
        QCOMPARE(int(result), -1);
        rq::FrameQueue::Entry taken;
        if (round == 0)
            QVERIFY(frames.pop(taken));
        else if (round == 1)
            frames.flush(2);
        else
            frames.abort();
        producer.join();
        QCOMPARE(int(result), round == 2 ? 0 : 1);
        frames.flush(1);
    }
}

void TestPlayer::abortedQueueLetsItsConsumerSleep()
{
    // A pipeline being stopped aborts its queues before its threads are joined, which may take a while: the
    // consumer sleeps meanwhile instead of finding the queue changed at every look. The abort itself wakes it
    // once, and so does a wake after it.
    rq::FrameQueue frames(2);
    const uint64_t before = frames.generation();
    std::thread consumer([&] { frames.waitChange(before); });
    frames.abort();
    consumer.join();
    const uint64_t seen = frames.generation();
    const auto deadline = rq::FrameQueue::Clock::now() + std::chrono::milliseconds(200);
    frames.waitChange(seen, deadline);
    QVERIFY(rq::FrameQueue::Clock::now() >= deadline);
    std::thread waker([&] { frames.wake(); });
    frames.waitChange(seen);
    waker.join();
}

void TestPlayer::takenPictureIsHandedOverBeforeTheProducerGoesOn()
{
    // The presenter lets go of the picture shown before inside the pop, so that a producer woken by the room
    // it leaves finds that picture's buffer free. The producer must not go on before the hand-over ends: the
    // hand-over waits a while for it and would see it if the room were given first.
    rq::FrameQueue frames(2);
    frames.flush(1);
    QVERIFY(frames.push(picture(1, true)));
    QVERIFY(frames.push(picture(1, false)));
    std::mutex mutex;
    std::condition_variable cond;
    bool producerOn = false;
    std::thread producer([&] {
        const bool room = frames.waitForSpace(1);
        std::lock_guard<std::mutex> lock(mutex);
        producerOn = room;
        cond.notify_all();
    });
    double handedPts = -1;
    bool onDuringHandOver = false;
    rq::FrameQueue::Entry taken;
    QVERIFY(frames.pop(taken, 1, [&](const rq::FrameQueue::Entry &entry) {
        handedPts = entry.pts;
        std::unique_lock<std::mutex> lock(mutex);
        onDuringHandOver = cond.wait_for(lock, std::chrono::milliseconds(200), [&] { return producerOn; });
    }));
    producer.join();
    QCOMPARE(handedPts, taken.pts);
    QVERIFY(taken.frame);
    QVERIFY(!onDuringHandOver);
    QVERIFY(producerOn);
    // An entry of another serial is neither taken nor handed over.
    bool handed = false;
    QVERIFY(!frames.pop(taken, 2, [&](const rq::FrameQueue::Entry &) { handed = true; }));
    QVERIFY(!handed);
}

namespace {

// A frame callback that can be held inside, as a slow receiver holds the presenting thread.
struct Gate {
    std::mutex mutex;
    std::condition_variable cond;
    bool closed = false;
    bool inside = false;

    static int callback(void *context, void *)
    {
        auto *self = static_cast<Gate *>(context);
        std::unique_lock<std::mutex> lock(self->mutex);
        self->inside = true;
        self->cond.notify_all();
        self->cond.wait(lock, [self] { return !self->closed; });
        self->inside = false;
        return 1;
    }
    void setClosed(bool value)
    {
        std::lock_guard<std::mutex> lock(mutex);
        closed = value;
        cond.notify_all();
    }
    bool held()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return inside && closed;
    }
};

// A call on a thread of its own while the gate holds the presenting thread, and whether it has returned.
// Leaving, it opens the gate, so that a failed test does not wait for ever.
struct Call {
    Gate &gate;
    std::atomic<bool> done{false};
    std::atomic<int> result{-1};
    std::thread thread;

    template <typename F>
    Call(Gate &g, F f) : gate(g), thread([this, f] {
        result = f();
        done = true;
    })
    {
    }
    ~Call()
    {
        gate.setClosed(false);
        thread.join();
    }
};

}

void TestPlayer::queueHoldsPicturesByBytes_data()
{
    // The bound in bytes, in pictures of the test's size; how many pictures the queue takes before it is full.
    QTest::addColumn<double>("mostPictures");
    QTest::addColumn<int>("fewest");
    QTest::addColumn<int>("holds");

    QTest::newRow("bytes bound, small pictures") << 2.5 << 2 << 3;
    QTest::newRow("bytes bound below the fewest, large pictures") << 0.5 << 2 << 2;
    QTest::newRow("one large picture") << 0.5 << 1 << 1;
    QTest::newRow("entries bound") << 100.0 << 2 << 6;
    QTest::newRow("no bytes bound") << 0.0 << 2 << 6;
}

void TestPlayer::queueHoldsPicturesByBytes()
{
    QFETCH(double, mostPictures);
    QFETCH(int, fewest);
    QFETCH(int, holds);

    size_t pictureBytes = 0;
    const auto sample = picture(1, true);
    for (const AVBufferRef *buf : sample.frame->buf)
        pictureBytes += buf ? buf->size : 0;
    rq::FrameQueue frames(6, size_t(mostPictures * pictureBytes), fewest);
    frames.flush(1);
    // Filled by a producer of its own, which a queue that took too few would hold up.
    std::atomic<int> pushed{0};
    std::thread producer([&] {
        for (int i = 0; i < holds; ++i)
            if (frames.push(picture(1, i == 0)))
                ++pushed;
    });
    QTRY_COMPARE_WITH_TIMEOUT(int(pushed), holds, 10000);
    producer.join();
    QCOMPARE(frames.size(), holds);
    // Full: one more waits until a picture is taken.
    std::atomic<int> room{-1};
    std::thread waiter([&] { room = frames.waitForSpace(1) ? 1 : 0; });
    QCOMPARE(int(room), -1);
    rq::FrameQueue::Entry taken;
    QVERIFY(frames.pop(taken));
    waiter.join();
    QCOMPARE(int(room), 1);
}

void TestPlayer::progressivePicturesPassTheDeinterlacer()
{
    // Deinterlacing the marked pictures: progressive ones come out at once and untouched, as no filter holds
    // them; from the first marked one on, the filter holds one back. Every picture holds one back.
    std::atomic<int> mode{1};
    rq::Deinterlacer deinterlacer(mode);
    const AVRational timeBase{1, 25};
    std::vector<rq::FramePtr> out;
    for (int i = 0; i < 3; ++i) {
        rq::FrameQueue::Entry entry = picture(1, true);
        entry.frame->best_effort_timestamp = i;
        const uint8_t *data = entry.frame->data[0];
        out.clear();
        deinterlacer.push(std::move(entry.frame), timeBase, out);
        QCOMPARE(int(out.size()), 1);
        QCOMPARE(out[0]->data[0], data);
    }
    for (int i = 3; i < 5; ++i) {
        rq::FrameQueue::Entry entry = picture(1, true);
        entry.frame->best_effort_timestamp = i;
        entry.frame->interlaced_frame = 1;
        out.clear();
        deinterlacer.push(std::move(entry.frame), timeBase, out);
        QCOMPARE(int(out.size()), i == 3 ? 0 : 1);
    }
    out.clear();
    deinterlacer.finish(out);
    QCOMPARE(int(out.size()), 1);

    mode = 2;
    rq::FrameQueue::Entry entry = picture(1, true);
    out.clear();
    deinterlacer.push(std::move(entry.frame), timeBase, out);
    QCOMPARE(int(out.size()), 0);
}

void TestPlayer::stepHoldsNoOtherCall()
{
    Gate gate;
    QVERIFY(openPaused("counter.mp4"));
    codecSetFrameCallback(m_player, &Gate::callback, &gate);
    {
        // The presenting thread is held inside the callback: a step now waits for a picture that cannot come.
        gate.setClosed(true);
        QVERIFY(codecPlay(m_player));
        QTRY_VERIFY_WITH_TIMEOUT(gate.held(), 10000);
        Call step(gate, [this] { return codecStepFrame(m_player, 1); });
        QTRY_VERIFY_WITH_TIMEOUT(codecIsPaused(m_player), 5000);
        // Other calls go ahead of it, well before a step gives up on its own.
        Call pause(gate, [this] { return codecPause(m_player); });
        QTRY_VERIFY_WITH_TIMEOUT(pause.done, 5000);
        QCOMPARE(int(pause.result), 1);
        QVERIFY(!step.done);
        // A seek makes it fail at once.
        Call seek(gate, [this] { return codecSeek(m_player, 2000000); });
        QTRY_VERIFY_WITH_TIMEOUT(seek.done && step.done, 5000);
        QCOMPARE(int(step.result), 0);
    }
    {
        // So does a close, which itself waits for the callback to return.
        gate.setClosed(true);
        QVERIFY(codecPlay(m_player));
        QTRY_VERIFY_WITH_TIMEOUT(gate.held(), 10000);
        Call step(gate, [this] { return codecStepFrame(m_player, 1); });
        QTRY_VERIFY_WITH_TIMEOUT(codecIsPaused(m_player), 5000);
        Call close(gate, [this] {
            codecClosePlayer(m_player);
            return 1;
        });
        QTRY_VERIFY_WITH_TIMEOUT(step.done, 5000);
        QCOMPARE(int(step.result), 0);
        QVERIFY(!close.done);
        gate.setClosed(false);
        QTRY_VERIFY_WITH_TIMEOUT(close.done, 10000);
    }
    QCOMPARE(codecHasVideo(m_player), 0);
}

namespace {

// A callback that destroys its own player at its third picture.
struct SelfDestroying {
    uint64_t player = 0;
    std::atomic<int> calls{0};

    static int callback(void *context, void *)
    {
        auto *self = static_cast<SelfDestroying *>(context);
        if (++self->calls == 3)
            codecDestroyPlayer(self->player);
        return 1;
    }
};

}

void TestPlayer::destroyedFromItsOwnCallback()
{
    SelfDestroying self;
    self.player = codecCreatePlayer(-1);
    QVERIFY(self.player);
    codecSetFrameCallback(self.player, &SelfDestroying::callback, &self);
    QVERIFY(codecOpenFile(self.player, fixture(QStringLiteral("clip.mp4")).constData(), 0, 0, nullptr, nullptr));
    QVERIFY(codecPlay(self.player));
    QTRY_VERIFY_WITH_TIMEOUT(self.calls >= 3, 10000);
    // The handle is gone at once, and no picture reaches the callback after the one that destroyed it.
    QCOMPARE(codecHasVideo(self.player), 0);
    QCOMPARE(codecPlay(self.player), 0);
    QVERIFY(openPaused("clip.mp4"));
    QVERIFY(codecPlay(m_player));
    QTRY_VERIFY_WITH_TIMEOUT(m_recorder.count() > 10, 10000);
    QCOMPARE(int(self.calls), 3);
}

void TestPlayer::silentPlayersPlayTogether_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("MP3") << QStringLiteral("audio.mp3");
    QTest::newRow("FLAC") << QStringLiteral("tone.flac");
    QTest::newRow("Ogg Vorbis") << QStringLiteral("tone.ogg");
    QTest::newRow("video with sound") << QStringLiteral("clip.mp4");
}

void TestPlayer::silentPlayersPlayTogether()
{
    QFETCH(QString, file);

    // Tests run with ZR_AUDIO=null: each player's sound goes to an output of its own, none needs a device.
    const uint64_t others[] = {codecCreatePlayer(-1), codecCreatePlayer(-1)};
    const uint64_t players[] = {m_player, others[0], others[1]};
    for (const uint64_t player : players) {
        QCOMPARE(codecOpenFile(player, fixture(file).constData(), 0, 0, nullptr, nullptr), 1);
        QCOMPARE(codecHasAudio(player), 1);
    }
    for (const uint64_t player : players)
        QVERIFY(codecPlay(player));
    for (const uint64_t player : players)
        QTRY_VERIFY_WITH_TIMEOUT(!spectrum(player).silent, 10000);
    for (const uint64_t player : players)
        QTRY_VERIFY_WITH_TIMEOUT(codecIsEndReached(player), 20000);
    for (const uint64_t player : others)
        codecDestroyPlayer(player);
}

void TestPlayer::soundRatesNoDevicePlays_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<quint64>("rate");
    QTest::newRow("384 kHz, played at 192 kHz") << QStringLiteral("rate384k.wav") << quint64(192000);
    QTest::newRow("1073741824 Hz declared, refused") << QStringLiteral("rate1g.wav") << quint64(0);
}

void TestPlayer::soundRatesNoDevicePlays()
{
    QFETCH(QString, file);
    QFETCH(quint64, rate);

    // Faster than recorded, so that the speed filter runs at the rate played.
    codecSetPlaybackSpeed(m_player, 150);
    codecSetAudioRatePercent(m_player, 66);
    QCOMPARE(codecOpenFile(m_player, fixture(file).constData(), 0, 0, nullptr, nullptr), rate ? 1 : 0);
    if (!rate) {
        QCOMPARE(codecHasAudio(m_player), 0);
        QVERIFY(openPaused("audio.mp3"));
        QCOMPARE(codecHasAudio(m_player), 1);
        return;
    }
    QVERIFY(codecPlay(m_player));
    const Spectrum s = waitForSpectrum(m_player, [](const Spectrum &s) { return !s.silent && s.time >= kToneHeard; });
    QCOMPARE(s.rate, rate);
    QVERIFY2(qAbs(s.peak - binOf(1000, s)) <= 1, qPrintable(QString::number(s.peak)));
    QTRY_VERIFY_WITH_TIMEOUT(codecIsEndReached(m_player), 10000);
}

void TestPlayer::seekFarPastTheEndOfAnUnknownLength_data()
{
    QTest::addColumn<QString>("clip");
    QTest::addColumn<quint64>("target");
    QTest::addColumn<bool>("playing");

    // 2 s, 50 counted pictures, with sound, and no duration: Matroska written to a pipe, and a live WebM made here.
    for (const QString clip : {"unknownlength.mkv", "live.webm"})
        for (const bool playing : {true, false}) {
            const QString state = playing ? ", playing" : ", paused";
            QTest::newRow(qPrintable(clip + ", a thousand years" + state))
                << clip << quint64(1000) * 365 * 86400 * 1000000 << playing;
            QTest::newRow(qPrintable(clip + ", the last microsecond there is" + state)) << clip << ~quint64(0) << playing;
        }
}

void TestPlayer::seekFarPastTheEndOfAnUnknownLength()
{
    QFETCH(QString, clip);
    QFETCH(quint64, target);
    QFETCH(bool, playing);

    QTemporaryDir folder;
    QByteArray path = fixture(clip);
    if (clip.endsWith(".webm")) {
        path = folder.filePath(clip).toUtf8();
        QCOMPARE(QProcess::execute("ffmpeg", {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                              "color=black:size=64x64:rate=25:duration=2,format=yuv420p,"
                                              "geq=lum='2*N':cb=128:cr=128",
                                              "-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=48000:duration=2",
                                              "-c:v", "libvpx-vp9", "-lossless", "1", "-g", "25", "-c:a", "libopus",
                                              "-live", "1", "-f", "webm", QString::fromUtf8(path)}),
                 0);
    }
    QVERIFY(codecOpenFile(m_player, path.constData(), 0, 0, nullptr, nullptr));
    QCOMPARE(codecGetDuration(m_player), uint64_t(0));
    QVERIFY(codecPlay(m_player));
    QTRY_VERIFY_WITH_TIMEOUT(m_recorder.counterFrame() >= 5, 10000);
    if (!playing)
        QVERIFY(codecPause(m_player));
    QVERIFY(codecSeek(m_player, target));
    // The seek lands on the last picture, and the position with it, inside the medium.
    QVERIFY(waitForCounterFrame(49));
    const auto near = [](uint64_t time) { return time >= 1900000 && time <= 2100000; };
    const uint64_t landed = waitForValue([this] { return codecGetCurrentTime(m_player); }, near, 10000);
    QVERIFY2(near(landed), qPrintable(QString::number(landed)));
    // Played on from there, the end is reached rather than the medium started over.
    if (!playing)
        QVERIFY(codecPlay(m_player));
    QTRY_VERIFY_WITH_TIMEOUT(codecIsEndReached(m_player), 10000);
    QCOMPARE(m_recorder.counterFrame(), 49);
    QVERIFY2(codecGetCurrentTime(m_player) <= 2100000, qPrintable(QString::number(codecGetCurrentTime(m_player))));
}

void TestPlayer::stepsOnStampsFarApart()
{
    // Pictures stepped while paused: playing on, the sound skips what lies before them, here none of it.
    QVERIFY(openPaused("farapart.mkv"));
    QVERIFY(waitForCounterFrame(0));
    for (int step = 1; step <= 3; ++step)
        QVERIFY(codecStepFrame(m_player, 1));
    QVERIFY(codecPlay(m_player));
    QTRY_VERIFY_WITH_TIMEOUT(!spectrum(m_player).silent, 10000);
}

void TestPlayer::damagedLastPicturesEnd()
{
    // A second of counted pictures whose last two packets fail to decode: their first NAL unit's length is
    // broken. Four frame threads answer those failures after the end packet was sent, before the end itself.
    QTemporaryDir dir;
    const QString clip = dir.filePath(QStringLiteral("damaged.mp4"));
    QVERIFY(makeCountedClip(clip, 1, false));
    QProcess probe;
    probe.start("ffprobe", {"-loglevel", "error", "-select_streams", "v", "-show_entries", "packet=pos", "-of",
                            "csv=p=0", clip});
    QVERIFY(probe.waitForFinished(30000));
    const QList<QByteArray> positions = probe.readAllStandardOutput().trimmed().split('\n');
    QCOMPARE(positions.size(), 25);
    QFile file(clip);
    QVERIFY(file.open(QIODevice::ReadWrite));
    for (int i = 23; i < 25; ++i)
        QVERIFY(file.seek(positions[i].trimmed().toLongLong()) && file.write("\xff\xff\xff\xff", 4) == 4);
    file.close();

    codecSetGlobalOption(1, 4);
    QVERIFY(codecOpenFile(m_player, clip.toUtf8().constData(), 0, 0, nullptr, nullptr));
    QVERIFY(waitForCounterFrame(0));
    QVERIFY(codecPlay(m_player));
    QTRY_VERIFY_WITH_TIMEOUT(codecIsEndReached(m_player), 10000);
    QCOMPARE(m_recorder.counterFrame(), 22);
    QCOMPARE(codecIsPlaying(m_player), 0);

    // From the last picture a step finds the end at once, well inside its 10 s time-out.
    QVERIFY(codecSeek(m_player, 880000));
    QVERIFY(waitForCounterFrame(22));
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(codecStepFrame(m_player, 1), 0);
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QStringLiteral("step answered after %1 ms").arg(timer.elapsed())));
    QCOMPARE(m_recorder.counterFrame(), 22);
}

void TestPlayer::soundFailingForEverCloses_data()
{
    QTest::addColumn<int>("noise");
    // Shorter than a block of sound, a packet leaves the decoder failing on it at every call ("Incomplete
    // packet"); noise fails now and then.
    QTest::newRow("4 bytes after the sample count") << 4;
    QTest::newRow("200 bytes of noise") << 200;
}

void TestPlayer::soundFailingForEverCloses()
{
    QFETCH(int, noise);
    QTemporaryDir dir;
    const QString clip = dir.filePath(QStringLiteral("failing.bik"));
    std::mt19937 random(noise);
    QFile file(clip);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(binkFile(100, [&] {
        QByteArray bytes(noise, '\0');
        for (char &c : bytes)
            c = noise == 4 ? char(c + 1) : char(random());
        return bytes;
    }));
    file.close();

    QVERIFY(codecOpenFile(m_player, clip.toUtf8().constData(), 0, 0, nullptr, nullptr));
    QCOMPARE(codecHasAudio(m_player), 1);
    QVERIFY(codecPlay(m_player));
    QTRY_VERIFY_WITH_TIMEOUT(codecGetCurrentTime(m_player) > 1000000, 30000);
    QVERIFY(m_recorder.count() > 0);
    if (noise == 4) {
        // Nothing of the sound decodes: its end is the end of what failed, and the pictures play on to theirs.
        QTRY_VERIFY_WITH_TIMEOUT(codecIsEndReached(m_player), 30000);
        int64_t shown = 0, dropped = 0;
        codecGetFrameCounts(m_player, &shown, nullptr, &dropped);
        QCOMPARE(shown + dropped, int64_t(100));
    }
    QVERIFY(codecPause(m_player));

    // The close comes back while the decoder still holds what it fails on.
    std::atomic<bool> closed{false};
    std::thread closer([&] {
        codecClosePlayer(m_player);
        closed = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(closed, 60000);
    closer.join();
    QCOMPARE(codecHasAudio(m_player), 0);
}

void TestPlayer::pictureStampedFarAheadIsNotWaitedFor()
{
    // 4 s of 100 counted pictures with a tone in MPEG-TS; the 20th picture from the end stamped 13 hours later,
    // as a timestamp discontinuity or damage may stamp it.
    QTemporaryDir dir;
    const QString clip = dir.filePath(QStringLiteral("far.ts"));
    QVERIFY(makeCountedClip(clip, 4, true));
    QVERIFY(moveVideoPacket(clip, 20, 13 * 3600));
    // Pictures are dropped for the damage, not for a loaded machine's slowness.
    codecSetPlayerParameter(m_player, 500000);

    QVERIFY(codecOpenFile(m_player, clip.toUtf8().constData(), 0, 0, nullptr, nullptr));
    QVERIFY(waitForCounterFrame(0));
    QVERIFY(codecPlay(m_player));
    QTRY_VERIFY_WITH_TIMEOUT(codecIsEndReached(m_player), 60000);
    // Every picture was shown or dropped as late, up to the last one; the damaged one costs few.
    int64_t shown = 0, dropped = 0;
    codecGetFrameCounts(m_player, &shown, nullptr, &dropped);
    QCOMPARE(shown + dropped, int64_t(100));
    QVERIFY2(shown >= 95, qPrintable(QStringLiteral("%1 shown").arg(shown)));
    QCOMPARE(m_recorder.counterFrame(), 99);
    QVERIFY(codecGetCurrentTime(m_player) <= codecGetDuration(m_player));
}

QTEST_GUILESS_MAIN(TestPlayer)
namespace {

// Counts the counter fixture's pictures while playing; the picture `slowAt` keeps the callback until the player's
// clock has passed it by `slowFor` seconds, as a consumer that falls behind does.
struct SlowConsumer {
    uint64_t player = 0;
    int slowAt = -1;
    double slowFor = 0;
    std::mutex mutex;
    std::vector<int> shown;

    static int callback(void *context, void *frame)
    {
        auto *self = static_cast<SlowConsumer *>(context);
        const int number = (codecFrameGetPlane(frame, 0)[(codecFrameGetHeight(frame) / 2)
                                                          * codecFrameGetLineSize(frame, 0)
                                                          + codecFrameGetWidth(frame) / 2]
                            + 1) / 2;
        if (number == self->slowAt) {
            const uint64_t until = uint64_t((number * 0.04 + self->slowFor) * 1e6);
            QElapsedTimer waited;
            waited.start();
            while (codecGetCurrentTime(self->player) < until && waited.elapsed() < 20000)
                std::this_thread::yield();
        }
        std::lock_guard<std::mutex> lock(self->mutex);
        self->shown.push_back(number);
        return 1;
    }
};

// Holds the first picture played in the callback for a second of wall time and notes the clock then; records
// the pictures that follow.
struct FirstPlayed {
    uint64_t player = 0;
    std::atomic<bool> playing{false};
    std::mutex mutex;
    std::vector<int> played;
    uint64_t clockWhileHeld = UINT64_MAX;

    static int callback(void *context, void *frame)
    {
        auto *self = static_cast<FirstPlayed *>(context);
        if (!self->playing)
            return 1;
        const int number = (codecFrameGetPlane(frame, 0)[(codecFrameGetHeight(frame) / 2)
                                                          * codecFrameGetLineSize(frame, 0)
                                                          + codecFrameGetWidth(frame) / 2]
                            + 1) / 2;
        std::unique_lock<std::mutex> lock(self->mutex);
        self->played.push_back(number);
        if (self->played.size() == 1) {
            lock.unlock();
            QElapsedTimer held;
            held.start();
            while (held.elapsed() < 1000)
                std::this_thread::yield();
            const uint64_t clock = codecGetCurrentTime(self->player);
            lock.lock();
            self->clockWhileHeld = clock;
        }
        return 1;
    }
    std::vector<int> pictures()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return played;
    }
};

}

void TestPlayer::framesCounted_data()
{
    QTest::addColumn<int>("slowAt");
    QTest::addColumn<double>("slowFor");
    QTest::addColumn<int>("leastDropped");
    QTest::newRow("consumer keeping up") << -1 << 0.0 << 0;
    // Half a second is 12 pictures; those beyond the 50 ms bound, at least 10, are not shown.
    QTest::newRow("consumer falling behind") << 30 << 0.5 << 10;
}

void TestPlayer::framesCounted()
{
    QFETCH(int, slowAt);
    QFETCH(double, slowFor);
    QFETCH(int, leastDropped);
    SlowConsumer consumer;
    // The consumer goes with this function, also when it fails: no callback may reach it after.
    const auto detach = qScopeGuard([this] { codecSetFrameCallback(m_player, nullptr, nullptr); });
    consumer.player = m_player;
    consumer.slowAt = slowAt;
    consumer.slowFor = slowFor;
    codecSetFrameCallback(m_player, &SlowConsumer::callback, &consumer);
    QVERIFY(openPaused("counter.mp4"));
    QCOMPARE(waitForPictures(m_player, 1, false), int64_t(1));
    // A callback set while paused is given the picture again.
    codecSetFrameCallback(m_player, &SlowConsumer::callback, &consumer);
    QCOMPARE(waitForPictures(m_player, 1, true), int64_t(1));
    int64_t shown = -1, repeated = -1, dropped = -1;
    QVERIFY(codecPlay(m_player));
    QTRY_VERIFY_WITH_TIMEOUT(codecIsEndReached(m_player), 30000);
    codecGetFrameCounts(m_player, &shown, &repeated, &dropped);
    std::vector<int> numbers;
    {
        std::lock_guard<std::mutex> lock(consumer.mutex);
        numbers = consumer.shown;
    }
    // Every picture of the 100 is either shown once or dropped, and the counts say which.
    QCOMPARE(repeated, int64_t(1));
    QCOMPARE(shown, int64_t(numbers.size() - 1));
    QCOMPARE(shown + dropped, int64_t(100));
    QVERIFY2(dropped >= leastDropped, qPrintable(QStringLiteral("%1 dropped").arg(dropped)));
    QVERIFY(std::is_sorted(numbers.begin() + 1, numbers.end()));
    QCOMPARE(numbers.back(), 99);
    // Nothing for a player that is not there; null pointers are allowed.
    codecGetFrameCounts(m_player, nullptr, nullptr, nullptr);
    int64_t none = -1;
    codecGetFrameCounts(0, &none, nullptr, nullptr);
    QCOMPARE(none, int64_t(0));
}

void TestPlayer::clockStartsWithTheFirstPicture()
{
    FirstPlayed consumer;
    const auto detach = qScopeGuard([this] { codecSetFrameCallback(m_player, nullptr, nullptr); });
    consumer.player = m_player;
    codecSetFrameCallback(m_player, &FirstPlayed::callback, &consumer);
    QVERIFY(openPaused("counter.mp4"));
    QCOMPARE(waitForPictures(m_player, 1, false), int64_t(1));
    consumer.playing = true;
    QVERIFY(codecPlay(m_player));
    QTRY_VERIFY_WITH_TIMEOUT(consumer.pictures().size() >= 3, 20000);
    std::vector<int> played = consumer.pictures();
    // Held for a second in the callback, the first picture played kept the clock where play found it; the
    // clock then ran from that picture, so that the next ones came in turn instead of being dropped as late.
    QCOMPARE(played[0], 1);
    {
        std::lock_guard<std::mutex> lock(consumer.mutex);
        QCOMPARE(consumer.clockWhileHeld, uint64_t(0));
    }
    QVERIFY2(played[1] <= 4, qPrintable(QStringLiteral("picture %1 after the first").arg(played[1])));
}

void TestPlayer::positionOnlyMovesOn_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("after");
    for (const char *file : {"counter.mp4", "movie.mkv", "slideshowsound.ts", "tone1k.mp3"})
        QTest::addRow("start of %s", file) << QString::fromLatin1(file) << QStringLiteral("start");
    QTest::newRow("play after a long pause") << QStringLiteral("movie.mkv") << QStringLiteral("pause");
    QTest::newRow("seek while playing") << QStringLiteral("movie.mkv") << QStringLiteral("seek");
}

// A sound server may take a second or two to play the first sound it is given: the position waits for it, with
// the picture, instead of running ahead and going back once the sound is heard.
void TestPlayer::positionOnlyMovesOn()
{
    QFETCH(QString, file);
    QFETCH(QString, after);
    QVERIFY(openPaused(file.toUtf8().constData()));
    QVERIFY(codecPlay(m_player));
    qint64 from = 0;
    if (after != QLatin1String("start")) {
        const PositionRun first = watchPosition(m_player, 500000);
        QVERIFY(first.reached);
        QCOMPARE(first.mostBack, qint64(0));
        if (after == QLatin1String("pause")) {
            QVERIFY(codecPause(m_player));
            // Long enough for the output to let its device go.
            QVERIFY(waitForValue(soundServerStreams, [](int n) { return n <= 0; }, 20000) <= 0);
            from = qint64(codecGetCurrentTime(m_player));
            QVERIFY(codecPlay(m_player));
        } else {
            from = 1000000;
            QVERIFY(codecSeek(m_player, uint64_t(from)));
        }
    }
    // Past where a server's first sound, a second or two late, would have taken a running position back.
    const PositionRun run = watchPosition(m_player, from + 2900000);
    QVERIFY2(run.reached, qPrintable(QStringLiteral("at %1 us").arg(codecGetCurrentTime(m_player))));
    QCOMPARE(run.mostBack, qint64(0));
}

void TestPlayer::pausedPlayerLetsItsSoundGo()
{
    if (soundServerStreams() < 0)
        QSKIP("the silent output has no device to let go: this runs with a sound server");
    QVERIFY(openPaused("movie.mkv"));
    QVERIFY(codecPlay(m_player));
    QVERIFY(watchPosition(m_player, 300000).reached);
    QCOMPARE(soundServerStreams(), 1);
    // Paused, the player sends the server nothing, not even silence.
    QVERIFY(codecPause(m_player));
    QCOMPARE(waitForValue(soundServerStreams, [](int n) { return n == 0; }, 20000), 0);
    const qint64 held = qint64(codecGetCurrentTime(m_player));
    QVERIFY(codecPlay(m_player));
    QCOMPARE(soundServerStreams(), 1);
    const PositionRun run = watchPosition(m_player, held + 500000);
    QVERIFY(run.reached);
    QCOMPARE(run.mostBack, qint64(0));
}

// Once the playing player passed 1.5 s: nothing after "start"; after "seek" a seek to target (microseconds); after
// "pause" a pause until the device is let go, and play again.
bool TestPlayer::playOnThen(const QString &after, uint64_t target)
{
    if (after == QLatin1String("start"))
        return true;
    if (!watchPosition(m_player, 1500000).reached)
        return false;
    if (after == QLatin1String("seek"))
        return codecSeek(m_player, target);
    return codecPause(m_player) && waitForValue(soundServerStreams, [](int n) { return n == 0; }, 20000) == 0
           && codecPlay(m_player);
}

void TestPlayer::picturesMeetTheirSoundOnAServer_data()
{
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("speed");
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<int>("lateMs");
    QTest::addColumn<int>("displayMs");
    // The measure itself, from the start: a clip whose tones come 100 ms after their flashes reads 100 ms.
    QTest::newRow("from the start, tones made 100 ms late") << QStringLiteral("start") << 100 << 0 << 100 << 0;
    QTest::newRow("after a seek") << QStringLiteral("seek") << 100 << 0 << 0 << 0;
    QTest::newRow("after a pause that let the device go") << QStringLiteral("pause") << 100 << 0 << 0 << 0;
    QTest::newRow("at 60 %") << QStringLiteral("start") << 60 << 0 << 0 << 0;
    // Pictures that take 40 ms to reach the screen are handed over that much before their sound.
    QTest::newRow("sound set 200 ms after the pictures, 40 ms on their way to the screen")
        << QStringLiteral("start") << 100 << 200 << 0 << 40;
    QTest::newRow("at 140 %, pictures 40 ms on their way to the screen") << QStringLiteral("start") << 140 << 0 << 0 << 40;
}

// Lip sync as heard: each white picture of a flash-and-beep clip, when the frame callback gets it, against its tone
// as the sound server's sink monitor hears it. The clock must be the time of the sound heard, whatever the
// server's own latency, at any speed, after a seek and after the device was let go and opened again: within what
// the product must keep on a busy machine, the sound at most 45 ms before its picture and 125 ms after it (the bench,
// bench/codec/lipsync_run.sh, has the figures: within a few ms).
void TestPlayer::picturesMeetTheirSoundOnAServer()
{
    if (soundServerStreams() < 0)
        QSKIP("this runs with a sound server");
    QFETCH(QString, after);
    QFETCH(int, speed);
    QFETCH(int, delayMs);
    QFETCH(int, lateMs);
    QFETCH(int, displayMs);
    QTemporaryDir dir;
    const QString clip = dir.filePath(QStringLiteral("flashes.mp4"));
    QStringList arguments{"-nostdin", "-loglevel", "error", "-y"};
    for (const std::string &argument : flashBeepArguments(320, 240, 16, 1, lateMs / 1000.0))
        arguments << QString::fromStdString(argument);
    arguments << "-c:v" << "libx264" << "-preset" << "ultrafast" << "-pix_fmt" << "yuv420p" << "-c:a" << "aac" << clip;
    QCOMPARE(QProcess::execute("ffmpeg", arguments), 0);

    MonitorRecorder monitor;
    QVERIFY(monitor.recording());
    FlashTimes flashes;
    const auto detach = qScopeGuard([this] { codecSetFrameCallback(m_player, nullptr, nullptr); });
    codecSetFrameCallback(m_player, &FlashTimes::callback, &flashes);
    QVERIFY(codecOpenFile(m_player, clip.toUtf8().constData(), 0, 0, nullptr, nullptr));
    codecSetPlaybackSpeed(m_player, unsigned(speed));
    codecSetAudioDelay(m_player, delayMs * 1000);
    codecSetDisplayLatency(m_player, uint64_t(displayMs) * 1000);
    QVERIFY(codecPlay(m_player));
    QVERIFY(playOnThen(after, 7500000));
    const double from = MonitorRecorder::seconds(MonitorRecorder::Clock::now());
    // Six flashes, and the tone of the last one heard.
    QVERIFY(waitForValue([&] { return flashes.since(from).size(); }, [](size_t n) { return n >= 6; }, 30000) >= 6);
    const std::vector<double> shown = flashes.since(from);
    const double lastTone = shown[5] + (delayMs + lateMs + displayMs) / 1000.0 - 0.3;
    QVERIFY(waitForValue([&] { return monitor.onsets().empty() ? 0.0 : monitor.onsets().back(); },
                         [&](double last) { return last > lastTone; }, 10000)
            > lastTone);
    const std::vector<double> offsets = soundMinusPicture({shown.begin(), shown.begin() + 6}, monitor.onsets(), 1);
    QString all;
    for (double offset : offsets)
        all += QString::number(offset * 1000, 'f', 1) + QLatin1Char(' ');
    QVERIFY2(offsets.size() >= 5, qPrintable(all));
    const double expected = (delayMs + lateMs + displayMs) / 1000.0;
    QVERIFY2(median(offsets) - expected >= -kMostSoundLead && median(offsets) - expected <= kMostSoundLag,
             qPrintable(QStringLiteral("sound minus picture %1 ms, expected %2: %3")
                            .arg(median(offsets) * 1000, 0, 'f', 1).arg(expected * 1000).arg(all)));
}

void TestPlayer::picturesKeepTheirSoundsCadenceOnAServer_data()
{
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("speed");
    QTest::newRow("from the start") << QStringLiteral("start") << 100;
    QTest::newRow("after a seek") << QStringLiteral("seek") << 100;
    QTest::newRow("after a pause that let the device go") << QStringLiteral("pause") << 100;
    QTest::newRow("at 140 %") << QStringLiteral("start") << 140;
}

// The clock follows the sound heard evenly, as the sink plays it: over a run every picture keeps its time against
// its sound. A clock that follows each of the server's reports as it comes (PipeWire's pulse service gives the
// place of its last cycle, up to a quantum old, and libpulse's interpolation between a few of them wanders) moves
// the pictures back and forth by tens of ms while the sound keeps its cadence. Numbered pictures and tones
// (ToneClock): a busy machine hands some pictures late, never early: the earliest quarter of each second's pictures
// tells where the clock put them. Those may move by a few ms over the run, and their median keeps lip sync.
void TestPlayer::picturesKeepTheirSoundsCadenceOnAServer()
{
    if (soundServerStreams() < 0)
        QSKIP("this runs with a sound server");
    QFETCH(QString, after);
    QFETCH(int, speed);
    const double watched = 8;
    ToneClock clock(m_player, 26, speed);
    QVERIFY(clock.play());
    QVERIFY(playOnThen(after, 6200000));
    // From a second and a half on: the first picture of a play or a seek is handed over at once, not at its time,
    // and a sink may settle its latency as a stream comes (lip sync then is picturesMeetTheirSoundOnAServer's).
    const double from = MonitorRecorder::seconds(MonitorRecorder::Clock::now()) + 1.5;
    QVERIFY2(clock.watch(from, from + watched),
             qPrintable(QStringLiteral("at %1 us").arg(codecGetCurrentTime(m_player))));
    const std::vector<double> all = clock.pictureMinusSound(from, from + watched);
    QVERIFY2(all.size() >= size_t(watched * ToneClock::kRate * speed / 100 / 2),
             qPrintable(QString::number(all.size())));
    QString lows;
    const std::vector<double> early = clock.earliestQuarters(from, from + watched, &lows);
    QVERIFY2(early.size() >= size_t(watched) - 2, qPrintable(lows));
    const double soundMinusPicture = -median(all);
    QVERIFY2(soundMinusPicture >= -kMostSoundLead && soundMinusPicture <= kMostSoundLag,
             qPrintable(QStringLiteral("sound minus picture %1 ms").arg(soundMinusPicture * 1000, 0, 'f', 1)));
    const auto [least, most] = std::minmax_element(early.begin(), early.end());
    QVERIFY2(*most - *least <= kMostCadenceDrift,
             qPrintable(QStringLiteral("pictures moved by %1 ms against their sound over the run; picture minus sound "
                                       "of each second's earliest quarter, ms: %2")
                            .arg((*most - *least) * 1000, 0, 'f', 1).arg(lows)));
}

void TestPlayer::clockFollowsTheServersCycle_data()
{
    QTest::addColumn<int>("quantumBefore");
    QTest::addColumn<int>("quantumAfter");
    QTest::addColumn<bool>("clientBefore");
    QTest::addColumn<bool>("clientAfter");
    // Quanta are forced on PipeWire only; 0 lets a forced one go, -1 leaves the server's own.
    QTest::newRow("quantum forced from 1024 to 2048") << 1024 << 2048 << false << false;
    QTest::newRow("quantum forced to 2048, then let go") << 2048 << 0 << false << false;
    QTest::newRow("a client asking for 5 ms ends") << -1 << -1 << true << false;
    QTest::newRow("a client asking for 5 ms comes") << -1 << -1 << false << true;
}

// A server's graph cycle changes while a stream plays (PipeWire's quantum: a client that asked for a short latency
// comes or goes, a quantum is forced or let go of). Its reports are a cycle behind what is heard, and the place
// heard jumps by the change of the cycle: from 1 s after the change on, the pictures meet their sound again. A clock
// that took the cycle of the start, or the least one seen, back from the reports ran 15-21 ms ahead of the sound for
// as long as the stream played once the cycle grew. Numbered pictures and tones (ToneClock), the earliest quarter of
// each second's pictures for 5 s (a busy machine hands pictures late, never early), by their median: a sink that
// runs short on a busy machine moves a second's pictures for a while. On PulseAudio the client changes its sink's
// latency.
void TestPlayer::clockFollowsTheServersCycle()
{
    if (soundServerStreams() < 0)
        QSKIP("this runs with a sound server");
    QFETCH(int, quantumBefore);
    QFETCH(int, quantumAfter);
    QFETCH(bool, clientBefore);
    QFETCH(bool, clientAfter);
    const bool pipewire = qgetenv("ZR_TEST_SOUND") == "pipewire";
    if (quantumBefore >= 0 && !pipewire)
        QSKIP("quanta are PipeWire's");
    // The server's folder, as tests/soundserver.sh lays it out: PipeWire's own socket is in its "run" folder.
    const QString server =
        QFileInfo(QString::fromUtf8(qgetenv("PULSE_SERVER")).mid(int(std::strlen("unix:")))).path();
    const auto force = [&](int quantum) {
        QProcess metadata;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PIPEWIRE_RUNTIME_DIR"), server + QStringLiteral("/run"));
        metadata.setProcessEnvironment(environment);
        metadata.start(QStringLiteral("pw-metadata"),
                       {"-n", "settings", "0", "clock.force-quantum", QString::number(quantum)});
        return metadata.waitForFinished(30000) && metadata.exitStatus() == QProcess::NormalExit
               && metadata.exitCode() == 0;
    };
    const auto letGo = qScopeGuard([&] {
        if (pipewire)
            force(0);
    });
    QProcess client;
    const auto endClient = qScopeGuard([&] {
        client.terminate();
        client.waitForFinished(30000);
    });
    // Silence, so that the monitor hears the player's tones alone.
    const auto startClient = [&] {
        client.start(QStringLiteral("pacat"), {"--latency-msec=5", "/dev/zero"});
        return client.waitForStarted(30000);
    };
    if (quantumBefore >= 0)
        QVERIFY(force(quantumBefore));
    if (clientBefore) {
        QVERIFY(startClient());
        QCOMPARE(waitForValue(soundServerStreams, [](int n) { return n == 1; }, 20000), 1);
    }
    ToneClock clock(m_player, 20, 100);
    QVERIFY(clock.play());
    QVERIFY(watchPosition(m_player, 1500000).reached);
    if (quantumAfter >= 0)
        QVERIFY(force(quantumAfter));
    if (clientBefore) {
        client.terminate();
        QVERIFY(client.waitForFinished(30000));
    }
    if (clientAfter) {
        QVERIFY(startClient());
        QCOMPARE(waitForValue(soundServerStreams, [](int n) { return n == 2; }, 20000), 2);
    }
    // A busy machine may leave a second with too few pictures between two tones heard: the watch goes on a second
    // at a time until four are measured, as far as the clip lets it.
    const double from = MonitorRecorder::seconds(MonitorRecorder::Clock::now()) + 1;
    QString lows;
    std::vector<double> early;
    for (double to = from + 5; early.size() < 4 && to <= from + 10; ++to) {
        QVERIFY2(clock.watch(from, to),
                 qPrintable(QStringLiteral("at %1 us").arg(codecGetCurrentTime(m_player))));
        lows.clear();
        early = clock.earliestQuarters(from, to, &lows);
    }
    QVERIFY2(early.size() >= 4, qPrintable(QStringLiteral("%1 measured: %2").arg(lows, clock.seen(from))));
    QVERIFY2(std::abs(median(early)) <= kMostOffAfterCycleChange,
             qPrintable(QStringLiteral("picture minus sound of each second's earliest quarter, ms: %1").arg(lows)));
}

void TestPlayer::positionStartsWithTheSound_data()
{
    QTest::addColumn<QString>("file");
    // Their first samples are stamped a hair before 0 (the encoder's delay, taken off by the reader).
    QTest::newRow("MP3") << QStringLiteral("audio.mp3");
    QTest::newRow("MP3 with cover art") << QStringLiteral("cover.mp3");
    QTest::newRow("pictures and AAC") << QStringLiteral("clip.mp4");
}

// A sound server plays the first sound a while after the play (a second or two for a sink that was idle): the
// position starts to run when that sound is heard, not before it. A position that ran before its sound would stand
// still once it reached what the device was given, until the sound caught up.
void TestPlayer::positionStartsWithTheSound()
{
    QFETCH(QString, file);
    QVERIFY(openPaused(file.toUtf8().constData()));
    QVERIFY(codecPlay(m_player));
    QVERIFY(watchPosition(m_player, 1).reached);
    QElapsedTimer moving;
    moving.start();
    QVERIFY(watchPosition(m_player, 1000000).reached);
    const qint64 took = moving.elapsed();
    QVERIFY2(took < 1120, qPrintable(QStringLiteral("the first second took %1 ms from when the position moved").arg(took)));
}

void TestPlayer::soundComesBackWithItsServer_data()
{
    QTest::addColumn<bool>("paused");
    QTest::newRow("while playing") << false;
    QTest::newRow("while paused long enough to let the device go") << true;
}

// As on a desktop whose sound service is restarted: the server killed and started again on the same socket 3 s
// later. Meanwhile the position runs on at the wall clock's pace (or stays, paused), never going back, and the
// player spends no processor time on waiting for the server; the sound comes back by itself (or at the play).
void TestPlayer::soundComesBackWithItsServer()
{
    QFETCH(bool, paused);
    if (soundServerStreams() < 0)
        QSKIP("this runs with a sound server");
    OwnServer own(m_player);
    PrivateSoundServer &server = own.server;
    QVERIFY(!own.clip.isEmpty());
    QVERIFY(server.start());
    PositionWatch watch{m_player};
    QVERIFY(own.playFor(watch));
    QCOMPARE(soundServerStreams(), 1);
    if (paused) {
        QVERIFY(codecPause(m_player));
        QCOMPARE(waitForValue(soundServerStreams, [](int n) { return n == 0; }, 20000), 0);
    }

    server.kill();
    QElapsedTimer away;
    away.start();
    const double usedBefore = processSeconds();
    const qint64 left = qint64(codecGetCurrentTime(m_player));
    watch.runFor(3000);
    const qint64 ranOn = qint64(codecGetCurrentTime(m_player)) - left;
    const double used = processSeconds() - usedBefore;
    const qint64 wall = away.elapsed();
    const qint64 expected = paused ? 0 : wall;
    QVERIFY2(std::abs(ranOn / 1000 - expected) < 500,
             qPrintable(QStringLiteral("%1 ms in %2 ms").arg(ranOn / 1000).arg(wall)));
    QVERIFY2(used < 0.3 * wall / 1000.0, qPrintable(QStringLiteral("%1 s of processor time in %2 ms").arg(used).arg(wall)));

    QVERIFY(server.start());
    const auto back = MonitorRecorder::Clock::now();
    MonitorRecorder monitor;
    QVERIFY(monitor.recording());
    if (paused)
        QVERIFY(codecPlay(m_player));
    QVERIFY(watch.until([&] { return monitor.heardSince(back) >= 0.2; }, 20000));
    const double returned = monitor.firstHeardSince(back) - MonitorRecorder::seconds(back);
    qInfo("away %lld ms: ran on %lld ms, %.3f s of processor time; heard again %.2f s after the return", wall,
          ranOn / 1000, used, returned);
    QVERIFY2(returned < 3, qPrintable(QStringLiteral("heard %1 s after the server came back").arg(returned)));
    QCOMPARE(soundServerStreams(), 1);
    QCOMPARE(watch.mostBack, qint64(0));
    QVERIFY(codecIsPlaying(m_player));
}

void TestPlayer::playerStartedWithoutAServerGetsItsSound_data()
{
    QTest::addColumn<QString>("then");
    QTest::addColumn<bool>("sdlDevice");
    QTest::newRow("next play") << QStringLiteral("play") << false;
    QTest::newRow("next file") << QStringLiteral("file") << false;
    QTest::newRow("playing on") << QStringLiteral("on") << false;
    // SDL's dummy driver stands for a device of the machine's own (ALSA's), which SDL finds where no server runs.
    QTest::newRow("next play, on an SDL device meanwhile") << QStringLiteral("play") << true;
    QTest::newRow("playing on, on an SDL device meanwhile") << QStringLiteral("on") << true;
}

// A player opened and played while no server runs plays silently, or on a device SDL finds; once a server runs, the
// next play, the next file, or the play going on, is heard there.
void TestPlayer::playerStartedWithoutAServerGetsItsSound()
{
    QFETCH(QString, then);
    QFETCH(bool, sdlDevice);
    if (soundServerStreams() < 0)
        QSKIP("this runs with a sound server");
    if (sdlDevice)
        qputenv("SDL_AUDIODRIVER", "dummy");
    const auto noDriver = qScopeGuard([] { qunsetenv("SDL_AUDIODRIVER"); });
    OwnServer own(m_player);
    QVERIFY(!own.clip.isEmpty());
    PositionWatch watch{m_player};
    QVERIFY(own.playFor(watch));

    QVERIFY(own.server.start());
    MonitorRecorder monitor;
    QVERIFY(monitor.recording());
    if (then == QLatin1String("file"))
        QVERIFY(codecOpenFile(m_player, own.clip.toUtf8().constData(), 0, 0, nullptr, nullptr));
    else if (then == QLatin1String("play"))
        QVERIFY(codecPause(m_player));
    const auto played = MonitorRecorder::Clock::now();
    QVERIFY(codecPlay(m_player));
    QVERIFY(watch.until([&] { return monitor.heardSince(played) >= 0.2; }, 20000));
    const double heard = monitor.firstHeardSince(played) - MonitorRecorder::seconds(played);
    QVERIFY2(heard < 3, qPrintable(QStringLiteral("heard %1 s after the play").arg(heard)));
}

void TestPlayer::serverThatNeverAnswersHoldsNoCall_data()
{
    QTest::addColumn<bool>("stopped");
    QTest::newRow("a socket that takes connections and never reads them") << false;
    QTest::newRow("a stopped server") << true;
}

// A sound server that takes connections and never answers them (one that hangs, or is stopped) holds none of the
// player's calls: the open gives up on it within its bound and plays silently, and the calls while it plays come back
// at once although the server is tried again meanwhile, the close too. A stopped server that runs again gets the
// sound while the player plays.
void TestPlayer::serverThatNeverAnswersHoldsNoCall()
{
    QFETCH(bool, stopped);
    if (soundServerStreams() < 0)
        QSKIP("this runs with a sound server");
    OwnServer own(m_player);
    QVERIFY(!own.clip.isEmpty());
    std::unique_ptr<DeafSocket> deaf;
    if (stopped) {
        QVERIFY(own.server.start());
        own.server.signal(SIGSTOP);
    } else {
        QVERIFY(QDir().mkpath(own.dir.filePath(QStringLiteral("server"))));
        deaf = std::make_unique<DeafSocket>(own.server.address());
        QVERIFY(deaf->listening());
    }
    const auto goOn = qScopeGuard([&] { own.server.signal(SIGCONT); });
    const QByteArray clip = own.clip.toUtf8();
    PositionWatch watch{m_player};
    SlowestCall calls;
    QElapsedTimer timer;
    for (int round = 0; round < (stopped ? 2 : 1); ++round) {
        watch.highest = 0;
        timer.start();
        QVERIFY(codecOpenFile(m_player, clip.constData(), 0, 0, nullptr, nullptr));
        const qint64 opened = timer.elapsed();
        QVERIFY2(opened < 5000, qPrintable(QStringLiteral("the open took %1 ms").arg(opened)));
        QVERIFY(calls("play", [&] { return codecPlay(m_player); }));
        QVERIFY(watch.until([&] { return codecGetCurrentTime(m_player) >= 1000000; }, 20000));
        if (round == 1)
            break;
        // A few seconds of calls while the server is tried again.
        for (int i = 0; i < 4; ++i) {
            QVERIFY(calls("pause", [&] { return codecPause(m_player); }));
            watch.runFor(250);
            QVERIFY(calls("play", [&] { return codecPlay(m_player); }));
            watch.runFor(250);
            const uint64_t ahead = codecGetCurrentTime(m_player) + 500000;
            QVERIFY(calls("seek", [&] { return codecSeek(m_player, ahead); }));
            watch.runFor(250);
        }
        QVERIFY2(calls.ms < 1000, qPrintable(QStringLiteral("a %1 took %2 ms").arg(calls.name).arg(calls.ms)));
        QVERIFY2(watch.slowestTick < 1000, qPrintable(QStringLiteral("a tick took %1 ms").arg(watch.slowestTick)));
        // A play tries the server at once: the close ends the try.
        QVERIFY(codecPause(m_player));
        QVERIFY(codecPlay(m_player));
        timer.start();
        codecClosePlayer(m_player);
        const qint64 closed = timer.elapsed();
        QVERIFY2(closed < 1500, qPrintable(QStringLiteral("the close took %1 ms").arg(closed)));
    }
    if (!stopped)
        return;
    own.server.signal(SIGCONT);
    const double returned = secondsUntilHeard(watch);
    qInfo("heard %.2f s after the server ran again", returned);
    QVERIFY2(returned >= 0 && returned < 5, qPrintable(QStringLiteral("heard %1 s after the server ran again").arg(returned)));
    QCOMPARE(watch.mostBack, qint64(0));
}

// A server stopped under a player that opens and plays: the open gives up on it within 2 s, and so does the try the
// play makes at once, which ends 2 s later; the server then runs again while the output waits a second for its next
// try. The connection it waited on is answered then, and the sound goes to the server at once, not a second later.
void TestPlayer::lateAnswerTakenAtOnce()
{
    if (soundServerStreams() < 0)
        QSKIP("this runs with a sound server");
    OwnServer own(m_player);
    QVERIFY(!own.clip.isEmpty());
    QVERIFY(own.server.start());
    own.server.signal(SIGSTOP);
    const auto goOn = qScopeGuard([&] { own.server.signal(SIGCONT); });
    QVERIFY(codecOpenFile(m_player, own.clip.toUtf8().constData(), 0, 0, nullptr, nullptr));
    QElapsedTimer timer;
    timer.start();
    QVERIFY(codecPlay(m_player));
    // Past the end of the play's try (2 s), 0.9 s before the next one: a busy machine may take most of a second
    // between the server's return and its stream there, as the sink-inputs listed tell it.
    PositionWatch watch{m_player};
    watch.runFor(int(2100 - timer.elapsed()));
    own.server.signal(SIGCONT);
    timer.start();
    QVERIFY(watch.until([] { return soundServerStreams() == 1; }, 20000));
    const qint64 took = timer.elapsed();
    qInfo("on the server %lld ms after it ran again", took);
    QVERIFY2(took < 850, qPrintable(QStringLiteral("on the server %1 ms after it ran again").arg(took)));
}

// A server that takes the connection and leaves the stream asked for unmade, as PipeWire's service may in its start:
// the stream is asked for again on a new connection, and the sound is heard well before the open gives up on the
// server (2 s) and the play tries again.
void TestPlayer::streamLeftUnmadeIsAskedForAgain()
{
    // PulseAudio's null sink, idle, plays a new stream up to 2 s late whatever the player does.
    if (qgetenv("ZR_TEST_SOUND") != "pipewire")
        QSKIP("this runs on PipeWire");
    OwnServer own(m_player);
    QVERIFY(!own.clip.isEmpty());
    QVERIFY(own.server.start());
    ForgetfulRelay relay(own.dir.filePath(QStringLiteral("relay")), own.server.address());
    QVERIFY(relay.listening());
    qputenv("PULSE_SERVER", relay.address());
    PositionWatch watch{m_player};
    const auto from = MonitorRecorder::Clock::now();
    QVERIFY(codecOpenFile(m_player, own.clip.toUtf8().constData(), 0, 0, nullptr, nullptr));
    QVERIFY(codecPlay(m_player));
    MonitorRecorder monitor;
    QVERIFY(watch.until([&] { return monitor.recording() && monitor.heardSince(from) >= 0.2; }, 20000));
    const double heard = monitor.firstHeardSince(from) - MonitorRecorder::seconds(from);
    qInfo("heard %.2f s after the open", heard);
    QVERIFY(relay.dropped());
    QVERIFY2(heard < 1.5, qPrintable(QStringLiteral("heard %1 s after the open").arg(heard)));
}

// A player closed as its server is killed; the server started again, the next player opened at once and played for
// a second; then the server stopped for 5 s and let go: that player is heard again, whatever it found of the server
// before.
void TestPlayer::soundComesBackAfterAServerKilledAndStopped_data()
{
    QTest::addColumn<QString>("opened");
    QTest::newRow("stopped once it answers") << QStringLiteral("answering");
    // PipeWire's service starts in steps that a stop of the processes there so far would not hold.
    if (qgetenv("ZR_TEST_SOUND") != "pipewire")
        QTest::newRow("stopped in its start") << QStringLiteral("in its start");
    // Opened before the server takes connections, the player takes a device SDL finds (SDL's dummy driver stands for
    // the machine's own); the server is stopped once it answers.
    QTest::newRow("opened before it answers, on an SDL device meanwhile") << QStringLiteral("before");
}

// A player closed as its server is killed; the server started again and the next medium opened at once, played on
// whatever was found of the server, which was then stopped for 5 s (once it answered, or still in its start) and let
// go: the sound comes back.
void TestPlayer::soundComesBackAfterAServerKilledAndStopped()
{
    QFETCH(QString, opened);
    if (soundServerStreams() < 0)
        QSKIP("this runs with a sound server");
    if (opened == QLatin1String("before"))
        qputenv("SDL_AUDIODRIVER", "dummy");
    const auto noDriver = qScopeGuard([] { qunsetenv("SDL_AUDIODRIVER"); });
    OwnServer own(m_player);
    PrivateSoundServer &server = own.server;
    QVERIFY(!own.clip.isEmpty());
    QVERIFY(server.start());
    PositionWatch watch{m_player};
    QVERIFY(own.playFor(watch));
    server.signal(SIGKILL);
    codecClosePlayer(m_player);
    server.kill();

    const auto goOn = qScopeGuard([&] { server.signal(SIGCONT); });
    watch.highest = 0;
    if (opened == QLatin1String("in its start")) {
        QVERIFY(server.launch());
        const QString started = own.dir.filePath(QStringLiteral("server/pulseaudio.pid"));
        QVERIFY(QTest::qWaitFor([&] { return QFile::exists(started); }, 20000));
        QVERIFY(codecOpenFile(m_player, own.clip.toUtf8().constData(), 0, 0, nullptr, nullptr));
        QVERIFY(codecPlay(m_player));
        QTest::qSleep(50);
        server.signal(SIGSTOP);
        QVERIFY(watch.until([&] { return codecGetCurrentTime(m_player) >= 1000000; }, 20000));
    } else if (opened == QLatin1String("before")) {
        QVERIFY(own.playFor(watch));
        QVERIFY(server.start());
        server.signal(SIGSTOP);
    } else {
        QVERIFY(server.start());
        QVERIFY(own.playFor(watch));
        server.signal(SIGSTOP);
    }
    watch.runFor(5000);
    server.signal(SIGCONT);
    const double returned = secondsUntilHeard(watch);
    qInfo("heard %.2f s after the server ran again", returned);
    QVERIFY2(returned >= 0 && returned < 5, qPrintable(QStringLiteral("heard %1 s after the server ran again").arg(returned)));
    QCOMPARE(watch.mostBack, qint64(0));
    QVERIFY(codecIsPlaying(m_player));
}

void TestPlayer::stoppedServerLetsPicturesRunOn_data()
{
    QTest::addColumn<QString>("program");
    QTest::newRow("the whole server") << QStringLiteral("*");
    // PipeWire's PulseAudio service, which the player talks to, and the graph that plays what it is given.
    if (qgetenv("ZR_TEST_SOUND") == "pipewire") {
        QTest::newRow("its PulseAudio service") << QStringLiteral("pipewire-pulse");
        QTest::newRow("its graph") << QStringLiteral("pipewire");
    }
}

// A server stopped while it plays (as a hung one) takes no more sound: after a second the player plays on without
// it, the position and the pictures running on the wall clock, and the ticks come back at once; once the server runs
// again it gets the sound, and the position never went back.
void TestPlayer::stoppedServerLetsPicturesRunOn()
{
    QFETCH(QString, program);
    if (soundServerStreams() < 0)
        QSKIP("this runs with a sound server");
    OwnServer own(m_player);
    PrivateSoundServer &server = own.server;
    QVERIFY(!own.clip.isEmpty());
    QVERIFY(server.start());
    PositionWatch watch{m_player};
    QVERIFY(own.playFor(watch));
    QCOMPARE(soundServerStreams(), 1);

    server.signal(SIGSTOP, program);
    const auto goOn = qScopeGuard([&] { server.signal(SIGCONT); });
    QElapsedTimer stopped;
    stopped.start();
    const qint64 left = qint64(codecGetCurrentTime(m_player));
    int64_t shownBefore = 0;
    codecGetFrameCounts(m_player, &shownBefore, nullptr, nullptr);
    watch.runFor(4000);
    const qint64 ranOn = (qint64(codecGetCurrentTime(m_player)) - left) / 1000;
    int64_t shown = 0;
    codecGetFrameCounts(m_player, &shown, nullptr, nullptr);
    const qint64 wall = stopped.elapsed();
    qInfo("stopped %lld ms: the position ran on %lld ms, %lld pictures shown", wall, ranOn,
          static_cast<long long>(shown - shownBefore));
    // A second to find the server stopped, and a margin for a busy machine.
    QVERIFY2(ranOn > wall - 2000, qPrintable(QStringLiteral("%1 ms in %2 ms").arg(ranOn).arg(wall)));
    QVERIFY2(shown - shownBefore > (wall - 2000) / 40 / 2,
             qPrintable(QStringLiteral("%1 pictures in %2 ms").arg(shown - shownBefore).arg(wall)));
    QVERIFY2(watch.slowestTick < 1000, qPrintable(QStringLiteral("a tick took %1 ms").arg(watch.slowestTick)));

    server.signal(SIGCONT);
    const double returned = secondsUntilHeard(watch);
    qInfo("heard %.2f s after the server ran again", returned);
    QVERIFY2(returned >= 0 && returned < 5, qPrintable(QStringLiteral("heard %1 s after the server ran again").arg(returned)));
    QCOMPARE(waitForValue(soundServerStreams, [](int n) { return n == 1; }, 20000), 1);
    QCOMPARE(watch.mostBack, qint64(0));
    QVERIFY(codecIsPlaying(m_player));
}

void TestPlayer::switchesHoldNoCallWhateverTheServerDoes_data()
{
    QTest::addColumn<QString>("server");
    QTest::newRow("a server that answers") << QStringLiteral("answers");
    QTest::newRow("a socket that takes connections and never reads them") << QStringLiteral("deaf");
    QTest::newRow("a server found lost after a stop") << QStringLiteral("stopped");
}

// An audio-track or program switch is as quick as a seek, whatever the sound server does: the sound goes on where it
// went, with what the player knows of the server, and joins once the server answers. Across a track switch the
// position never goes back (a program switch starts the program from its beginning).
void TestPlayer::switchesHoldNoCallWhateverTheServerDoes()
{
    QFETCH(QString, server);
    if (soundServerStreams() < 0)
        QSKIP("this runs with a sound server");
    OwnServer own(m_player);
    // Program A: pictures with a 1 kHz and a 500 Hz track; program B: pictures with a 2 kHz one.
    const QString clip = own.dir.filePath(QStringLiteral("programs.ts"));
    QStringList args{"-nostdin", "-loglevel", "error", "-y"};
    for (const char *input : {"testsrc2=size=160x120:rate=25:duration=30", "sine=frequency=1000:duration=30",
                              "sine=frequency=500:duration=30", "testsrc2=size=96x72:rate=25:duration=30",
                              "sine=frequency=2000:duration=30"})
        args << "-f" << "lavfi" << "-i" << QString::fromLatin1(input);
    for (int i = 0; i < 5; ++i)
        args << "-map" << QString::number(i);
    args << "-c:v" << "libx264" << "-preset" << "ultrafast" << "-pix_fmt" << "yuv420p" << "-c:a" << "mp2"
         << "-program" << "title=A:st=0:st=1:st=2" << "-program" << "title=B:st=3:st=4" << "-f" << "mpegts" << clip;
    QCOMPARE(QProcess::execute(QStringLiteral("ffmpeg"), args), 0);
    std::unique_ptr<DeafSocket> deaf;
    if (server == QLatin1String("deaf")) {
        QVERIFY(QDir().mkpath(own.dir.filePath(QStringLiteral("server"))));
        deaf = std::make_unique<DeafSocket>(own.server.address());
        QVERIFY(deaf->listening());
    } else {
        QVERIFY(own.server.start());
    }
    const auto goOn = qScopeGuard([&] { own.server.signal(SIGCONT); });
    PositionWatch watch{m_player};
    QVERIFY(codecOpenFile(m_player, clip.toUtf8().constData(), 0, 0, nullptr, nullptr));
    QVERIFY(codecPlay(m_player));
    QVERIFY(watch.until([&] { return codecGetCurrentTime(m_player) >= 1000000; }, 20000));
    if (server == QLatin1String("stopped")) {
        own.server.signal(SIGSTOP);
        // Long enough for the player to find the server lost.
        watch.runFor(2500);
    }
    SlowestCall calls;
    qint64 back = 0;
    {
        PositionReader reader(m_player);
        for (int track : {1, 0, 1}) {
            QVERIFY(calls(track ? "switch to track 1" : "switch to track 0",
                          [&] { return codecSelectAudioTrack(m_player, track); }));
            QTest::qSleep(200);
        }
        back = reader.mostBack();
    }
    for (int program : {1, 0})
        QVERIFY(calls(program ? "switch to program 1" : "switch to program 0",
                      [&] { return codecSelectProgram(m_player, program); }));
    qInfo("the slowest switch, a %s, took %lld ms; the position went back %lld us", calls.name, calls.ms, back);
    QVERIFY2(calls.ms < 1000, qPrintable(QStringLiteral("a %1 took %2 ms").arg(calls.name).arg(calls.ms)));
    QCOMPARE(back, qint64(0));
    QVERIFY(codecIsPlaying(m_player));
    if (deaf)
        return;
    own.server.signal(SIGCONT);
    const double heard = secondsUntilHeard(watch);
    qInfo("heard %.2f s after the switches", heard);
    QVERIFY2(heard >= 0 && heard < 5, qPrintable(QStringLiteral("heard %1 s after the switches").arg(heard)));
}

#include "tst_player.moc"
