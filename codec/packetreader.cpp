/*
 * Wraps an AVFormatContext for reads by byte position, each entry point taking the shared mutex
 * when one was given. readFrom seeks and then reads packets, passing over any stored before the
 * start or past the current input position, and stampAfter uses it to find the first timed packet
 * of one stream. Packet times are rescaled from the stream's time base to microseconds and refused
 * beyond 2^60.
 */
#include "codec/packetreader.h"

#include <algorithm>

namespace rq {

namespace {
// Times outside plus or minus 2^60 us count as none, so that adding or subtracting two accepted
// times stays within int64.
constexpr int64_t kMostMicros = int64_t(1) << 60;

std::unique_lock<std::mutex> lockIf(std::mutex *lock)
{
    // A null mutex gives an empty unique_lock, so every method can lock the same way whether or
    // not the context is shared.
    return lock ? std::unique_lock<std::mutex>(*lock) : std::unique_lock<std::mutex>();
}
}

int64_t PacketReader::size() const
{
    const std::unique_lock<std::mutex> lock = lockIf(m_lock);
    // With no I/O context the size is reported as -1.
    return m_context->pb ? avio_size(m_context->pb) : -1;
}

bool PacketReader::seek(int64_t byte)
{
    const std::unique_lock<std::mutex> lock = lockIf(m_lock);
    // Byte 0 and anything below it take the rewind branch underneath.
    if (byte > 0)
        return avformat_seek_file(m_context, -1, INT64_MIN, byte, INT64_MAX, AVSEEK_FLAG_BYTE) >= 0;
    // From the very start, headers included: a seek by bytes goes no further back than the first data, and a
    // chained Ogg file read past its first link knows that link again only from its headers.
    return avformat_flush(m_context) >= 0 && avio_seek(m_context->pb, 0, SEEK_SET) == 0;
}

bool PacketReader::seekTime(int64_t micros)
{
    const std::unique_lock<std::mutex> lock = lockIf(m_lock);
    return avformat_seek_file(m_context, -1, INT64_MIN, micros, micros, 0) >= 0;
}

int64_t PacketReader::position() const
{
    const std::unique_lock<std::mutex> lock = lockIf(m_lock);
    return avio_tell(m_context->pb);
}

int PacketReader::read(AVPacket *packet)
{
    const std::unique_lock<std::mutex> lock = lockIf(m_lock);
    return av_read_frame(m_context, packet);
}

int PacketReader::readBytes(int64_t byte, unsigned char *data, int size)
{
    const std::unique_lock<std::mutex> lock = lockIf(m_lock);
    // A seek that lands anywhere but the asked byte gives 0 rather than bytes from the wrong
    // place; a failed read is also reported as 0.
    if (!m_context->pb || avio_seek(m_context->pb, byte, SEEK_SET) != byte)
        return 0;
    return std::max(0, avio_read(m_context->pb, data, size));
}

std::optional<int64_t> PacketReader::micros(const AVPacket *packet, int64_t ts) const
{
    // The stream index is checked against nb_streams before its time base is looked up.
    if (ts == AV_NOPTS_VALUE || packet->stream_index < 0 || unsigned(packet->stream_index) >= m_context->nb_streams)
        return std::nullopt;
    // The rescale answers INT64_MIN where the time overflows.
    const int64_t at = av_rescale_q(ts, m_context->streams[packet->stream_index]->time_base, AV_TIME_BASE_Q);
    if (at < -kMostMicros || at > kMostMicros)
        return std::nullopt;
    return at;
}

std::optional<int64_t> PacketReader::decodingMicros(const AVPacket *packet) const
{
    return micros(packet, packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts);
}

std::optional<int64_t> PacketReader::presentationMicros(const AVPacket *packet) const
{
    return micros(packet, packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts);
}

int64_t PacketReader::durationMicros(const AVPacket *packet) const
{
    // A duration is rescaled like a time; a missing, negative or out-of-range one gives 0.
    return packet->duration > 0 ? micros(packet, packet->duration).value_or(0) : 0;
}

void PacketReader::readFrom(int64_t byte, const std::function<bool(const AVPacket &)> &visit)
{
    // When the seek fails, visit is never called.
    if (!seek(byte))
        return;
    PacketPtr packet = makePacket();
    if (!packet)
        return;
    // The one AVPacket is unreffed after each visit or skip, so it can be filled again by the next
    // read.
    while (read(packet.get()) >= 0) {
        // An example: after a seek to 5000, a packet of pos 4800 that the demuxer still held is
        // passed over, as is one whose pos lies beyond the current input position.
        if (packet->pos < byte || packet->pos > position()) {
            av_packet_unref(packet.get());
            continue;
        }
        const bool more = visit(*packet);
        av_packet_unref(packet.get());
        if (!more)
            return;
    }
}

std::optional<PacketReader::Stamp> PacketReader::stampAfter(int64_t byte, int stream, int64_t most)
{
    std::optional<Stamp> found;
    readFrom(byte, [&](const AVPacket &packet) {
        // A packet of unknown position (-1) does not end the search; with byte 1000 and most 500,
        // the first packet stored past 1500 does.
        if (packet.pos >= 0 && packet.pos > byte + most)
            return false;
        if (packet.stream_index != stream)
            return true;
        if (const std::optional<int64_t> at = decodingMicros(&packet))
            found = Stamp{packet.pos, *at};
        // A packet of the stream with no usable time lets the search go on; the first with one
        // ends it.
        return !found;
    });
    return found;
}

}
