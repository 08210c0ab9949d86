#ifndef RQ_MEDIAINPUT_H
#define RQ_MEDIAINPUT_H

#include "codec/ffptr.h"
#include "codec/mediasource.h"
#include "codec/mediatimeline.h"
#include "codec/oggchain.h"
#include "codec/ogglinkwalk.h"
#include "codec/packetreader.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace rq {

// One opened container: its streams, its programs and which video and audio stream play.
class MediaInput
{
public:
    // Sound rates outside these are a damaged or hostile header: such a stream is not played. Below the least,
    // each packet would expand to minutes of sound at the output's rate.
    static constexpr int kLeastSampleRate = 1000;
    static constexpr int kMostSampleRate = 768000;

    MediaInput() = default;
    MediaInput(const MediaInput &) = delete;
    MediaInput &operator=(const MediaInput &) = delete;
    ~MediaInput();

    // Told of the length of the medium's timeline as it is found (microseconds): by the open, and for a chained Ogg
    // file as its links are found, on the thread that finds them; final once it grows no more. Calls come one at a
    // time, each with a length at least the one before, but for a final one of a chain whose file was cut short since
    // its links were found (told by the reader). chained: the file is read link by link, its length then what its
    // links' packets hold.
    using LengthFound = std::function<void(int64_t micros, bool final, bool chained)>;

    // The one way in for paths and custom I/O alike, with the first program that has pictures or sound. abort,
    // when set, interrupts blocking reads. An Ogg file is read link by link as a walk of its own finds its links (see
    // OggLinkWalk), from the pages walked: until the walk has gone far enough, reads and seeks answer
    // AVERROR(EAGAIN).
    bool open(MediaSource source, const std::atomic<bool> *abort, LengthFound lengthFound = nullptr);

    // Makes abort, when set, interrupt the context's blocking reads.
    static void setInterrupt(AVFormatContext *context, const std::atomic<bool> *abort);
    // avformat_find_stream_info, reading as far as streams without headers need.
    static int findStreamInfo(AVFormatContext *context);
    // The programs of a container that hold pictures or sound: a transport stream may list empty ones first.
    static std::vector<int> programsWithStreams(const AVFormatContext *context);
    // The container's streams of a program (-1: all of them).
    static std::vector<int> programStreams(const AVFormatContext *context, int program);
    // The picture and sound streams a program plays (-1: none): the largest picture, the default sound.
    static std::pair<int, int> playedStreams(const AVFormatContext *context, int program);
    // Where the medium's timeline starts on the file's clock, microseconds; the reading stands there after it.
    static int64_t findStart(PacketReader &reader, const AVFormatContext *context, int video);
    // The parts of the timeline of a container whose timestamps may start again or jump, read from the start
    // once found; an empty timeline for the others (a chained Ogg file is read link by link). streams: those played, sound the one sampled; cells: a
    // disc title's, when known.
    static MediaTimeline scanTimeline(PacketReader &reader, const AVFormatContext *context, int video, int sound,
                                      int64_t startTime, int64_t duration, const std::vector<SourceCell> &cells);

    AVFormatContext *context() const { return m_context.get(); }
    // The reader thread reads and seeks through these: FFmpeg rebuilds a program's stream list and a stream's
    // parameters as it reads (an MPEG-TS table), so the lists below are taken between reads, under the same lock.
    int readPacket(AVPacket *packet);
    int seek(int stream, int64_t least, int64_t target, int64_t most);
    // After a read: whether the reading is past the link of the pictures read before, in a chained Ogg file (no
    // picture of the link being read was read yet, or it waits for the next link to be found).
    bool pastPictures() const;
    // Reads and seeks by byte under the same lock.
    PacketReader &reader() { return m_reader; }
    // Where the format allows discontinuities, the parts of the timeline of the program played.
    const MediaTimeline &timeline() const { return m_timeline; }
    AVStream *stream(int index) const;
    int videoStream() const { return m_video; }
    int audioStream() const { return m_audio; }

    int programCount() const;
    bool selectProgram(int index);
    // Audio streams of the current program, in stream order.
    std::vector<int> audioStreams() const;
    bool selectAudio(int order);
    // Subtitle streams of the current program, in stream order; -1 reads none (the default).
    std::vector<int> subtitleStreams() const;
    bool selectSubtitle(int order);
    int subtitleStream() const { return m_subtitle; }

    // The file opened; empty for custom I/O.
    const std::string &path() const { return m_path; }
    int64_t duration() const { return m_duration; }
    int64_t startTime() const { return m_startTime; }

private:
    // Streams of the current program of that type; audio only when it can be played.
    std::vector<int> streamsOf(AVMediaType type) const;
    void pickStreams();
    void applyDiscard();
    void findTimeline();
    // Called as the walk finds an Ogg file's links: tells of the length found.
    void walked(const OggLinkWalk &walk);
    // Tells of the length of a chain's data once it has found its file cut short, outside m_reading.
    void tellCut();
    // Plays the pictures (or sound) that the first link lacks from the first link that has them, waiting a while for
    // the walk to find one.
    void playAlso();

    // Held by the reader through each read and seek.
    mutable std::mutex m_reading;
    FormatContextPtr m_context;
    std::string m_path;
    IOContextPtr m_io;
    std::shared_ptr<void> m_owner;
    // An Ogg file's links, read in place of the context.
    std::unique_ptr<OggChain> m_chain;
    // Finds an Ogg file's links.
    std::shared_ptr<OggLinkWalk> m_walk;
    uint64_t m_listener = 0;
    const std::atomic<bool> *m_abort = nullptr;
    LengthFound m_lengthFound;
    // Held through each look at what the walk has found, and the call of m_lengthFound that tells of it.
    std::mutex m_telling;
    PacketReader m_reader{nullptr, &m_reading};
    MediaTimeline m_timeline;
    std::vector<SourceCell> m_cells;
    // Indexes of the container's programs that hold pictures or sound.
    std::vector<int> m_programs;
    int m_program = -1;
    int m_video = -1;
    int m_audio = -1;
    int m_subtitle = -1;
    std::atomic<int64_t> m_duration{0};
    int64_t m_startTime = 0;
    int64_t m_durationHint = 0;
    int64_t m_containerDuration = 0;
};

}

#endif
