#ifndef RQ_PACKETREADER_H
#define RQ_PACKETREADER_H

#include "codec/ffptr.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

namespace rq {

// Reads an opened container by byte position: what finding the parts of a timeline and the keyframe before a
// time needs where the container's own seek by timestamp cannot be trusted. Each call takes the lock, if any,
// that the container's other readers hold.
class PacketReader
{
public:
    struct Stamp {
        int64_t byte = 0;   // where the packet starts in the input
        int64_t micros = 0; // its decoding time (presentation time when it has none), on the file's own clock
    };

    explicit PacketReader(AVFormatContext *context, std::mutex *lock = nullptr) : m_context(context), m_lock(lock) {}

    int64_t size() const;
    bool seek(int64_t byte);
    // By the container's own timestamps, microseconds.
    bool seekTime(int64_t micros);
    int read(AVPacket *packet);
    // Up to size bytes of the input from byte on, for a scan of the container's own structure; how many were read.
    int readBytes(int64_t byte, unsigned char *data, int size);
    // The packet's decoding or presentation time in microseconds; nullopt when it has none, or one no clock holds
    // (past 2^60 us, some 36,000 years, either way), so that sums and differences of times never overflow.
    std::optional<int64_t> decodingMicros(const AVPacket *packet) const;
    std::optional<int64_t> presentationMicros(const AVPacket *packet) const;
    int64_t durationMicros(const AVPacket *packet) const;
    // The first timed packet of the stream at or after byte, looking no further than `most` bytes on.
    std::optional<Stamp> stampAfter(int64_t byte, int stream, int64_t most);
    // Reads packets from byte on, handing each to visit until it answers false or the input ends. Packets a
    // container still held from before the seek are passed over: those stored before byte, or past where the
    // reading stands.
    void readFrom(int64_t byte, const std::function<bool(const AVPacket &)> &visit);

private:
    std::optional<int64_t> micros(const AVPacket *packet, int64_t ts) const;
    int64_t position() const;

    AVFormatContext *m_context;
    std::mutex *m_lock;
};

}

#endif
