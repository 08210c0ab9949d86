#include "codec/decoder.h"

extern "C" {
#include <libavutil/cpu.h>
}

#include <algorithm>
#include <cmath>

namespace rq {

namespace {
// Decoding work grows with the pixels a second: a frame thread for every 1080p30's worth, so 4K at 30 frames a
// second gets four, and no more than the cores. Each frame thread holds a picture and tables of its own, so a
// thread more than the pictures need only takes memory (a second one at 1080p30 about 8 MB) and delays the
// first picture by a frame.
constexpr double kPixelsPerThread = 1920.0 * 1080 * 30;
// Rates past this are taken as this: some containers give a time base for a rate.
constexpr double kMostRate = 60;
// Errors in a row past which a decoder is taken to fail on what it holds, at least.
constexpr int kMostErrorsInARow = 16;

// Threads for "as many as needed". Sound decodes in a fraction of its time on one thread: more would only
// hand each frame between threads.
int threadsFor(const AVStream *stream)
{
    const AVCodecParameters *parameters = stream->codecpar;
    if (parameters->codec_type == AVMEDIA_TYPE_AUDIO)
        return 1;
    const int cores = av_cpu_count();
    if (parameters->codec_type != AVMEDIA_TYPE_VIDEO || parameters->width <= 0 || parameters->height <= 0)
        return cores;
    const AVRational rate = stream->avg_frame_rate.num > 0 && stream->avg_frame_rate.den > 0 ? stream->avg_frame_rate
                                                                                              : stream->r_frame_rate;
    const double perSecond = rate.num > 0 && rate.den > 0 ? std::min(av_q2d(rate), kMostRate) : 30;
    const double wanted = std::ceil(double(parameters->width) * parameters->height * perSecond / kPixelsPerThread);
    return std::max(1, std::min(cores, int(wanted)));
}

}

Decoder::Decoder(PacketQueue &packets, FrameQueue &frames, SyncState &sync)
    : m_packets(packets), m_frames(frames), m_sync(sync)
{
}

Decoder::~Decoder()
{
    join();
}

bool Decoder::open(const AVStream *stream, int64_t startTime, int threads)
{
    m_timeBase = stream->time_base;
    m_startTime = startTime;
    // As many threads as the pictures need, not one a core: FFmpeg's own choice for "every core" adds one more,
    // which holds more pictures and spends more time switching.
    m_threads = threads > 0 ? threads : threadsFor(stream);
    return openContext(stream->codecpar);
}

bool Decoder::openContext(const AVCodecParameters *parameters)
{
    m_context.reset();
    const AVCodec *codec = avcodec_find_decoder(parameters->codec_id);
    if (!codec)
        return false;
    m_context.reset(avcodec_alloc_context3(codec));
    if (!m_context || avcodec_parameters_to_context(m_context.get(), parameters) < 0)
        return false;
    m_context->pkt_timebase = m_timeBase;
    m_context->thread_count = m_threads;
    m_context->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    if (codec->type == AVMEDIA_TYPE_VIDEO)
        m_pictures.attach(m_context.get());
    return avcodec_open2(m_context.get(), codec, nullptr) >= 0;
}

bool Decoder::follow(const AVPacket *packet, int serial, FramePtr &frame)
{
    if (!packet || !packet->opaque_ref || (m_parameters && packet->opaque_ref->data == m_parameters->data))
        return true;
    // A link whose parameters no decoder opened on left none to drain.
    if (m_parameters && !drain(serial, frame))
        return false;
    m_parameters.reset(av_buffer_ref(packet->opaque_ref));
    // A decoder that cannot be opened for them leaves the packets undecoded, as a stream without a decoder would.
    if (!openContext(reinterpret_cast<const AVCodecParameters *>(packet->opaque_ref->data)))
        m_context.reset();
    return true;
}

bool Decoder::drain(int serial, FramePtr &frame)
{
    AVCodecContext *ctx = m_context.get();
    if (ctx && avcodec_send_packet(ctx, nullptr) >= 0) {
        while (avcodec_receive_frame(ctx, frame.get()) >= 0) {
            if (!deliver(std::move(frame), serial))
                return false;
            frame = makeFrame();
        }
    }
    m_holding = false;
    return true;
}

void Decoder::start()
{
    m_thread = std::thread(&Decoder::run, this);
}

void Decoder::join()
{
    if (m_thread.joinable())
        m_thread.join();
}

bool Decoder::deliverEnd(int serial)
{
    FrameQueue::Entry end;
    end.serial = serial;
    end.end = true;
    return m_frames.push(std::move(end));
}

bool Decoder::deliverHeld(int)
{
    return true;
}

void Decoder::beginSerial(int)
{
}

double Decoder::ptsOf(const AVFrame *frame) const
{
    const int64_t ts = frame->best_effort_timestamp;
    if (ts == AV_NOPTS_VALUE)
        return m_nextPts;
    return ts * av_q2d(m_timeBase) - m_startTime / double(AV_TIME_BASE);
}

// Nothing may leave the thread: a failure (no memory) ends the decoding.
void Decoder::run()
try {
    PacketQueue::Entry entry;
    int serial = -1;
    FramePtr frame = makeFrame();
    while (m_packets.get(entry, m_holding ? serial : -1)) {
        if (entry.serial != serial) {
            if (serial != -1 && m_context)
                avcodec_flush_buffers(m_context.get());
            m_holding = false;
            serial = entry.serial;
            beginSerial(serial);
        }
        if (entry.drain) {
            if (!drain(serial, frame) || !deliverHeld(serial))
                return;
            if (m_context)
                avcodec_flush_buffers(m_context.get());
            continue;
        }
        if (!follow(entry.packet.get(), serial, frame))
            return;
        if (!m_context) {
            if (!entry.packet && !deliverEnd(serial))
                return;
            continue;
        }
        m_context->skip_frame = m_skipNonRef ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
        if (!decode(entry.packet.get(), serial, frame))
            return;
    }
} catch (const std::exception &) {
}

bool Decoder::decode(const AVPacket *packet, int serial, FramePtr &frame)
{
    AVCodecContext *ctx = m_context.get();
    // A decoder that gives nothing but errors while it refuses input, or after the end packet, may be failing
    // on what it holds, and would answer that error for ever. Frame threads answer at most one failed picture
    // each in a row.
    const int mostErrors = std::max(kMostErrorsInARow, 2 * ctx->thread_count);
    int errors = 0;
    bool flushed = false;
    // A decoder with output waiting takes the packet only once that was received.
    int sent = avcodec_send_packet(ctx, packet);
    // Frame threads give out each picture only once as many packets more came as there are threads; a decoder with a
    // delay (reordered pictures) holds some back as well.
    m_holding = packet && ((ctx->active_thread_type & FF_THREAD_FRAME)
                           || (ctx->codec->capabilities & AV_CODEC_CAP_DELAY));
    for (;;) {
        const int result = avcodec_receive_frame(ctx, frame.get());
        if (result >= 0) {
            errors = 0;
            if (!deliver(std::move(frame), serial))
                return false;
            frame = makeFrame();
            continue;
        }
        if (result == AVERROR_EOF)
            break;
        // Asking for more, or a failed picture while packets still come: the next packet carries on. A
        // picture that failed with frame threads after the end packet comes before the pictures and the end
        // behind it, which are still received.
        const bool taken = sent != AVERROR(EAGAIN);
        if (taken && (packet || result == AVERROR(EAGAIN)))
            return true;
        if (m_packets.aborted())
            return false;
        if (++errors < mostErrors) {
            if (!taken)
                sent = avcodec_send_packet(ctx, packet);
            continue;
        }
        // Failing on what it holds: at the end of the stream that is the end; otherwise the decoder starts
        // afresh with this packet, once.
        if (!packet)
            break;
        if (flushed)
            return true;
        avcodec_flush_buffers(ctx);
        flushed = true;
        errors = 0;
        sent = avcodec_send_packet(ctx, packet);
    }
    // The stream is drained, or its decoder gives nothing more: the end is passed on.
    if (!deliverEnd(serial))
        return false;
    avcodec_flush_buffers(ctx);
    return true;
}

}
