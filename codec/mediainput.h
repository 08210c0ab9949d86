#ifndef RQ_MEDIAINPUT_H
#define RQ_MEDIAINPUT_H

#include "codec/ffptr.h"
#include "codec/mediasource.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace rq {

// One opened container: its streams, its programs and which video and audio stream play.
class MediaInput
{
public:
    MediaInput() = default;
    MediaInput(const MediaInput &) = delete;
    MediaInput &operator=(const MediaInput &) = delete;
    ~MediaInput();

    // The one way in for paths and custom I/O alike. abort, when set, interrupts blocking reads.
    bool open(MediaSource source, const std::atomic<bool> *abort);

    // avformat_find_stream_info, reading as far as streams without headers need.
    static int findStreamInfo(AVFormatContext *context);

    AVFormatContext *context() const { return m_context.get(); }
    // The reader thread reads and seeks through these: FFmpeg rebuilds a program's stream list and a stream's
    // parameters as it reads (an MPEG-TS table), so the lists below are taken between reads, under the same lock.
    int readPacket(AVPacket *packet);
    int seek(int stream, int64_t least, int64_t target, int64_t most);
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
    std::vector<int> programStreams() const;
    // Streams of the current program of that type; audio only when it can be played.
    std::vector<int> streamsOf(AVMediaType type) const;
    void pickStreams();
    void applyDiscard();

    // Held by the reader through each read and seek.
    mutable std::mutex m_reading;
    FormatContextPtr m_context;
    std::string m_path;
    IOContextPtr m_io;
    std::shared_ptr<void> m_owner;
    int m_program = -1;
    int m_video = -1;
    int m_audio = -1;
    int m_subtitle = -1;
    int64_t m_duration = 0;
    int64_t m_startTime = 0;
    int64_t m_durationHint = 0;
};

}

#endif
